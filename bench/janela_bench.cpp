// Drives the real main window through the actions of a long robot list (Select all, Clear
// selection, the tick of an area, the rebuild after an edit) and then a batch of all its robots,
// and reports the longest time the interface thread went without handling its events.
//
//   janela_bench [--robots N] [--concurrent N]
//
// Every robot has its own loopback address (127.0.x.y) on one port where nothing listens, so
// each connection is refused at once and the engine ends quickly: what is measured is the work
// the window does for the status, colour and progress reports of the batch. A 1 ms timer runs
// on the interface thread; the longest gap between two of its ticks is the longest stall. Each
// action runs from the event loop, 100 ms after the previous one, so its own work counts as a
// stall like any other. The program works in a temporary data folder of its own and prints one
// line:
//   robots=N refused=E batch_ms=T stall_ms=S select_stall_ms=L stall_at_ms=A ticks=K
//       area_stall_ms=R edit_stall_ms=D start_ms=I
// stall_ms: the batch, from the click on Start to half a second past its end (the rebuild);
// select_stall_ms: Select all, Clear selection and Select all again; area_stall_ms: the area's
// tick taken off and put back; edit_stall_ms: the save and rebuild after an edit of the list;
// start_ms: building and showing the window; refused: robots that ended in "erro", all of
// them when the run went as meant.
#include "bench/casa.h"
#include "core/backup.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/segredo.h"
#include "ui/janela.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bk = core::backup;
using json = nlohmann::ordered_json;

namespace {

int uso(const char* msg) {
    std::fprintf(stderr, "janela_bench: %s\nusage: janela_bench [--robots N] [--concurrent N]\n", msg);
    return 2;
}

// A port nothing listens on: one the system just handed out and took back.
quint16 porta_livre() {
    QTcpServer s;
    if (!s.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return 0;
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    long robos = 2000, concorrentes = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long* alvo = a == "--robots" ? &robos : a == "--concurrent" ? &concorrentes : nullptr;
        if (!alvo)
            return uso(("unknown argument " + a).c_str());
        if (i + 1 >= argc)
            return uso("a number is missing");
        char* fim = nullptr;
        *alvo = std::strtol(argv[++i], &fim, 10);
        if (*fim || *alvo < 1 || *alvo > 60000)
            return uso("numbers are whole, 1 to 60000");
    }

    QTemporaryDir casa;
    if (!casa.isValid())
        return uso("no temporary folder");
    const std::string raiz = casa.path().toStdString();
    bench::usar_casa(raiz);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    plataforma::configurar_chave(std::filesystem::path(raiz) / "chave", false);

    QApplication app(argc, argv);
    ui::theme::aplicar(app);

    const quint16 porta = porta_livre();
    if (porta == 0)
        return uso("no free port on 127.0.0.1");
    bk::MapaPortas portas;
    json lista = json::array();
    for (long i = 0; i < robos; ++i) {
        // 127.0.1.0 onwards: clear of 127.0.0.1, where other programs may listen.
        const long n = i + 256;
        const std::string ip = "127.0." + std::to_string(n / 256) + "." + std::to_string(n % 256);
        lista.push_back({{"name", "R" + std::to_string(i + 1)}, {"ip", ip}, {"user", ""}, {"password", ""}});
        portas[QString::fromStdString(ip)] = porta;
    }
    {
        auto trava = core::config::trava_dados();
        json& c = core::config::config();
        c = json::object();
        c["idioma"] = "en";
        c["ftp_default_user"] = "yq";
        c["ftp_default_password"] = "yq";
        c["areas"] = json::array({{{"name", "Bench"}, {"robots", lista}}});
        c["backup"] = {{"destino", raiz + "/backups"},
                       {"max_copies", 10},
                       {"max_concurrent", concorrentes},
                       {"timeout_segundos", 5}};
        c["log"] = {{"nivel", "INFO"}, {"arquivo", raiz + "/bench.log"}};
        c["atualizacao"] = {{"verificar_ao_iniciar", false}};
    }
    try {
        core::i18n::carregar(QStringLiteral("en"));
        core::log::setup_log();
    } catch (const std::exception& e) {
        return uso(e.what());
    }

    QElapsedTimer inicio;
    inicio.start();
    ui::MainWindow janela;
    janela.ganchos.backup_selecionados = [&portas](const std::vector<bk::ItemLote>& itens, const bk::ProgressCb& pc,
                                                   const bk::StatusCb& sc) {
        bk::interno::executar_lote(itens, pc, sc, portas);
    };
    janela.show();
    app.processEvents();
    const qint64 inicio_ms = inicio.elapsed();

    // The area row's tick goes through the model, as a click on its box does.
    const auto marcar_area = [&janela](Qt::CheckState estado) {
        QAbstractItemModel* modelo = janela.arvore_backup->model();
        modelo->setData(modelo->index(0, 0), estado, Qt::CheckStateRole);
    };
    enum Fase { SELECAO, AREA, EDICAO, LOTE, NFASES };
    struct Passo {
        Fase fase;
        std::function<void()> fazer;
    };
    const std::vector<Passo> passos{
        {SELECAO, [&] { janela.btn_marcar_todos->click(); }},
        {SELECAO, [&] { janela.btn_limpar_selecao->click(); }},
        {SELECAO, [&] { janela.btn_marcar_todos->click(); }},
        {AREA, [&] { marcar_area(Qt::Unchecked); }},
        {AREA, [&] { marcar_area(Qt::Checked); }},
        {EDICAO, [&] { janela._apos_mudanca_cadastro(); }},
        {LOTE, [&] { janela.btn_iniciar->click(); }},
    };

    QElapsedTimer relogio;
    qint64 ultimo = -1, ticks = 0, inicio_lote_ms = -1, fim_lote = -1, proximo_em = 100;
    qint64 pior[NFASES] = {}, pior_em[NFASES] = {};
    size_t passo = 0;
    Fase fase = SELECAO;
    bool iniciado = false;
    QEventLoop laco;
    QTimer tique;
    tique.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tique, &QTimer::timeout, [&] {
        const qint64 agora = relogio.elapsed();
        if (ultimo >= 0 && agora - ultimo > pior[fase]) {
            pior[fase] = agora - ultimo;
            pior_em[fase] = ultimo;
        }
        ultimo = agora;
        ++ticks;
        if (passo < passos.size() && agora >= proximo_em) {
            fase = passos[passo].fase;
            if (fase == LOTE)
                inicio_lote_ms = agora;
            passos[passo].fazer();
            iniciado = fase == LOTE;
            ++passo;
            proximo_em = relogio.elapsed() + 100;
            return;
        }
        if (iniciado && fim_lote < 0 && !janela._ocupado)
            fim_lote = agora;
        // Half a second past the end, so the last log lines and the rebuild are counted too.
        // (A loop of our own: QApplication::quit would close the window and ask the close question.)
        if (fim_lote >= 0 && agora - fim_lote > 500)
            laco.exit(0);
        if (agora > 600000) {
            std::fprintf(stderr, "janela_bench: the batch did not end within 10 minutes\n");
            laco.exit(1);
        }
    });
    relogio.start();
    tique.start(1);
    const int rc = laco.exec();
    if (rc != 0)
        return rc;
    long recusados = 0;
    for (const auto& [ip, status] : janela._status_por_ip)
        recusados += status == QLatin1String(bk::STATUS_ERRO);
    std::printf("robots=%ld refused=%ld batch_ms=%lld stall_ms=%lld select_stall_ms=%lld stall_at_ms=%lld ticks=%lld "
                "area_stall_ms=%lld edit_stall_ms=%lld start_ms=%lld\n",
                robos, recusados, static_cast<long long>(fim_lote - inicio_lote_ms), static_cast<long long>(pior[LOTE]),
                static_cast<long long>(pior[SELECAO]), static_cast<long long>(pior_em[LOTE] - inicio_lote_ms),
                static_cast<long long>(ticks), static_cast<long long>(pior[AREA]), static_cast<long long>(pior[EDICAO]),
                static_cast<long long>(inicio_ms));
    return 0;
}
