// Update check from the main window, against a real HTTPS server on 127.0.0.1 serving a manifest
// signed with a key made for the test: manual and automatic checks, what each outcome shows and
// logs, the update held while busy or hidden, and the offer in the update dialog.
#include "tests/test_dialogs_modal.h"

#include "core/atualizacao.h"
#include "core/atualizacao_interno.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/versao.h"
#include "tests/support/apoio.h"
#include "tests/support/servidor_https.h"
#include "ui/dialogs/atualizacao.h"
#include "ui/janela.h"
#include "ui/tray.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QPlainTextEdit>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

namespace atu = core::atualizacao;
namespace cfg = core::config;
using json = nlohmann::ordered_json;
using core::i18n::t;
using teste_modal::Roteiro;
using ui::dialogs::AtualizacaoDialog;
using ui::janela::MainWindow;

// Routes are built by appending a file name straight to this prefix, so it must keep its trailing
// slash; servidor() builds the client's address from the same value.
const std::string PASTA = "/downloads/quorvex/";
// Shared by the whole suite: publicar() signs with this key and servidor() hands out its public
// half, so a manifest verifies as long as both use the same object.
std::unique_ptr<apoio::ChaveTeste> g_chave;
std::unique_ptr<apoio::ServidorHttps> g_servidor;

QByteArray assinar(const QByteArray& dados) { return g_chave->assinar(dados); }

atu::interno::Servidor servidor() {
    return {g_servidor->url(PASTA), g_chave->publica_hex(),
            10000};
}

// A gate a check can be held at until the test opens it (bounded, so nothing hangs).
class Portao {
public:
    void esperar() {
        std::unique_lock<std::mutex> l(m_);
        // The predicate covers both a spurious wake-up and an abrir() that came before this call.
        // After 10 seconds the wait returns even with the gate shut, and the check simply goes on.
        cv_.wait_for(l, std::chrono::seconds(10), [this] { return aberto_; });
    }
    void abrir() {
        {
            // The flag changes under the mutex, so a waiter cannot test it, miss the change and
            // then sleep through the notification. The inner block releases the lock before the
            // waiters are woken.
            std::lock_guard<std::mutex> l(m_);
            aberto_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    // Nothing sets it back to false, so a gate serves one opening; another hold needs a new
    // object.
    bool aberto_ = false;
};

class JanelaAtualizacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // sodium_init() returns 0 the first time, 1 when the library is already initialised and -1
        // on failure, so both good results pass.
        ASSERT_GE(sodium_init(), 0);
        g_chave = std::make_unique<apoio::ChaveTeste>();
        apoio::confiar_ca_de_teste();
        g_servidor = std::make_unique<apoio::ServidorHttps>();
    }
    static void TearDownTestSuite() { g_servidor.reset(); }

    void SetUp() override {
        // A fatal failure here skips the test body, so no test waits on checks against a server
        // that is not running.
        ASSERT_TRUE(g_servidor->ativo());
        {
            // The lock covers just the replacement of the configuration and is released at the end
            // of this block, before the log and the language are set up.
            auto trava = cfg::trava_dados();
            cfg::config() = apoio::config_de_teste(amb.raiz() / "backups", 20);
        }
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("en"));
        // No tray by default. The test that needs one overrides this before it opens its window,
        // and TearDown puts an empty function back.
        ui::tray::definir_verificacao_bandeja([] { return false; });
        // The server outlives the single test, so a manifest published earlier would still answer.
        // The 404 cases depend on these routes being gone.
        for (const char* r : {"latest.json", "latest.json.sig"})
            g_servidor->remover_rota(PASTA + r);
    }
    void TearDown() override {
        // The window has to go first: its hooks refer to verificacoes and baloes, which are
        // declared after w and so would be destroyed before it if this were left to the fixture's
        // destructor.
        w.reset();
        ui::tray::definir_verificacao_bandeja({});
        apoio::drenar_log();
    }

    // Publishes a signed manifest of `versao` (a package that is never fetched here).
    static void publicar(const char* versao) {
        const json m = {{"app", "quorvex"},
                        {"version", versao},
                        {"date", "2025-03-01"},
                        {"notes", "## Novidades"},
                        {"files",
                         {{"portable", {{"name", "Quorvex-9.1.0.zip"}, {"size", 1234}, {"sha256", std::string(64, 'a')}}}}}};
        // The signature covers exact bytes, so the same array is served and signed; dumping the
        // manifest a second time with other formatting would break the match.
        const QByteArray b = QByteArray::fromStdString(m.dump());
        g_servidor->rota_corpo(PASTA + "latest.json", b);
        g_servidor->rota_corpo(PASTA + "latest.json.sig", assinar(b));
    }

    // A window whose checks ask the local server and are counted.
    MainWindow& abrir(bool mostrar = true) {
        // The new window is built before the assignment destroys the one held before, so for a
        // moment both exist when a test calls this twice.
        w = std::make_unique<MainWindow>();
        w->ganchos.encerrar = [] {};
        // Records a balloon instead of showing it, as title|text|milliseconds, for example
        // "Quorvex|...|5000".
        w->ganchos.balao = [this](QSystemTrayIcon*, const QString& titulo, const QString& texto, const QIcon&, int ms) {
            baloes << titulo + QLatin1Char('|') + texto + QLatin1Char('|') + QString::number(ms);
        };
        // Replaced before the window is shown, so a check asks the local server from the start.
        // The count goes up before the request, so failed checks count too.
        w->verificar_atualizacao = [this] {
            ++verificacoes;
            return atu::interno::verificar(servidor());
        };
        if (mostrar) {
            w->show();
            QApplication::processEvents();
        }
        return *w;
    }

    // Waits for the report of the running check (and for whatever it opened to be answered).
    bool relatado() { return QTest::qWaitFor([&] { return !w->_verificando_atualizacao; }, 15000); }

    // The lines logged so far, as the log view shows them.
    QString log() {
        // Moves pending lines into the view first; without it, text just logged could be missing
        // from the result.
        w->_drenar_log();
        return w->txt_log->toPlainText();
    }

    // The update dialog's step: records the version it offers and closes it.
    Roteiro::Passo dialogo() {
        // Answers false for any other window, so a message box that comes up in place of the offer
        // does not count as this step.
        return [this](QWidget* m) {
            auto* d = qobject_cast<AtualizacaoDialog*>(m);
            if (!d)
                return false;
            EXPECT_EQ(d->parent(), w.get());
            oferecidas << d->info.versao;
            d->reject();
            return true;
        };
    }

    // The summary expected back in the status bar once a manual check is over, with no areas or
    // robots configured. Comparing with it also proves that the "checking" message was replaced.
    QString resumo_barra() {
        return t("backup.barra_status", {{"areas", 0}, {"robos", 0},
                                         {"destino", QString::fromStdString((amb.raiz() / "backups").string())}});
    }

    apoio::AmbienteTemp amb;
    std::unique_ptr<MainWindow> w;
    // Atomic because the check increments it away from the test's thread, which reads it while the
    // check may still be running.
    std::atomic<int> verificacoes{0};
    QStringList baloes;
    QStringList oferecidas;
};

// ---------------------------------------------------------------- what each outcome shows

TEST_F(JanelaAtualizacao, ManualCheckFindsANewerVersionAndOffersIt) {
    publicar("v9.1.0");
    MainWindow& j = abrir();
    Roteiro r;
    r.passo(dialogo());
    r.armar();
    j._acao_atu->trigger();
    // Nothing has run the event loop since the trigger, so the flag and the message below must be
    // set by the action itself, not by a later event.
    EXPECT_TRUE(j._verificando_atualizacao);
    EXPECT_EQ(j.statusBar()->currentMessage(), t("atu.verificando"));
    ASSERT_TRUE(relatado());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
    EXPECT_EQ(oferecidas, QStringList{"v9.1.0"});
    EXPECT_EQ(verificacoes, 1);
    EXPECT_FALSE(j._atualizacao_pendente.has_value());
    EXPECT_EQ(j.statusBar()->currentMessage(), resumo_barra());
    EXPECT_TRUE(log().contains(t("log.atu_disponivel", {{"tag", "v9.1.0"}, {"atual", core::versao::VERSAO}})));
}

TEST_F(JanelaAtualizacao, ManualOutcomesWithoutANewerVersion) {
    struct Caso {
        const char* nome;
        std::function<void()> servidor;
        QMessageBox::Icon icone;
        QString texto;
        QString linha;  // logged by the window ("" : nothing of its own)
    };
    // The 404 case has an empty setup because the loop removes both routes before calling it. It
    // is logged as information, while the 500 becomes a warning.
    const Caso casos[] = {
        {"up to date", [] { publicar("2.4.1"); }, QMessageBox::Information,
         t("atu.ja_atual", {{"versao", core::versao::VERSAO}}), QString()},
        {"nothing published (404)", [] {}, QMessageBox::Information, t("atu.erro_sem_release"),
         QStringLiteral("[INFO] ") + t("atu.erro_sem_release")},
        {"server error", [] { g_servidor->rota_corpo(PASTA + "latest.json", "falhou", 500); }, QMessageBox::Warning,
         t("atu.erro_http", {{"codigo", 500}}),
         QStringLiteral("[WARNING] ") + t("log.atu_falhou", {{"erro", t("atu.erro_http", {{"codigo", 500}})}})},
    };
    MainWindow& j = abrir();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const char* rr : {"latest.json", "latest.json.sig"})
            g_servidor->remover_rota(PASTA + rr);
        c.servidor();
        Roteiro r;
        r.responder();
        r.armar();
        j._verificar_atualizacoes(true);
        ASSERT_TRUE(relatado());
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].titulo, t("atu.menu"));
        EXPECT_EQ(r.caixas[0].icone, c.icone);
        EXPECT_EQ(r.caixas[0].texto, c.texto);
        EXPECT_EQ(j.statusBar()->currentMessage(), resumo_barra());
        const QString l = log();
        if (!c.linha.isEmpty()) {
            EXPECT_TRUE(l.contains(c.linha)) << l.toStdString();
        }
        // Only a real failure is a warning.
        EXPECT_EQ(l.contains(QStringLiteral("[WARNING] ")), c.icone == QMessageBox::Warning) << l.toStdString();
        // The same window serves all the cases and log() returns the whole view, so a leftover
        // [WARNING] line would spoil the check of the next case.
        j.txt_log->clear();
    }
    EXPECT_TRUE(oferecidas.isEmpty());
}

TEST_F(JanelaAtualizacao, AutomaticFailuresOnlyLog) {
    struct Caso {
        const char* nome;
        std::function<void()> servidor;
        QString linha;
    };
    const Caso casos[] = {
        {"nothing published (404)", [] {}, QStringLiteral("[INFO] ") + t("atu.erro_sem_release")},
        {"bad signature",
         [] {
             publicar("v9.1.0");
             // Overwrites the signature publicar() has just stored. The manifest stays well formed
             // and newer, so the signature is the one thing that can stop the offer.
             g_servidor->rota_corpo(PASTA + "latest.json.sig", QByteArray(64, 'A').toBase64());
         },
         QStringLiteral("[WARNING] ") + t("log.atu_falhou", {{"erro", t("atu.erro_assinatura")}})},
    };
    MainWindow& j = abrir();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const char* rr : {"latest.json", "latest.json.sig"})
            g_servidor->remover_rota(PASTA + rr);
        c.servidor();
        Roteiro r(1500);  // no step: any modal window is an overrun
        r.armar();
        j._verificar_atualizacoes(false);
        // An automatic check does not announce itself, unlike the manual one, which shows this
        // message as soon as it is triggered.
        EXPECT_NE(j.statusBar()->currentMessage(), t("atu.verificando"));
        ASSERT_TRUE(relatado());
        // Gives a window opened just after the report time to appear before its absence is
        // checked.
        QTest::qWait(100);
        EXPECT_FALSE(r.estourou());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        const QString l = log();
        EXPECT_TRUE(l.contains(c.linha)) << l.toStdString();
        j.txt_log->clear();
    }
}

TEST_F(JanelaAtualizacao, UnexpectedFailureOfTheCheckIsReportedAndFreesTheNextCheck) {
    MainWindow& j = abrir();
    // The return type is spelled out because a lambda that only throws would deduce void, which
    // does not convert to the optional result the hook must return.
    j.verificar_atualizacao = []() -> ui::janela::InfoOpcional { throw std::runtime_error("sem memoria"); };
    Roteiro r;
    r.responder();
    r.armar();
    j._verificar_atualizacoes(true);
    ASSERT_TRUE(relatado());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
    ASSERT_EQ(r.caixas.size(), 1u);
    // The texts nest: the exception's message goes into atu.erro_inesperado, shown in the box, and
    // that whole sentence goes into log.atu_falhou.
    const QString erro = t("atu.erro_inesperado", {{"erro", "sem memoria"}});
    EXPECT_EQ(r.caixas[0].icone, QMessageBox::Warning);
    EXPECT_EQ(r.caixas[0].texto, erro);
    EXPECT_TRUE(log().contains(t("log.atu_falhou", {{"erro", erro}})));

    // The next check runs.
    publicar("2.4.1");
    j.verificar_atualizacao = [] { return atu::interno::verificar(servidor()); };
    Roteiro r2;
    r2.responder();
    r2.armar();
    j._verificar_atualizacoes(true);
    ASSERT_TRUE(relatado());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r2.completo(); }, 10000));
    EXPECT_EQ(r2.caixas.at(0).texto, t("atu.ja_atual", {{"versao", core::versao::VERSAO}}));
}

// ---------------------------------------------------------------- one check at a time

TEST_F(JanelaAtualizacao, SecondCheckWhileOneRunsStartsNothing) {
    publicar("2.4.1");
    MainWindow& j = abrir();
    // Shared with the hook, so the gate still exists for a waiting check if a failed assertion
    // leaves this function early.
    auto portao = std::make_shared<Portao>();
    j.verificar_atualizacao = [this, portao] {
        ++verificacoes;
        portao->esperar();
        return atu::interno::verificar(servidor());
    };
    j._verificar_atualizacoes(false);
    // The count rises just before the gate, so reaching 1 shows that the check has begun and is
    // not merely scheduled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return verificacoes.load() == 1; }, 5000));

    // Automatic: nothing visible. Manual: only the "already checking" box.
    Roteiro r;
    // Two answers for one expected box: a wrong second box would be answered and counted instead
    // of blocking the test. That is why completo() is not asserted here.
    r.responder().responder();
    r.armar();
    j._verificar_atualizacoes(false);
    j._verificar_atualizacoes(true);
    EXPECT_EQ(r.caixas.size(), 1u);
    ASSERT_FALSE(r.caixas.empty());
    EXPECT_EQ(r.caixas[0].titulo, t("atu.menu"));
    EXPECT_EQ(r.caixas[0].texto, t("atu.ja_verificando"));
    EXPECT_TRUE(j._verificando_atualizacao);

    portao->abrir();
    ASSERT_TRUE(relatado());
    QTest::qWait(100);
    // Still 1 after the gate opened, so the two refused calls were dropped and not queued for
    // later.
    EXPECT_EQ(verificacoes, 1);
    EXPECT_EQ(r.caixas.size(), 1u);  // the automatic report of "up to date" shows nothing
}

// ---------------------------------------------------------------- held and offered later

TEST_F(JanelaAtualizacao, AutomaticCheckHoldsTheUpdateWhileBusyOrHidden) {
    publicar("v9.1.0");
    ui::tray::definir_verificacao_bandeja([] { return true; });
    MainWindow& j = abrir();

    // Busy, no tray icon yet: held silently.
    j._definir_ocupado(true);
    // Has no steps and stays armed through the busy check and the end of the run, so a modal
    // window in either phase shows up as an overrun.
    Roteiro nada(1500);
    nada.armar();
    j._verificar_atualizacoes(false);
    ASSERT_TRUE(relatado());
    ASSERT_TRUE(j._atualizacao_pendente.has_value());
    EXPECT_EQ(j._atualizacao_pendente->versao, "v9.1.0");
    EXPECT_TRUE(baloes.isEmpty());
    // The end of the run offers nothing.
    j._definir_ocupado(false);
    QTest::qWait(200);
    EXPECT_FALSE(nada.estourou());
    EXPECT_TRUE(oferecidas.isEmpty());

    // Hidden to the tray: held again, with a balloon now that the icon exists.
    j._atualizacao_pendente.reset();
    ASSERT_TRUE(j._minimizar_para_bandeja());
    // Drops any balloon shown by the hiding itself, so the comparison below sees just those of the
    // check.
    baloes.clear();
    j._verificar_atualizacoes(false);
    ASSERT_TRUE(relatado());
    ASSERT_TRUE(j._atualizacao_pendente.has_value());
    EXPECT_EQ(baloes, QStringList{QStringLiteral("Quorvex|") + t("atu.tray_disponivel", {{"versao", "v9.1.0"}}) +
                                  QStringLiteral("|5000")});
    EXPECT_TRUE(oferecidas.isEmpty());

    // Restored while idle: offered.
    Roteiro r;
    r.passo(dialogo());
    r.armar();
    j.restaurar_da_bandeja();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
    EXPECT_EQ(oferecidas, QStringList{"v9.1.0"});
    EXPECT_FALSE(j._atualizacao_pendente.has_value());
}

TEST_F(JanelaAtualizacao, ManualCheckWhileBusyOffersAtOnceAndDropsTheHeldOne) {
    publicar("v9.2.0");
    MainWindow& j = abrir();
    // Planted by hand and older than the published v9.2.0, so the test can tell an offer of the
    // held version from one of the version just found.
    atu::InfoAtualizacao antiga;
    antiga.versao = QStringLiteral("v9.1.0");
    j._atualizacao_pendente = antiga;
    j._definir_ocupado(true);
    Roteiro r;
    r.passo(dialogo());
    r.armar();
    j._verificar_atualizacoes(true);
    ASSERT_TRUE(relatado());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
    EXPECT_EQ(oferecidas, QStringList{"v9.2.0"});
    EXPECT_FALSE(j._atualizacao_pendente.has_value());
    j._definir_ocupado(false);
}

TEST_F(JanelaAtualizacao, AutomaticCheckAfterStartOffersToAnIdleVisibleWindow) {
    publicar("v9.1.0");
    {
        // Written before the window is opened, so that the setting is already there when the
        // window starts.
        auto trava = cfg::trava_dados();
        cfg::config()["atualizacao"] = {{"verificar_ao_iniciar", true}};
    }
    MainWindow& j = abrir(false);
    j.showMinimized();  // minimised to the task bar still counts as visible
    QApplication::processEvents();
    EXPECT_EQ(verificacoes, 0);  // not at once
    Roteiro r(12000);
    r.passo(dialogo());
    r.armar();
    // The test never asks for a check; it waits for the one the window starts by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 12000));
    EXPECT_EQ(verificacoes, 1);
    EXPECT_EQ(oferecidas, QStringList{"v9.1.0"});
    EXPECT_FALSE(j._atualizacao_pendente.has_value());
}

TEST_F(JanelaAtualizacao, HandEditedFalseValuesTurnTheCheckAtStartOff) {
    // As the settings dialog reads it: 0 and "" are off, like false.
    publicar("v9.1.0");
    for (const json& valor : {json(0), json("")}) {
        {
            auto trava = cfg::trava_dados();
            cfg::config()["atualizacao"] = {{"verificar_ao_iniciar", valor}};
        }
        MainWindow& j = abrir(false);
        // Proves something only while it is longer than the window's delay before its check at
        // start; if that delay grows, this wait must grow too.
        QTest::qWait(3500);
        EXPECT_EQ(verificacoes, 0) << valor.dump();
        EXPECT_FALSE(j._atualizacao_pendente.has_value());
    }
}

}  // namespace
