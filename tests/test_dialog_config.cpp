// Settings dialog on real widgets (offscreen) and the main window's settings entry, with
// config.json checked on disk.
#include "tests/test_dialogs_modal.h"

#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/segredo.h"
#include "tests/support/apoio.h"
#include "ui/dialogs/configuracoes.h"
#include "ui/janela.h"
#include "ui/tray.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace cfg = core::config;
using json = nlohmann::ordered_json;
using core::i18n::t;
using teste_modal::Roteiro;
using ui::dialogs::ConfigDialog;
using ui::janela::MainWindow;

// Fixture that puts a known configuration in memory and compares it with what the dialog leaves in
// memory and in config.json. Tests start with no file on disk, so a missing file means that
// nothing was saved.
class Config : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;

    void SetUp() override {
        // The configuration is set before the log starts, since it holds the log section.
        definir(base());
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("pt_BR"));
        // Answers the tray check with a fixed no, so the tests do not depend on the desktop they
        // run on.
        ui::tray::definir_verificacao_bandeja([] { return false; });
    }
    void TearDown() override {
        // The tray check and the language are global to the process, so both are put back for the
        // tests that follow.
        ui::tray::definir_verificacao_bandeja({});
        core::i18n::carregar(QStringLiteral("pt_BR"));
        apoio::drenar_log();
    }

    // A full configuration in the order a new install writes it.
    static json base() {
        // Key order matters here: ordered_json keeps insertion order, and the saving tests compare
        // the order of keys in the file with it.
        return json{{"idioma", "pt_BR"},
                    {"ftp_default_user", "yq"},
                    {"ftp_default_password", "yq"},
                    {"areas", json::array({{{"name", "A"}, {"robots", json::array({{{"name", "R1"}, {"ip", "10.0.0.1"}}})}}})},
                    {"backup", {{"destino", "/srv/bk"}, {"max_copies", 10}, {"max_concurrent", 3}, {"timeout_segundos", 30}}},
                    {"log", {{"nivel", "INFO"}, {"arquivo", ""}}},
                    {"atualizacao", {{"verificar_ao_iniciar", false}}}};
    }
    // Taken by value and moved in under the lock, so the caller's copy remains usable for later
    // comparison.
    static void definir(json c) {
        auto trava = cfg::trava_dados();
        cfg::config() = std::move(c);
    }
    // Returns a copy made under the lock; a reference would be read after the lock had been
    // released.
    static json memoria() {
        auto trava = cfg::trava_dados();
        return cfg::config();
    }
    // No value when there is no regular file at that path, which also covers the test that puts a
    // folder there.
    static std::optional<std::string> gravado_bruto() {
        if (!fs::is_regular_file(cfg::caminho_config()))
            return std::nullopt;
        return apoio::ler_arquivo(cfg::caminho_config());
    }
    // Parses with ordered_json, so the order of the keys in the file survives. Meant for use after
    // a successful save, when the file exists.
    static json gravado() { return json::parse(apoio::ler_arquivo(cfg::caminho_config())); }
    // The names in stored order, so that a comparison catches a moved key as well as a missing
    // one.
    static std::vector<std::string> chaves(const json& registro) {
        std::vector<std::string> r;
        for (auto it = registro.begin(); it != registro.end(); ++it)
            r.push_back(it.key());
        return r;
    }

    // Looks buttons up by their standard role, so the tests do not depend on the translated text.
    // The dialog must contain a button box.
    static QPushButton* botao(QDialog* d, QDialogButtonBox::StandardButton qual) {
        return d->findChild<QDialogButtonBox*>()->button(qual);
    }

    // Runs `acao` with the script answering its modal windows; nothing may be left waiting.
    static void rodar(Roteiro& r, const std::function<void()>& acao) {
        // Armed first because acao usually blocks inside a modal window that only the script can
        // close.
        r.armar();
        acao();
        EXPECT_TRUE(r.completo()) << "an expected window never came";
        EXPECT_FALSE(r.estourou()) << "a modal window was left open";
    }

    // Presses Save on an open dialog that is expected to refuse with one message box;
    // returns that box.
    static teste_modal::Caixa salvar_recusado(ConfigDialog& d) {
        Roteiro r;
        r.responder(QMessageBox::Ok);
        rodar(r, [&] { botao(&d, QDialogButtonBox::Save)->click(); });
        // Rejected is also the value of a dialog that has not finished, so this says that Save did
        // not accept it, not that it was closed.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(r.caixas.empty());
        // With no box recorded an empty one is returned, so the caller's comparisons fail in the
        // normal way instead of reading the front of an empty list.
        return r.caixas.empty() ? teste_modal::Caixa{} : r.caixas.front();
    }
};

// ---------- reading the configuration ----------

TEST_F(Config, FrameAndWidgets) {
    ConfigDialog d(nullptr);
    EXPECT_EQ(d.windowTitle(), t("cfg.titulo"));
    EXPECT_GE(d.minimumWidth(), 520);
    auto* h1 = d.findChild<QLabel*>(QStringLiteral("h1"));
    ASSERT_TRUE(h1);
    EXPECT_EQ(h1->text(), t("cfg.titulo"));
    EXPECT_EQ(botao(&d, QDialogButtonBox::Save)->text(), t("comum.salvar"));
    EXPECT_EQ(botao(&d, QDialogButtonBox::Save)->objectName(), "primario");
    EXPECT_EQ(botao(&d, QDialogButtonBox::Cancel)->text(), t("comum.cancelar"));
    EXPECT_EQ(d.e_pass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.e_user->echoMode(), QLineEdit::Normal);
    // These limits are also the ones applied to stored values: the field test below expects a
    // stored 0 copies to show as 1 and 50 simultaneous as 32.
    EXPECT_EQ(d.sp_copias->minimum(), 1);
    EXPECT_EQ(d.sp_copias->maximum(), 999);
    EXPECT_EQ(d.sp_timeout->minimum(), 5);
    EXPECT_EQ(d.sp_timeout->maximum(), 600);
    EXPECT_EQ(d.sp_timeout->suffix(), " s");
    EXPECT_EQ(d.sp_concorrente->minimum(), 1);
    EXPECT_EQ(d.sp_concorrente->maximum(), 32);
    EXPECT_EQ(d.chk_atualizar->toolTip(), t("cfg.verificar_ao_iniciar_dica"));
    // The counts must agree before the loop, which uses the same index for the combo box and for
    // the language table.
    ASSERT_EQ(d.cb_idioma->count(), static_cast<int>(core::i18n::IDIOMAS.size()));
    for (int i = 0; i < d.cb_idioma->count(); ++i) {
        // The code is kept as item data and the name as visible text. Saving and the tests go by
        // the code.
        EXPECT_EQ(d.cb_idioma->itemData(i).toString(), QString::fromUtf8(core::i18n::IDIOMAS[i].codigo));
        EXPECT_EQ(d.cb_idioma->itemText(i), QString::fromUtf8(core::i18n::IDIOMAS[i].nome));
    }
    auto* legenda = d.findChild<QLabel*>(QStringLiteral("legenda"));
    ASSERT_TRUE(legenda);
    EXPECT_EQ(legenda->text(), t("cfg.idioma_dica"));
}

TEST_F(Config, EveryTabStopShowsItsFocus) {
    ConfigDialog d(nullptr);
    d.show();
    d.activateWindow();
    // Focus moves with Tab only in the active window, so the test waits for activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // From Cancel, the last button, Tab goes round to the first field, with no stop between
    // them that draws no focus (the frame the groups scroll in).
    botao(&d, QDialogButtonBox::Cancel)->setFocus();
    // The key is sent to whichever widget has the focus, as a real keyboard would do, and not to
    // the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.e_user);
    // The walk ends when it returns to the first field; the limit of 20 presses keeps a focus
    // cycle that never comes back from looping forever.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        // A scroll area in the chain means that the frame around the groups takes a Tab stop
        // without showing it.
        EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(f), nullptr) << f->metaObject()->className();
        if (f == d.e_user)
            break;
    }
}

TEST_F(Config, TheMenuEntryNamesTheDialogInEveryLanguage) {
    for (const core::i18n::Idioma& idioma : core::i18n::IDIOMAS) {
        SCOPED_TRACE(idioma.codigo);
        core::i18n::carregar(QString::fromUtf8(idioma.codigo));
        QString entrada = t("menu.configuracoes");
        // The menu entry has to end in the single ellipsis character U+2026, not three dots. That
        // is what lets chop(1) remove exactly the mark and leave the dialog's title.
        ASSERT_TRUE(entrada.endsWith(QChar(0x2026)));
        entrada.chop(1);
        EXPECT_EQ(entrada, t("cfg.titulo"));
    }
    core::i18n::carregar(QStringLiteral("pt_BR"));
}

TEST_F(Config, FieldsFromTheConfiguration) {
    // One stored configuration and what each widget must show for it. The table covers missing
    // records, missing keys, wrong types and values outside the ranges.
    struct Caso {
        const char* caso;
        json config;
        QString user, pass, destino;
        int copias, timeout, concorrente;
        bool atualizar;
        QString idioma;
    };
    // Removes the records themselves, while the next case keeps them empty; both have to lead to
    // the same default limits.
    json sem_registros = base();
    for (const char* k : {"backup", "atualizacao", "idioma", "ftp_default_user", "ftp_default_password"})
        sem_registros.erase(k);
    // Replaces three records of the base and leaves the user and password alone. A json() argument
    // stores an explicit null, which is not the same as an absent key.
    auto com = [](json backup, json atualizacao, json idioma) {
        json c = base();
        c["backup"] = std::move(backup);
        c["atualizacao"] = std::move(atualizacao);
        c["idioma"] = std::move(idioma);
        return c;
    };
    // Numbers outside a range move to its nearest end, while values that are not whole numbers
    // fall back to the default. So 0 copies shows 1 and 1e12 shows 999, but "12a" shows 10.
    // Fractions are cut (7.9 gives 7), and texts of digits are accepted with blanks or a plus sign
    // (" 45 " gives 45, "+4" gives 4).
    const std::vector<Caso> casos = {
        {"as stored", com({{"destino", "rel/bk "}, {"max_copies", 25}, {"timeout_segundos", 90}, {"max_concurrent", 8}},
                          {{"verificar_ao_iniciar", false}}, "es"),
         "yq", "yq", "rel/bk ", 25, 90, 8, false, "es"},
        {"nothing stored", sem_registros, "", "", "", 10, 30, 3, true, "pt_BR"},
        {"records without keys, unknown language", com(json::object(), json::object(), "xx"), "yq", "yq", "", 10, 30, 3,
         true, "pt_BR"},
        {"outside the ranges", com({{"max_copies", 0}, {"timeout_segundos", 2}, {"max_concurrent", 50}}, json::object(), "en"),
         "yq", "yq", "", 1, 5, 32, true, "en"},
        {"far outside the ranges",
         com({{"max_copies", 1e12}, {"timeout_segundos", -7}, {"max_concurrent", 18446744073709551615ull}}, json::object(),
             "zh_CN"),
         "yq", "yq", "", 999, 5, 32, true, "zh_CN"},
        {"fractions and texts of digits",
         com({{"max_copies", 7.9}, {"timeout_segundos", " 45 "}, {"max_concurrent", "+4"}}, {{"verificar_ao_iniciar", 0}},
             json()),
         "yq", "yq", "", 7, 45, 4, false, "pt_BR"},
        {"not whole numbers", com({{"max_copies", "12a"}, {"timeout_segundos", json()}, {"max_concurrent", "4.5"}},
                                  {{"verificar_ao_iniciar", ""}}, 3),
         "yq", "yq", "", 10, 30, 3, false, "pt_BR"},
        {"records of the wrong kind", com("x", json::array({true}), "en"), "yq", "yq", "", 10, 30, 3, true, "en"},
        {"null check value", com(json::object(), {{"verificar_ao_iniciar", json()}}, "en"), "yq", "yq", "", 10, 30, 3,
         false, "en"},
        {"text check value", com(json::object(), {{"verificar_ao_iniciar", "nao"}}, "en"), "yq", "yq", "", 10, 30, 3, true,
         "en"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        definir(c.config);
        // Built anew for each case, since the fields are filled from the configuration in force at
        // construction.
        ConfigDialog d(nullptr);
        EXPECT_EQ(d.e_user->text(), c.user);
        EXPECT_EQ(d.e_pass->text(), c.pass);
        // Shown as stored, trailing blank included ("rel/bk "); blanks are removed only on saving.
        EXPECT_EQ(d.e_destino->text(), c.destino);
        EXPECT_EQ(d.sp_copias->value(), c.copias);
        EXPECT_EQ(d.sp_timeout->value(), c.timeout);
        // The largest unsigned 64-bit value has to show 32. Read as a signed number it would turn
        // into -1 and show 1.
        EXPECT_EQ(d.sp_concorrente->value(), c.concorrente);
        // An absent key or a record of the wrong kind means checked. A value that is present
        // counts by its truth: 0, "" and null are off, while a nonempty text such as "nao" is on.
        EXPECT_EQ(d.chk_atualizar->isChecked(), c.atualizar);
        // An unknown code, a null, a number or no key at all leads to the first language, pt_BR.
        EXPECT_EQ(d.cb_idioma->currentData().toString(), c.idioma);
        // Corrected values live only in the widgets until Save, so an out-of-range number stays in
        // the configuration when the dialog is merely opened.
        EXPECT_EQ(memoria(), c.config) << "opening the dialog changed the configuration";
    }
}

// ---------- saving ----------

TEST_F(Config, SaveWritesTrimmedValuesAndAddsMissingRecordsInOrder) {
    // Without these two records the dialog shows its defaults, and saving has to create them.
    json c = base();
    c.erase("backup");
    c.erase("atualizacao");
    definir(c);
    ConfigDialog d(nullptr);
    EXPECT_TRUE(d.chk_atualizar->isChecked());

    // Nothing to save to until a destination is typed; blanks alone count as nothing.
    for (const char* vazio : {"", " \t "}) {
        d.e_destino->setText(QString::fromUtf8(vazio));
        // The refusal comes before anything is stored, so memory still equals c and no file
        // appears. The same dialog is then filled in and saved.
        const teste_modal::Caixa caixa = salvar_recusado(d);
        EXPECT_EQ(caixa.titulo, t("comum.aviso"));
        EXPECT_EQ(caixa.texto, t("cfg.informe_destino"));
        EXPECT_EQ(caixa.icone, QMessageBox::Warning);
        EXPECT_EQ(memoria(), c);
        EXPECT_FALSE(gravado_bruto());
    }

    // Only the outer blanks go: the result is "op erador", with its inner space kept.
    d.e_user->setText("  op erador \t");
    d.e_pass->setText(" s3 cr3t ");
    d.e_destino->setText("  /dados/bk meus  ");
    d.sp_copias->setValue(4);
    d.sp_timeout->setValue(600);
    d.sp_concorrente->setValue(1);
    d.chk_atualizar->setChecked(false);
    // Index 1 is English, as the saved code below confirms.
    d.cb_idioma->setCurrentIndex(1);
    botao(&d, QDialogButtonBox::Save)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);

    const json m = memoria();
    EXPECT_EQ(m["ftp_default_user"], "op erador");
    EXPECT_EQ(m["ftp_default_password"], "s3 cr3t");  // plain in memory
    EXPECT_EQ(m["idioma"], "en");
    const json g = gravado();
    // Keys that already existed keep their places, and the two created ones follow at the end,
    // backup before atualizacao.
    EXPECT_EQ(chaves(g), (std::vector<std::string>{"idioma", "ftp_default_user", "ftp_default_password", "areas", "log",
                                                    "backup", "atualizacao"}));
    // A newly created record gets its keys in this order, which differs from base(), where
    // max_concurrent comes before the timeout.
    EXPECT_EQ(chaves(g["backup"]),
              (std::vector<std::string>{"destino", "max_copies", "timeout_segundos", "max_concurrent"}));
    EXPECT_EQ(g["backup"], (json{{"destino", "/dados/bk meus"}, {"max_copies", 4}, {"timeout_segundos", 600},
                                 {"max_concurrent", 1}}));
    EXPECT_EQ(g["atualizacao"], (json{{"verificar_ao_iniciar", false}}));
    EXPECT_EQ(g["areas"], base()["areas"]);
    EXPECT_EQ(g["log"], base()["log"]);
    EXPECT_EQ(g["ftp_default_user"], "op erador");
    // The password is protected in the file.
    const std::string guardada = g["ftp_default_password"].get<std::string>();
    // The saved form must be marked as protected and must give the typed password back when it is
    // undone.
    EXPECT_TRUE(plataforma::protegido(guardada));
    EXPECT_EQ(plataforma::desproteger(guardada), "s3 cr3t");
    // Searches the raw text of the whole file, so a plain copy under some other key would be found
    // too.
    EXPECT_EQ(gravado_bruto()->find("s3 cr3t"), std::string::npos);
}

TEST_F(Config, SaveKeepsAnExistingRecordsOrderAndOtherMembers) {
    json c = base();
    // Two limits outside their ranges, no timeout and a member the dialog does not know, in an
    // order of their own.
    c["backup"] = {{"max_concurrent", 50}, {"outro", "x"}, {"destino", "/velho"}, {"max_copies", 0}};
    c["atualizacao"] = {{"canal", "beta"}, {"verificar_ao_iniciar", 1}};
    c["idioma"] = "xx";
    definir(c);
    ConfigDialog d(nullptr);
    // Stored limits outside the ranges are saved as shown; blanks around the user go.
    d.e_user->setText(" yq ");
    // An emptied password is saved as an empty text, without any protection mark.
    d.e_pass->setText("");
    botao(&d, QDialogButtonBox::Save)->click();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    const json g = gravado();
    EXPECT_EQ(chaves(g), chaves(c));
    // 50 becomes 32 and 0 becomes 1, as the widgets showed them. The missing timeout is added at
    // the end with its default of 30, and "outro" stays where it was.
    EXPECT_EQ(g["backup"], (json{{"max_concurrent", 32}, {"outro", "x"}, {"destino", "/velho"}, {"max_copies", 1},
                                 {"timeout_segundos", 30}}));
    // The stored number 1 was read as checked and comes back as a real boolean, while "canal" is
    // left alone.
    EXPECT_EQ(g["atualizacao"], (json{{"canal", "beta"}, {"verificar_ao_iniciar", true}}));
    // The unknown code "xx" is replaced by the language that the combo box was showing.
    EXPECT_EQ(g["idioma"], "pt_BR");
    EXPECT_EQ(g["ftp_default_user"], "yq");
    EXPECT_EQ(g["ftp_default_password"], "");
}

TEST_F(Config, CancelAndEscapeWriteNothing) {
    // Both rounds share one fixture, so the second starts from the right configuration only
    // because the first one wrote nothing.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "cancel");
        ConfigDialog d(nullptr);
        d.show();
        // The fields are changed to values unlike base(), so a write on either way out would show
        // in the comparison.
        d.e_user->setText("outro");
        d.e_pass->setText("outra");
        d.e_destino->setText("/outro");
        d.sp_copias->setValue(99);
        d.chk_atualizar->setChecked(true);
        d.cb_idioma->setCurrentIndex(3);
        if (escape)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            botao(&d, QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(memoria(), base());
        EXPECT_FALSE(gravado_bruto());
    }
}

TEST_F(Config, FailedSaveChangesNothingAndKeepsTheDialogOpen) {
    // A folder where config.json goes makes the final rename fail (even as root).
    fs::create_directories(cfg::caminho_config());
    ConfigDialog d(nullptr);
    d.show();
    d.e_user->setText("novo");
    d.e_pass->setText("senha-nova");
    d.e_destino->setText("/novo");
    d.chk_atualizar->setChecked(true);
    d.cb_idioma->setCurrentIndex(2);

    const teste_modal::Caixa caixa = salvar_recusado(d);
    EXPECT_EQ(caixa.icone, QMessageBox::Critical);
    EXPECT_EQ(caixa.titulo, t("comum.erro"));
    // The system's reason is not known beforehand, so it is left empty in the expected text and
    // only the fixed beginning is compared.
    EXPECT_TRUE(caixa.texto.startsWith(t("cfg.erro_salvar", {{"erro", ""}}).trimmed())) << caixa.texto.toStdString();
    // The typed password may appear neither in the error box nor in the log lines checked below.
    EXPECT_EQ(caixa.texto.indexOf("senha-nova"), -1);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.e_user->text(), "novo");
    // Memory must still match the old file's contents: new values may take effect only when the
    // save has succeeded.
    EXPECT_EQ(memoria(), base());

    bool registrado = false;
    // Empties the queue without blocking. Each line is checked for the password, and at least one
    // has to be an error entry.
    while (auto linha = core::log::log_q().get_nowait()) {
        EXPECT_EQ(linha->indexOf("senha-nova"), -1);
        registrado = registrado || linha->contains("[ERROR]");
    }
    EXPECT_TRUE(registrado);

    // Once the file can be written, the same dialog saves.
    fs::remove(cfg::caminho_config());
    botao(&d, QDialogButtonBox::Save)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(gravado()["ftp_default_user"], "novo");
    // The language chosen before the failure, index 2, is still selected in the open dialog and is
    // what gets saved.
    EXPECT_EQ(gravado()["idioma"], "zh_CN");
}

TEST_F(Config, UnreadableDefaultPasswordIsKeptUntilEdited) {
    // Protected for another user or machine: empty here, written back while not edited.
    const std::string alheia = "dpapi:" + QByteArray(120, '\x2a').toBase64().toStdString();  // a blob's size
    // The rest of the test makes sense only if this text cannot be undone here, so that is checked
    // first.
    ASSERT_FALSE(plataforma::desproteger(alheia));
    json c = base();
    c["ftp_default_password"] = alheia;
    // Written to disk and loaded from there, because it is the loading that empties the password
    // in memory and keeps the unreadable text aside. definir would skip that step.
    apoio::escrever_arquivo(cfg::caminho_config(), c.dump(2));
    cfg::carregar_config();
    ASSERT_EQ(memoria()["ftp_default_password"], "");

    {
        // The four blocks below depend on their order, since each continues from the file and the
        // kept text left by the one before.
        ConfigDialog d(nullptr);
        EXPECT_EQ(d.e_pass->text(), "");
        // Only the user is edited. The password field is empty but untouched, so the file has to
        // receive the old protected text and not an empty one.
        d.e_user->setText("op");
        botao(&d, QDialogButtonBox::Save)->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(gravado()["ftp_default_user"], "op");
        EXPECT_EQ(gravado()["ftp_default_password"], alheia);
    }
    {
        // A failed save of a new password leaves the kept text in place.
        fs::remove(cfg::caminho_config());
        fs::create_directories(cfg::caminho_config());
        ConfigDialog d(nullptr);
        d.e_pass->setText("nova");
        // The save fails with a new password in the field. Had the kept text been dropped before
        // the write succeeded, the retry below would store an empty password.
        salvar_recusado(d);
        fs::remove(cfg::caminho_config());
        // Emptied again in the same dialog, the field matches what it showed on opening, so it
        // counts as not edited and the kept text is written back.
        d.e_pass->setText("");
        botao(&d, QDialogButtonBox::Save)->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(gravado()["ftp_default_password"], alheia);
    }
    {
        ConfigDialog d(nullptr);
        // This save succeeds, so the new password replaces the kept text for good.
        d.e_pass->setText("nova");
        botao(&d, QDialogButtonBox::Save)->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(plataforma::desproteger(gravado()["ftp_default_password"].get<std::string>()), "nova");
    }
    {
        // Cleared afterwards: empty, and the old text does not come back.
        ConfigDialog d(nullptr);
        // The same empty field now has another meaning: nothing is kept any more, so it really
        // clears the password.
        d.e_pass->setText("");
        botao(&d, QDialogButtonBox::Save)->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(gravado()["ftp_default_password"], "");
        EXPECT_EQ(gravado_bruto()->find(alheia), std::string::npos);
    }
}

TEST_F(Config, BrowseShowsThePickedFolder) {
    const fs::path pasta = amb.raiz() / "escolhida";
    fs::create_directories(pasta);
    const QString escolhida = QString::fromStdString(pasta.string());
    ConfigDialog d(nullptr);
    d.show();
    d.e_destino->setText(QString::fromStdString(amb.raiz().string()));
    // A lambda called on the spot, which finds the button by its translated text and gives null if
    // there is none.
    auto* procurar = [&]() -> QPushButton* {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == t("cfg.procurar"))
                return b;
        return nullptr;
    }();
    ASSERT_TRUE(procurar);

    // Builds the step for both outcomes. The inner lambda copies its captures because it runs
    // after this call has ended, so the two pointers must lead to variables that live longer.
    auto escolher = [&](bool aceitar, QString* titulo, QString* inicio) {
        return [=](QWidget* m) {
            auto* fd = qobject_cast<QFileDialog*>(m);
            if (!fd)
                return false;
            *titulo = fd->windowTitle();
            *inicio = fd->directory().absolutePath();
            if (aceitar) {
                fd->setDirectory(escolhida);
                QMetaObject::invokeMethod(fd, "accept");  // protected; reached as a slot
            } else {
                // Dismissing the folder dialog must leave the text in the field alone, which is
                // checked after the first script.
                fd->reject();
            }
            return true;
        };
    };
    QString titulo, inicio;
    Roteiro cancela;
    cancela.passo(escolher(false, &titulo, &inicio));
    rodar(cancela, [&] { procurar->click(); });
    EXPECT_EQ(titulo, t("cfg.pasta_backup"));
    // The folder dialog opens at the path currently in the field, not at a fixed place.
    EXPECT_EQ(inicio, QDir::fromNativeSeparators(QString::fromStdString(amb.raiz().string())));  // Qt's form
    EXPECT_EQ(d.e_destino->text(), QString::fromStdString(amb.raiz().string()));

    Roteiro aceita;
    aceita.passo(escolher(true, &titulo, &inicio));
    rodar(aceita, [&] { procurar->click(); });
    // The picked path is shown with the platform's separators, although Qt returns it with forward
    // slashes.
    EXPECT_EQ(d.e_destino->text(), QDir::toNativeSeparators(escolhida));
    // Picked but not saved: Cancel drops it.
    botao(&d, QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(memoria(), base());
}

// ---------- the main window's settings entry ----------

class ConfigJanela : public Config {
protected:
    std::unique_ptr<MainWindow> w;

    void TearDown() override {
        // The window goes first, while the tray check and the language set for the test are still
        // in force; the base class then resets them.
        w.reset();
        Config::TearDown();
    }
    MainWindow& abrir() {
        w = std::make_unique<MainWindow>();
        // The hook is emptied before the window is shown, so closing or destroying it cannot run
        // the real one inside the test process.
        w->ganchos.encerrar = [] {};
        w->show();
        QApplication::processEvents();
        return *w;
    }
    // Every log line written so far (the window drains the queue into its view).
    QStringList linhas_log() {
        // Pending lines reach the text view only when the queue is drained, so this is done here
        // instead of waiting for the window to do it.
        w->_drenar_log();
        return w->txt_log->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    // A step that edits the settings dialog opened by the window and then presses Save or Cancel.
    // If pai is given it receives the dialog's parent, so the variable it points to must outlive
    // the script.
    static Roteiro::Passo dialogo(std::function<void(ConfigDialog&)> editar, bool salvar = true,
                                  QWidget** pai = nullptr) {
        return [=](QWidget* m) {
            auto* d = qobject_cast<ConfigDialog*>(m);
            if (!d)
                return false;
            // Read before the button is pressed, while the dialog surely still exists.
            if (pai)
                *pai = d->parentWidget();
            editar(*d);
            botao(d, salvar ? QDialogButtonBox::Save : QDialogButtonBox::Cancel)->click();
            return true;
        };
    }
    // Log lines carry a prefix before the message, so only their ends are compared.
    static int contar(const QStringList& linhas, const QString& texto) {
        int n = 0;
        for (const QString& l : linhas)
            n += l.endsWith(texto) ? 1 : 0;
        return n;
    }
};

TEST_F(ConfigJanela, AcceptedWithoutLanguageChange) {
    abrir();
    const QString titulo = w->windowTitle();
    // The lines present before the action serve as a baseline: mid(antes.size()) later gives just
    // the ones it added.
    const QStringList antes = linhas_log();
    QWidget* pai = nullptr;
    Roteiro r;
    r.passo(dialogo([](ConfigDialog& d) { d.e_destino->setText("/outra/pasta"); }, true, &pai));
    rodar(r, [&] { w->_abrir_config(); });
    EXPECT_EQ(pai, w.get());
    EXPECT_TRUE(w->statusBar()->currentMessage().contains("/outra/pasta")) << w->statusBar()->currentMessage().toStdString();
    const QStringList depois = linhas_log().mid(antes.size());
    // Exactly one new line: with the language unchanged, the settings message comes alone, without
    // one about a switch.
    EXPECT_EQ(depois.size(), 1);
    EXPECT_EQ(contar(depois, t("log.config_salva")), 1);
    EXPECT_EQ(w->windowTitle(), titulo);
    EXPECT_EQ(core::i18n::idioma_atual(), "pt_BR");
    EXPECT_EQ(gravado()["backup"]["destino"], "/outra/pasta");
}

TEST_F(ConfigJanela, AcceptedWithNewLanguageSwitchesAtOnce) {
    struct Caso {
        const char* caso;
        std::optional<std::string> guardado;  // no value: the key is absent
        int escolha;                          // combo index; -1 leaves it as opened
        QString esperado;
    };
    // In the last two cases the user picks nothing, yet the dialog shows pt_BR, which differs from
    // the unknown or absent stored code. Saving it therefore counts as a language change and is
    // logged as one.
    const std::vector<Caso> casos = {
        {"to English", "pt_BR", 1, "en"},
        {"unknown code saves the first language", "xx", -1, "pt_BR"},
        {"absent code saves the first language", std::nullopt, -1, "pt_BR"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        // The first case leaves English loaded, so the starting language is set again for each
        // round.
        core::i18n::carregar(QStringLiteral("pt_BR"));
        json cfgx = base();
        if (c.guardado)
            cfgx["idioma"] = *c.guardado;
        else
            cfgx.erase("idioma");
        // Set before the window is created, so that the window too starts from this case's
        // configuration.
        definir(cfgx);
        abrir();
        const QStringList antes = linhas_log();
        // Translated now because after the switch t() would give the new language, while this line
        // has to be in the old one.
        const QString salva_pt = t("log.config_salva");
        Roteiro r;
        r.passo(dialogo([&](ConfigDialog& d) {
            if (c.escolha >= 0)
                d.cb_idioma->setCurrentIndex(c.escolha);
        }));
        rodar(r, [&] { w->_abrir_config(); });
        EXPECT_EQ(core::i18n::idioma_atual(), c.esperado);
        EXPECT_EQ(memoria()["idioma"], c.esperado.toStdString());
        EXPECT_EQ(gravado()["idioma"], c.esperado.toStdString());
        // The settings line in the language in force before, the switch's own in the new one.
        const QStringList depois = linhas_log().mid(antes.size());
        // ASSERT because both entries are indexed next. Their order is fixed: first the settings
        // message, then the language change.
        ASSERT_EQ(depois.size(), 2);
        EXPECT_TRUE(depois[0].endsWith(salva_pt));
        EXPECT_TRUE(depois[1].endsWith(
            t("log.idioma_alterado", {{"idioma", core::i18n::nome_do_idioma(c.esperado)}})));
        EXPECT_EQ(w->windowTitle(), t("app.titulo"));
        // The language menu has to follow a change made through the settings dialog, not only one
        // made from the menu itself.
        EXPECT_TRUE(w->_acoes_idioma.at(c.esperado)->isChecked());
        // Destroyed here so that the next round does not build its window while this one still
        // exists.
        w.reset();
    }
}

TEST_F(ConfigJanela, CancelledDoesNothing) {
    abrir();
    const QString barra = w->statusBar()->currentMessage();
    const QStringList antes = linhas_log();
    Roteiro r;
    // The fields are edited before Cancel, so the test shows that edits are dropped and not merely
    // that an untouched dialog has no effect.
    r.passo(dialogo(
        [](ConfigDialog& d) {
            d.e_destino->setText("/nao");
            d.cb_idioma->setCurrentIndex(1);
        },
        false));
    rodar(r, [&] { w->_abrir_config(); });
    // The whole log is compared with its earlier state, so a single added line would fail the
    // test.
    EXPECT_EQ(linhas_log(), antes);
    EXPECT_EQ(w->statusBar()->currentMessage(), barra);
    EXPECT_EQ(memoria(), base());
    EXPECT_FALSE(gravado_bruto());
    // The combo box had English selected when Cancel was pressed, so a switch made at the moment
    // of selection would show here.
    EXPECT_EQ(core::i18n::idioma_atual(), "pt_BR");
}

}  // namespace
