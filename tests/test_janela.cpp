// The main window under the offscreen platform: frame, backup tree and busy state, runs
// through the engine against FTP robots on loopback, schedule, Stop, pruning, robots tab,
// menus and the language switch, log drain, tray, the close question and the exit.
#include "core/backup.h"
#include "core/config.h"
#include "core/ftp.h"
#include "core/i18n.h"
#include "core/log.h"
#include "tests/support/apoio.h"
#include "tests/support/servidor_ftp.h"
#include "ui/janela.h"
#include "ui/theme.h"
#include "ui/traducao_qt.h"
#include "ui/tray.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
namespace bk = core::backup;
namespace cfg = core::config;
using json = nlohmann::ordered_json;
using core::i18n::t;
using ui::janela::COL_IP;
using ui::janela::COL_NOME;
using ui::janela::COL_STATUS;
using ui::janela::MainWindow;

namespace {

// ---- modal windows: each expected one is handed to the next step; an unexpected one fails
// the test and is closed after a bound, so nothing hangs ----
class Modais : public QObject {
public:
    using Passo = std::function<void(QWidget*)>;

    // Polling is what lets one thread drive a modal window: `exec()` blocks the test's code but
    // spins a nested event loop, and that loop still delivers this timer. A step queued before the
    // blocking call therefore runs while the call is waiting for an answer.
    Modais() {
        connect(&timer_, &QTimer::timeout, this, [this] { sondar(); });
        timer_.start(20);
    }
    // Must be called before the code that opens the window, since that code does not return until
    // the window closes. Steps are used in queue order, one per window, so an action that opens
    // two boxes in turn needs two calls.
    void proximo(Passo p) { passos_.push_back(std::move(p)); }
    // True while a queued step has had no window to run on. TearDown reads it, so a box that a
    // test expected and that never came fails the test even when every other check passed.
    bool pendentes() const { return !passos_.empty(); }
    // Counts windows handed to a step, not windows seen. It goes up before the step runs, so a
    // step whose own checks fail is counted too, while a window closed by the time bound is not.
    int atendidos = 0;

    // Presses the button of `box` whose text is `texto`.
    static void clicar(QWidget* w, const QString& texto) {
        // Buttons are matched by visible text, so the caller has to pass the text of the language
        // in force at that moment. A failed ASSERT here leaves only this helper; the poll goes on
        // and its time bound closes the window.
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr) << "not a message box";
        for (QAbstractButton* b : box->buttons())
            if (b->text() == texto) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << texto.toStdString();
        // The failure is already recorded; closing the box lets the blocked `exec()` return, so
        // the test goes on at once and does not wait for the time bound.
        box->reject();
    }

private:
    // One tick of the poll. It keeps the clock of the window now on top, gives a window at most
    // one step, and closes a window that outstays its 5 s. With no step queued it only waits,
    // which is how an unexpected window reaches the time bound.
    void sondar() {
        QWidget* m = QApplication::activeModalWidget();
        if (!m) {
            // Forgetting the last window here makes the next one count as new, so its 5 s start
            // from its own first sighting.
            visto_ = nullptr;
            return;
        }
        // The time runs from the first tick that saw this window. When a second modal window opens
        // over the first, the clock starts again for the new one.
        if (visto_ != m) {
            visto_ = m;
            relogio_.start();
        } else if (relogio_.elapsed() > 5000) {
            // Still open long after it came (unexpected, or a step that did not close it).
            ADD_FAILURE() << "modal window left open: " << m->windowTitle().toStdString();
            // If the window ignores the request to close, the restarted clock spaces the next
            // failure and the next attempt another 5 s away; otherwise every 20 ms tick would add
            // a failure.
            relogio_.start();
            if (auto* d = qobject_cast<QDialog*>(m))
                d->reject();
            else
                m->close();
            return;
        }
        // The poll keeps ticking while a served window is still open, for instance while its step
        // is running. Without this return the next queued step would be spent on the same window
        // and be lacking for the following one.
        if (m == atendido_)
            return;
        // The step is taken off the queue and the window marked as served before the call, because
        // a step can spin the event loop itself and re-enter this method. Done after the call, the
        // re-entry would run the same step twice.
        if (!passos_.empty()) {
            Passo p = std::move(passos_.front());
            passos_.pop_front();
            atendido_ = m;
            ++atendidos;
            p(m);
            return;
        }
    }

    QTimer timer_;
    std::deque<Passo> passos_;
    // The window that already had its step. A QPointer turns null when the widget is destroyed, so
    // a later box that happens to be allocated at the same address is not taken for the served
    // one.
    QPointer<QWidget> atendido_;
    // The window the clock below is running for. It is kept apart from the served one because an
    // unexpected window is timed without ever being served.
    QPointer<QWidget> visto_;
    QElapsedTimer relogio_;
};

// The entries of the popup menu that `abrir` shows ("-" for a separator); the menu is closed.
std::vector<QString> entradas_do_menu(const std::function<void()>& abrir) {
    std::vector<QString> entradas;
    // Separates "no menu came" from a menu that did come, so the caller gets an empty list in the
    // first case, as the check below the last row of the robots tree expects.
    bool visto = false;
    QElapsedTimer relogio;
    relogio.start();
    QTimer sonda;
    // Runs inside the menu's own event loop while `abrir` is blocked in it. The texts are read
    // before the menu is closed, and closing it is what lets `abrir` return. Once closed it is no
    // longer the active popup, so a later tick cannot add the entries twice.
    QObject::connect(&sonda, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            visto = true;
            for (QAction* a : menu->actions())
                entradas.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
            menu->close();
        } else if (relogio.elapsed() > 3000) {
            // Ends the polling after 3 s without a popup. It does not interrupt `abrir`; a call
            // that opens no menu is expected to return on its own.
            sonda.stop();
        }
    });
    sonda.start(20);
    abrir();
    // The lambda refers to locals of this function, so the probe is stopped as soon as `abrir` is
    // back and no further tick can change the list being returned.
    sonda.stop();
    if (!visto)
        entradas.clear();
    return entradas;
}

// A gate that holds a transfer of a scripted robot until the test opens it.
struct Portao {
    // Guards `aberto` between the test's thread, which opens the gate, and the robot's thread,
    // which waits at it. `chegadas` is atomic so that the test can poll it without this lock.
    std::mutex m;
    std::condition_variable cv;
    // Goes from false to true once and is never set back: after the first opening each later
    // transfer passes straight through. A test that needs a second hold needs a second gate.
    bool aberto = false;
    std::atomic<int> chegadas{0};
    // May be called more than once. TearDown calls it again after tests that opened the gate
    // themselves, and for tests that left it shut on purpose.
    void abrir() {
        std::lock_guard<std::mutex> g(m);
        aberto = true;
        cv.notify_all();
    }
    // The arrival is counted before the wait, so a test that sees `chegadas` above 0 knows the
    // transfer has been asked for and, with the gate still shut, is being held.
    void esperar() {
        ++chegadas;
        std::unique_lock<std::mutex> l(m);
        // The predicate covers both a gate opened before the wait began and a spurious wake-up.
        // After 20 s the wait ends anyway and the transfer goes on, so a test that forgets the
        // gate is slow but does not hang the robot's thread.
        cv.wait_for(l, std::chrono::seconds(20), [this] { return aberto; });
    }
};

// Empty parts are kept, so even an empty panel gives a list of one empty string; `first()` and
// `last()` on the result are valid without a check.
QStringList linhas(QPlainTextEdit* txt) { return txt->toPlainText().split(QLatin1Char('\n')); }

// A row that was never painted gives the colour of a default brush, which is a real colour value.
// Tests that want "no colour" therefore compare the raw BackgroundRole data with an empty QVariant
// and do not use this helper.
QColor fundo(QTreeWidgetItem* item, int coluna) { return item->background(coluna).color(); }

// Dereferences the lookup without a check, so it may be called only with a status that has
// colours: "iniciado", "concluido", "incompleto" or "erro" in these tests.
const ui::widgets::EstiloStatus& estilo(const char* status) {
    return *ui::widgets::estilo_status(QString::fromLatin1(status));
}

class Janela : public ::testing::Test {
protected:
    // Declared first, so it is destroyed after all the other members: the temporary folder is
    // still there while windows and robots go away.
    apoio::AmbienteTemp amb;
    fs::path destino;
    // Owned here but destroyed explicitly in TearDown, because the window has to be gone before
    // the robots it talks to. References returned by `abrir()` die with it.
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<Modais> modais;
    // How often the window asked for the program's end. The hook only counts, so the test process
    // survives a full exit, and a value of 0 shows that an ending took another way.
    int encerrou = 0;
    // Each tray balloon as "title|text|milliseconds", so that one comparison checks the wording,
    // the duration and how many were shown.
    QStringList baloes;
    // Port of each robot by address. The loopback robots listen on ports of their own, so the
    // engine has to be told where to connect; an address is also the key of the rows, hence each
    // robot of a test needs its own.
    bk::MapaPortas portas;
    std::vector<std::unique_ptr<apoio::ServidorFtp>> reais;
    std::vector<std::unique_ptr<apoio::ServidorRoteirizado>> roteirizados;
    // Shared, since the handlers of the scripted robots run on other threads and keep their own
    // reference. The gate then outlives the last handler that might still be waiting at it.
    std::shared_ptr<Portao> portao = std::make_shared<Portao>();

    // Puts the process-wide state that tests share (configuration, log queue, results, stop flag,
    // language, tray answer) into a known state before a window exists, because the window reads
    // part of it while it is being built.
    void SetUp() override {
        destino = amb.raiz() / "backups";
        {
            // The inner scope gives the data lock back right after the assignment, so none of the
            // set-up calls below runs with it held.
            auto trava = cfg::trava_dados();
            cfg::config() = apoio::config_de_teste(destino, 20);
        }
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("pt_BR"));
        // Lines logged by an earlier test are still queued in the same process; left there, they
        // would turn up in this test's log view and upset its line counts.
        apoio::drenar_log();
        bk::resultados.clear();
        bk::scheduler_stop.clear();
        // By default there is no tray, whatever the machine has. Tests that minimise to the tray
        // replace the answer before they open the window.
        ui::tray::definir_verificacao_bandeja([] { return false; });
        modais = std::make_unique<Modais>();
    }

    // The order matters. The gate opens first so that no transfer is still held when the window is
    // destroyed, since destroying it joins a running batch. The robots go only after the window,
    // when no client is left to use them.
    void TearDown() override {
        portao->abrir();
        w.reset();
        core::ftp::interno::restaurar_conexoes();  // a full exit cut every connection
        // Checked after the window is gone and before the queue is destroyed, so every chance for
        // an expected box to appear has passed.
        EXPECT_FALSE(modais->pendentes()) << "an expected modal window never came";
        modais.reset();
        // The check is a global of the tray code; an empty function takes this test's answer out
        // again.
        ui::tray::definir_verificacao_bandeja({});
        roteirizados.clear();
        reais.clear();
        bk::scheduler_stop.clear();
        bk::resultados.clear();
        core::i18n::carregar(QStringLiteral("pt_BR"));
        ui::traducao_qt::aplicar(QStringLiteral("en"));  // a switch may have installed Qt's texts
    }

    // Replaces one whole top-level key in memory. Nothing is saved and no tree is rebuilt: an open
    // window shows the change only after something makes it read the configuration again.
    void definir(const char* chave, const json& valor) {
        auto trava = cfg::trava_dados();
        cfg::config()[chave] = valor;
    }
    // The returned value is copied while the lock is still held, as the local guard is destroyed
    // only after the result is made. Callers can then look through the copy without locking.
    json copia_config() {
        auto trava = cfg::trava_dados();
        return cfg::config();
    }
    // Reads the file back from disk, which tells a change that was saved from one that exists only
    // in memory. Parsing throws when the file holds no valid JSON, and that fails the test.
    json config_gravada() { return json::parse(apoio::ler_arquivo(cfg::caminho_config())); }

    // Opens the window with its outside effects redirected: exit and balloons are recorded and
    // backups use the test's ports. A window still held in `w` is destroyed only after the new one
    // is built; tests that want no overlap reset `w` first.
    MainWindow& abrir() {
        w = std::make_unique<MainWindow>();
        w->ganchos.encerrar = [this] { ++encerrou; };
        w->ganchos.balao = [this](QSystemTrayIcon*, const QString& titulo, const QString& texto, const QIcon&,
                                  int ms) { baloes << titulo + QLatin1Char('|') + texto + QLatin1Char('|') + QString::number(ms); };
        // The hooks keep a pointer to the map, not a copy, so the ports are looked up as they
        // stand when a batch runs. The map belongs to the fixture and outlives the window that
        // owns the hooks.
        const bk::MapaPortas* p = &portas;
        w->ganchos.backup_selecionados = [p](const std::vector<bk::ItemLote>& robos, const bk::ProgressCb& pc,
                                             const bk::StatusCb& sc) { bk::interno::executar_lote(robos, pc, sc, *p); };
        // The list of robots is built inside the call, so each scheduled run works on the
        // configuration of that moment and not on the one at scheduling time.
        w->ganchos.backup_todos = [p](const bk::ProgressCb& pc, const bk::StatusCb& sc) {
            bk::interno::executar_lote(bk::itens_da_config(), pc, sc, *p);
        };
        w->show();
        // Lets the show and layout events run, so that row rectangles and visibility can be relied
        // on as soon as this returns.
        QApplication::processEvents();
        return *w;
    }

    // A real robot (pyftpdlib) on its own loopback address, serving `raiz`.
    QString robo_real(const fs::path& raiz, int n, const std::string& senha = "yq") {
        apoio::ServidorFtp::Opcoes o;
        // `n` is the last number of the address. It has to be unique within a test, because the
        // port map and the tree's rows are both found by address and a second robot on the same
        // one would replace the first.
        o.endereco = "127.0.6." + std::to_string(n);
        // Passing another password is how a test gets a refused login: the batch test gives one
        // robot "outra" and expects the status "erro" for it.
        o.senha = senha;
        reais.push_back(std::make_unique<apoio::ServidorFtp>(raiz, o));
        const QString ip = reais.back()->endereco();
        portas[ip] = reais.back()->porta();
        return ip;
    }
    // A scripted robot with one file, whose transfer waits at `portao`: an incomplete copy.
    QString robo_retido(int n) {
        apoio::ServidorRoteirizado::Roteiro r;
        // A listing in the long `ls` style with no STARTUP.cod in it. The copy of a controller
        // without that file ends as "incompleto" even though its single file arrives.
        r.listagens["/"] = "-rw-r--r-- 1 user group 5 Jan 01 00:00 a.txt\r\n";
        r.arquivos["//a.txt"] = "hello";
        // The handler captures the shared gate and not the fixture, so it depends on nothing but
        // the gate when it runs on the robot's thread.
        std::shared_ptr<Portao> g = portao;
        r.especial = [g](apoio::ServidorRoteirizado::Sessao&, const std::string& linha) {
            // `rfind` with position 0 tests for a prefix: "RETR //a.txt" is held at the gate,
            // while login and listing commands pass at once.
            if (linha.rfind("RETR ", 0) == 0)
                g->esperar();
            // False leaves the answer to the script, so after the hold the file is sent as usual.
            // A handler that answers by itself returns true, as the trickling controller further
            // down does.
            return false;
        };
        return robo_roteirizado(std::move(r), n);
    }
    // A scripted controller on 127.0.6.n, reachable from the window; its address.
    QString robo_roteirizado(apoio::ServidorRoteirizado::Roteiro r, int n) {
        roteirizados.push_back(
            std::make_unique<apoio::ServidorRoteirizado>(std::move(r), "127.0.6." + std::to_string(n)));
        const QString ip = roteirizados.back()->endereco();
        portas[ip] = roteirizados.back()->porta();
        return ip;
    }
    // Every robot of `lista` on a port where nothing listens: each connection is refused at once.
    void recusados(const json& lista) {
        // Listening on port 0 makes the system choose a free port. The number is read before
        // closing, because a closed server reports port 0, and it is then given to every robot of
        // the list. Refusals come at once, which keeps batches of 150 robots quick.
        QTcpServer fechado;
        ASSERT_TRUE(fechado.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        const quint16 porta = fechado.serverPort();
        fechado.close();
        for (const json& r : lista)
            portas[QString::fromStdString(r["ip"].get<std::string>())] = porta;
    }
    // A controller tree; with `nome`, STARTUP.cod names the robot after it.
    fs::path controlador(const std::string& pasta, bool com_startup, const std::string& nome = "") {
        const fs::path raiz = amb.raiz() / pasta;
        // Creates the tree's root as well, so the two files below can be written without further
        // folders.
        fs::create_directories(raiz / "usr");
        apoio::escrever_arquivo(raiz / "usr" / "prog.pdl", "ROUTINE x\n");
        // `nome` counts only together with `com_startup`. With "PLC12R3" the file holds
        // check_main_a3 := 'PLC12R3', and the batch test then expects the robot to be renamed
        // "012R3". Without a name the file is a plain program line and the robot keeps its
        // configured name.
        if (com_startup)
            apoio::escrever_arquivo(raiz / "STARTUP.cod",
                                    nome.empty() ? "PROGRAM startup\r\n" : "check_main_a3 := '" + nome + "'\r\n");
        return raiz;
    }

    QTreeWidgetItem* linha(const QString& ip) {
        // Looks the row up afresh on each call. A rebuild replaces the tree's items, so a pointer
        // kept from before it must not be used; tests call this again after each batch or reload.
        // Null means that the address has no row.
        auto it = w->_itens_por_ip.find(ip);
        return it == w->_itens_por_ip.end() ? nullptr : it->second;
    }
    // Spins the event loop while it waits, which is needed for the condition to come true at all:
    // status, progress and end of a batch reach the window as events on this thread. False means
    // that the time ran out.
    bool esperar(const std::function<bool()>& cond, int ms = 20000) { return QTest::qWaitFor(cond, ms); }
    // Waits for the window's own busy flag, not for the engine, so on success the end-of-batch
    // work on the interface has been done too. Tests can check rows and buttons straight after it.
    bool ocioso(int ms = 30000) {
        return esperar([&] { return !w->_ocupado; }, ms);
    }
    // Counts whole panel lines equal to `texto`; a line that merely contains it does not count.
    int contar(const QString& texto) { return static_cast<int>(linhas(w->txt_status).count(texto)); }

    // Queues the answer to the schedule's question, so it goes before the click on the button. It
    // checks the offered default of 60 minutes and the range of 1 to 10080, which is one week (7 x
    // 24 x 60), then accepts `mins`.
    void responder_intervalo(int mins) {
        modais->proximo([mins](QWidget* m) {
            auto* d = qobject_cast<QInputDialog*>(m);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->intValue(), 60);
            EXPECT_EQ(d->intMinimum(), 1);
            EXPECT_EQ(d->intMaximum(), 10080);
            EXPECT_EQ(d->windowTitle(), t("backup.agendar_titulo"));
            d->setIntValue(mins);
            d->accept();
        });
    }
};

// A robot record as the configuration stores it. All four keys are present, so tests that need a
// record with a key left out have to build or edit it themselves.
json robo(const char* nome, const QString& ip) { return {{"name", nome}, {"ip", ip.toStdString()}, {"user", ""}, {"password", ""}}; }
// Lets tests pass the address as a plain literal; it converts and goes through the overload above.
json robo(const char* nome, const char* ip) { return robo(nome, QString::fromLatin1(ip)); }

// ================= frame =================

TEST_F(Janela, MolduraAbasTamanhosCabecalho) {
    MainWindow& j = abrir();
    EXPECT_EQ(j.windowTitle(), t("app.titulo"));
    // 720 by 560 is the floor; wider texts (another font, another language) raise it.
    EXPECT_GE(j.minimumWidth(), 720);
    EXPECT_GE(j.minimumHeight(), 560);
    ASSERT_EQ(j.abas->count(), 3);
    EXPECT_TRUE(j.abas->documentMode());
    EXPECT_EQ(j.abas->tabText(0), t("aba.backup"));
    EXPECT_EQ(j.abas->tabText(1), t("aba.robos"));
    EXPECT_EQ(j.abas->tabText(2), t("aba.log"));
    auto* titulo = j.findChild<QLabel*>(QStringLiteral("header_titulo"));
    ASSERT_NE(titulo, nullptr);
    EXPECT_EQ(titulo->text(), QStringLiteral("Quorvex"));
    EXPECT_EQ(j.lb_subtitulo->text(), t("app.subtitulo"));
    EXPECT_TRUE(j._timer_log->isActive());
    EXPECT_EQ(j._timer_log->interval(), 150);
    // The tray icon is not made at start. It first exists after the window has been minimised to
    // the tray.
    EXPECT_EQ(j._tray, nullptr);
    // Start and Stop disabled with nothing ticked, every other button enabled.
    EXPECT_FALSE(j.btn_iniciar->isEnabled());
    EXPECT_FALSE(j.btn_parar->isEnabled());
    for (QPushButton* b : {j.btn_marcar_todos, j.btn_limpar_selecao, j.btn_limpar_backups, j.btn_agendar})
        EXPECT_TRUE(b->isEnabled());
    // Before any batch the count reads 0/0 and the bar carries no text of its own.
    EXPECT_EQ(j.lb_progresso->text(), QStringLiteral("0/0"));
    EXPECT_TRUE(j.progresso->text().isEmpty());
    EXPECT_EQ(j.txt_status->toPlainText(), t("backup.pronto"));
}

TEST_F(Janela, BarraDeStatusComEntradasAusentes) {
    struct Caso {
        const char* nome;
        std::function<void(json&)> montar;
        long long areas, robos;
        QString destino;
    };
    const QString dest = QString::fromStdString(fs::path(amb.raiz() / "backups").string());
    // Each case takes something out of a good configuration and gives the counts the bar should
    // still show. In the second, area A has no robot list and B has one robot: A counts as an area
    // and adds no robots, so 2 and 1. A destination that cannot be read shows as "?".
    const std::vector<Caso> casos = {
        {"sem areas", [](json& c) { c.erase("areas"); }, 0, 0, dest},
        {"area sem robots",
         [](json& c) {
             c["areas"] = json::array({{{"name", "A"}}, {{"name", "B"}, {"robots", {robo("r", "10.0.0.1")}}}});
         },
         2, 1, dest},
        {"sem backup", [](json& c) { c.erase("backup"); }, 0, 0, QStringLiteral("?")},
        {"backup sem destino", [](json& c) { c["backup"].erase("destino"); }, 0, 0, QStringLiteral("?")},
    };
    // Each case edits the live configuration, so every round starts from this copy; otherwise a
    // key erased in one case would still be gone in the next.
    const json base = copia_config();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        {
            // The lock covers the edit only and is released before the window is built and reads
            // the configuration.
            auto trava = cfg::trava_dados();
            cfg::config() = base;
            caso.montar(cfg::config());
        }
        MainWindow& j = abrir();
        EXPECT_EQ(j.statusBar()->currentMessage(),
                  t("backup.barra_status", {{"areas", caso.areas}, {"robos", caso.robos}, {"destino", caso.destino}}));
        w.reset();
    }
}

// ================= backup tree, selection, busy state =================

TEST_F(Janela, ArvoreOrdemMarcasEListaMarcada) {
    // The names b, A, c are listed out of order on purpose: sorted without regard to case they
    // show as A, b, c, which tells the display order from the configured one. The second area has
    // no robots, to show that an empty area still gets a row.
    definir("areas", json::array({{{"name", "Linha"},
                                   {"robots", {robo("b", "10.0.0.1"), robo("A", "10.0.0.2"), robo("c", "10.0.0.3")}}},
                                  {{"name", "Vazia"}, {"robots", json::array()}}}));
    MainWindow& j = abrir();
    auto* arv = j.arvore_backup;
    ASSERT_EQ(arv->topLevelItemCount(), 2);
    QTreeWidgetItem* area = arv->topLevelItem(0);
    EXPECT_TRUE(area->font(COL_NOME).bold());
    EXPECT_TRUE(area->isExpanded());
    ASSERT_EQ(area->childCount(), 3);
    EXPECT_EQ(area->child(0)->text(COL_NOME), QStringLiteral("A"));
    EXPECT_EQ(area->child(1)->text(COL_NOME), QStringLiteral("b"));
    EXPECT_EQ(area->child(2)->text(COL_NOME), QStringLiteral("c"));
    EXPECT_EQ(area->child(0)->text(COL_IP), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(area->child(0)->textAlignment(COL_IP), int(Qt::AlignCenter));
    EXPECT_EQ(arv->topLevelItem(1)->childCount(), 0);
    EXPECT_EQ(arv->header()->sectionResizeMode(COL_NOME), QHeaderView::Stretch);
    EXPECT_EQ(arv->columnWidth(COL_IP), 130);
    EXPECT_EQ(arv->columnWidth(COL_STATUS), 110);
    EXPECT_EQ(arv->selectionMode(), QAbstractItemView::NoSelection);

    // One of three ticked: the area is partly ticked; ticking the area ticks all three.
    area->child(1)->setCheckState(COL_NOME, Qt::Checked);
    // The area's tick is derived from its robots, one of three here. Setting the area's own tick,
    // as done next, works the other way round and sets every robot below it.
    EXPECT_EQ(area->checkState(COL_NOME), Qt::PartiallyChecked);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", 1}}));
    EXPECT_TRUE(j.btn_iniciar->isEnabled());
    area->setCheckState(COL_NOME, Qt::Checked);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", 3}}));

    // The ticked list follows the configuration's order, not the display's.
    std::vector<QString> nomes;
    // The result pairs each ticked robot with its area's name. The expected order b, A, c is that
    // of the configuration, although the tree shows A first.
    for (const auto& [a, r] : j._robos_marcados()) {
        EXPECT_EQ(a, QStringLiteral("Linha"));
        nomes.push_back(r.name);
    }
    EXPECT_EQ(nomes, (std::vector<QString>{"b", "A", "c"}));

    j.btn_limpar_selecao->click();
    EXPECT_EQ(j.lb_selecao->text(), t("backup.nenhum_selecionado"));
    EXPECT_FALSE(j.btn_iniciar->isEnabled());
    EXPECT_TRUE(j._robos_marcados().empty());
    j.btn_marcar_todos->click();
    EXPECT_EQ(j._robos_marcados().size(), 3u);
    EXPECT_EQ(arv->topLevelItem(1)->checkState(COL_NOME), Qt::Checked);  // the empty area too
}

TEST_F(Janela, MarcasSobrevivemAReconstrucaoPorEndereco) {
    definir("areas", json::array({{{"name", "L"},
                                   {"robots", {robo("r1", "10.0.0.1"), robo("r2", "10.0.0.2"), robo("r3", "10.0.0.3")}}}}));
    MainWindow& j = abrir();
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        linha(QString::fromLatin1(ip))->setCheckState(COL_NOME, Qt::Checked);
    j._on_status_robo("r1", "10.0.0.1", "concluido");
    // r2 gets a new address, r3 goes, r4 comes.
    definir("areas", json::array({{{"name", "L"},
                                   {"robots", {robo("r1", "10.0.0.1"), robo("r2", "10.0.0.9"), robo("r4", "10.0.0.4")}}}}));
    // Called directly because changing the configuration alone does not touch the tree.
    j._recarregar_arvore_backup();
    EXPECT_EQ(linha("10.0.0.1")->checkState(COL_NOME), Qt::Checked);
    EXPECT_EQ(linha("10.0.0.9")->checkState(COL_NOME), Qt::Unchecked);
    EXPECT_EQ(linha("10.0.0.4")->checkState(COL_NOME), Qt::Unchecked);
    EXPECT_EQ(linha("10.0.0.3"), nullptr);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", 1}}));
    // A rebuild clears the row's status but the window still remembers it.
    EXPECT_TRUE(linha("10.0.0.1")->text(COL_STATUS).isEmpty());
    // The raw role is compared, so this shows that no colour is set at all and not merely that
    // some neutral colour is.
    EXPECT_EQ(linha("10.0.0.1")->data(COL_NOME, Qt::BackgroundRole), QVariant());
    EXPECT_EQ(j._status_por_ip.at("10.0.0.1"), QStringLiteral("concluido"));
}

TEST_F(Janela, EnderecoRepetidoContaUmaVez) {
    // Two records share one address. The map from address to row can hold only one of the rows,
    // and the tests below pin down which one and what each count then means.
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", "10.0.0.1"), robo("b", "10.0.0.1")}}}}));
    MainWindow& j = abrir();
    QTreeWidgetItem* area = j.arvore_backup->topLevelItem(0);
    EXPECT_EQ(linha("10.0.0.1"), area->child(1));  // the later row in tree order
    area->child(0)->setCheckState(COL_NOME, Qt::Checked);
    // Ticks are read through the address map, which points to the second row; ticking the first
    // one therefore selects nothing.
    EXPECT_TRUE(j._robos_marcados().empty());
    area->child(1)->setCheckState(COL_NOME, Qt::Checked);
    // With the mapped row ticked, both records match its address and both are returned. The label
    // counts addresses, so it shows 1 while the list has 2.
    EXPECT_EQ(j._robos_marcados().size(), 2u);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", 1}}));
}

TEST_F(Janela, OcupadoTravaMarcasEBotoes) {
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", "10.0.0.1"), robo("b", "10.0.0.2")}}}}));
    MainWindow& j = abrir();
    linha("10.0.0.1")->setCheckState(COL_NOME, Qt::Checked);
    // Sets the state by hand, with no batch running, so that the locking can be checked apart from
    // the engine.
    j._definir_ocupado(true);
    EXPECT_TRUE(j.arvore_backup->travada);
    // The tree is locked by its own flag and stays enabled. Disabling the widget instead would
    // fail here.
    EXPECT_TRUE(j.arvore_backup->isEnabled());
    EXPECT_TRUE(j.btn_parar->isEnabled());
    for (QPushButton* b : {j.btn_iniciar, j.btn_agendar, j.btn_limpar_backups, j.btn_marcar_todos, j.btn_limpar_selecao})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // A click on a row, on its tick box or a key changes nothing while locked.
    QTreeWidgetItem* b = linha("10.0.0.2");
    // The rectangle is used again after the unlock; that holds because nothing rebuilds or scrolls
    // the tree in between.
    const QRect r = j.arvore_backup->visualItemRect(b);
    QTest::mouseClick(j.arvore_backup->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseClick(j.arvore_backup->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
    EXPECT_EQ(b->checkState(COL_NOME), Qt::Unchecked);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", 1}}));
    // These are called as methods because their buttons are disabled now. No step is queued for a
    // modal window, so a question opened by mistake would fail the test through the time bound of
    // the poll.
    j._iniciar_backup();  // ignored while busy: no box, no thread
    j._agendar();
    j._executar_limpeza();
    EXPECT_EQ(j.txt_status->toPlainText(), t("backup.pronto"));

    j._definir_ocupado(false);
    EXPECT_FALSE(j.arvore_backup->travada);
    EXPECT_TRUE(j.btn_iniciar->isEnabled());
    EXPECT_FALSE(j.btn_parar->isEnabled());
    // The same click that was ignored before now turns the tick on, which shows that the earlier
    // clicks did hit the row.
    QTest::mouseClick(j.arvore_backup->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(b->checkState(COL_NOME), Qt::Checked);
}

TEST_F(Janela, IniciarSemMarcaAvisa) {
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", "10.0.0.1")}}}}));
    MainWindow& j = abrir();
    // Queued first, since `_iniciar_backup()` blocks in the message box until this step accepts
    // it.
    modais->proximo([](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), t("comum.aviso"));
        EXPECT_EQ(box->text(), t("backup.selecione_um"));
        box->accept();
    });
    // Start is disabled while nothing is ticked, so the warning can be reached only by calling the
    // method directly.
    j._iniciar_backup();
    EXPECT_EQ(modais->atendidos, 1);
    EXPECT_FALSE(j._ocupado);
}

// A long list: robots "r0", "r1", ... on `prefixo`1, `prefixo`2, ...
json lista_longa(int n, const char* prefixo) {
    json lista = json::array();
    // Names count from 0 and addresses from 1: "r0" is on `prefixo`1 and "r149" on `prefixo`150.
    // `n` must stay within one address byte for the results to be usable. The name's temporary
    // lives until the record has copied it.
    for (int i = 0; i < n; ++i)
        lista.push_back(robo(QByteArray("r" + QByteArray::number(i)).constData(),
                             QString::fromLatin1(prefixo) + QString::number(i + 1)));
    return lista;
}

TEST_F(Janela, StatusDasLinhasNaoRecontamAsMarcas) {
    // Each status or colour change of a row once counted the ticks of every row: a batch of N
    // robots cost N x N row visits. Here the only full count of a batch is the rebuild at its end.
    constexpr int N = 150;
    const json lista = lista_longa(N, "127.0.7.");
    // Every connection is refused at once, so the batch produces all its status changes without
    // waiting for any time-out.
    recusados(lista);
    definir("areas", json::array({{{"name", "L"}, {"robots", lista}}}));
    MainWindow& j = abrir();
    j.btn_marcar_todos->click();
    // Read after the tick-all, so that only the row visits of the batch itself enter the
    // difference.
    const long long antes = j._linhas_contadas;
    j.btn_iniciar->click();
    ASSERT_TRUE(ocioso());
    EXPECT_EQ(j._status_por_ip.size(), static_cast<size_t>(N));
    EXPECT_EQ(j._status_por_ip.begin()->second, QString::fromLatin1(bk::STATUS_ERRO));
    // One full count of 150 rows is allowed, for the rebuild at the end. A recount for each status
    // change would bring 150 visits every time and go far over the limit.
    EXPECT_LE(j._linhas_contadas - antes, N);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", N}}));

    // A tick by hand changes the count by one without counting the rows again.
    const long long depois = j._linhas_contadas;
    QTreeWidgetItem* area = j.arvore_backup->topLevelItem(0);
    area->child(0)->setCheckState(COL_NOME, Qt::Unchecked);
    area->child(1)->setCheckState(COL_NOME, Qt::Unchecked);
    // The batch's end left all 150 ticked, so two ticks off by hand give 148. Putting one back
    // below gives 149.
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", N - 2}}));
    area->child(0)->setCheckState(COL_NOME, Qt::Checked);
    // These statuses go to the robot whose tick is off. Painting a row is a change of its item
    // too, and the label must come out of it unaltered at 149.
    for (const char* s : {"iniciado", "erro", "concluido"})
        j._on_status_robo("r1", QStringLiteral("127.0.7.2"), QString::fromLatin1(s));
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", N - 1}}));
    // The area still has 149 robots ticked; turning it off has to take all of them out of the
    // count at once, and Start is disabled again.
    area->setCheckState(COL_NOME, Qt::Unchecked);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.nenhum_selecionado"));
    EXPECT_FALSE(j.btn_iniciar->isEnabled());
    // Equality, not a limit: from the first tick by hand to the area's tick, no row was counted
    // again.
    EXPECT_EQ(j._linhas_contadas, depois);
}

// A list of a whole plant: no action on it may cost the view one notice per row (each one the
// view placed by walking the rows above it). What is counted is the model's notices.
TEST_F(Janela, MarcasEmMassaSemUmAvisoPorLinha) {
    constexpr int N = 200;
    json l = lista_longa(N, "10.0.1.");
    l.push_back(robo("repetido", "10.0.1.1"));  // shares the address of r0: counted once
    definir("areas", json::array({{{"name", "L"}, {"robots", l}}, {{"name", "M"}, {"robots", {robo("m", "10.0.2.1")}}}}));
    MainWindow& j = abrir();
    QAbstractItemModel* modelo = j.arvore_backup->model();
    QTreeWidgetItem* l_area = j.arvore_backup->topLevelItem(0);
    QTreeWidgetItem* m_area = j.arvore_backup->topLevelItem(1);
    // Two levels are watched. `dataChanged` is what the view has to react to, `itemChanged` is the
    // widget's signal for a single item; a mass change may cause few of the first and, from the
    // buttons, none of the second.
    QSignalSpy avisos(modelo, &QAbstractItemModel::dataChanged);
    QSignalSpy itens(j.arvore_backup, &QTreeWidget::itemChanged);

    j.btn_marcar_todos->click();
    EXPECT_LE(avisos.count(), 2);  // at most one per area
    // L has 201 rows on 200 addresses and M adds one more address, so the label reads 201. The
    // list of records below is one longer, 202, because the repeated robot is a record of its own.
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", N + 1}}));
    EXPECT_EQ(l_area->checkState(COL_NOME), Qt::Checked);
    EXPECT_EQ(l_area->child(N / 2)->checkState(COL_NOME), Qt::Checked);
    EXPECT_EQ(j._robos_marcados().size(), static_cast<size_t>(N + 2));
    j.btn_limpar_selecao->click();
    // The spy was not cleared, so this is the total of both buttons: at most two notices each.
    EXPECT_LE(avisos.count(), 4);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.nenhum_selecionado"));
    EXPECT_EQ(l_area->child(N / 2)->checkState(COL_NOME), Qt::Unchecked);
    EXPECT_EQ(itens.count(), 0);

    // The area's own tick, as its box's click gives it to the model: its robots, one notice.
    avisos.clear();
    // Taken after the two buttons, so the equality at the end covers the area ticks and the single
    // tick by hand.
    const long long contadas = j._linhas_contadas;
    // Goes through the model as the view's delegate does for a click on the tick box. Setting the
    // item directly would skip that path, which is why both ways are tried in this test.
    ASSERT_TRUE(modelo->setData(modelo->index(0, COL_NOME), Qt::Checked, Qt::CheckStateRole));
    EXPECT_LE(avisos.count(), 1);
    // The one item reported is the area itself. Its 201 robots are ticked without a signal for
    // each.
    EXPECT_EQ(itens.count(), 1);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", N}}));
    EXPECT_EQ(l_area->checkState(COL_NOME), Qt::Checked);
    // Index N is the last of the N + 1 rows, so the tick reached the end of the area, while the
    // robot of the other area stayed as it was.
    EXPECT_EQ(l_area->child(N)->checkState(COL_NOME), Qt::Checked);
    EXPECT_EQ(m_area->child(0)->checkState(COL_NOME), Qt::Unchecked);
    EXPECT_TRUE(j.btn_iniciar->isEnabled());
    // One robot off by hand, then the area off as a press on its row does it.
    l_area->child(3)->setCheckState(COL_NOME, Qt::Unchecked);
    // Row 3 in sorted order is "r100" (r0, r1, r10, r100), whose address nobody shares, so the
    // count falls by exactly one, from 200 to 199.
    EXPECT_EQ(l_area->checkState(COL_NOME), Qt::PartiallyChecked);
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", N - 1}}));
    m_area->setCheckState(COL_NOME, Qt::Checked);
    l_area->setCheckState(COL_NOME, Qt::Unchecked);
    // Only the robot of M is left, ticked through its area a moment before L was turned off.
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", 1}}));
    EXPECT_EQ(j._robos_marcados().size(), 1u);
    EXPECT_EQ(j._linhas_contadas, contadas);  // no full count either
}

TEST_F(Janela, ReconstrucoesInseremAsLinhasDeUmaVez) {
    constexpr int N = 150;
    const json lista = lista_longa(N, "127.0.8.");
    recusados(lista);
    definir("areas", json::array({{{"name", "L"}, {"robots", lista}}, {{"name", "M"}, {"robots", json::array()}}}));
    MainWindow& j = abrir();
    // The spies are attached once the window is open, so the first filling of the trees does not
    // count and every expected number below is one per rebuild.
    QSignalSpy backup(j.arvore_backup->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy robos(j.arvore_robos->model(), &QAbstractItemModel::rowsInserted);

    j._recarregar_arvore_backup();
    j.btn_refresh->click();
    // Two areas and 150 robots arrive in a single insertion: the rows are put together first and
    // added to the tree as a whole. Adding them one by one would give a notice for each.
    EXPECT_EQ(backup.count(), 1);
    EXPECT_EQ(robos.count(), 1);
    EXPECT_EQ(j.arvore_robos->topLevelItem(0)->childCount(), N);
    EXPECT_TRUE(j.arvore_robos->topLevelItem(0)->isExpanded());
    // The path taken after an edit of the robots list; it rebuilds both trees, one insertion each.
    j._apos_mudanca_cadastro();
    EXPECT_EQ(backup.count(), 2);
    EXPECT_EQ(robos.count(), 2);

    // A batch: its end rebuilds both trees once more, and Start cleared only the ticked rows.
    j._on_status_robo("r4", "127.0.8.5", "concluido");
    j._on_status_robo("r5", "127.0.8.6", "concluido");
    j.btn_marcar_todos->click();
    linha("127.0.8.6")->setCheckState(COL_NOME, Qt::Unchecked);
    j.btn_iniciar->click();
    // Looked at right after the click, before the event loop has turned. The batch's own statuses
    // cannot have been painted yet, so an empty cell here is the work of Start.
    EXPECT_TRUE(linha("127.0.8.5")->text(COL_STATUS).isEmpty());
    EXPECT_EQ(linha("127.0.8.5")->data(COL_IP, Qt::BackgroundRole), QVariant());
    EXPECT_EQ(linha("127.0.8.6")->text(COL_STATUS), t("status.concluido"));
    ASSERT_TRUE(ocioso());
    EXPECT_EQ(backup.count(), 3);
    EXPECT_EQ(robos.count(), 3);
    // A tree left with its painting switched off after a rebuild would look frozen, with its
    // contents still correct.
    EXPECT_TRUE(j.arvore_backup->updatesEnabled());
    EXPECT_EQ(linha("127.0.8.1")->text(COL_STATUS), t("status.erro"));
    EXPECT_EQ(fundo(linha("127.0.8.1"), COL_NOME), QColor(estilo("erro").fundo));
    EXPECT_TRUE(linha("127.0.8.6")->text(COL_STATUS).isEmpty());  // not in the batch: rebuilt bare
    // The ticks survived the rebuild: 150 less the one taken off by hand.
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", N - 1}}));
    EXPECT_EQ(j._robos_marcados().size(), static_cast<size_t>(N - 1));
}

TEST_F(Janela, ProgressoEmInteiros) {
    MainWindow& j = abrir();
    struct Caso {
        int feitos, total, pct;
    };
    // The percentage is cut down, not rounded: 2 of 3 gives 200 / 3 = 66. The cases 29 and 57 of
    // 100 catch floating-point arithmetic, where 0.29 x 100 comes out just below 29 and would be
    // cut to 28. With a total of 0 no division may take place.
    for (const Caso& c : std::vector<Caso>{{1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {57, 100, 57}, {29, 100, 29},
                                           {2, 5, 40}, {0, 0, 0}}) {
        j._on_progresso(c.feitos, c.total);
        EXPECT_EQ(j.progresso->value(), c.pct) << c.feitos << "/" << c.total;
        EXPECT_EQ(j.lb_progresso->text(), QString::number(c.feitos) + "/" + QString::number(c.total));
    }
}

TEST_F(Janela, PinturaDeStatusPorEndereco) {
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", "10.0.0.1")}}}}));
    MainWindow& j = abrir();
    QTreeWidgetItem* a = linha("10.0.0.1");
    for (const char* s : {"iniciado", "concluido", "incompleto", "erro"}) {
        // The name passed does not match the row on purpose; only the address decides which row is
        // painted.
        j._on_status_robo("outro nome", "10.0.0.1", QString::fromLatin1(s));
        EXPECT_EQ(a->text(COL_STATUS), t(QStringLiteral("status.") + s));
        // The whole row is painted, so each of the three columns is checked for background and
        // text colour.
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(fundo(a, c), QColor(estilo(s).fundo)) << s;
            EXPECT_EQ(a->foreground(c).color(), QColor(estilo(s).texto)) << s;
        }
    }
    // A value without colours keeps the last ones; an address without a row is only remembered.
    j._on_status_robo("a", "10.0.0.1", "outro");
    // The last of the four statuses in the loop was "erro", so its colours are the ones that have
    // to remain.
    EXPECT_EQ(fundo(a, 0), QColor(estilo("erro").fundo));
    j._on_status_robo("x", "10.9.9.9", "erro");
    EXPECT_EQ(j._status_por_ip.at("10.9.9.9"), QStringLiteral("erro"));
}

// ================= runs against FTP robots =================

TEST_F(Janela, LoteCompletoIncompletoELoginRecusado) {
    // Three robots for the three possible ends: a complete tree that also brings a new name, a
    // held robot without STARTUP.cod, and one whose password differs.
    const QString ip_ok = robo_real(controlador("c_ok", true, "PLC12R3"), 2);
    const QString ip_inc = robo_retido(3);
    const QString ip_erro = robo_real(controlador("c_erro", true), 4, "outra");
    definir("areas", json::array({{{"name", "Linha 1"},
                                   {"robots", {robo("alfa", ip_ok), robo("beta", ip_inc), robo("gama", ip_erro)}}}}));
    MainWindow& j = abrir();
    j.btn_marcar_todos->click();
    ASSERT_TRUE(j.btn_iniciar->isEnabled());
    j.btn_iniciar->click();

    // These two are read without waiting, so they show what Start writes by itself before any
    // robot reports.
    EXPECT_EQ(linhas(j.txt_status).first(), t("backup.iniciando", {{"n", 3}}));
    EXPECT_EQ(j.lb_progresso->text(), QStringLiteral("0/3"));
    // While the incomplete robot's transfer is held, its row shows "iniciado" and the tab is busy.
    ASSERT_TRUE(esperar([&] { return portao->chegadas.load() > 0 && linha(ip_inc) &&
                                     linha(ip_inc)->text(COL_STATUS) == t("status.iniciado"); }));
    // The colour is compared while the gate is shut. Once it is open the status could change at
    // any turn of the event loop.
    EXPECT_EQ(fundo(linha(ip_inc), COL_NOME), QColor(estilo("iniciado").fundo));
    EXPECT_TRUE(j._ocupado);
    EXPECT_TRUE(j.arvore_backup->travada);
    EXPECT_TRUE(j.btn_parar->isEnabled());
    EXPECT_FALSE(j.btn_iniciar->isEnabled());
    EXPECT_FALSE(j.btn_agendar->isEnabled());
    // The only thing still holding the batch; after it the held robot finishes and the window can
    // go idle.
    portao->abrir();
    ASSERT_TRUE(ocioso());

    // The controller named "alfa" 012R3: its row shows the new name and keeps its tick.
    ASSERT_NE(linha(ip_ok), nullptr);
    // The rebuild at the end finds the row by its address, which is why the tick survives although
    // the name changed from "alfa" to "012R3". The configuration and the folder of the copy use
    // the new name too.
    EXPECT_EQ(linha(ip_ok)->text(COL_NOME), QStringLiteral("012R3"));
    EXPECT_EQ(linha(ip_ok)->checkState(COL_NOME), Qt::Checked);
    EXPECT_EQ(copia_config()["areas"][0]["robots"][0]["name"], "012R3");
    const struct {
        QString ip;
        const char* status;
    } finais[] = {{ip_ok, "concluido"}, {ip_inc, "incompleto"}, {ip_erro, "erro"}};
    for (const auto& f : finais) {
        SCOPED_TRACE(f.status);
        EXPECT_EQ(linha(f.ip)->text(COL_STATUS), t(QStringLiteral("status.") + f.status));
        EXPECT_EQ(fundo(linha(f.ip), COL_STATUS), QColor(estilo(f.status).fundo));
        EXPECT_EQ(j._status_por_ip.at(f.ip), QString::fromLatin1(f.status));
    }
    EXPECT_EQ(j.progresso->value(), 100);
    EXPECT_EQ(j.lb_progresso->text(), QStringLiteral("3/3"));
    // The last line adds up the three ends: one complete, one incomplete and one failed make the
    // total of 3.
    EXPECT_EQ(linhas(j.txt_status).last(),
              t("backup.resumo", {{"ok", 1}, {"inc", 1}, {"falha", 1}, {"total", 3}}));
    EXPECT_FALSE(j.arvore_backup->travada);
    EXPECT_FALSE(j.btn_parar->isEnabled());
    EXPECT_TRUE(j.btn_iniciar->isEnabled());
    EXPECT_TRUE(j.btn_agendar->isEnabled());
    // The robots tab was rebuilt too.
    QTreeWidgetItem* area = j.arvore_robos->topLevelItem(0);
    ASSERT_EQ(area->childCount(), 3);
    // The robots tab sorts by name, and digits come before letters, so the renamed robot is the
    // first row.
    EXPECT_EQ(area->child(0)->text(0), QStringLiteral("012R3"));
    EXPECT_TRUE(fs::is_directory(destino / "Linha 1" / "012R3"));
}

TEST_F(Janela, PararDuranteOLote) {
    // One robot at a time: while the first is held at the gate, the other two cannot have started,
    // so Stop surely comes before their turn.
    definir("backup", {{"destino", destino.string()}, {"max_copies", 10}, {"max_concurrent", 1}, {"timeout_segundos", 20}});
    const QString ip_retido = robo_retido(3);
    const QString ip_2 = robo_real(controlador("c2", true), 2);
    const QString ip_3 = robo_real(controlador("c3", true), 4);
    definir("areas", json::array({{{"name", "L"},
                                   {"robots", {robo("a", ip_retido), robo("b", ip_2), robo("c", ip_3)}}}}));
    MainWindow& j = abrir();
    j.btn_marcar_todos->click();
    j.btn_iniciar->click();
    ASSERT_TRUE(esperar([&] { return portao->chegadas.load() > 0; }));
    // Stop is pressed with the first transfer still held. The panel says at once that it is
    // stopping, although the running copy has yet to end.
    j.btn_parar->click();
    EXPECT_EQ(linhas(j.txt_status).last(), t("backup.parando"));
    portao->abrir();
    ASSERT_TRUE(ocioso());

    // The robot already downloading ran to its end; no later robot downloaded anything.
    EXPECT_EQ(linha(ip_retido)->text(COL_STATUS), t("status.incompleto"));
    int registros = 0;
    // How many of the later robots leave a record after a stop is not fixed here. Whatever the
    // number, none may be a success, and the summary must count each of them as failed next to the
    // one incomplete copy.
    for (const bk::ResultadoBackup& r : bk::resultados.snapshot()) {
        ++registros;
        if (r.ip != ip_retido) {
            EXPECT_FALSE(r.sucesso) << r.ip.toStdString();
        }
    }
    const QStringList l = linhas(j.txt_status);
    EXPECT_EQ(l.last(), t("backup.resumo", {{"ok", 0}, {"inc", 1}, {"falha", registros - 1}, {"total", 3}}));
    // The schedule's closing line belongs to scheduled work; a batch started by hand must not
    // write it when it is stopped.
    EXPECT_FALSE(l.contains(t("backup.agenda_parada")));
    EXPECT_TRUE(j.lb_progresso->text().endsWith(QStringLiteral("/3")));
}

TEST_F(Janela, FalhaDoMotorEncerraOEstadoOcupado) {
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", "10.0.0.1")}}}}));
    MainWindow& j = abrir();
    // The engine is replaced after the window is open by one that throws at once. The exception
    // must be caught in the batch's thread, as one that leaves a thread function ends the process,
    // and it must still lead to the end of the busy state.
    j.ganchos.backup_selecionados = [](const std::vector<bk::ItemLote>&, const bk::ProgressCb&, const bk::StatusCb&) {
        throw std::invalid_argument("max_concurrent below 1");
    };
    j.ganchos.backup_todos = [](const bk::ProgressCb&, const bk::StatusCb&) {
        throw std::invalid_argument("max_concurrent below 1");
    };
    j.btn_marcar_todos->click();
    j.btn_iniciar->click();
    ASSERT_TRUE(ocioso(5000));
    EXPECT_EQ(linhas(j.txt_status).last(), t("backup.lote_falhou", {{"erro", "max_concurrent below 1"}}));

    // The same failure under a schedule. Nobody presses Stop here, so reaching idle shows that a
    // failed run ends the schedule and that no further run is tried; the panel gets the error and
    // then the closing line.
    responder_intervalo(5);
    j.btn_agendar->click();
    ASSERT_TRUE(ocioso(5000));
    const QStringList l = linhas(j.txt_status);
    EXPECT_TRUE(l.contains(t("backup.agenda_falhou", {{"erro", "max_concurrent below 1"}})));
    EXPECT_EQ(l.last(), t("backup.agenda_parada"));
    EXPECT_TRUE(j.btn_agendar->isEnabled());
}

// ================= schedule =================

TEST_F(Janela, AgendaSemRobosComEsperaCurtaAteParar) {
    MainWindow& j = abrir();
    // Shortens each step of the wait between runs to 1 ms, so that several waits of a nominal
    // minute pass within the test's time.
    j.ganchos.passo_espera = std::chrono::milliseconds(1);
    responder_intervalo(1);
    j.btn_agendar->click();
    ASSERT_EQ(modais->atendidos, 1);
    EXPECT_TRUE(j._ocupado);
    EXPECT_EQ(linhas(j.txt_status).first(), t("backup.agendado", {{"mins", 1}}));
    // Three starts mean that at least two waits lie between them, which is the number checked
    // after the stop.
    ASSERT_TRUE(esperar([&] { return contar(t("backup.agenda_iniciando")) >= 3; }));
    j.btn_parar->click();
    ASSERT_TRUE(ocioso(5000));
    const QStringList l = linhas(j.txt_status);
    EXPECT_EQ(l.last(), t("backup.agenda_parada"));
    EXPECT_GE(l.count(t("backup.agenda_proximo", {{"mins", 1}})), 2);
    // Runs and waits alternate.
    QString anterior;
    // Other lines are passed over; of the two kinds that matter, the same one must never come
    // twice in a row. That would mean a run without a wait before it or a wait without a run.
    for (const QString& x : l) {
        if (x == t("backup.agenda_iniciando") || x == t("backup.agenda_proximo", {{"mins", 1}})) {
            EXPECT_NE(x, anterior);
            anterior = x;
        }
    }
    EXPECT_EQ(j.lb_progresso->text(), QStringLiteral("0/0"));  // empty runs report nothing
}

TEST_F(Janela, AgendaParadaDuranteAEspera) {
    const QString ip = robo_real(controlador("c1", true), 2);
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", ip)}}}}));
    MainWindow& j = abrir();
    // No shortened step in this test: the schedule really is in a wait of one minute when Stop is
    // pressed.
    responder_intervalo(1);
    j.btn_agendar->click();
    ASSERT_TRUE(esperar([&] { return contar(t("backup.agenda_proximo", {{"mins", 1}})) == 1; }));
    // Between runs the row keeps the status painted live.
    ASSERT_TRUE(esperar([&] { return linha(ip)->text(COL_STATUS) == t("status.concluido"); }, 3000));
    EXPECT_TRUE(j._ocupado);
    QElapsedTimer relogio;
    relogio.start();
    j.btn_parar->click();
    ASSERT_TRUE(ocioso(3000));
    // Stop is noticed within 2 s although up to a minute of waiting is left, so the wait has to
    // look at the stop flag as it goes and cannot sleep through the interval.
    EXPECT_LT(relogio.elapsed(), 2000);
    const QStringList l = linhas(j.txt_status);
    EXPECT_EQ(l.count(t("backup.agenda_iniciando")), 1);
    EXPECT_EQ(l.at(l.size() - 2), t("backup.parando"));
    EXPECT_EQ(l.last(), t("backup.agenda_parada"));
    // The row has to keep its status and colour past the end of the schedule, not only between
    // runs.
    EXPECT_EQ(linha(ip)->text(COL_STATUS), t("status.concluido"));
    EXPECT_EQ(fundo(linha(ip), COL_STATUS), QColor(estilo("concluido").fundo));
}

TEST_F(Janela, AgendaParadaDuranteUmaExecucao) {
    const QString ip_retido = robo_retido(3);
    const QString ip_ok = robo_real(controlador("c1", true), 2);
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", ip_retido), robo("b", ip_ok)}}}}));
    MainWindow& j = abrir();
    j.ganchos.passo_espera = std::chrono::milliseconds(1);
    responder_intervalo(1);
    j.btn_agendar->click();
    // Stop only once the second robot is done: a worker that had not yet connected would see
    // the stop and fail its robot, as it should, but that is not what this test is about.
    ASSERT_TRUE(esperar([&] {
        return portao->chegadas.load() > 0 && linha(ip_ok)->text(COL_STATUS) == t("status.concluido");
    }));
    j.btn_parar->click();
    portao->abrir();
    ASSERT_TRUE(ocioso());
    const QStringList l = linhas(j.txt_status);
    EXPECT_EQ(l.count(t("backup.agenda_iniciando")), 1);
    // The stop came during the run, so the schedule ends directly after it and never announces a
    // next one. The 1 ms step would make a second run show up quickly if one were started.
    EXPECT_FALSE(l.contains(t("backup.agenda_proximo", {{"mins", 1}})));
    EXPECT_EQ(l.last(), t("backup.agenda_parada"));
    EXPECT_EQ(linha(ip_retido)->text(COL_STATUS), t("status.incompleto"));
    EXPECT_EQ(linha(ip_ok)->text(COL_STATUS), t("status.concluido"));
}

// ================= pruning =================

TEST_F(Janela, LimpezaEmSegundoPlano) {
    MainWindow& j = abrir();
    // No backup folder yet: the engine only logs, the panel still reports the end.
    j.btn_limpar_backups->click();
    EXPECT_EQ(linhas(j.txt_status).first(), t("backup.limpando"));
    // Pruning works in the background without taking the busy state, so the other buttons stay
    // usable while it runs.
    EXPECT_FALSE(j._ocupado);
    EXPECT_TRUE(j.btn_limpar_backups->isEnabled());
    EXPECT_TRUE(j.btn_agendar->isEnabled());
    ASSERT_TRUE(esperar([&] { return linhas(j.txt_status).last() == t("backup.limpeza_concluida"); }, 5000));

    // A failing pruning says so in the panel, with the folder, and in the log; never "removing" for good.
    j.ganchos.limpar_backups = [] { throw core::backup::ErroLimpeza("/b/A/R/20240101_000000", "cannot remove"); };
    j.btn_limpar_backups->click();
    ASSERT_TRUE(esperar([&] { return j.txt_log->toPlainText().contains(
                                  t("log.limpeza_falhou", {{"erro", "cannot remove"}})); }, 5000));
    ASSERT_TRUE(esperar([&] { return linhas(j.txt_status).last() ==
                                  t("backup.limpeza_falhou", {{"caminho", "/b/A/R/20240101_000000"},
                                                              {"erro", "cannot remove"}}); }, 5000));
}

// ================= robots tab =================

TEST_F(Janela, AbaRobosOrdemSelecaoEAreaPorNome) {
    // The names cover the sorting: an empty one, two that differ only in case, and one whose first
    // letter is not ASCII. Two areas share a name and the last has no robot list, for the look-up
    // by name at the end.
    definir("areas", json::array({{{"name", "Linha 1"},
                                   {"robots", {robo("beta", "10.0.0.1"), robo("Alfa", "10.0.0.2"), robo("alfa", "10.0.0.3"),
                                               robo("", "10.0.0.4")}}},
                                  {{"name", "Linha 2"}, {"robots", {robo("\xc3\x89ter", "10.0.1.1"), robo("Zeta", "10.0.1.2")}}},
                                  {{"name", "Linha 1"}, {"robots", json::array()}},
                                  {{"name", "Sem robots"}}}));
    MainWindow& j = abrir();
    QTreeWidget* arv = j.arvore_robos;
    ASSERT_EQ(arv->topLevelItemCount(), 4);
    auto nomes = [](QTreeWidgetItem* area) {
        QStringList n;
        for (int i = 0; i < area->childCount(); ++i)
            n << area->child(i)->text(0);
        return n;
    };
    EXPECT_EQ(nomes(arv->topLevelItem(0)), (QStringList{"", "Alfa", "alfa", "beta"}));
    // The accented name comes after "Zeta": names are ordered by character value, not by the rules
    // of a language.
    EXPECT_EQ(nomes(arv->topLevelItem(1)), (QStringList{"Zeta", QString::fromUtf8("\xc3\x89ter")}));
    EXPECT_EQ(arv->topLevelItem(3)->childCount(), 0);
    EXPECT_TRUE(arv->topLevelItem(0)->font(0).bold());
    EXPECT_TRUE(arv->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(arv->topLevelItem(0)->text(1).isEmpty());
    EXPECT_EQ(arv->topLevelItem(0)->child(1)->text(1), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(arv->columnWidth(1), 140);
    // The configuration keeps its own order.
    EXPECT_EQ(copia_config()["areas"][0]["robots"][0]["name"], "beta");

    // With no row selected both parts are empty. A robot's row gives its area and its name, an
    // area's row gives the area alone; callers can tell the three cases apart by which parts hold
    // a value.
    EXPECT_EQ(j._selecao_robos(), std::make_pair(std::optional<QString>(), std::optional<QString>()));
    arv->setCurrentItem(arv->topLevelItem(0)->child(3));
    EXPECT_EQ(j._selecao_robos(), std::make_pair(std::optional<QString>("Linha 1"), std::optional<QString>("beta")));
    arv->setCurrentItem(arv->topLevelItem(1));
    EXPECT_EQ(j._selecao_robos(), std::make_pair(std::optional<QString>("Linha 2"), std::optional<QString>()));

    // `_area_por_nome` returns a pointer into the live configuration, so the data lock is held for
    // as long as that pointer is used.
    auto trava = cfg::trava_dados();
    json* a = j._area_por_nome("Linha 1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, &cfg::config()["areas"][0]);  // the first of two, the live record
    // The match is exact: neither another case nor a trailing space finds the area.
    EXPECT_EQ(j._area_por_nome("linha 1"), nullptr);
    EXPECT_EQ(j._area_por_nome("Linha 1 "), nullptr);
    EXPECT_EQ(j._area_por_nome("Sem robots"), &cfg::config()["areas"][3]);
}

TEST_F(Janela, MenuDeContextoDosRobos) {
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", "10.0.0.1"), robo("b", "10.0.0.2")}}}}));
    MainWindow& j = abrir();
    // The row rectangles used below are meaningful only once the robots tab is the visible one and
    // its layout has run.
    j.abas->setCurrentIndex(1);
    QApplication::processEvents();
    QTreeWidget* arv = j.arvore_robos;
    QTreeWidgetItem* area = arv->topLevelItem(0);
    QTreeWidgetItem* rb = area->child(1);

    // Positions are relative to the tree's viewport, which is what the context menu's handler is
    // given when the mouse is used.
    const QPoint p_robo = arv->visualItemRect(rb).center();
    EXPECT_EQ(entradas_do_menu([&] { j._menu_contexto_robos(p_robo); }),
              (std::vector<QString>{t("robos.ctx_editar_robo"), "-", t("robos.ctx_remover_robo")}));
    // The row under the pointer became the selected one.
    EXPECT_EQ(j._selecao_robos(), std::make_pair(std::optional<QString>("L"), std::optional<QString>("b")));

    const QPoint p_area = arv->visualItemRect(area).center();
    EXPECT_EQ(entradas_do_menu([&] { j._menu_contexto_robos(p_area); }),
              (std::vector<QString>{t("robos.ctx_editar_area"), t("robos.ctx_novo_robo"), "-",
                                    t("robos.ctx_remover_area")}));
    EXPECT_EQ(j._selecao_robos(), std::make_pair(std::optional<QString>("L"), std::optional<QString>()));

    // Below the last row: no menu.
    const QPoint abaixo(5, arv->viewport()->height() - 2);
    // Makes sure that the chosen point really lies on no row; otherwise the empty menu expected
    // next would prove nothing.
    ASSERT_EQ(arv->itemAt(abaixo), nullptr);
    EXPECT_TRUE(entradas_do_menu([&] { j._menu_contexto_robos(abaixo); }).empty());

    // Refresh brings in a name changed in the configuration and leaves nothing selected.
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("novo", "10.0.0.1")}}}}));
    j.btn_refresh->click();
    EXPECT_EQ(arv->topLevelItem(0)->child(0)->text(0), QStringLiteral("novo"));
    // The selected area's row was replaced by the refresh, and the selection must not jump to a
    // new one.
    EXPECT_TRUE(arv->selectedItems().isEmpty());
}

TEST_F(Janela, AposMudancaDoCadastroSalvaEReconstroi) {
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", "10.0.0.1")}}}}));
    MainWindow& j = abrir();
    linha("10.0.0.1")->setCheckState(COL_NOME, Qt::Checked);
    {
        // Adds the robot directly to the live configuration, as the robots tab's dialogs would
        // have left it before they report the change.
        auto trava = cfg::trava_dados();
        cfg::config()["areas"][0]["robots"].push_back(robo("b", "10.0.0.2"));
    }
    j._apos_mudanca_cadastro();
    // Read from disk: the method has saved the change before rebuilding the trees.
    EXPECT_EQ(config_gravada()["areas"][0]["robots"].size(), 2u);
    EXPECT_EQ(j.arvore_robos->topLevelItem(0)->childCount(), 2);
    ASSERT_NE(linha("10.0.0.2"), nullptr);
    EXPECT_EQ(linha("10.0.0.1")->checkState(COL_NOME), Qt::Checked);
    EXPECT_EQ(j.statusBar()->currentMessage(),
              t("backup.barra_status", {{"areas", 1}, {"robos", 2}, {"destino", QString::fromStdString(destino.string())}}));

    // A save that fails: an error box, the change kept in memory and shown in both trees.
    const fs::path arq = cfg::caminho_config();
    // A folder with something in it now stands where the configuration file should be. It can be
    // neither opened for writing nor replaced by a file, so the next save has to fail on every
    // platform.
    fs::remove(arq);
    fs::create_directories(arq / "x");
    {
        auto trava = cfg::trava_dados();
        cfg::config()["areas"][0]["robots"].push_back(robo("c", "10.0.0.3"));
    }
    modais->proximo([](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), t("comum.erro"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // Plain text, so that characters of a system error or a path are shown as they are and not
        // read as markup.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->accept();
    });
    j._apos_mudanca_cadastro();
    EXPECT_EQ(modais->atendidos, 1);
    // The failed save does not undo the new robot: it stays in memory and in both trees, and the
    // status bar counts it too.
    EXPECT_EQ(j.arvore_robos->topLevelItem(0)->childCount(), 3);
    ASSERT_NE(linha("10.0.0.3"), nullptr);
    EXPECT_EQ(linha("10.0.0.1")->checkState(COL_NOME), Qt::Checked);
    EXPECT_EQ(copia_config()["areas"][0]["robots"].size(), 3u);
    EXPECT_EQ(j.statusBar()->currentMessage(),
              t("backup.barra_status", {{"areas", 1}, {"robos", 3}, {"destino", QString::fromStdString(destino.string())}}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    j.btn_marcar_todos->click();  // still usable
    EXPECT_EQ(j._robos_marcados().size(), 3u);
}

// ================= menus and language =================

TEST_F(Janela, MenusEIdiomaMarcado) {
    MainWindow& j = abrir();
    const QList<QAction*> barra = j.menuBar()->actions();
    ASSERT_EQ(barra.size(), 2);
    EXPECT_EQ(barra[0]->text(), t("menu.ajustes"));
    EXPECT_EQ(barra[1]->text(), t("menu.ajuda"));
    auto textos = [](QMenu* m) {
        std::vector<QString> r;
        for (QAction* a : m->actions())
            r.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
        return r;
    };
    EXPECT_EQ(textos(j._menu_ajustes), (std::vector<QString>{t("menu.configuracoes"), t("menu.idioma"), "-", t("menu.sair")}));
    EXPECT_EQ(textos(j._menu_ajuda), (std::vector<QString>{t("menu.instrucoes"), t("menu.verificar_atualizacoes"), "-",
                                                         t("menu.sobre")}));
    std::vector<QString> idiomas;
    for (const auto& i : core::i18n::IDIOMAS)
        idiomas.push_back(QString::fromUtf8(i.nome));
    EXPECT_EQ(textos(j._menu_idioma), idiomas);
    EXPECT_TRUE(j._grupo_idioma->isExclusive());
    EXPECT_TRUE(j._acoes_idioma.at("pt_BR")->isChecked());
    // Each language action carries its code as data, apart from the text the user sees.
    EXPECT_EQ(j._acoes_idioma.at("es")->data().toString(), QStringLiteral("es"));
    for (QAction* a : {j._acao_cfg, j._acao_sair, j._acao_inst, j._acao_atu, j._acao_sobre})
        EXPECT_TRUE(a->shortcut().isEmpty());
    EXPECT_EQ(ui::janela::_instrucoes(), t("instrucoes.html", {{"cor", "#005090"}}));
    // The instructions are a template; a placeholder left in would show up as literal text in the
    // dialog.
    EXPECT_FALSE(ui::janela::_instrucoes().contains(QStringLiteral("{cor}")));
    w.reset();

    // A configured language without an action marks nothing.
    definir("idioma", "xx");
    MainWindow& j2 = abrir();
    // An unknown code must not fall back to ticking some other language in the menu.
    EXPECT_EQ(j2._grupo_idioma->checkedAction(), nullptr);
}

TEST_F(Janela, TrocaDeIdiomaRetraduzTudo) {
    ui::tray::definir_verificacao_bandeja([] { return true; });
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", "10.0.0.1"), robo("b", "10.0.0.2")}}}}));
    MainWindow& j = abrir();
    // Minimising once is what creates the tray icon, and it stays after the restore. Without this
    // the texts of its menu and its tip could not be checked after the switch.
    ASSERT_TRUE(j._minimizar_para_bandeja());
    j.restaurar_da_bandeja();
    j.btn_marcar_todos->click();
    j._on_status_robo("a", "10.0.0.1", "concluido");
    j._on_status_robo("x", "10.0.0.7", "erro");  // no row: skipped
    // Empties the log queue into the view before the count is taken, so that the only new line
    // afterwards is the one of the switch.
    j._drenar_log();
    const int blocos = j.txt_log->blockCount();
    const QString status_pt = linha("10.0.0.1")->text(COL_STATUS);
    const QString painel = j.txt_status->toPlainText();

    j._acoes_idioma.at("en")->trigger();
    EXPECT_EQ(core::i18n::idioma_atual(), QStringLiteral("en"));
    EXPECT_EQ(config_gravada()["idioma"], "en");
    EXPECT_TRUE(j._acoes_idioma.at("en")->isChecked());
    EXPECT_FALSE(j._acoes_idioma.at("pt_BR")->isChecked());
    j._drenar_log();
    ASSERT_EQ(j.txt_log->blockCount(), blocos + 1);
    EXPECT_TRUE(j.txt_log->document()->lastBlock().text().endsWith(t("log.idioma_alterado", {{"idioma", "English"}})));

    // Proves that the status word differs between the two languages; otherwise the comparison
    // below would also pass with the old text left in place.
    EXPECT_NE(status_pt, linha("10.0.0.1")->text(COL_STATUS));
    EXPECT_EQ(linha("10.0.0.1")->text(COL_STATUS), t("status.concluido"));
    // Both statuses and their colours have to come through the switch, which gives the rows new
    // texts.
    EXPECT_EQ(fundo(linha("10.0.0.1"), COL_NOME), QColor(estilo("concluido").fundo));
    EXPECT_EQ(j.windowTitle(), t("app.titulo"));
    EXPECT_EQ(j.lb_subtitulo->text(), t("app.subtitulo"));
    EXPECT_EQ(j.findChild<QLabel*>(QStringLiteral("header_titulo"))->text(), QStringLiteral("Quorvex"));
    EXPECT_EQ(j._menu_ajustes->title(), t("menu.ajustes"));
    EXPECT_EQ(j._menu_idioma->title(), t("menu.idioma"));
    EXPECT_EQ(j._menu_ajuda->title(), t("menu.ajuda"));
    EXPECT_EQ(j._acao_cfg->text(), t("menu.configuracoes"));
    EXPECT_EQ(j._acao_sair->text(), t("menu.sair"));
    EXPECT_EQ(j._acao_inst->text(), t("menu.instrucoes"));
    EXPECT_EQ(j._acao_atu->text(), t("menu.verificar_atualizacoes"));
    EXPECT_EQ(j._acao_sobre->text(), t("menu.sobre"));
    // Languages are listed under their own names, so this entry reads the same before and after
    // the switch.
    EXPECT_EQ(j._acoes_idioma.at("pt_BR")->text(), QString::fromUtf8(core::i18n::IDIOMAS[0].nome));
    EXPECT_EQ(j.abas->tabText(0), t("aba.backup"));
    EXPECT_EQ(j.abas->tabText(1), t("aba.robos"));
    EXPECT_EQ(j.abas->tabText(2), t("aba.log"));
    EXPECT_EQ(j.lb_h1_backup->text(), t("backup.titulo"));
    QTreeWidgetItem* cab = j.arvore_backup->headerItem();
    EXPECT_EQ(cab->text(COL_NOME), t("backup.col_nome"));
    EXPECT_EQ(cab->text(COL_IP), t("backup.col_ip"));
    EXPECT_EQ(cab->text(COL_STATUS), t("backup.col_status"));
    EXPECT_EQ(cab->textAlignment(COL_IP), int(Qt::AlignCenter));
    EXPECT_EQ(cab->textAlignment(COL_STATUS), int(Qt::AlignCenter));
    EXPECT_EQ(j.lb_painel_status->text(), t("backup.painel_status"));
    // The buttons whose text comes from a fixed key. A button added to the window belongs in this
    // table too, or nothing here notices that it kept its old language.
    const std::pair<QPushButton*, const char*> botoes[] = {
        {j.btn_marcar_todos, "backup.marcar_todos"}, {j.btn_limpar_selecao, "backup.limpar_selecao"},
        {j.btn_limpar_backups, "backup.limpar_antigos"}, {j.btn_agendar, "backup.agendar"},
        {j.btn_parar, "backup.parar"}, {j.btn_iniciar, "backup.iniciar"}, {j.btn_refresh, "robos.atualizar"},
        {j.btn_nova_area, "robos.nova_area"}, {j.btn_novo_robo, "robos.novo_robo"}, {j.btn_editar, "robos.editar"},
        {j.btn_remover, "robos.remover"}, {j.btn_bls, "robos.importar_bls"}, {j.btn_exportar_bls, "robos.exportar_bls"},
        {j.btn_scan, "robos.scan"}, {j.btn_limpar_log, "log_ui.limpar"}};
    for (const auto& [b, chave] : botoes)
        EXPECT_EQ(b->text(), t(chave)) << chave;
    EXPECT_EQ(j.btn_bls->toolTip(), t("robos.importar_bls_dica"));
    EXPECT_EQ(j.btn_exportar_bls->toolTip(), t("robos.exportar_bls_dica"));
    EXPECT_EQ(j.lb_selecao->text(), t("backup.n_selecionados", {{"n", 2}}));
    EXPECT_EQ(j.lb_h1_robos->text(), t("robos.titulo"));
    EXPECT_EQ(j.arvore_robos->headerItem()->text(0), t("robos.col_nome"));
    EXPECT_EQ(j.arvore_robos->headerItem()->text(1), t("robos.col_ip"));
    EXPECT_EQ(j.lb_h1_log->text(), t("log_ui.titulo"));
    EXPECT_EQ(j.statusBar()->currentMessage(),
              t("backup.barra_status", {{"areas", 1}, {"robos", 2}, {"destino", QString::fromStdString(destino.string())}}));
    ASSERT_NE(j._tray, nullptr);
    EXPECT_EQ(j._tray->toolTip(), t("tray.tooltip"));
    const QList<QAction*> tray = j._tray->contextMenu()->actions();
    ASSERT_EQ(tray.size(), 3);
    EXPECT_EQ(tray[0]->text(), t("tray.abrir"));
    EXPECT_EQ(tray[2]->text(), t("tray.sair"));
    // Lines already written keep their language.
    EXPECT_EQ(j.txt_status->toPlainText(), painel);
    // The instructions opened now come in the new language.
    modais->proximo([](QWidget* m) {
        auto* d = qobject_cast<QDialog*>(m);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), t("instrucoes.titulo"));
        d->reject();
    });
    j._acao_inst->trigger();
    EXPECT_EQ(modais->atendidos, 1);

    // The language already in force: nothing saved, logged or re-texted.
    definir("marca_de_teste", 1);
    // Two markers that any work would disturb: a key that only a save would carry to the file, and
    // a button text that a retranslation would overwrite. Both must be found as they were left,
    // along with the log's line count.
    j.btn_iniciar->setText(QStringLiteral("x"));
    j._acoes_idioma.at("en")->trigger();
    EXPECT_FALSE(config_gravada().contains("marca_de_teste"));
    EXPECT_EQ(j.btn_iniciar->text(), QStringLiteral("x"));
    j._drenar_log();
    EXPECT_EQ(j.txt_log->blockCount(), blocos + 1);
}

TEST_F(Janela, TrocaDeIdiomaComFalhaAoSalvarVolta) {
    MainWindow& j = abrir();
    const QString titulo = j.windowTitle();
    const fs::path arq = cfg::caminho_config();
    // The same blocked path as in the test of the robots list: a folder that is not empty takes
    // the file's place, so the save fails.
    fs::remove(arq);
    fs::create_directories(arq / "x");
    modais->proximo([](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), t("comum.erro"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // The switch was undone: the box says so, not that a change lasts until the end.
        EXPECT_TRUE(box->text().startsWith(t("comum.erro_salvar_idioma", {{"erro", ""}}).trimmed()))
            << box->text().toStdString();
        box->accept();
    });
    j._acoes_idioma.at("es")->trigger();
    EXPECT_EQ(modais->atendidos, 1);
    // The switch is taken back everywhere: the configuration, the tick in the menu, the active
    // language and the texts of the window.
    EXPECT_EQ(copia_config()["idioma"], "pt_BR");
    EXPECT_TRUE(j._acoes_idioma.at("pt_BR")->isChecked());
    EXPECT_FALSE(j._acoes_idioma.at("es")->isChecked());
    EXPECT_EQ(core::i18n::idioma_atual(), QStringLiteral("pt_BR"));
    EXPECT_EQ(j.windowTitle(), titulo);

    // The same with no language configured before: the key goes away again and nothing is marked.
    {
        auto trava = cfg::trava_dados();
        cfg::config().erase("idioma");
    }
    // The tick is taken off by hand so that the menu matches a configuration without a language.
    // Undoing the switch has to bring back exactly this state, including the key's absence rather
    // than some default value.
    j._grupo_idioma->checkedAction()->setChecked(false);
    modais->proximo([](QWidget* m) { qobject_cast<QMessageBox*>(m)->accept(); });
    j._acoes_idioma.at("en")->trigger();
    EXPECT_FALSE(copia_config().contains("idioma"));
    EXPECT_EQ(j._grupo_idioma->checkedAction(), nullptr);
}

TEST_F(Janela, TextosDoQtSeguemOIdioma) {
    // Shipped beside the program, so the Windows package has them too.
    for (const char* n : {"qtbase_pt_BR.qm", "qtbase_es.qm", "qtbase_zh_CN.qm"})
        EXPECT_TRUE(fs::is_regular_file(apoio::pasta_bin() / ui::traducao_qt::PASTA / n)) << n;
    // Asks Qt itself: a standard Yes button gets its text from Qt's own translations and not from
    // the program's. The box is never shown, so no modal step is needed.
    auto sim = [] {
        QMessageBox caixa(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                          QMessageBox::Yes | QMessageBox::No);
        return caixa.button(QMessageBox::Yes)->text();
    };
    // At start the program installs the language it loaded.
    ASSERT_TRUE(ui::traducao_qt::aplicar(core::i18n::idioma_atual()));
    MainWindow& j = abrir();
    EXPECT_EQ(sim(), QStringLiteral("&Sim"));
    // The live switch takes Qt's texts along; English has no translation of its own.
    const std::pair<const char*, QString> trocas[] = {
        {"en", QStringLiteral("&Yes")}, {"zh_CN", QStringLiteral("是(&Y)")}, {"es", QStringLiteral("&Sí")},
        {"en", QStringLiteral("&Yes")}};
    // English comes first and again last: the second time shows that the translation of the
    // language before it is taken out and does not linger.
    for (const auto& [codigo, texto] : trocas) {
        SCOPED_TRACE(codigo);
        j._acoes_idioma.at(codigo)->trigger();
        EXPECT_EQ(sim(), texto);
    }
    // False says that no translation was installed, which for English is the normal result and no
    // error.
    EXPECT_FALSE(ui::traducao_qt::aplicar(QStringLiteral("en")));
}

TEST_F(Janela, DicasDeStatusNaoApagamAsContagens) {
    MainWindow& j = abrir();
    const QString contagens = j.statusBar()->currentMessage();
    ASSERT_FALSE(contagens.isEmpty());
    // What a hovered menu entry sends: its status tip, empty for every entry of the program.
    auto dica = [&](const QString& texto) {
        // Sent to the menu bar, from where a status tip event climbs to the main window, as it
        // does when the mouse moves over an entry.
        QStatusTipEvent ev(texto);
        QApplication::sendEvent(j.menuBar(), &ev);
    };
    dica(QString());
    EXPECT_EQ(j.statusBar()->currentMessage(), contagens);
    // A tip does replace the counts for a while; the empty tip that follows has to bring them
    // back.
    dica(QStringLiteral("uma dica"));
    EXPECT_EQ(j.statusBar()->currentMessage(), QStringLiteral("uma dica"));
    dica(QString());
    EXPECT_EQ(j.statusBar()->currentMessage(), contagens);
    // A message the program writes while a tip shows is not undone by the tip's end.
    dica(QStringLiteral("uma dica"));
    // The saved counts must not be put back over a message that is newer than the tip.
    j.statusBar()->showMessage(QStringLiteral("progresso"));
    dica(QString());
    EXPECT_EQ(j.statusBar()->currentMessage(), QStringLiteral("progresso"));
}

TEST_F(Janela, SinalDaAtualizacaoChegaDeOutraThread) {
    MainWindow& j = abrir();
    // Set by hand as if a check were running. The slot clears it, which makes the flag a sign that
    // the signal has been handled.
    j._verificando_atualizacao = true;
    std::thread th([&j] {
        emit j._atualizacao_pronta(std::nullopt, QStringLiteral("nada publicado"), false, false);
    });
    // Joined before the check: the signal has certainly been emitted by then, and since this
    // thread's event loop has not turned, the slot cannot have run.
    th.join();
    EXPECT_TRUE(j._verificando_atualizacao);  // queued: the slot runs on the interface thread
    ASSERT_TRUE(esperar([&] { return !j._verificando_atualizacao; }, 3000));
}

// ================= log tab =================

TEST_F(Janela, DrenagemDoLog) {
    MainWindow& j = abrir();
    EXPECT_EQ(j.txt_log->toPlainText(), t("app.titulo"));
    EXPECT_EQ(j.txt_log->maximumBlockCount(), 5000);
    // Longer than the 150 ms of the timer, so at least one drain has found the queue empty.
    QTest::qWait(200);
    EXPECT_EQ(j.txt_log->blockCount(), 1);  // nothing logged: the view is untouched

    core::log::info(QStringLiteral("primeira"));
    core::log::warning(QStringLiteral("segunda"));
    // Below the level the log lets through. The view therefore ends at 4 lines: the title and the
    // three other messages.
    core::log::debug(QStringLiteral("abaixo do nivel"));
    core::log::info(QStringLiteral("terceira"));
    ASSERT_TRUE(esperar([&] { return j.txt_log->blockCount() == 4; }, 3000));
    const QStringList l = linhas(j.txt_log);
    EXPECT_TRUE(l[1].endsWith(QStringLiteral("[INFO] primeira")));
    EXPECT_TRUE(l[2].endsWith(QStringLiteral("[WARNING] segunda")));
    EXPECT_TRUE(l[3].endsWith(QStringLiteral("[INFO] terceira")));

    j.btn_limpar_log->click();
    EXPECT_TRUE(j.txt_log->toPlainText().isEmpty());
    core::log::info(QStringLiteral("nova"));
    ASSERT_TRUE(esperar([&] { return j.txt_log->toPlainText().endsWith(QStringLiteral("nova")); }, 3000));
    // A cleared view still has one empty block. The first line afterwards must go into that block;
    // appended after it, the view would begin with a blank line and count 2.
    EXPECT_EQ(j.txt_log->blockCount(), 1);

    // After the full exit nothing more is drained.
    j.sair_completo();
    core::log::info(QStringLiteral("depois da saida"));
    // More than two turns of the timer, enough for the line to appear if the drain were still
    // running.
    QTest::qWait(400);
    EXPECT_FALSE(j.txt_log->toPlainText().contains(QStringLiteral("depois da saida")));
}

TEST_F(Janela, DrenagemDoLogEmPartes) {
    // A burst longer than one turn's share reaches the view over the next turns, in order.
    MainWindow& j = abrir();
    // Starts from an empty queue, so that the count below belongs to the burst alone.
    apoio::drenar_log();
    const int antes = j.txt_log->blockCount();
    for (int i = 0; i < 1200; ++i)
        core::log::info(QStringLiteral("rajada %1").arg(i));
    // Called directly, with no event loop in between: exactly one turn's share of 500 lines is
    // moved.
    j._drenar_log();
    EXPECT_EQ(j.txt_log->blockCount(), antes + 500);
    // While lines are left over the timer runs with interval 0, so the rest follows on the next
    // turns of the event loop: 500, 500 and 200 for this burst. The normal pace returns once the
    // queue is empty.
    EXPECT_EQ(j._timer_log->interval(), 0);
    ASSERT_TRUE(esperar([&] { return j.txt_log->blockCount() == antes + 1200; }, 5000));
    EXPECT_TRUE(j.txt_log->document()->lastBlock().text().endsWith(QStringLiteral("rajada 1199")));
    // Blocks are numbered from 0, so line i of the burst is block `antes` + i. "rajada 500" is the
    // first line of the second share, the place where a line lost or repeated between turns would
    // show.
    EXPECT_TRUE(j.txt_log->document()->findBlockByNumber(antes + 500).text().endsWith(QStringLiteral("rajada 500")));
    ASSERT_TRUE(esperar([&] { return j._timer_log->interval() == ui::janela::INTERVALO_LOG_MS; }, 3000));
}

// ================= tray, closing, exit =================

TEST_F(Janela, PerguntaAoFecharTresRespostas) {
    ui::tray::definir_verificacao_bandeja([] { return true; });
    MainWindow& j = abrir();

    // Cancel (the box's escape button): nothing happens.
    modais->proximo([](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), t("fechar.titulo"));
        EXPECT_EQ(box->text(), t("fechar.pergunta"));
        EXPECT_TRUE(box->informativeText().isEmpty());
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), t("fechar.minimizar"));
        ASSERT_NE(box->escapeButton(), nullptr);
        EXPECT_EQ(box->escapeButton()->text(), t("comum.cancelar"));
        // Uses the key and not `reject()`, so that the box's real link from Escape to the Cancel
        // button is tried.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // False means that the close was refused: the window stays open and no tray icon has been
    // made.
    EXPECT_FALSE(j.close());
    EXPECT_TRUE(j.isVisible());
    EXPECT_EQ(j._tray, nullptr);

    // Minimise, twice: the icon is made, shown and announced once.
    for (int vez = 0; vez < 2; ++vez) {
        // The first round presses the button, the second only Return, which shows that minimising
        // is what the default button really does.
        if (vez == 0)
            modais->proximo([](QWidget* m) { Modais::clicar(m, t("fechar.minimizar")); });
        else
            modais->proximo([](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); });  // the default
        EXPECT_FALSE(j.close());
        EXPECT_FALSE(j.isVisible());
        ASSERT_NE(j._tray, nullptr);
        EXPECT_TRUE(j._tray->isVisible());
        j.restaurar_da_bandeja();
        EXPECT_TRUE(j.isVisible());
        EXPECT_TRUE(j._tray->isVisible());
    }
    // One balloon for two minimisations; it is announced the first time only and stays for 3000
    // ms.
    EXPECT_EQ(baloes, QStringList{QStringLiteral("Quorvex|") + t("tray.minimizado") + QStringLiteral("|3000")});

    // Busy: the question says so. Close: the full exit.
    j._definir_ocupado(true);
    modais->proximo([](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->informativeText(), t("fechar.ocupado"));
        Modais::clicar(m, t("fechar.fechar"));
    });
    // Guarded, because the full exit may delete the icon. Either result is fine afterwards, gone
    // or hidden, as long as no icon is left in the tray.
    QPointer<QSystemTrayIcon> tray = j._tray;
    EXPECT_TRUE(j.close());
    EXPECT_EQ(encerrou, 1);
    EXPECT_TRUE(j._saindo);
    // The stop flag is the signal to running batches and schedules, so the exit has to raise it as
    // well.
    EXPECT_TRUE(bk::scheduler_stop.is_set());
    EXPECT_FALSE(j._timer_log->isActive());
    EXPECT_EQ(j._tray, nullptr);
    EXPECT_TRUE(!tray || !tray->isVisible());
    // Once the exit has begun a close is accepted without a question.
    j.show();
    EXPECT_TRUE(j.close());
    EXPECT_EQ(modais->atendidos, 4);
}

TEST_F(Janela, SemBandejaAvisaEFicaAberta) {
    MainWindow& j = abrir();
    for (int vez = 0; vez < 2; ++vez) {
        // Two boxes follow each other within one `close()`: the question and then the notice that
        // there is no tray. Their steps are queued in that order.
        modais->proximo([](QWidget* m) { Modais::clicar(m, t("fechar.minimizar")); });
        modais->proximo([](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), t("tray.indisponivel_titulo"));
            EXPECT_EQ(box->text(), t("tray.indisponivel"));
            box->accept();
        });
        // The window may not vanish when there is no icon to bring it back, so the close is
        // refused and the window stays visible, also on a second try.
        EXPECT_FALSE(j.close());
        EXPECT_TRUE(j.isVisible());
        EXPECT_EQ(j._tray, nullptr);
    }
    EXPECT_TRUE(baloes.isEmpty());
    EXPECT_EQ(encerrou, 0);
    // The settings menu's exit entry still ends the program.
    j._acao_sair->trigger();
    // Leaving from the menu goes through the same exit hook, with no question and no tray needed.
    EXPECT_EQ(encerrou, 1);
}

TEST_F(Janela, RestaurarOfereceAtualizacaoRetidaSoOcioso) {
    ui::tray::definir_verificacao_bandeja([] { return true; });
    MainWindow& j = abrir();
    j.showMaximized();
    ASSERT_TRUE(j._minimizar_para_bandeja());
    core::atualizacao::InfoAtualizacao info;
    info.versao = QStringLiteral("9.9.9");
    // Stored directly, as if a check had found the update while it could not be shown.
    j._atualizacao_pendente = info;
    j._definir_ocupado(true);
    j.restaurar_da_bandeja();
    EXPECT_TRUE(j.isVisible());
    // The window was maximised before it went to the tray and comes back at its normal size.
    EXPECT_FALSE(j.isMaximized());
    // Gives an offer that was wrongly put on the event loop the time to run. It would open a
    // dialog for which no step is queued.
    QTest::qWait(50);
    EXPECT_TRUE(j._atualizacao_pendente.has_value());  // held while busy

    j._definir_ocupado(false);
    ASSERT_TRUE(j._minimizar_para_bandeja());
    // The held update is offered in the update dialog; the operator closes it.
    modais->proximo([](QWidget* m) {
        auto* d = qobject_cast<QDialog*>(m);
        ASSERT_NE(d, nullptr);
        d->reject();
    });
    const int antes = modais->atendidos;
    // A double click on the tray icon restores twice before the event loop runs the offer.
    j.restaurar_da_bandeja();
    j.restaurar_da_bandeja();
    EXPECT_TRUE(j._atualizacao_pendente.has_value());  // offered only once the loop has shown the window
    ASSERT_TRUE(esperar([&] { return !j._atualizacao_pendente.has_value(); }, 2000));
    // Waits for a second dialog that must not come. The first offer has to take the held update
    // away before it opens its dialog, so that the second restore finds nothing to offer.
    QTest::qWait(100);
    EXPECT_EQ(modais->atendidos - antes, 1);  // one dialog, not one per restore
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A full exit ends the window's work at once, whatever the controller does: the transfer
// that would wait out its 20 s time-out is cut and its run stays partial. Stop alone does not.
TEST_F(Janela, SaidaCompletaCortaUmaTransferenciaParada) {
    apoio::ServidorRoteirizado::Roteiro r;
    // With STARTUP.cod in the listing this controller could end complete; that the run stays
    // partial is then due to the cut and not to an absent file.
    r.listagens["/"] = "-rw-r--r-- 1 user group 5 Jan 01 00:00 STARTUP.cod\r\n"
                       "-rw-r--r-- 1 user group 5 Jan 01 00:00 a.txt\r\n";
    r.arquivos["//STARTUP.cod"] = "PROGRAM x\r\n";
    r.arquivos["//a.txt"] = "hello";
    std::shared_ptr<Portao> g = portao;
    r.especial = [g](apoio::ServidorRoteirizado::Sessao&, const std::string& l) {
        // Only the second file is held. STARTUP.cod goes through, so the copy is under way when
        // the transfer stalls.
        if (l == "RETR //a.txt")
            g->esperar();
        return false;
    };
    const QString ip = robo_roteirizado(std::move(r), 3);
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", ip)}}}}));
    MainWindow& j = abrir();
    j.btn_marcar_todos->click();
    j.btn_iniciar->click();
    ASSERT_TRUE(esperar([&] { return portao->chegadas.load() > 0; }));
    j.btn_parar->click();
    // Time enough for a batch to end if Stop had cut the connection; the window must still be busy
    // afterwards.
    QTest::qWait(300);
    EXPECT_TRUE(j._ocupado) << "Stop lets the running copy go on";
    QElapsedTimer relogio;
    relogio.start();
    j.sair_completo();
    EXPECT_EQ(encerrou, 1);
    w.reset();  // joins the batch
    // The gate is still shut and would hold the robot for up to 20 s. Finishing under 5 s is
    // possible only because the client's connection was cut.
    EXPECT_LT(relogio.elapsed(), 5000);
    std::vector<std::string> runs;
    for (auto& e : fs::directory_iterator(destino / "L" / "a"))
        runs.push_back(e.path().filename().string());
    // Just one run folder is left, under area and robot name, and its name must be the one of a
    // partial run so that it is not taken for a finished copy.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(bk::nome_de_execucao_parcial(QString::fromStdString(runs[0]))) << runs[0];
}

// A controller that sends STARTUP.cod, then trickles a.txt one byte every 100 ms (30 s in all);
// `gotejando` is set when the trickle starts.
static apoio::ServidorRoteirizado::Roteiro controlador_que_goteja(const std::shared_ptr<std::atomic<bool>>& gotejando) {
    apoio::ServidorRoteirizado::Roteiro r;
    r.listagens["/"] = "-rw-r--r-- 1 user group 5 Jan 01 00:00 STARTUP.cod\r\n"
                       "-rw-r--r-- 1 user group 300 Jan 01 00:00 a.txt\r\n";
    r.arquivos["//STARTUP.cod"] = "PROGRAM x\r\n";
    r.arquivos["//a.txt"] = std::string(300, 'g');
    r.especial = [gotejando](apoio::ServidorRoteirizado::Sessao& s, const std::string& l) {
        // Every other command gets the script's normal answer.
        if (l != "RETR //a.txt")
            return false;
        s.responder("150 Opening data connection.");
        *gotejando = true;
        // 300 bytes at 100 ms each make 30 s. Some data arrives all the time, so only a cut from
        // the client's side can end the transfer early. The handler sends the opening and closing
        // replies itself and therefore returns true.
        s.dados_gotejando(std::string(300, 'g'), std::chrono::milliseconds(100));
        s.responder("226 Transfer complete.");
        return true;
    };
    return r;
}

// The end of a session (log-off, shut-down) ends the event loop without the full exit: Qt only
// emits aboutToQuit (on Windows from WM_ENDSESSION, then it asks the loop to quit), and the
// process is ended soon after. The window must cut what runs as the full exit does, so that
// the loop's end is not held up by a controller that trickles bytes (each wait of the client
// stays short of its time-out, so it would never give up on its own).
TEST_F(Janela, FimDoLacoDeEventosCortaUmControladorQueGoteja) {
    struct Caso {
        const char* nome;
        std::function<void()> terminar;
    };
    // Two ways to the same end: a normal exit of the event loop, and the signal alone followed by
    // the request to quit.
    const Caso casos[] = {
        {"exit", [] { QCoreApplication::exit(0); }},
        {"WM_ENDSESSION",
         [] {
             // `aboutToQuit` is a private signal and cannot be emitted from outside its class, so
             // it is called through the meta-object by its index. Its handlers then run while the
             // loop is still going.
             const int sinal = QCoreApplication::staticMetaObject.indexOfSignal("aboutToQuit()");
             qApp->qt_metacall(QMetaObject::InvokeMetaMethod, sinal, nullptr);
             QCoreApplication::quit();
         }},
    };
    int n = 4;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto gotejando = std::make_shared<std::atomic<bool>>(false);
        apoio::ServidorRoteirizado::Roteiro r = controlador_que_goteja(gotejando);
        const QString ip = robo_roteirizado(std::move(r), n++);
        definir("areas", json::array({{{"name", c.nome}, {"robots", {robo("a", ip)}}}}));
        // The case before has cut the connections and raised the stop flag, both global to the
        // process. Without this the second batch would fail before it reached its robot.
        core::ftp::interno::restaurar_conexoes();
        bk::scheduler_stop.clear();
        MainWindow& j = abrir();
        j.btn_marcar_todos->click();
        j.btn_iniciar->click();
        ASSERT_TRUE(esperar([&] { return gotejando->load(); }));
        QTest::qWait(300);
        ASSERT_TRUE(j._ocupado);

        QElapsedTimer relogio;
        // The delay of 0 makes this run as the first thing inside `exec()`. The clock starts here,
        // so it measures only how long the loop takes to end.
        QTimer::singleShot(0, [&] {
            relogio.start();
            c.terminar();
        });
        QApplication::exec();
        // Well under the 30 s the trickle would take, so the loop's end did not wait for it.
        EXPECT_LT(relogio.elapsed(), 5000) << "the end of the event loop waited for the controller";
        // The exit hook was not called, and yet the window knows that it is closing: the cut came
        // from the loop's end itself.
        EXPECT_EQ(encerrou, 0);  // not through the full exit
        EXPECT_TRUE(j._saindo);  // a close request now ends the window without the question
        std::vector<std::string> runs;
        for (auto& e : fs::directory_iterator(destino / c.nome / "a"))
            runs.push_back(e.path().filename().string());
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(bk::nome_de_execucao_parcial(QString::fromStdString(runs[0]))) << runs[0];
    }
}

// The same on Windows, as the system ends a session: WM_QUERYENDSESSION, then WM_ENDSESSION sent
// to the real window of the windows platform. Windows waits for the answer to WM_ENDSESSION
// (showing the program as holding the shut-down up) and then ends the process. Run in a child
// of its own, which can take the windows platform (Wine's null display driver holds its window).
class JanelaFilho : public Janela {};

TEST_F(JanelaFilho, FimDaSessaoDoWindows) {
    // The variable is set only by the parent test, so a plain run of the whole program skips this
    // one instead of opening a real window.
    if (qEnvironmentVariable("QUORVEX_TESTE_FIM_SESSAO").isEmpty())
        GTEST_SKIP() << "runs only as the child of FimDaSessaoDoWindowsCortaAsTransferencias";
#ifdef _WIN32
    // Under the offscreen platform there would be no native window to send the messages to, so a
    // wrong platform ends the test here.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("windows"));
    auto gotejando = std::make_shared<std::atomic<bool>>(false);
    apoio::ServidorRoteirizado::Roteiro r = controlador_que_goteja(gotejando);
    const QString ip = robo_roteirizado(std::move(r), 6);
    definir("areas", json::array({{{"name", "L"}, {"robots", {robo("a", ip)}}}}));
    MainWindow& j = abrir();
    j.btn_marcar_todos->click();
    j.btn_iniciar->click();
    ASSERT_TRUE(esperar([&] { return gotejando->load(); }));
    QTest::qWait(300);
    ASSERT_TRUE(j._ocupado);

    // Fetched on the interface thread, since `winId()` may create the native window; the other
    // thread only uses the handle.
    const HWND hwnd = reinterpret_cast<HWND>(j.winId());
    DWORD_PTR consulta = 0, fim = 0;
    // The return value says whether the message was answered in time (0 means it was not); the
    // window's own answer comes back in the last argument. Both are needed to tell a refusal from
    // a time-out.
    LRESULT enviou_consulta = 0, enviou_fim = 0;
    // Stays at -1 unless the second message came back, so the lower limit checked below also shows
    // that a time was measured.
    qint64 ms_fim = -1;
    // The system's side, on a thread of its own: the window's thread answers in its event loop.
    std::thread sistema([&] {
        enviou_consulta = SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &consulta);
        QElapsedTimer relogio;
        relogio.start();
        // The call returns only when the window has dealt with the message, so the time taken is
        // how long the program holds up the end of the session. TRUE says that the session really
        // ends.
        enviou_fim = SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &fim);
        ms_fim = relogio.elapsed();
    });
    QTimer guarda;  // the loop ends in any case
    guarda.setSingleShot(true);
    // Fires only if the messages do not end the loop. The 90 s are shorter than the 150 s the
    // parent waits, so the child can still report its own failures.
    QObject::connect(&guarda, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    guarda.start(90000);
    QApplication::exec();
    // The results are plain variables written by that thread; only after the join may they be read
    // here.
    sistema.join();
    EXPECT_NE(enviou_consulta, 0);
    // 1 is the window's consent to the end of the session. A question to the user or a refused
    // close would show up here as 0.
    EXPECT_EQ(consulta, 1u) << "the session end was refused";
    EXPECT_NE(enviou_fim, 0);
    EXPECT_GE(ms_fim, 0);
    EXPECT_LT(ms_fim, 5000) << "WM_ENDSESSION waited for the controller";
    EXPECT_TRUE(j._saindo);
    std::vector<std::string> runs;
    for (auto& e : fs::directory_iterator(destino / "L" / "a"))
        runs.push_back(e.path().filename().string());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(bk::nome_de_execucao_parcial(QString::fromStdString(runs[0]))) << runs[0];
#endif
}

TEST_F(Janela, FimDaSessaoDoWindowsCortaAsTransferencias) {
    SOMENTE_WINDOWS("the end of a Windows session");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Marks the child as such and gives it the native platform; the parent itself goes on under
    // the offscreen one.
    env.insert("QUORVEX_TESTE_FIM_SESSAO", "1");
    env.insert("QT_QPA_PLATFORM", "windows");
    QProcess p;
    p.setProcessEnvironment(env);
    // Both output channels go into one text, so that a failure of the child is printed whole with
    // the parent's own message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again with a filter that leaves only the child's test.
    p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=JanelaFilho.FimDaSessaoDoWindows"});
    ASSERT_TRUE(p.waitForStarted(20000));
    QElapsedTimer relogio;
    relogio.start();
    const bool acabou = p.waitForFinished(150000);
    // A child that hangs is ended here, and what it wrote up to then is still collected for the
    // message below.
    if (!acabou)
        p.kill();
    const std::string saida = p.readAll().toStdString();
    ASSERT_TRUE(acabou) << saida;
    EXPECT_LT(relogio.elapsed(), 60000) << saida;  // the child's own run takes a few seconds
    EXPECT_EQ(p.exitCode(), 0) << saida;
    // The exit code alone is not enough: a skipped test also ends with 0. This text shows that the
    // child's test really ran and passed.
    EXPECT_NE(saida.find("[  PASSED  ] 1 test"), std::string::npos) << saida;
}

}  // namespace
