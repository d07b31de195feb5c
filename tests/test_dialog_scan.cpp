// Network scan dialog on real widgets (offscreen): the range fields, the scan on its pool against
// fake hosts on 127.0.0.x (real FTP servers and canned records), Stop, every way of closing,
// adding the ticked hosts into an area, and the window's scan command with its busy refusal.
#include "tests/test_dialogs_modal.h"

#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/scan.h"
#include "tests/support/apoio.h"
#include "tests/support/servidor_ftp.h"
#include "ui/dialogs/comum.h"
#include "ui/dialogs/scan.h"
#include "ui/janela.h"
#include "ui/tray.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QValidator>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace cfg = core::config;
using json = nlohmann::ordered_json;
using core::i18n::t;
using core::scan::ResultadoScan;
using teste_modal::Roteiro;
using ui::dialogs::COL_CONF;
using ui::dialogs::COL_IP;
using ui::dialogs::COL_NOME;
using ui::dialogs::COL_P21;
using ui::dialogs::COL_P80;
using ui::dialogs::ScanDialog;

// The adapter output the prefix detection reads in every test: never a real command.
const char* IPCONFIG = "Ethernet adapter Ethernet:\r\n   IPv4 Address. . . . . : 10.20.30.7\r\n";

// A port on `endereco` where nothing listens (taken from the OS, then released).
std::uint16_t porta_livre(const std::string& endereco) {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address(endereco), 0));
    return a.local_endpoint().port();
}

ResultadoScan registro(const QString& ip, const QString& nome = QString(), const QString& p80 = QString(),
                       const QString& p21 = QStringLiteral("FTP OK"), const QString& conf = QStringLiteral("Comau")) {
    ResultadoScan r;
    r.ip = ip;
    r.porta80 = p80;
    r.porta21 = p21;
    r.confianca = conf;
    r.auto_nome = nome;
    return r;
}

// Records the probes a scan runs, from the pool's threads.
struct Chamadas {
    std::mutex m;
    std::vector<std::pair<QString, bool>> lista;
    void anotar(const QString& ip, bool nome) {
        std::lock_guard<std::mutex> l(m);
        lista.emplace_back(ip, nome);
    }
    std::size_t quantas() {
        std::lock_guard<std::mutex> l(m);
        return lista.size();
    }
    std::set<QString> ips() {
        std::lock_guard<std::mutex> l(m);
        std::set<QString> r;
        for (const auto& [ip, nome] : lista)
            r.insert(ip);
        return r;
    }
};

// A gate the blocked probes wait at; bounded so that a broken test cannot hang.
struct Portao {
    std::mutex m;
    std::condition_variable cv;
    bool aberto = false;
    void abrir() {
        std::lock_guard<std::mutex> l(m);
        aberto = true;
        cv.notify_all();
    }
    void esperar() {
        std::unique_lock<std::mutex> l(m);
        cv.wait_for(l, std::chrono::seconds(15), [this] { return aberto; });
    }
};

class Base : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;

    void SetUp() override {
        definir_config(nullptr);
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("pt_BR"));
        // A reverse look-up of 127.0.0.x would ask the machine's DNS server.
        core::scan::definir_resolver_reverso([](const QString&) { return std::nullopt; });
        core::scan::definir_fonte_ipconfig([] { return std::optional<QString>(QString::fromLatin1(IPCONFIG)); });
        core::scan::definir_fonte_enderecos_host([] { return std::vector<QString>{}; });
    }
    void TearDown() override {
        apoio::drenar_log();
    }

    // The test configuration with `areas` (no key at all when null) and optional extra keys.
    static void definir_config(const json& areas, const json& extra = json::object()) {
        json c = apoio::config_de_teste(fs::path("bk"), 5);
        c.erase("areas");
        if (!areas.is_null())
            c["areas"] = areas;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            c[it.key()] = it.value();
        auto trava = cfg::trava_dados();
        cfg::config() = std::move(c);
    }
    static json memoria() {
        auto trava = cfg::trava_dados();
        return cfg::config();
    }
    static json gravado() { return json::parse(apoio::ler_arquivo(cfg::caminho_config())); }
    static bool existe_gravado() { return fs::exists(cfg::caminho_config()); }
    // A folder where config.json should go: every save fails (CI runs as root).
    static void bloquear_gravacao() { fs::create_directories(cfg::caminho_config()); }

    static void rodar(Roteiro& r, const std::function<void()>& acao) {
        r.armar();
        acao();
        EXPECT_TRUE(r.completo()) << "an expected window never came";
        EXPECT_FALSE(r.estourou()) << "a modal window was left open";
    }

    // Waits (bounded) until the dialog's scan has ended and its thread is joined.
    static bool esperar_fim(ScanDialog& d) {
        return QTest::qWaitFor([&] { return !d._executando() && d.btn_scan->isEnabled(); }, 20000);
    }

    static std::vector<QString> coluna(ScanDialog& d, int col) {
        std::vector<QString> r;
        for (int i = 0; i < d.tree->topLevelItemCount(); ++i)
            r.push_back(d.tree->topLevelItem(i)->text(col));
        return r;
    }
    static QPushButton* botao(QWidget* w, const QString& texto) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == texto)
                return b;
        ADD_FAILURE() << "no button " << texto.toStdString();
        return nullptr;
    }
};

using Scan = Base;

// ---------- frame and fields ----------

TEST_F(Scan, FrameWidgetsAndTree) {
    ScanDialog d(nullptr);
    EXPECT_EQ(d.windowTitle(), t("scan.titulo_janela"));
    EXPECT_EQ(d.size(), QSize(760, 500));
    auto* h1 = d.findChild<QLabel*>(QStringLiteral("h1"));
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->text(), t("scan.titulo"));

    // No saved range: the detected prefix.
    EXPECT_EQ(d.e_start->text(), "10.20.30.1");
    EXPECT_EQ(d.e_end->text(), "10.20.30.254");
    ASSERT_NE(d.e_start->validator(), nullptr);
    EXPECT_EQ(d.e_start->validator(), d.e_end->validator());
    EXPECT_EQ(d.e_start->minimumWidth(), 120);
    EXPECT_EQ(d.e_end->maximumWidth(), 120);
    int pos = 0;
    QString ok = QStringLiteral("192.168.100.254"), longo = QStringLiteral("192.168.100.2541"),
            letra = QStringLiteral("10.0.0.a");
    EXPECT_EQ(d.e_start->validator()->validate(ok, pos), QValidator::Acceptable);
    EXPECT_EQ(d.e_start->validator()->validate(longo, pos), QValidator::Invalid);
    EXPECT_EQ(d.e_start->validator()->validate(letra, pos), QValidator::Invalid);

    EXPECT_TRUE(d.btn_scan->isEnabled());
    EXPECT_EQ(d.btn_scan->text(), t("scan.escanear"));
    EXPECT_FALSE(d.btn_stop->isEnabled());
    EXPECT_EQ(d.btn_stop->text(), t("scan.parar"));
    EXPECT_TRUE(d.chk_nome->isChecked());
    EXPECT_EQ(d.chk_nome->toolTip(), t("scan.identificar_nome_dica"));
    EXPECT_EQ(d.lb_status->text(), t("scan.pronto"));
    EXPECT_EQ(d.lb_status->objectName(), "legenda");

    QStringList primarios;
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->objectName() == "primario")
            primarios << b->text();
    EXPECT_EQ(primarios, QStringList({t("scan.escanear"), t("scan.adicionar_selecionados")}));
    for (const char* chave : {"scan.marcar_todos", "scan.desmarcar", "comum.fechar"})
        EXPECT_NE(botao(&d, t(chave)), nullptr) << chave;

    ASSERT_EQ(d.tree->columnCount(), 5);
    const char* cabecalhos[] = {"scan.col_ip", "scan.col_nome", "scan.col_p80", "scan.col_p21", "scan.col_confianca"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(d.tree->headerItem()->text(c), t(cabecalhos[c]));
    QHeaderView* cab = d.tree->header();
    EXPECT_FALSE(cab->stretchLastSection());
    EXPECT_EQ(cab->sectionResizeMode(COL_IP), QHeaderView::Stretch);
    const int larguras[] = {0, 110, 90, 90, 120};
    for (int c : {COL_NOME, COL_P80, COL_P21, COL_CONF}) {
        EXPECT_EQ(cab->sectionResizeMode(c), QHeaderView::Interactive);
        EXPECT_EQ(d.tree->columnWidth(c), larguras[c]);
        EXPECT_EQ(d.tree->headerItem()->textAlignment(c), int(Qt::AlignCenter));
    }
    EXPECT_FALSE(d.tree->rootIsDecorated());
    EXPECT_EQ(d.tree->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_NE(qobject_cast<ui::widgets::DelegadoLinha*>(d.tree->itemDelegate()), nullptr);
    EXPECT_FALSE(d.tree->travada);

    EXPECT_TRUE(d.cb_area->isEditable());
    EXPECT_EQ(d.cb_area->count(), 0);
    EXPECT_EQ(d.cb_area->currentIndex(), -1);
    EXPECT_GE(d.cb_area->minimumWidth(), 180);
}

TEST_F(Scan, SavedRangeAndAreas) {
    struct {
        json extra;
        const char* inicio;
        const char* fim;
    } casos[] = {
        {json::object(), "10.20.30.1", "10.20.30.254"},
        {{{"scan_last_start", "192.168.001.007"}}, "192.168.001.007", "10.20.30.254"},
        {{{"scan_last_end", "1.2.3.9"}}, "10.20.30.1", "1.2.3.9"},
        {{{"scan_last_start", "7.7.7.x"}, {"scan_last_end", ""}}, "7.7.7.x", ""},  // shown unchecked
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.extra.dump());
        definir_config(json::array({{{"name", "Solda"}, {"robots", json::array()}},
                                    {{"name", "Pintura"}}}),
                       c.extra);
        ScanDialog d(nullptr);
        EXPECT_EQ(d.e_start->text(), c.inicio);
        EXPECT_EQ(d.e_end->text(), c.fim);
        ASSERT_EQ(d.cb_area->count(), 2);
        EXPECT_EQ(d.cb_area->itemText(0), "Solda");
        EXPECT_EQ(d.cb_area->itemText(1), "Pintura");
        EXPECT_EQ(d.cb_area->currentIndex(), 0);
    }
}

TEST_F(Scan, ALongAreaNameReadsFromItsStart) {
    definir_config(json::array({{{"name", "Linha de Solda da Carroceria, Lateral Esquerda"}},
                                {{"name", "Linha de Pintura e Acabamento Final, Turno B"}}}));
    ScanDialog d(nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QLineEdit* campo = d.cb_area->lineEdit();
    ASSERT_NE(campo, nullptr);
    // Opened with the first area, then the second picked from the list.
    for (int i : {0, 1}) {
        d.cb_area->setCurrentIndex(i);
        QApplication::processEvents();
        SCOPED_TRACE(campo->text().toStdString());
        ASSERT_GT(campo->fontMetrics().horizontalAdvance(campo->text()), campo->width());  // longer than the box
        EXPECT_EQ(campo->cursorPosition(), 0);
        EXPECT_LT(campo->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), campo->width() / 4);
    }
}

TEST_F(Scan, EndFieldFollowsTheStartAsTyped) {
    struct {
        const char* fim;
        const char* inicio;  // the start field's text after the edit
        const char* esperado;
    } casos[] = {
        {"192.168.1.254", "10.0.0.5", "10.0.0.254"},
        {"192.168.1.254", "10.0.0.", "192.168.1.254"},
        {"192.168.1.254", "10.0.0", "192.168.1.254"},
        {"192.168.1", "10.0.0.5", "192.168.1"},
        {"192.168.1.254", "010.000.000.5", "010.000.000.254"},
        {"1.2.3.", "9.9.9.9", "9.9.9."},
        {" 1.2.3.77 ", " 9.8.7.6 ", "9.8.7.77"},
        {"1.2.3.4", "9..7.6", "1.2.3.4"},
    };
    ScanDialog d(nullptr);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.inicio);
        d.e_end->setText(QString::fromLatin1(c.fim));
        d._sincronizar_fim(QString::fromLatin1(c.inicio));
        EXPECT_EQ(d.e_end->text(), c.esperado);
    }

    // Typed by the operator: each keystroke is an edit; the end never changes the start.
    d.show();
    d.e_start->clear();
    d.e_end->setText(QStringLiteral("192.168.1.254"));
    QTest::keyClicks(d.e_start, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(d.e_end->text(), "10.0.0.254");
    d.e_start->setText(QStringLiteral("172.16.0.1"));  // a change by the program is no edit
    EXPECT_EQ(d.e_end->text(), "10.0.0.254");
    QTest::keyClicks(d.e_end, QStringLiteral("9"));
    EXPECT_EQ(d.e_start->text(), "172.16.0.1");
}

TEST_F(Scan, RangeChecksAndTheAddressesProbed) {
    struct {
        const char* inicio;
        const char* fim;
        const char* erro;  // nullptr: the scan runs
        const char* primeiro;
        int quantos;
    } casos[] = {
        {"192.168.1.10", "10.0.0.20", nullptr, "192.168.1.10", 11},
        {"192.168.001.007", "192.168.1.9", nullptr, "192.168.1.7", 3},
        {"10.0.0.0", "10.0.0.255", nullptr, "10.0.0.0", 256},
        {"10.0.0.5", "10.0.0.5", nullptr, "10.0.0.5", 1},
        {" 10.0.0.+3 ", "9.9.9.0004", nullptr, "10.0.0.3", 2},
        {"192.168.1.20", "192.168.1.10", "scan.faixa_invalida", nullptr, 0},
        {"1.1.1.1", "1.1.1.256", "scan.faixa_invalida", nullptr, 0},
        {"1.1.1.1", "1.1.1.000000256", "scan.faixa_invalida", nullptr, 0},
        {"1.1.1.-1", "1.1.1.3", "scan.faixa_invalida", nullptr, 0},
        {"1.1.1.1", "1.1.1.99999999999999999999", "scan.faixa_invalida", nullptr, 0},
        {"192.168.1", "192.168.1.5", "scan.ip_invalido", nullptr, 0},
        {"1.2.3.4.5", "1.2.3.9", "scan.ip_invalido", nullptr, 0},
        {"192.168..5", "192.168.1.9", "scan.ip_invalido", nullptr, 0},
        {"", "1.2.3.4", "scan.ip_invalido", nullptr, 0},
        {"1.2.3.4", "", "scan.ip_invalido", nullptr, 0},
        {"1.2.3.x", "1.2.3.9", "scan.ip_invalido", nullptr, 0},
        {"1.2.3.+", "1.2.3.9", "scan.ip_invalido", nullptr, 0},
        {"1.2.3.4", "1.2.3. 9", "scan.ip_invalido", nullptr, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.inicio) + " .. " + c.fim);
        definir_config(json::array());
        fs::remove(cfg::caminho_config());
        ScanDialog d(nullptr);
        auto chamadas = std::make_shared<Chamadas>();
        d.sonda = [chamadas](const QString& ip, bool nome) {
            chamadas->anotar(ip, nome);
            return std::optional<ResultadoScan>();
        };
        d.chk_nome->setChecked(false);
        d.e_start->setText(QString::fromLatin1(c.inicio));
        d.e_end->setText(QString::fromLatin1(c.fim));
        Roteiro r;
        if (c.erro)
            r.responder();
        rodar(r, [&] { d.btn_scan->click(); });

        if (c.erro) {
            ASSERT_EQ(r.caixas.size(), 1u);
            EXPECT_EQ(r.caixas[0].titulo, t("comum.erro"));
            EXPECT_EQ(r.caixas[0].texto, t(c.erro));
            EXPECT_FALSE(memoria().contains("scan_last_start"));
            EXPECT_FALSE(existe_gravado());
            EXPECT_FALSE(d._executando());
            EXPECT_TRUE(d.btn_scan->isEnabled());
            EXPECT_EQ(d.lb_status->text(), t("scan.pronto"));
            continue;
        }
        EXPECT_TRUE(r.caixas.empty());
        EXPECT_EQ(d._total, c.quantos);
        ASSERT_TRUE(esperar_fim(d));
        const auto ips = chamadas->ips();
        EXPECT_EQ(chamadas->quantas(), std::size_t(c.quantos));
        EXPECT_EQ(ips.size(), std::size_t(c.quantos));
        EXPECT_TRUE(ips.count(QString::fromLatin1(c.primeiro)));
        for (const auto& [ip, nome] : chamadas->lista)
            EXPECT_FALSE(nome);
        EXPECT_EQ(d._feitos, c.quantos);
        EXPECT_EQ(d.lb_status->text(), t("scan.encontrados", {{"n", 0}}));
        // Saved as written, trimmed only; in memory and on disk.
        const QString ini = ui::dialogs::_aparar(QString::fromLatin1(c.inicio));
        const QString fim = ui::dialogs::_aparar(QString::fromLatin1(c.fim));
        EXPECT_EQ(cfg::texto(memoria(), "scan_last_start"), ini);
        EXPECT_EQ(cfg::texto(gravado(), "scan_last_start"), ini);
        EXPECT_EQ(cfg::texto(gravado(), "scan_last_end"), fim);
        // The next opening shows the range that passed.
        ScanDialog outra(nullptr);
        EXPECT_EQ(outra.e_start->text(), ini);
        EXPECT_EQ(outra.e_end->text(), fim);
    }
}

TEST_F(Scan, RangeSaveFailureStartsNothing) {
    bloquear_gravacao();
    ScanDialog d(nullptr);
    auto chamadas = std::make_shared<Chamadas>();
    d.sonda = [chamadas](const QString& ip, bool nome) {
        chamadas->anotar(ip, nome);
        return std::optional<ResultadoScan>();
    };
    d.e_start->setText(QStringLiteral("10.0.0.1"));
    d.e_end->setText(QStringLiteral("10.0.0.3"));
    Roteiro r;
    r.responder();
    rodar(r, [&] { d.btn_scan->click(); });
    ASSERT_EQ(r.caixas.size(), 1u);
    EXPECT_EQ(r.caixas[0].icone, QMessageBox::Critical);
    EXPECT_TRUE(r.caixas[0].texto.startsWith(t("comum.erro_salvar_config", {{"erro", ""}}).trimmed()));
    EXPECT_FALSE(d._executando());
    EXPECT_TRUE(d.btn_scan->isEnabled());
    EXPECT_FALSE(d.btn_stop->isEnabled());
    EXPECT_EQ(d.lb_status->text(), t("scan.pronto"));
    EXPECT_EQ(chamadas->quantas(), 0u);
    // Kept in memory for the next save.
    EXPECT_EQ(cfg::texto(memoria(), "scan_last_start"), "10.0.0.1");
}

// ---------- the scan run ----------

TEST_F(Scan, ScanOfFakeHostsListsOnlyFtpLogins) {
    QTemporaryDir com_nome, sem_nome;
    apoio::escrever_arquivo(fs::path(com_nome.path().toStdString()) / "STARTUP.cod",
                            "PROGRAM x\n  check_main_a3 := 'PLC5R1'\n");
    apoio::escrever_arquivo(fs::path(sem_nome.path().toStdString()) / "leia.txt", "nada");
    auto op = [](const char* ip, const char* usuario) {
        apoio::ServidorFtp::Opcoes o;
        o.endereco = ip;
        o.usuario = usuario;
        return o;
    };
    apoio::ServidorFtp robo(fs::path(com_nome.path().toStdString()), op("127.0.0.61", "yq"));
    apoio::ServidorFtp recusa(fs::path(sem_nome.path().toStdString()), op("127.0.0.62", "outro"));
    apoio::ServidorFtp anonimo(fs::path(sem_nome.path().toStdString()), op("127.0.0.66", "yq"));
    std::map<QString, core::scan::Portas> portas;
    for (const apoio::ServidorFtp* s : {&robo, &recusa, &anonimo})
        portas[s->endereco()] = {porta_livre(s->endereco().toStdString()), s->porta()};
    portas[QStringLiteral("127.0.0.65")] = {porta_livre("127.0.0.65"), porta_livre("127.0.0.65")};

    ScanDialog d(nullptr);
    auto chamadas = std::make_shared<Chamadas>();
    d.sonda = [chamadas, portas](const QString& ip, bool nome) -> std::optional<ResultadoScan> {
        chamadas->anotar(ip, nome);
        // Hosts a real FTP server stands for, and two that answer without an FTP login.
        if (ip == "127.0.0.63")
            return registro(ip, {}, QStringLiteral("OK"), {}, QStringLiteral("HTTP desconhecido"));
        if (ip == "127.0.0.64")
            return registro(ip, {}, {}, QStringLiteral("aberta"), QStringLiteral("porta 21"));
        return core::scan::check_host(ip, nome, portas.at(ip));
    };
    QSignalSpy achou(&d, &ScanDialog::_achou);
    QSignalSpy progresso(&d, &ScanDialog::_progresso);
    QSignalSpy terminou(&d, &ScanDialog::_terminou);

    d.e_start->setText(QStringLiteral("127.0.0.61"));
    d.e_end->setText(QStringLiteral("127.0.0.66"));
    d.btn_scan->click();
    EXPECT_FALSE(d.btn_scan->isEnabled());
    EXPECT_TRUE(d.btn_stop->isEnabled());
    EXPECT_EQ(d.lb_status->text(), t("scan.escaneando"));
    ASSERT_TRUE(esperar_fim(d));

    EXPECT_EQ(achou.count(), 5);  // every answering host; 127.0.0.65 gave nothing
    ASSERT_EQ(progresso.count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(progresso[i][0].toInt(), i + 1);
        EXPECT_EQ(progresso[i][1].toInt(), 6);
    }
    EXPECT_EQ(terminou.count(), 1);
    EXPECT_EQ(d.lb_status->text(), t("scan.encontrados", {{"n", 2}}));
    ASSERT_EQ(d._resultados.size(), 2u);

    std::map<QString, int> linha;
    for (int i = 0; i < d.tree->topLevelItemCount(); ++i)
        linha[d.tree->topLevelItem(i)->text(COL_IP)] = i;
    ASSERT_EQ(linha.size(), 2u);
    ASSERT_TRUE(linha.count("127.0.0.61") && linha.count("127.0.0.66"));
    QTreeWidgetItem* a = d.tree->topLevelItem(linha["127.0.0.61"]);
    QTreeWidgetItem* b = d.tree->topLevelItem(linha["127.0.0.66"]);
    EXPECT_EQ(a->text(COL_NOME), "005R1");
    EXPECT_EQ(b->text(COL_NOME), "");
    for (QTreeWidgetItem* it : {a, b}) {
        EXPECT_EQ(it->text(COL_P80), "");
        EXPECT_EQ(it->text(COL_P21), "FTP OK");
        EXPECT_EQ(it->text(COL_CONF), "Comau");
        EXPECT_EQ(it->checkState(COL_IP), Qt::Unchecked);
        EXPECT_TRUE(it->flags() & Qt::ItemIsUserCheckable);
        EXPECT_FALSE(it->flags() & Qt::ItemIsEditable);
        for (int c : {COL_NOME, COL_P80, COL_P21, COL_CONF})
            EXPECT_EQ(it->textAlignment(c), int(Qt::AlignCenter));
    }
    for (const auto& [ip, nome] : chamadas->lista)
        EXPECT_TRUE(nome);

    // A second scan without names: the old rows go before probing starts.
    d.chk_nome->setChecked(false);
    d.e_start->setText(QStringLiteral("127.0.0.61"));
    d.e_end->setText(QStringLiteral("127.0.0.61"));
    progresso.clear();
    d.btn_scan->click();
    EXPECT_EQ(d.tree->topLevelItemCount(), 0);
    EXPECT_TRUE(d._resultados.empty());
    ASSERT_TRUE(esperar_fim(d));
    ASSERT_EQ(progresso.count(), 1);
    EXPECT_EQ(progresso[0][0].toInt(), 1);
    EXPECT_EQ(progresso[0][1].toInt(), 1);
    ASSERT_EQ(coluna(d, COL_IP), std::vector<QString>{"127.0.0.61"});
    EXPECT_EQ(coluna(d, COL_NOME), std::vector<QString>{""});

    // Added under the address-made name into a new area, typed with blanks around it.
    int chamadas_on_add = 0;
    d.on_add = [&] { ++chamadas_on_add; };
    d._marcar_todos(true);
    d.cb_area->setEditText(QStringLiteral("  Solda  "));
    Roteiro r;
    r.responder();
    rodar(r, [&] { botao(&d, t("scan.adicionar_selecionados"))->click(); });
    ASSERT_EQ(r.caixas.size(), 1u);
    EXPECT_EQ(r.caixas[0].titulo, t("comum.pronto"));
    EXPECT_EQ(r.caixas[0].texto, t("scan.adicionados", {{"n", 1}, {"area", "Solda"}}));
    EXPECT_EQ(chamadas_on_add, 1);
    const json esperado = json::array(
        {{{"name", "Solda"},
          {"robots", json::array({{{"name", "127_0_0_61"}, {"ip", "127.0.0.61"}, {"user", ""}, {"password", ""}}})}}});
    EXPECT_EQ(memoria()["areas"], esperado);
    EXPECT_EQ(gravado()["areas"], esperado);
}

TEST_F(Scan, StopLeavesWaitingProbesUnstarted) {
    ScanDialog d(nullptr);
    auto chamadas = std::make_shared<Chamadas>();
    auto portao = std::make_shared<Portao>();
    // The first five addresses answer at once; every later probe waits at the gate.
    d.sonda = [chamadas, portao](const QString& ip, bool nome) -> std::optional<ResultadoScan> {
        chamadas->anotar(ip, nome);
        if (ip.section(u'.', -1).toInt() <= 5)
            return registro(ip, QStringLiteral("R") + ip.section(u'.', -1));
        portao->esperar();
        return registro(ip);
    };
    d.e_start->setText(QStringLiteral("10.9.9.1"));
    d.e_end->setText(QStringLiteral("10.9.9.100"));
    d.btn_scan->click();
    // 30 probes run at once: the five quick ones and then 30 waiting ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chamadas->quantas() == 35 && d.lb_status->text() == "5/100"; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(chamadas->quantas(), 35u);

    d.btn_stop->click();
    EXPECT_EQ(d.lb_status->text(), t("scan.parando"));
    EXPECT_TRUE(d.btn_stop->isEnabled());
    EXPECT_FALSE(d.btn_scan->isEnabled());
    d.btn_stop->click();
    EXPECT_EQ(d.lb_status->text(), t("scan.parando"));

    portao->abrir();
    ASSERT_TRUE(esperar_fim(d));
    EXPECT_EQ(chamadas->quantas(), 35u);  // the waiting addresses never ran
    EXPECT_EQ(d._feitos, 5);
    EXPECT_EQ(d.tree->topLevelItemCount(), 5);
    EXPECT_EQ(d.lb_status->text(), t("scan.encontrados", {{"n", 5}}));
    EXPECT_FALSE(d.btn_stop->isEnabled());
    EXPECT_TRUE(d.btn_scan->isEnabled());

    // Ready again: a new scan runs in full.
    portao->abrir();
    d.e_start->setText(QStringLiteral("10.9.9.1"));
    d.e_end->setText(QStringLiteral("10.9.9.40"));
    d.btn_scan->click();
    ASSERT_TRUE(esperar_fim(d));
    EXPECT_EQ(d._feitos, 40);
    EXPECT_EQ(d.tree->topLevelItemCount(), 40);
}

TEST_F(Scan, EveryWayOfClosingStopsTheScanWithoutWaitingForIt) {
    enum Fecho { Botao, Escape, Janela, Destruir };
    for (Fecho fecho : {Botao, Escape, Janela, Destruir}) {
        SCOPED_TRACE(int(fecho));
        auto d = std::make_unique<ScanDialog>(nullptr);
        auto chamadas = std::make_shared<Chamadas>();
        // A running probe ends once the scan is asked to stop and the test lets it go (bounded),
        // so a close that waited for the probes would come back only after the bound.
        auto liberar = std::make_shared<std::atomic<bool>>(false);
        std::atomic<bool>* parar = &d->_stop;
        d->sonda = [chamadas, parar, liberar](const QString& ip, bool nome) -> std::optional<ResultadoScan> {
            chamadas->anotar(ip, nome);
            for (int i = 0; i < 3000 && !(*parar && *liberar); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return registro(ip);
        };
        d->e_start->setText(QStringLiteral("10.8.8.1"));
        d->e_end->setText(QStringLiteral("10.8.8.200"));

        if (fecho == Destruir) {
            d->btn_scan->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return chamadas->quantas() == 30; }, 10000));
            *liberar = true;
            d.reset();  // stops and joins
            EXPECT_EQ(chamadas->quantas(), 30u);
            continue;
        }

        ScanDialog* dlg = d.get();
        Roteiro r;
        r.passo([&](QWidget* w) {
             if (w != dlg)
                 return false;
             dlg->btn_scan->click();
             return true;
         }).passo([&](QWidget* w) {
            if (w != dlg || chamadas->quantas() < 30)
                return false;
            if (fecho == Botao)
                botao(dlg, t("comum.fechar"))->click();
            else if (fecho == Escape)
                QTest::keyClick(dlg, Qt::Key_Escape);
            else
                dlg->close();
            return true;
        });
        r.armar();
        EXPECT_EQ(dlg->exec(), QDialog::Rejected);
        EXPECT_TRUE(r.completo());
        EXPECT_FALSE(r.estourou());
        // Back from exec at once: the scan is asked to stop, its probes still run.
        EXPECT_TRUE(dlg->_stop);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(dlg->_executando());
        EXPECT_FALSE(dlg->btn_scan->isEnabled());

        // The probes end; the last reports reach the hidden dialog, and no waiting probe ran.
        *liberar = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->_executando(); }, 10000));
        EXPECT_EQ(chamadas->quantas(), 30u);
        EXPECT_TRUE(dlg->btn_scan->isEnabled());
        EXPECT_EQ(dlg->lb_status->text(), t("scan.encontrados", {{"n", 0}}));
    }
}

// ---------- adding the ticked hosts ----------

TEST_F(Scan, TickAllAndNone) {
    ScanDialog d(nullptr);
    d._marcar_todos(true);
    d._marcar_todos(false);
    EXPECT_EQ(d.tree->topLevelItemCount(), 0);
    d._adicionar_resultado(registro("10.0.0.1"));
    d._adicionar_resultado(registro("10.0.0.2", {}, {}, QStringLiteral("FTP?"), QStringLiteral("FTP ativo")));
    d._adicionar_resultado(registro("10.0.0.3", {}, QStringLiteral("servX")));
    EXPECT_EQ(coluna(d, COL_IP), (std::vector<QString>{"10.0.0.1", "10.0.0.3"}));
    EXPECT_EQ(coluna(d, COL_P80), (std::vector<QString>{"", "servX"}));
    botao(&d, t("scan.marcar_todos"))->click();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(d.tree->topLevelItem(i)->checkState(COL_IP), Qt::Checked);
    botao(&d, t("scan.desmarcar"))->click();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(d.tree->topLevelItem(i)->checkState(COL_IP), Qt::Unchecked);
}

TEST_F(Scan, AddingTickedHostsIntoAnArea) {
    auto robo = [](const char* nome, const char* ip) {
        return json{{"name", nome}, {"ip", ip}, {"user", ""}, {"password", ""}};
    };
    const json duas_areas = json::array(
        {{{"name", "A"}, {"robots", json::array({robo("R1", "10.0.0.9")})}},
         {{"name", "B"}, {"robots", json::array({robo("Z", "10.0.0.5")})}}});
    struct Linha {
        const char* ip;
        const char* nome;
        bool marcada = true;
    };
    struct Caso {
        const char* nome;
        json antes;  // areas (null: no key)
        std::vector<Linha> linhas;
        const char* area;
        json depois;                       // areas afterwards
        std::vector<QString> caixas;       // texts of the boxes, in order
        bool adicionou;                    // saved and on_add called
    };
    const Caso casos[] = {
        {"same name twice, upper row first", json::array(), {{"10.0.0.21", "R1"}, {"10.0.0.22", " R1 "}}, "Nova",
         json::array({{{"name", "Nova"},
                       {"robots", json::array({robo("R1", "10.0.0.21"), robo("R1_22", "10.0.0.22")})}}}),
         {t("scan.adicionados", {{"n", 2}, {"area", "Nova"}})}, true},
        {"same name twice, lower row first", json::array(), {{"10.0.0.22", "R1"}, {"10.0.0.21", "R1"}}, "Nova",
         json::array({{{"name", "Nova"},
                       {"robots", json::array({robo("R1", "10.0.0.22"), robo("R1_21", "10.0.0.21")})}}}),
         {t("scan.adicionados", {{"n", 2}, {"area", "Nova"}})}, true},
        {"no name read: named after the address; no areas key", nullptr, {{"10.0.0.7", ""}, {"10.0.0.8", "X", false}},
         "N",
         json::array({{{"name", "N"}, {"robots", json::array({robo("10_0_0_7", "10.0.0.7")})}}}),
         {t("scan.adicionados", {{"n", 1}, {"area", "N"}})}, true},
        {"existing area: its own addresses skipped, other areas not searched", duas_areas,
         {{"10.0.0.5", "Z"}, {"10.0.0.9", "Q"}, {"10.0.0.10", "R1"}}, " A ",
         json::array({{{"name", "A"},
                       {"robots", json::array({robo("R1", "10.0.0.9"), robo("Z", "10.0.0.5"),
                                               robo("R1_10", "10.0.0.10")})}},
                      duas_areas[1]}),
         {t("scan.adicionados", {{"n", 2}, {"area", "A"}})}, true},
        {"suffixed name taken too", json::array({{{"name", "A"},
                                                  {"robots", json::array({robo("R1", "10.0.0.1"),
                                                                          robo("R1_21", "10.0.0.2")})}}}),
         {{"10.0.0.21", "R1"}}, "A",
         json::array({{{"name", "A"},
                       {"robots", json::array({robo("R1", "10.0.0.1"), robo("R1_21", "10.0.0.2"),
                                               robo("R1_21_2", "10.0.0.21")})}}}),
         {t("scan.adicionados", {{"n", 1}, {"area", "A"}})}, true},
        {"area name differing in case is a new area", duas_areas, {{"10.0.0.9", "R1"}}, "a",
         json::array({duas_areas[0], duas_areas[1],
                      {{"name", "a"}, {"robots", json::array({robo("R1", "10.0.0.9")})}}}),
         {t("scan.adicionados", {{"n", 1}, {"area", "a"}})}, true},
        {"every address already there", duas_areas, {{"10.0.0.9", "R9"}}, "A", duas_areas,
         {t("scan.nenhum_novo")}, false},
        {"no ticked row, blank area", duas_areas, {{"10.0.0.30", "R", false}}, " ", duas_areas,
         {t("scan.marque_host")}, false},
        {"blank area", duas_areas, {{"10.0.0.30", "R"}}, "  ", duas_areas, {t("scan.informe_area")}, false},
        {"new area name unfit for a folder", duas_areas, {{"10.0.0.30", "R"}}, "A/B", duas_areas,
         {t("robos.area_nome_invalido", {{"nome", "A/B"}})}, false},
        {"robot name unfit for a folder", json::array(), {{"10.0.0.31", "R:1"}, {"10.0.0.32", "R2"}}, "C",
         json::array({{{"name", "C"}, {"robots", json::array({robo("R2", "10.0.0.32")})}}}),
         {t("scan.adicionados", {{"n", 1}, {"area", "C"}}), t("scan.nomes_invalidos", {{"nomes", "R:1"}})}, true},
        {"only unfit names: no new area", json::array(), {{"10.0.0.31", ".."}}, "C", json::array(),
         {t("scan.nomes_invalidos", {{"nomes", ".."}})}, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        definir_config(c.antes);
        fs::remove(cfg::caminho_config());
        ScanDialog d(nullptr);
        int on_add = 0;
        d.on_add = [&] {
            ++on_add;
            EXPECT_TRUE(existe_gravado()) << "on_add runs after the save";
        };
        for (const Linha& l : c.linhas)
            d._adicionar_resultado(registro(QString::fromLatin1(l.ip), QString::fromLatin1(l.nome)));
        for (int i = 0; i < d.tree->topLevelItemCount(); ++i)
            d.tree->topLevelItem(i)->setCheckState(COL_IP, c.linhas[i].marcada ? Qt::Checked : Qt::Unchecked);
        d.cb_area->setEditText(QString::fromLatin1(c.area));
        const int areas_antes = d.cb_area->count();

        Roteiro r;
        for (std::size_t i = 0; i < c.caixas.size(); ++i)
            r.responder();
        rodar(r, [&] { d._adicionar(); });
        ASSERT_EQ(r.caixas.size(), c.caixas.size());
        for (std::size_t i = 0; i < c.caixas.size(); ++i)
            EXPECT_EQ(r.caixas[i].texto, c.caixas[i]) << i;

        const json agora = memoria();
        EXPECT_EQ(agora.contains("areas") ? agora["areas"] : json(), c.depois.is_null() ? json() : c.depois);
        EXPECT_EQ(on_add, c.adicionou ? 1 : 0);
        EXPECT_EQ(existe_gravado(), c.adicionou);
        if (c.adicionou) {
            EXPECT_EQ(gravado()["areas"], c.depois);
            // The combo box knows the area; a new one is shown by the name as used.
            const QString usada = ui::dialogs::_aparar(QString::fromLatin1(c.area));
            EXPECT_GE(d.cb_area->findText(usada), 0);
            if (d.cb_area->count() > areas_antes) {
                EXPECT_EQ(d.cb_area->currentText(), usada);
            }
        }
        // The dialog stays as it was: rows and ticks.
        ASSERT_EQ(d.tree->topLevelItemCount(), int(c.linhas.size()));
        for (int i = 0; i < d.tree->topLevelItemCount(); ++i)
            EXPECT_EQ(d.tree->topLevelItem(i)->checkState(COL_IP) == Qt::Checked, c.linhas[i].marcada);
    }
}

TEST_F(Scan, AddingTwiceAddsNothingTheSecondTime) {
    definir_config(json::array());
    ScanDialog d(nullptr);
    int on_add = 0;
    d.on_add = [&] { ++on_add; };
    d._adicionar_resultado(registro("10.0.0.1", "R1"));
    d._marcar_todos(true);
    d.cb_area->setEditText(QStringLiteral("L1"));
    Roteiro primeira, segunda;
    primeira.responder();
    segunda.responder();
    rodar(primeira, [&] { d._adicionar(); });
    const std::string apos_primeira = apoio::ler_arquivo(cfg::caminho_config());
    rodar(segunda, [&] { d._adicionar(); });
    ASSERT_EQ(segunda.caixas.size(), 1u);
    EXPECT_EQ(segunda.caixas[0].titulo, t("comum.info"));
    EXPECT_EQ(segunda.caixas[0].texto, t("scan.nenhum_novo"));
    EXPECT_EQ(apoio::ler_arquivo(cfg::caminho_config()), apos_primeira);
    EXPECT_EQ(on_add, 1);
    EXPECT_EQ(memoria()["areas"][0]["robots"].size(), 1u);
}

TEST_F(Scan, AddSaveFailureKeepsRobotsInMemoryOnly) {
    definir_config(json::array());
    bloquear_gravacao();
    ScanDialog d(nullptr);
    int on_add = 0;
    d.on_add = [&] { ++on_add; };
    d._adicionar_resultado(registro("10.0.0.1", "R1"));
    d._marcar_todos(true);
    d.cb_area->setEditText(QStringLiteral("L1"));
    Roteiro r;
    r.responder();
    rodar(r, [&] { d._adicionar(); });
    ASSERT_EQ(r.caixas.size(), 1u);
    EXPECT_EQ(r.caixas[0].icone, QMessageBox::Critical);
    EXPECT_EQ(r.caixas[0].titulo, t("comum.erro"));
    EXPECT_EQ(on_add, 0);
    EXPECT_EQ(cfg::texto(memoria()["areas"][0]["robots"][0], "name"), "R1");
}

// ---------- the window's scan command ----------

class JanelaScan : public Base {
protected:
    std::unique_ptr<ui::janela::MainWindow> w;

    void SetUp() override {
        Base::SetUp();
        definir_config(json::array({{{"name", "A"}, {"robots", json::array()}}}));
        ui::tray::definir_verificacao_bandeja([] { return false; });
        w = std::make_unique<ui::janela::MainWindow>();
        w->ganchos.encerrar = [] {};
        w->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        w.reset();
        ui::tray::definir_verificacao_bandeja({});
        Base::TearDown();
    }
};

TEST_F(JanelaScan, RefusedWhileBusy) {
    w->_definir_ocupado(true);
    bool abriu = false;
    Roteiro r(1500);
    r.passo([&](QWidget*) {
        abriu = true;
        return true;
    });
    r.armar();
    w->_abrir_scan();
    w->btn_scan->click();
    QTest::qWait(100);
    EXPECT_FALSE(abriu);
    EXPECT_TRUE(w->findChildren<ScanDialog*>().isEmpty());
    w->_definir_ocupado(false);
}

TEST_F(JanelaScan, OpensAsChildAndAddsIntoTheWindowTrees) {
    QPointer<ScanDialog> visto;
    Roteiro r;
    r.passo([&](QWidget* m) {
         auto* d = qobject_cast<ScanDialog*>(m);
         if (!d)
             return false;
         visto = d;
         EXPECT_EQ(d->parent(), w.get());
         EXPECT_EQ(d->e_start->text(), "10.20.30.1");
         EXPECT_EQ(d->cb_area->currentText(), "A");
         d->_adicionar_resultado(registro("10.0.0.40", "R40"));
         d->_marcar_todos(true);
         botao(d, t("scan.adicionar_selecionados"))->click();
         return true;
     })
        .responder()
        .passo([&](QWidget* m) {
            if (m != visto.data())
                return false;
            botao(visto.data(), t("comum.fechar"))->click();
            return true;
        });
    rodar(r, [&] { w->btn_scan->click(); });
    ASSERT_EQ(r.caixas.size(), 1u);
    EXPECT_EQ(r.caixas[0].texto, t("scan.adicionados", {{"n", 1}, {"area", "A"}}));
    // Each opening makes its own dialog, gone once it has closed.
    EXPECT_TRUE(visto.isNull());

    // on_add saved and rebuilt both trees.
    EXPECT_EQ(gravado()["areas"][0]["robots"][0]["name"], "R40");
    ASSERT_EQ(w->arvore_robos->topLevelItemCount(), 1);
    ASSERT_EQ(w->arvore_robos->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(w->arvore_robos->topLevelItem(0)->child(0)->text(0), "R40");
    EXPECT_EQ(w->_itens_por_ip.count(QStringLiteral("10.0.0.40")), 1u);
}

TEST_F(JanelaScan, AddWhoseSaveFailsStillShowsTheRobotsInTheWindow) {
    bloquear_gravacao();
    Roteiro r;
    QPointer<ScanDialog> visto;
    r.passo([&](QWidget* m) {
         auto* d = qobject_cast<ScanDialog*>(m);
         if (!d)
             return false;
         visto = d;
         d->_adicionar_resultado(registro("10.0.0.40", "R40"));
         d->_marcar_todos(true);
         d->cb_area->setEditText(QStringLiteral("Nova"));
         botao(d, t("scan.adicionar_selecionados"))->click();
         return true;
     })
        .responder()
        .passo([&](QWidget* m) {
            if (m != visto.data())
                return false;
            botao(visto.data(), t("comum.fechar"))->click();
            return true;
        });
    rodar(r, [&] { w->btn_scan->click(); });
    ASSERT_EQ(r.caixas.size(), 1u);  // the save failure, once
    EXPECT_EQ(r.caixas[0].icone, QMessageBox::Critical);
    EXPECT_TRUE(r.caixas[0].texto.startsWith(t("comum.erro_salvar_config", {{"erro", ""}}).trimmed()));
    // Kept in memory until the program closes, and shown as such.
    ASSERT_EQ(w->arvore_robos->topLevelItemCount(), 2);
    EXPECT_EQ(w->arvore_robos->topLevelItem(1)->text(0), "Nova");
    ASSERT_EQ(w->arvore_robos->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(w->_itens_por_ip.count(QStringLiteral("10.0.0.40")), 1u);
}

TEST_F(JanelaScan, ClosedDuringAScanReturnsAtOnceAndGoesWhenTheScanEnds) {
    QPointer<ScanDialog> visto;
    auto liberar = std::make_shared<std::atomic<bool>>(false);
    auto chamadas = std::make_shared<Chamadas>();
    Roteiro r;
    r.passo([&](QWidget* m) {
         auto* d = qobject_cast<ScanDialog*>(m);
         if (!d)
             return false;
         visto = d;
         d->sonda = [chamadas, liberar](const QString& ip, bool nome) -> std::optional<ResultadoScan> {
             chamadas->anotar(ip, nome);
             for (int i = 0; i < 3000 && !*liberar; ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             return std::nullopt;
         };
         d->e_start->setText(QStringLiteral("10.7.7.1"));
         d->e_end->setText(QStringLiteral("10.7.7.2"));
         d->btn_scan->click();
         return true;
     }).passo([&](QWidget* m) {
        if (m != visto.data() || chamadas->quantas() < 2)
            return false;
        botao(visto.data(), t("comum.fechar"))->click();
        return true;
    });
    rodar(r, [&] { w->btn_scan->click(); });
    // The window did not wait for the probes: the hidden dialog is still there for the
    // scan's last reports, a child of the window.
    ASSERT_FALSE(visto.isNull());
    EXPECT_EQ(visto->parent(), w.get());
    EXPECT_FALSE(visto->isVisible());
    EXPECT_TRUE(visto->_executando());

    *liberar = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return visto.isNull(); }, 10000));
    EXPECT_EQ(chamadas->quantas(), 2u);
}

}  // namespace
