// Main window frame: construction, header, status bar, shared helpers and the threads' owner.
#include "ui/janela.h"

#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/comum.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::janela {

using core::config::json;
using core::i18n::t;

namespace {

// On a window shorter than its content the header gives way first, so that a tab's list keeps
// its rows on screen: the subtitle goes, the logo comes down to the product name's height and the
// margins narrow (the title bar still names the program). It comes back whole once the window
// has the height for it.
class CabecalhoQueCede : public QObject {
public:
    CabecalhoQueCede(QScrollArea* area, QFrame* cabecalho)
        : QObject(cabecalho),
          area_(area),
          conteudo_(area->widget()),
          cabecalho_(cabecalho),
          titulo_(cabecalho->findChild<QLabel*>(QStringLiteral("header_titulo"))),
          subtitulo_(cabecalho->findChild<QLabel*>(QStringLiteral("header_sub"))),
          logo_(cabecalho->findChild<QLabel*>(QStringLiteral("header_logo"))),
          margens_(cabecalho->layout()->contentsMargins()) {
        if (logo_)
            imagem_ = logo_->pixmap();
        area->installEventFilter(this);
        conteudo_->installEventFilter(this);
    }

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        const QEvent::Type tipo = evento->type();
        // Pointers compared only, nothing called or cast: the area may be half destroyed when its
        // last events come.
        if ((objeto == area_ && tipo == QEvent::Resize) || (objeto == conteudo_ && tipo == QEvent::LayoutRequest)) {
            if (!pendente_) {
                pendente_ = true;
                QTimer::singleShot(0, this, [this] { ajustar(); });
            }
        }
        return false;
    }

private:
    void ajustar() {
        pendente_ = false;
        // The content's height with the whole header, whichever it shows now.
        const int altura = cabecalho_->minimumSizeHint().height();
        if (!compacto_)
            altura_inteira_ = altura;
        const int precisa = conteudo_->minimumSizeHint().height() + altura_inteira_ - altura;
        const bool compacto = area_->height() < precisa;
        if (compacto == compacto_)
            return;
        compacto_ = compacto;
        if (subtitulo_)
            subtitulo_->setVisible(!compacto);
        if (logo_ && !imagem_.isNull()) {
            const int alto = compacto && titulo_ ? std::min(imagem_.height(), titulo_->sizeHint().height()) : imagem_.height();
            logo_->setPixmap(imagem_.scaledToHeight(alto, Qt::SmoothTransformation));
        }
        cabecalho_->layout()->setContentsMargins(compacto ? QMargins(margens_.left(), 4, margens_.right(), 4) : margens_);
    }

    // This filter lives inside the area's content (a child of the header), so neither outlives it.
    QScrollArea* area_;
    QWidget* conteudo_;
    QFrame* cabecalho_;
    QLabel* titulo_;
    QLabel* subtitulo_;
    QLabel* logo_;
    QPixmap imagem_;
    QMargins margens_;
    int altura_inteira_ = 0;
    bool compacto_ = false;
    bool pendente_ = false;
};

}  // namespace

MainWindow::Ganchos MainWindow::ganchos_padrao() {
    Ganchos g;
    g.backup_selecionados = [](const std::vector<core::backup::ItemLote>& robos, const core::backup::ProgressCb& p,
                               const core::backup::StatusCb& s) { core::backup::backup_selecionados(robos, p, s); };
    g.backup_todos = [](const core::backup::ProgressCb& p, const core::backup::StatusCb& s) {
        core::backup::backup_todos(p, s);
    };
    g.limpar_backups = [] { core::backup::limpar_backups(); };
    g.passo_espera = std::chrono::milliseconds(1000);
    g.encerrar = [] { QCoreApplication::quit(); };
    g.balao = [](QSystemTrayIcon* tray, const QString& titulo, const QString& texto, const QIcon& icone, int ms) {
        tray->showMessage(titulo, texto, icone, ms);
    };
    return g;
}

MainWindow::MainWindow() : QMainWindow(nullptr), ganchos(ganchos_padrao()) {
    qRegisterMetaType<InfoOpcional>();
    ui::widgets::manter_janelas_na_tela();

    setWindowTitle(t("app.titulo"));
    resize(880, 680);
    setMinimumSize(720, 560);

    _icone = ui::widgets::icone_app();
    setWindowIcon(_icone);

    _tray = nullptr;
    _ocupado = false;
    _saindo = false;
    _itens_por_ip.clear();
    _status_por_ip.clear();
    _verificando_atualizacao = false;
    _atualizacao_pendente.reset();

    sinais = std::make_unique<SinaisBackup>();
    connect(sinais.get(), &SinaisBackup::progresso, this, &MainWindow::_on_progresso);
    connect(sinais.get(), &SinaisBackup::status, this, &MainWindow::_on_status_robo);
    connect(sinais.get(), &SinaisBackup::mensagem, this, &MainWindow::_escrever_status);
    connect(sinais.get(), &SinaisBackup::lote_fim, this, &MainWindow::_on_lote_fim);
    connect(sinais.get(), &SinaisBackup::agenda_fim, this, &MainWindow::_on_agenda_fim);
    connect(this, &MainWindow::_atualizacao_pronta, this, &MainWindow::_on_atualizacao);

    _montar_menu();

    auto* central = new QWidget;
    auto* raiz = new QVBoxLayout(central);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    QFrame* cabecalho = _montar_header();
    raiz->addWidget(cabecalho);

    abas = new QTabWidget;
    abas->setDocumentMode(true);
    auto* miolo = new QWidget;
    auto* lay_miolo = new QVBoxLayout(miolo);
    lay_miolo->setContentsMargins(12, 10, 12, 10);
    lay_miolo->addWidget(abas);
    raiz->addWidget(miolo, 1);
    // On a screen too small for the window's minimum the content scrolls; it is never pressed
    // below what its controls need.
    QScrollArea* area = ui::widgets::rolagem_se_faltar_espaco(central);
    setCentralWidget(area);
    new CabecalhoQueCede(area, cabecalho);

    // Each builder runs before its title is looked up.
    QWidget* pagina = _montar_aba_backup();
    abas->addTab(pagina, t("aba.backup"));
    pagina = _montar_aba_robos();
    abas->addTab(pagina, t("aba.robos"));
    pagina = _montar_aba_log();
    abas->addTab(pagina, t("aba.log"));

    statusBar()->setSizeGripEnabled(true);
    _atualizar_barra_status();
    // 720 x 560 unless the button rows of the current language need more.
    ui::widgets::minimo_pelo_layout(this, QSize(720, 560));

    _timer_log = new QTimer(this);
    connect(_timer_log, &QTimer::timeout, this, &MainWindow::_drenar_log);
    _timer_log->start(INTERVALO_LOG_MS);

    // However the event loop ends, the work ends as at the full exit before the program goes.
    // At the end of a Windows session Qt emits this from the WM_ENDSESSION message and the
    // system ends the process soon after; until it returns, Windows shows the program as
    // holding the shut-down up, so the joins here must not wait on any controller.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        hide();
        _encerrar_trabalho();
        _juntar_threads();
    });

    bool verificar = true;
    {
        auto trava = core::config::trava_dados();
        if (const json* atu = core::config::membro(core::config::config(), "atualizacao"); atu && atu->is_object())
            if (const json* v = core::config::membro(*atu, "verificar_ao_iniciar"))
                verificar = core::config::verdadeiro(*v);
    }
    if (verificar)
        QTimer::singleShot(3000, this, [this] { _verificar_atualizacoes(false); });
}

MainWindow::~MainWindow() {
    // A run still going ends as the engine ends it (robots already downloading finish,
    // the rest is dropped); nothing that reports to this window may outlive it.
    hide();
    core::backup::scheduler_stop.set();
    _juntar_threads();
}

QFrame* MainWindow::_montar_header() {
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("header"));
    auto* linha = new QHBoxLayout(header);
    linha->setContentsMargins(16, 10, 16, 10);

    auto* coluna = new QVBoxLayout;
    coluna->setSpacing(0);
    auto* titulo = new QLabel(QStringLiteral("Quorvex"));
    titulo->setObjectName(QStringLiteral("header_titulo"));
    coluna->addWidget(titulo);
    lb_subtitulo = new QLabel(t("app.subtitulo"));
    lb_subtitulo->setObjectName(QStringLiteral("header_sub"));
    coluna->addWidget(lb_subtitulo);
    linha->addLayout(coluna);
    linha->addStretch(1);

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("header_logo"));
    if (std::optional<QPixmap> img = ui::widgets::carregar_logo(); img && !img->isNull())
        logo->setPixmap(img->scaledToHeight(36, Qt::SmoothTransformation));
    linha->addWidget(logo);
    return header;
}

QLabel* MainWindow::_h1(const QString& texto) {
    auto* lb = new QLabel(texto);
    lb->setObjectName(QStringLiteral("h1"));
    return lb;
}

void MainWindow::_atualizar_barra_status() {
    long long n_areas = 0;
    long long n_robos = 0;
    QString destino = QStringLiteral("?");
    {
        auto trava = core::config::trava_dados();
        const json& cfg = core::config::config();
        if (const json* areas = core::config::membro(cfg, "areas"); areas && areas->is_array()) {
            n_areas = static_cast<long long>(areas->size());
            for (const json& a : *areas) {
                if (!a.is_object())
                    continue;
                if (const json* r = core::config::membro(a, "robots"); r && r->is_array())
                    n_robos += static_cast<long long>(r->size());
            }
        }
        if (const json* b = core::config::membro(cfg, "backup"); b && b->is_object())
            if (const json* d = core::config::membro(*b, "destino"); d && d->is_string())
                destino = QString::fromStdString(d->get<std::string>());
    }
    statusBar()->showMessage(
        t("backup.barra_status", {{"areas", n_areas}, {"robos", n_robos}, {"destino", destino}}));
}

std::vector<MainWindow::AreaVista> MainWindow::_areas_config(bool credenciais) {
    std::vector<AreaVista> vista;
    auto trava = core::config::trava_dados();
    const json& cfg = core::config::config();
    const json* areas = core::config::membro(cfg, "areas");
    if (!areas || !areas->is_array())
        return vista;
    for (const json& a : *areas) {
        AreaVista av;
        if (a.is_object()) {
            av.nome = core::config::texto(a, "name");
            if (const json* rs = core::config::membro(a, "robots"); rs && rs->is_array()) {
                for (const json& r : *rs) {
                    core::backup::Robo robo;
                    if (r.is_object()) {
                        robo.name = core::config::texto(r, "name");
                        robo.ip = core::config::texto(r, "ip");
                        if (credenciais) {
                            robo.user = core::config::texto(r, "user");
                            robo.password = core::config::texto(r, "password");
                        }
                    }
                    av.robos.push_back(std::move(robo));
                }
            }
        }
        vista.push_back(std::move(av));
    }
    return vista;
}

std::vector<core::backup::Robo> MainWindow::_ordenados(std::vector<core::backup::Robo> robos) {
    // Code-point order of the lower-cased names, no locale collation. The positions are sorted,
    // not the records: a list of a whole plant moves each record once.
    // A name all in ASCII is lower-cased here, as toLower would, without the Unicode tables.
    const auto chave = [](const QString& nome) {
        QList<uint> k(nome.size());
        for (qsizetype i = 0; i < nome.size(); ++i) {
            const char16_t c = nome[i].unicode();
            if (c >= 0x80)
                return nome.toLower().toUcs4();
            k[i] = c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
        }
        return k;
    };
    std::vector<QList<uint>> chaves;
    chaves.reserve(robos.size());
    for (const auto& r : robos)
        chaves.push_back(chave(r.name));
    std::vector<size_t> ordem(robos.size());
    for (size_t i = 0; i < ordem.size(); ++i)
        ordem[i] = i;
    std::stable_sort(ordem.begin(), ordem.end(), [&chaves](size_t a, size_t b) { return chaves[a] < chaves[b]; });
    std::vector<core::backup::Robo> saida;
    saida.reserve(robos.size());
    for (size_t i : ordem)
        saida.push_back(std::move(robos[i]));
    return saida;
}

void MainWindow::_caixa(QMessageBox::Icon icone, const QString& titulo, const QString& texto) {
    ui::dialogs::_caixa(this, icone, titulo, texto);
}

void MainWindow::_juntar_execucoes() {
    // Called only while idle: the thread has sent its last signal and is returning.
    if (_th_lote.joinable())
        _th_lote.join();
    if (_th_agenda.joinable())
        _th_agenda.join();
}

void MainWindow::_juntar_limpezas(bool todas) {
    for (auto it = _limpezas.begin(); it != _limpezas.end();) {
        if (todas || it->fim->load()) {
            if (it->thread.joinable())
                it->thread.join();
            it = _limpezas.erase(it);
        } else {
            ++it;
        }
    }
}

void MainWindow::_juntar_threads() {
    _juntar_execucoes();
    _juntar_limpezas(true);
    if (_th_atualizacao.joinable())
        _th_atualizacao.join();
}

}  // namespace ui::janela
