// Update dialog: the offer, the Linux package case, and the download of the package from a real
// HTTPS server on 127.0.0.1 (progress, cancel on every way of closing, refused bodies).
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

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace atu = core::atualizacao;
namespace fs = std::filesystem;
using core::i18n::t;
using teste_modal::Roteiro;
using ui::dialogs::AtualizacaoDialog;

// Used both as the route prefix in servir and as the base address in servidor, so the file name
// appended to it on each side leads to the same place.
const std::string PASTA = "/downloads/quorvex/";
// One server shared by the suite. Its routes outlive a test, which is why SetUp serves the fresh
// package again before each one.
std::unique_ptr<apoio::ServidorHttps> g_servidor;

// Fixture that pairs a random package with a record describing it, serves it over local HTTPS and
// builds dialogs whose download and open-address hooks stay inside the test. Modal windows are
// answered by steps of a Roteiro script, built by escolher and aviso, while the dialog under test
// runs its normal code.
class DialogoAtualizacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The test authority is trusted before any dialog connects; without it the certificate of
        // the local server would have no trusted root.
        apoio::confiar_ca_de_teste();
        g_servidor = std::make_unique<apoio::ServidorHttps>();
    }
    static void TearDownTestSuite() { g_servidor.reset(); }

    void SetUp() override {
        {
            // The lock covers just the replacement of the configuration; the inner block releases
            // it before setup_log runs.
            auto trava = core::config::trava_dados();
            core::config::config() = core::config::json{{"log", {{"nivel", "INFO"}, {"arquivo", nullptr}}}};
        }
        core::log::setup_log();
        // The expected texts come from t(), so the language has to be fixed per test: the progress
        // test below leaves pt_BR loaded.
        core::i18n::carregar(QStringLiteral("en"));
        ASSERT_TRUE(g_servidor->ativo());
        ASSERT_TRUE(dir.isValid());
        pasta = QDir(dir.path()).absolutePath();
        // Three full blocks plus 12345 bytes, so a download takes at least four blocks and ends on
        // a partial one. The progress test relies on this when it expects four reports or more.
        pacote = QByteArray(3 * static_cast<int>(atu::BLOCO) + 12345, '\0');
        // Fresh random bytes for each test, so a file holding some other test's package would not
        // compare equal.
        for (auto& c : pacote)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        info.versao = QStringLiteral("9.1.0");
        info.notas = QStringLiteral("## Novidades\n\n- mais rápido");
        info.arquivo = QStringLiteral("Quorvex-9.1.0.zip");
        info.url_pagina = QStringLiteral("https://127.0.0.1/ferramentas/quorvex");
        info.tamanho = pacote.size();
        // Size and digest are computed from the bytes just generated, so the record matches the
        // package. Tests of a refused body change what is served and leave this record alone.
        info.sha256 = QString::fromLatin1(QCryptographicHash::hash(pacote, QCryptographicHash::Sha256).toHex());
        servir(pacote);
    }
    void TearDown() override {
        apoio::drenar_log();
    }

    // Sets the body answered for the package's address. Calling it again swaps the body while the
    // record in info stays the same, which is how a mismatch is produced.
    void servir(const QByteArray& corpo) {
        g_servidor->rota(PASTA + info.arquivo.toStdString(), {{"status", 200}}, &corpo);
    }

    // Static, so that the lambda in novo, which captures nothing, can call it. The address is
    // asked for at each download, when the server is already running.
    static atu::interno::Servidor servidor() { return {g_servidor->url(PASTA), QString(), 10000}; }

    // A dialog that downloads from the local server and records what it hands to the desktop.
    std::unique_ptr<AtualizacaoDialog> novo(const atu::InfoAtualizacao& i) {
        auto d = std::make_unique<AtualizacaoDialog>(nullptr, i);
        // The dialog calls this in place of its own download function. The transfer, the size and
        // digest checks and the file handling are still those of atu::interno::baixar; only the
        // server differs.
        d->baixar = [](const atu::InfoAtualizacao& inf, const fs::path& p, const atu::Progresso& pr,
                       const atu::Cancelar& c) { return atu::interno::baixar(servidor(), inf, p, pr, c); };
        // Records the address and reports success, so no browser or file manager opens. It
        // captures the fixture, so a dialog must not outlive it; the tests hold theirs in local
        // variables.
        d->abrir_url = [this](const QUrl& u) {
            abertos << u;
            return true;
        };
        return d;
    }

    // Downloads that stop after their first block until the dialog asks them to cancel (at most
    // 10 s), so a close can be tried while the transfer is surely running.
    void pausar_apos_primeiro_bloco(AtualizacaoDialog& d) {
        // Replaces the function that novo installed, so it must be called after novo and before
        // the download starts.
        d.baixar = [this](const atu::InfoAtualizacao& inf, const fs::path& p, const atu::Progresso& pr,
                          const atu::Cancelar& c) {
            // Wraps the dialog's progress callback. The downloader cannot go on until its callback
            // returns, so waiting in here holds the transfer between two blocks. pr and c are
            // copied because the wrapper runs after this function has returned.
            auto progresso = [this, pr, c](std::int64_t feito, std::int64_t total) {
                // The report is passed on first, so the dialog has seen the first block by the
                // time parado tells the test to go on.
                pr(feito, total);
                parado = true;
                const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                // Polls the cancel request every 5 ms. Once it is set, later blocks pass without
                // waiting; the deadline keeps a cancel that never arrives from hanging the run.
                while (!c() && std::chrono::steady_clock::now() < fim)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            };
            return atu::interno::baixar(servidor(), inf, p, progresso, c);
        };
    }

    // Shows the dialog, starts a download into `pasta` and returns once it waits after its
    // first block.
    void baixar_ate_pausar(AtualizacaoDialog& d) {
        pausar_apos_primeiro_bloco(d);
        // Reset on each call: the closing test downloads several times within one fixture, and a
        // value left true would end the wait below before the new transfer had started.
        parado = false;
        d.show();
        Roteiro r;
        r.passo(escolher(pasta));
        // Armed before the click because the folder dialog opens inside click() and blocks there
        // until the script answers it.
        r.armar();
        d.btn_baixar->click();
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well. qWaitFor keeps handling events, so the dialog
        // goes on working meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] { return parado.load(); }, 10000));
    }

    // The folder dialog's step: checks its caption and chooses `escolha` (none: cancels).
    Roteiro::Passo escolher(const QString& escolha) {
        // A step returns false for a window that is not its own and true once it has dealt with
        // it. The choice is captured by value because the step runs after this function has
        // returned.
        return [escolha](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            if (!fd)
                return false;
            EXPECT_EQ(fd->windowTitle(), t("atu.onde_salvar"));
            if (escolha.isEmpty()) {
                fd->reject();
            } else {
                // Typed as an absolute path, as an operator may do.
                fd->setDirectory(escolha);
                // This is the object name of the name field in Qt's own file dialog. A native
                // dialog has no such child, so the step needs the widget version.
                auto* nome = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                EXPECT_NE(nome, nullptr);
                if (nome)
                    nome->setText(escolha);
                // accept is virtual, so the call through QDialog still runs QFileDialog's version,
                // which takes the typed text as the chosen folder.
                static_cast<QDialog*>(fd)->accept();  // QFileDialog::accept, protected there
            }
            return true;
        };
    }

    // The box after a download: records its texts and presses the button reading `botao`
    // (none: Escape).
    Roteiro::Passo aviso(const QString& botao) {
        // The button text is copied because the step outlives the call; the fixture is captured so
        // that the box's contents can be checked after it has closed.
        return [this, botao](QWidget* w) {
            auto* mb = qobject_cast<QMessageBox*>(w);
            if (!mb)
                return false;
            // Read before a button is pressed, since the box may no longer exist once it has been
            // answered.
            caixa = {mb->windowTitle(), mb->text(), mb->icon()};
            informativo = mb->informativeText();
            if (botao.isEmpty()) {
                QTest::keyClick(mb, Qt::Key_Escape);
                return true;
            }
            // Buttons are matched by their visible text, so botao has to come from t() in the
            // language the dialog is using.
            for (QAbstractButton* b : mb->buttons())
                if (b->text() == botao) {
                    b->click();
                    return true;
                }
            // Even with the expected button absent the box is closed, so the test fails with a
            // message and does not stay stuck in the modal loop.
            ADD_FAILURE() << "no button " << botao.toStdString();
            mb->reject();
            return true;
        };
    }

    // Where a completed download must end up: the chosen folder plus the file name of the record.
    fs::path destino() const { return fs::path(pasta.toStdString()) / info.arquivo.toStdString(); }
    // The name used while the transfer runs, for example Quorvex-9.1.0.zip.part. Tests check that
    // it is gone after success, cancel and refusal alike.
    fs::path parcial() const { return fs::path(pasta.toStdString()) / (info.arquivo.toStdString() + ".part"); }
    // symlink_status does not follow links, so even a dangling link would count as something left
    // behind.
    static bool existe(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

    // Waits for the dialog to leave the Downloading state.
    static bool fim(AtualizacaoDialog& d) { return QTest::qWaitFor([&] { return !d._baixando; }, 15000); }

    // Declared first, so it is built before the other members and destroyed after them.
    apoio::AmbienteTemp amb;
    QTemporaryDir dir;
    QString pasta;
    QByteArray pacote;
    atu::InfoAtualizacao info;
    QList<QUrl> abertos;
    // Filled by the step that aviso returns, together with informativo; meaningful only after that
    // step has run.
    teste_modal::Caixa caixa;
    QString informativo;
    // Atomic because the download thread sets it in the progress callback while the test's thread
    // polls it.
    std::atomic<bool> parado{false};
};

// ---------------------------------------------------------------- the offer

TEST_F(DialogoAtualizacao, OfferShowsTheRecord) {
    struct Caso {
        const char* nome;
        QString versao, notas;
        QString nova, notas_vistas;
    };
    // A stored version is shown as it is, its leading v included. An empty one becomes "?" and
    // empty notes become the translated placeholder. The table calls t(), which works here because
    // SetUp has already loaded English.
    const Caso casos[] = {
        {"whole record", "v9.1.0", "## Novidades\n\n- mais rápido", "v9.1.0", "Novidades"},
        {"no version, no notes", "", "", "?", t("atu.sem_notas")},
    };
    for (const auto& c : casos) {
        // Works on a copy, so info keeps the full record for the checks after the loop.
        atu::InfoAtualizacao i = info;
        i.versao = c.versao;
        i.notas = c.notas;
        auto d = novo(i);
        d->show();
        EXPECT_EQ(d->windowTitle(), t("atu.titulo")) << c.nome;
        EXPECT_EQ(d->minimumWidth(), 520);
        auto* cabeca = d->findChild<QLabel*>(QStringLiteral("h1"));
        ASSERT_NE(cabeca, nullptr);
        EXPECT_EQ(cabeca->text(), t("atu.titulo"));
        EXPECT_EQ(d->lb_resumo->text(),
                  t("atu.resumo", {{"atual", QString::fromUtf8(core::versao::VERSAO)}, {"nova", c.nova}}))
            << c.nome;
        EXPECT_TRUE(d->txt_notas->toPlainText().contains(c.notas_vistas)) << c.nome;
        EXPECT_TRUE(d->txt_notas->openExternalLinks());
        // Outside the Linux package case the command frame is not created at all, so the pointer
        // is null rather than pointing to a hidden widget.
        EXPECT_EQ(d->quadro_apt, nullptr);
        EXPECT_TRUE(d->btn_baixar->isVisible());
        EXPECT_TRUE(d->btn_baixar->isEnabled());
        EXPECT_EQ(d->btn_baixar->text(), t("atu.baixar"));
        EXPECT_EQ(d->btn_baixar->objectName(), "primario");
        EXPECT_EQ(d->btn_fechar->text(), t("atu.depois"));
        EXPECT_FALSE(d->barra->isVisible());
        EXPECT_TRUE(d->lb_estado->text().isEmpty());
        EXPECT_EQ(d->lb_estado->objectName(), "legenda");
        // caminho has a value only after a completed download, and the later tests use it to tell
        // success from cancel or failure.
        EXPECT_FALSE(d->caminho.has_value());
    }

    // The page button goes through the replaced abrir_url, so its address lands in abertos. With
    // no download running, the close button ends the dialog as rejected at once.
    auto d = novo(info);
    d->show();
    d->btn_pagina->click();
    EXPECT_EQ(abertos, QList<QUrl>{QUrl(info.url_pagina)});
    d->btn_fechar->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(DialogoAtualizacao, LinuxPackageShowsTheCommandInsteadOfADownload) {
    // With this value in place before the dialog is built, it takes its Linux package form:
    // pelo_apt is true and the command frame exists.
    amb.set("PENDRAL_PACOTE", "apt");
    auto d = novo(info);
    d->show();
    // ASSERT rather than EXPECT, because the checks that follow use widgets that exist only in
    // this form.
    ASSERT_TRUE(d->pelo_apt);
    ASSERT_NE(d->quadro_apt, nullptr);
    EXPECT_FALSE(d->btn_baixar->isVisible());
    EXPECT_EQ(d->btn_fechar->text(), t("comum.fechar"));

    // Between the notes and the (hidden) progress bar.
    auto* lay = qobject_cast<QVBoxLayout*>(d->layout());
    ASSERT_NE(lay, nullptr);
    // Positions are compared relative to the notes, so widgets above them can change without
    // breaking the test: the frame has to be the next item and the bar the one after.
    const int notas = lay->indexOf(d->txt_notas);
    EXPECT_EQ(lay->indexOf(d->quadro_apt), notas + 1);
    EXPECT_EQ(lay->indexOf(d->barra), notas + 2);

    EXPECT_EQ(d->e_comando->text(), "sudo apt update && sudo apt upgrade");
    EXPECT_TRUE(d->e_comando->isReadOnly());
    EXPECT_EQ(d->e_comando->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // Puts a known other text on the clipboard first, so the check after the click cannot pass on
    // a command left there earlier.
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    d->btn_copiar->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "sudo apt update && sudo apt upgrade");
    EXPECT_EQ(d->lb_estado->text(), t("atu.apt_copiado"));

    d->btn_fechar->click();
    EXPECT_FALSE(d->isVisible());
}

TEST_F(DialogoAtualizacao, EnterDownloadsOrClosesAndNeverOpensThePage) {
    // The download round has to come first: the variable set for the package round is not removed
    // inside the loop.
    for (const bool apt : {false, true}) {
        SCOPED_TRACE(apt ? "Linux package" : "download");
        if (apt)
            amb.set("PENDRAL_PACOTE", "apt");
        auto d = novo(info);
        d->show();
        // Qt gives a widget keyboard focus only within the active window, so without this setFocus
        // might not take effect.
        QApplication::setActiveWindow(d.get());
        // A focused button with autoDefault becomes the dialog's default, and Enter would then
        // press the page button. With it off, Enter goes to the button checked on the next line.
        EXPECT_FALSE(d->btn_pagina->autoDefault());
        EXPECT_TRUE((apt ? d->btn_fechar : d->btn_baixar)->isDefault());
        // Wherever the focus is, the page button included.
        for (QWidget* foco : {static_cast<QWidget*>(d->txt_notas), static_cast<QWidget*>(d->btn_pagina)}) {
            // Shown again on each pass because in the package round Enter has just closed the
            // dialog.
            d->show();
            foco->setFocus();
            Roteiro r(3000);
            if (!apt)
                r.passo(escolher(QString()));  // the folder choice of the download, cancelled
            r.armar();
            QTest::keyClick(foco, Qt::Key_Return);
            // In the package round Enter closes the dialog; in the other one the folder dialog
            // appearing, and being cancelled by the script, proves that Enter pressed Download.
            if (apt)
                EXPECT_FALSE(d->isVisible());
            else
                EXPECT_TRUE(r.completo());
        }
        EXPECT_TRUE(abertos.isEmpty());
    }
}

TEST_F(DialogoAtualizacao, ProgressInMiBAndPercent) {
    auto d = novo(info);
    struct Caso {
        qint64 feito, total;
        int barra;
        const char *f, *tt;
    };
    // One MiB is 1048576 bytes, so 3145728 gives 3.0 and 5000000 gives 4.8. The text is rounded
    // (65536 is 0.0625, shown as 0.1) but the percentage is cut: 999999 of 1000000 is 99, so the
    // bar reaches 100 only when the whole size is in.
    const Caso casos[] = {
        {3145728, 10485760, 30, "3.0", "10.0"},
        {65536, 5000000, 1, "0.1", "4.8"},
        {999999, 1000000, 99, "1.0", "1.0"},
        {5000000, 5000000, 100, "4.8", "4.8"},
    };
    core::i18n::carregar(QStringLiteral("pt_BR"));  // a comma language: the point stays
    for (const auto& c : casos) {
        // An empty range is Qt's busy indicator. Starting from it shows that a report with a known
        // total brings back the range 0 to 100.
        d->barra->setRange(0, 0);
        d->_atualizar_progresso(c.feito, c.total);
        EXPECT_EQ(d->barra->minimum(), 0);
        EXPECT_EQ(d->barra->maximum(), 100);
        EXPECT_EQ(d->barra->value(), c.barra) << c.feito;
        EXPECT_EQ(d->lb_estado->text(), t("atu.progresso_total", {{"feito", c.f}, {"total", c.tt}}));
    }
    d->barra->setRange(0, 0);
    // With a total of 0 there is no percentage to compute: 1572864 bytes are reported as 1.5
    // without a total.
    d->_atualizar_progresso(1572864, 0);
    EXPECT_EQ(d->lb_estado->text(), t("atu.progresso", {{"feito", "1.5"}}));
    EXPECT_EQ(d->barra->maximum(), 0);  // left as it was
}

// ---------------------------------------------------------------- the download

TEST_F(DialogoAtualizacao, DownloadWithProgressThenTheFolderOnRequest) {
    auto d = novo(info);
    d->show();
    // Attached before the click, so not even the first block's report can be missed.
    QSignalSpy progresso(d.get(), &AtualizacaoDialog::_progresso);

    Roteiro r;
    // The steps are answered in this order: first the folder, then the box that appears when the
    // transfer has finished.
    r.passo(escolher(pasta)).passo(aviso(t("atu.abrir_pasta")));
    r.armar();
    d->btn_baixar->click();
    // click() returns once the folder has been chosen, with the transfer still marked as running,
    // so the Downloading state can be checked here without waiting.
    EXPECT_TRUE(d->_baixando);
    EXPECT_FALSE(d->btn_baixar->isEnabled());
    EXPECT_EQ(d->btn_fechar->text(), t("comum.cancelar"));
    EXPECT_TRUE(d->barra->isVisible());
    ASSERT_TRUE(fim(*d));
    // Leaving the Downloading state and answering the final box are separate events, so each is
    // waited for before the results are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
    EXPECT_FALSE(r.estourou());

    EXPECT_EQ(QByteArray::fromStdString(apoio::ler_arquivo(destino())), pacote);
    EXPECT_FALSE(existe(parcial()));
    ASSERT_TRUE(d->caminho.has_value());
    EXPECT_EQ(fs::path(d->caminho->toStdString()), destino());

    // The signal count follows from the package size chosen in SetUp: three full blocks and a
    // remainder.
    ASSERT_GE(progresso.count(), 4);  // one per block
    qint64 antes = 0;
    for (const auto& args : progresso) {
        // Each report carries the running sum, not the size of its block, so it must grow strictly
        // from 0 and end at the package size.
        EXPECT_GT(args[0].toLongLong(), antes);
        EXPECT_EQ(args[1].toLongLong(), pacote.size());
        antes = args[0].toLongLong();
    }
    EXPECT_EQ(antes, pacote.size());

    // The texts show the path with the platform's separators, so the expected strings are built
    // from the converted path.
    const QString nativo = QDir::toNativeSeparators(*d->caminho);
    EXPECT_EQ(d->lb_estado->text(), t("atu.salvo_em", {{"caminho", nativo}}));
    EXPECT_FALSE(d->barra->isVisible());
    EXPECT_TRUE(d->btn_baixar->isEnabled());
    EXPECT_EQ(d->btn_fechar->text(), t("atu.depois"));
    EXPECT_EQ(caixa.titulo, t("atu.janela"));
    EXPECT_EQ(caixa.icone, QMessageBox::Information);
    EXPECT_EQ(caixa.texto, t("atu.baixado_titulo", {{"versao", "9.1.0"}}));
    EXPECT_EQ(informativo, t("atu.baixado_texto", {{"caminho", nativo}}));
    // The folder, not the file.
    EXPECT_EQ(abertos, QList<QUrl>{QUrl::fromLocalFile(pasta)});

    // Again over the file just saved, leaving the box with Escape: nothing is opened.
    abertos.clear();
    // A second script for a second run with the final file already present: the download has to
    // replace it and not fail on the existing name.
    Roteiro r2;
    r2.passo(escolher(pasta)).passo(aviso(QString()));
    r2.armar();
    d->btn_baixar->click();
    ASSERT_TRUE(fim(*d));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r2.completo(); }, 10000));
    EXPECT_TRUE(abertos.isEmpty());
    EXPECT_EQ(QByteArray::fromStdString(apoio::ler_arquivo(destino())), pacote);
    EXPECT_TRUE(d->isVisible());  // the dialog stays open after every outcome
}

TEST_F(DialogoAtualizacao, CancelledFolderChoiceChangesNothing) {
    auto d = novo(info);
    d->show();
    // The server is shared with other tests, so earlier requests are dropped before counting the
    // ones from here.
    g_servidor->limpar_pedidos();
    Roteiro r;
    r.passo(escolher(QString()));
    r.armar();
    d->btn_baixar->click();
    EXPECT_TRUE(r.completo());
    EXPECT_FALSE(d->_baixando);
    EXPECT_TRUE(d->btn_baixar->isEnabled());
    EXPECT_EQ(d->btn_fechar->text(), t("atu.depois"));
    EXPECT_FALSE(d->barra->isVisible());
    EXPECT_TRUE(d->lb_estado->text().isEmpty());
    // Gives a download started by mistake time to reach the server; without the wait the next
    // check could pass too early.
    QTest::qWait(100);
    EXPECT_TRUE(g_servidor->pedidos().empty());
}

TEST_F(DialogoAtualizacao, EveryWayOfClosingOnlyCancelsARunningDownload) {
    // Each entry takes a different path into the dialog: its own button, the reject that Escape
    // triggers, and the close event of the window.
    const std::pair<const char*, std::function<void(AtualizacaoDialog&)>> jeitos[] = {
        {"cancel button", [](AtualizacaoDialog& d) { d.btn_fechar->click(); }},
        {"Escape", [](AtualizacaoDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"window close", [](AtualizacaoDialog& d) { d.close(); }},
    };
    for (const auto& [nome, fechar] : jeitos) {
        SCOPED_TRACE(nome);
        auto d = novo(info);
        // Returns with the transfer held after its first block, so the close below surely meets a
        // running download.
        ASSERT_NO_FATAL_FAILURE(baixar_ate_pausar(*d));

        // The first attempt only raises _cancelar. The held callback sees it and returns, the
        // download ends as cancelled, and the dialog goes back to its idle look while staying
        // open.
        fechar(*d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->_cancelar.load());
        ASSERT_TRUE(fim(*d));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->lb_estado->text(), t("atu.cancelado"));
        EXPECT_TRUE(d->btn_baixar->isEnabled());
        EXPECT_EQ(d->btn_fechar->text(), t("atu.depois"));
        EXPECT_FALSE(d->barra->isVisible());
        // After a cancel neither the partial nor the final name may remain, although a block had
        // already arrived.
        EXPECT_FALSE(existe(parcial()));
        EXPECT_FALSE(existe(destino()));
        EXPECT_FALSE(d->caminho.has_value());

        // The next close closes.
        fechar(*d);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
}

TEST_F(DialogoAtualizacao, RefusedBodyIsAnErrorBoxAndLeavesNothing) {
    QByteArray trocado = pacote;
    // XOR with a nonzero mask changes the byte whatever its random value was. The length stays
    // right, so only the digest can show the difference.
    trocado[70000] = static_cast<char>(trocado[70000] ^ 0x20);
    struct Caso {
        const char* nome;
        QByteArray corpo;
        QString erro;
    };
    // The short body has a wrong digest as well, but the expected message is the one about an
    // incomplete download, so the missing byte has to be what gets reported.
    const Caso casos[] = {
        {"digest mismatch", trocado, t("atu.erro_sha")},
        {"one byte short", pacote.left(pacote.size() - 1), t("atu.erro_incompleto")},
    };
    // One dialog goes through the refusals and then a good download, which shows that a failure
    // leaves no state blocking the next attempt.
    auto d = novo(info);
    d->show();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        servir(c.corpo);
        Roteiro r;
        r.passo(escolher(pasta)).responder();
        r.armar();
        d->btn_baixar->click();
        ASSERT_TRUE(fim(*d));
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
        // ASSERT because the lines below index the first recorded box.
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].titulo, t("atu.janela"));
        EXPECT_EQ(r.caixas[0].icone, QMessageBox::Critical);
        EXPECT_EQ(r.caixas[0].texto, c.erro);
        EXPECT_TRUE(d->lb_estado->text().isEmpty());
        EXPECT_FALSE(existe(parcial()));
        EXPECT_FALSE(existe(destino()));
        EXPECT_FALSE(d->caminho.has_value());
        EXPECT_TRUE(d->btn_baixar->isEnabled());
        EXPECT_TRUE(d->isVisible());
    }

    // The same dialog then downloads the right package.
    servir(pacote);
    // Leaves the success box with its close button, so unlike the earlier run no folder is handed
    // to the desktop.
    Roteiro r;
    r.passo(escolher(pasta)).passo(aviso(t("comum.fechar")));
    r.armar();
    d->btn_baixar->click();
    ASSERT_TRUE(fim(*d));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
    EXPECT_EQ(QByteArray::fromStdString(apoio::ler_arquivo(destino())), pacote);
    EXPECT_TRUE(abertos.isEmpty());
}

TEST_F(DialogoAtualizacao, AnyOtherFailureOfTheDownloadEndsItAsAnError) {
    auto d = novo(info);
    // A plain runtime_error thrown from the download function itself, with no server involved. The
    // dialog has to catch it, put its text in the box and finish the download like any other
    // failure.
    d->baixar = [](const atu::InfoAtualizacao&, const fs::path&, const atu::Progresso&,
                   const atu::Cancelar&) -> fs::path { throw std::runtime_error("sem memoria"); };
    d->show();
    Roteiro r;
    r.passo(escolher(pasta)).responder();
    r.armar();
    d->btn_baixar->click();
    ASSERT_TRUE(fim(*d));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
    ASSERT_EQ(r.caixas.size(), 1u);
    EXPECT_EQ(r.caixas[0].texto, t("atu.erro_download", {{"erro", "sem memoria"}}));
    d->btn_fechar->click();
    EXPECT_FALSE(d->isVisible());  // not stuck in the Downloading state
}

TEST_F(DialogoAtualizacao, DestroyedDuringADownloadCancelsAndJoinsIt) {
    auto d = novo(info);
    ASSERT_NO_FATAL_FAILURE(baixar_ate_pausar(*d));
    // The transfer is held in the progress callback at this moment, so the destructor must ask for
    // the cancel before it waits for the thread.
    d.reset();  // returns only once the thread has ended
    EXPECT_FALSE(existe(parcial()));
    EXPECT_FALSE(existe(destino()));
    // Lets pending events run, so a notification still aimed at the dialog would be delivered now,
    // inside this test.
    QTest::qWait(50);  // nothing reaches the destroyed dialog
}

// The box after a download shows the saved path on a line of its own: whole when the screen
// has room for it (a box as wide as the path), broken only when no box on the screen could
// hold it, and never wider than the screen.
TEST_F(DialogoAtualizacao, SavedPathStaysOnOneLineWhereItFits) {
    auto d = novo(info);
    d->show();
    const QFontMetrics fm(d->font());
    const int tela = d->screen()->availableGeometry().width();
    // A Windows path from folder names: about 3/5 of the screen wide, then twice the screen.
    auto caminho = [&](int largura) {
        // Adds \Pasta0, \Pasta1 and so on until the text reaches the asked width, then the file
        // name. The result is therefore somewhat wider than largura.
        QString c = QStringLiteral("C:\\Users\\operador");
        for (int n = 0; fm.horizontalAdvance(c) < largura; ++n)
            c += QStringLiteral("\\Pasta") + QString::number(n);
        return c + QStringLiteral("\\quorvex-9.1.0-win64.zip");
    };
    // On a screen 1000 pixels wide these ask for about 600 and 2000 pixels: the first leaves room
    // for the box around it, the second cannot fit on any line.
    const struct {
        const char* nome;
        QString caminho;
        bool cabe;
    } casos[] = {
        {"fits", caminho(tela * 3 / 5), true},
        {"too long", caminho(tela * 2), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Set by the step through references and read after the script has finished. They start at
        // 0 so that a step that never measured anything can be noticed.
        int altura = 0, uma_linha = 0, largura_caixa = 0;
        Roteiro r;
        r.passo([&](QWidget* w) {
            auto* mb = qobject_cast<QMessageBox*>(w);
            if (!mb)
                return false;
            // The object name Qt gives to the informative text of a message box; its height shows
            // whether the path was broken.
            auto* lb = mb->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            EXPECT_NE(lb, nullptr);
            if (lb) {
                EXPECT_EQ(lb->text(), t("atu.baixado_texto", {{"caminho", c.caminho}}));  // the path as it is
                // The same text with a one-word path, laid out at the label's width.
                QLabel ref;
                ref.setFont(lb->font());
                ref.setContentsMargins(lb->contentsMargins());
                ref.setTextFormat(Qt::PlainText);
                ref.setWordWrap(true);
                ref.setText(t("atu.baixado_texto", {{"caminho", "x"}}));
                // The height this text needs when its path takes a single line. Font, margins and
                // width are those of the real label, so a taller label means that the path
                // wrapped.
                uma_linha = ref.heightForWidth(lb->width());
                altura = lb->height();
            }
            largura_caixa = mb->width();
            mb->reject();
            return true;
        });
        r.armar();
        // Calls the box directly, so paths of any length can be tried without a file or a download
        // behind them.
        d->_avisar_baixado(c.caminho);
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.completo(); }, 10000));
        EXPECT_FALSE(r.estourou());
        // Without this check, a step that found no label would leave both heights at 0 and the
        // equality below would pass.
        ASSERT_GT(uma_linha, 0);
        if (c.cabe)
            EXPECT_EQ(altura, uma_linha) << "the path was broken though the screen has room for it";
        else
            EXPECT_GT(altura, uma_linha);
        EXPECT_LE(largura_caixa, tela);
    }
}

}  // namespace
