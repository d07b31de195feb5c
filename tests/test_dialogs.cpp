// Dialog frame, robot editor, about box and text viewer, on real widgets (offscreen).
#include "tests/test_dialogs_modal.h"

#include "core/i18n.h"
#include "core/versao.h"
#include "tests/support/apoio.h"
#include "ui/dialogs/comum.h"
#include "ui/dialogs/robo_edit.h"
#include "ui/dialogs/sobre.h"
#include "ui/dialogs/visualizador.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QValidator>

#include <optional>

namespace {

using core::config::json;
using core::i18n::t;
using namespace ui::dialogs;
using teste_modal::Roteiro;

// The loaded catalogue is shared by the whole process, so pt_BR is set before the first test and
// put back after each one. A test may then switch language without changing what the next one
// sees.
class Dialogos : public ::testing::Test {
protected:
    static void SetUpTestSuite() { core::i18n::carregar(QStringLiteral("pt_BR")); }
    // Runs even when a failed ASSERT has left the test body early, which a reset at the end of the
    // body would not.
    void TearDown() override { core::i18n::carregar(QStringLiteral("pt_BR")); }
};

// Gives null both when the dialog has no button box and when the box lacks that button. Callers
// that use the result directly therefore depend on the button being there.
QPushButton* botao(QWidget* dlg, QDialogButtonBox::StandardButton qual) {
    auto* caixa = dlg->findChild<QDialogButtonBox*>();
    return caixa ? caixa->button(qual) : nullptr;
}

// The dialog's separator lines: 1-pixel frames drawn as a horizontal rule.
QList<QFrame*> separadores(QWidget* dlg) {
    QList<QFrame*> r;
    // The search goes through nested containers too. QLabel and QTextBrowser also derive from
    // QFrame, so the shape and height tests are what keep them out of the result.
    for (QFrame* f : dlg->findChildren<QFrame*>())
        if (f->frameShape() == QFrame::HLine && f->maximumHeight() == 1)
            r << f;
    return r;
}

// ---------- frame ----------

TEST_F(Dialogos, ScanLabelsTranslateExactMatchesOnly) {
    // The second check backs up the first: a key with no entry comes back as the key itself, and a
    // label showing the raw key would still satisfy the equality.
    for (const RotuloScan& r : ROTULOS_SCAN) {
        EXPECT_EQ(_rotulo_scan(QString::fromUtf8(r.bruto)), t(r.chave)) << r.bruto;
        EXPECT_NE(t(r.chave), QString::fromUtf8(r.chave)) << "catalogue lacks " << r.chave;
    }
    // Near misses must come back unchanged: other case, a blank before or after, a longer or
    // shorter text, the empty string, and even a catalogue key such as "scan.v_aberta".
    for (const char* bruto : {"FTP OK", "servX", "OK", "Comau", "FTP?", "", "Aberta", "aberta ", " porta 21",
                              "PORTA 21", "scan.v_aberta"})
        EXPECT_EQ(_rotulo_scan(QString::fromUtf8(bruto)), QString::fromUtf8(bruto)) << '"' << bruto << '"';
}

TEST_F(Dialogos, ScanLabelFollowsTheCurrentLanguage) {
    // The same raw text is translated before and after the switch. A label cached from the first
    // call would fail both checks below.
    const QString pt = _rotulo_scan(QStringLiteral("porta 21"));
    core::i18n::carregar(QStringLiteral("en"));
    const QString en = _rotulo_scan(QStringLiteral("porta 21"));
    EXPECT_EQ(en, t("scan.v_porta21"));
    EXPECT_NE(en, pt);
}

TEST_F(Dialogos, HeadingAndSeparator) {
    // Created without a parent, so the unique_ptr is the owner. The second argument is the object
    // name, which is "h1" when left out.
    std::unique_ptr<QLabel> vazio(_titulo(QString()));
    EXPECT_EQ(vazio->objectName(), "h1");
    EXPECT_TRUE(vazio->text().isEmpty());
    std::unique_ptr<QLabel> outro(_titulo(QStringLiteral("x"), QStringLiteral("legenda")));
    EXPECT_EQ(outro->objectName(), "legenda");

    // Two calls must give two widgets, since one widget cannot sit in two places of a layout. The
    // null parent checked below leaves these pointers as the only owners.
    std::unique_ptr<QFrame> a(_separador()), b(_separador());
    EXPECT_NE(a.get(), b.get());
    for (QFrame* f : {a.get(), b.get()}) {
        EXPECT_EQ(f->frameShape(), QFrame::HLine);
        EXPECT_EQ(f->frameShadow(), QFrame::Plain);
        EXPECT_EQ(f->minimumHeight(), 1);
        EXPECT_EQ(f->maximumHeight(), 1);
        EXPECT_EQ(f->styleSheet(), "background: " + ui::theme::CORES["borda"] + "; border: none;");
        EXPECT_EQ(f->parent(), nullptr);
    }
}

// ---------- robot editor ----------

TEST_F(Dialogos, RobotEditorShowsTheRecord) {
    // The record holds awkward values on purpose: an address with a letter, a password with outer
    // blanks and a key the form has no field for. Each must be displayed or ignored without being
    // altered.
    const json robo = {{"name", "R1 Solda"}, {"ip", "10.0.0.x"}, {"user", "op"}, {"password", " p w "},
                       {"extra", 1}};
    // Copy to compare with afterwards, proving that opening the editor leaves the caller's record
    // as it was.
    const json antes = robo;
    RoboEditDialog dlg(nullptr, QStringLiteral("Editar robô"), robo);
    EXPECT_EQ(dlg.windowTitle(), "Editar robô");
    EXPECT_EQ(dlg.minimumWidth(), 400);
    auto* h1 = dlg.findChild<QLabel*>(QStringLiteral("h1"));
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->text(), "Editar robô");
    EXPECT_EQ(dlg.e_nome->text(), "R1 Solda");
    EXPECT_EQ(dlg.e_ip->text(), "10.0.0.x");  // shown as stored, though the validator would refuse it
    EXPECT_EQ(dlg.e_user->text(), "op");
    EXPECT_EQ(dlg.e_pass->text(), " p w ");
    EXPECT_EQ(dlg.e_pass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.e_user->echoMode(), QLineEdit::Normal);
    EXPECT_NE(dlg.e_ip->validator(), nullptr);
    EXPECT_EQ(robo, antes);

    auto* form = dlg.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    // Must stop the test on failure: the loop below dereferences itemAt() for rows 0 to 3, and
    // that is null for a row that does not exist.
    ASSERT_EQ(form->rowCount(), 4);
    const char* rotulos[] = {"robo.nome", "robo.ip", "robo.usuario", "robo.senha"};
    QLineEdit* campos[] = {dlg.e_nome, dlg.e_ip, dlg.e_user, dlg.e_pass};
    for (int i = 0; i < 4; ++i) {
        auto* lb = qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget());
        ASSERT_NE(lb, nullptr);
        EXPECT_EQ(lb->text(), t(rotulos[i]));
        EXPECT_EQ(form->itemAt(i, QFormLayout::FieldRole)->widget(), campos[i]);
    }
    auto* legenda = dlg.findChild<QLabel*>(QStringLiteral("legenda"));
    ASSERT_NE(legenda, nullptr);
    EXPECT_EQ(legenda->text(), t("robo.dica_credenciais"));

    QPushButton* salvar = botao(&dlg, QDialogButtonBox::Ok);
    QPushButton* cancelar = botao(&dlg, QDialogButtonBox::Cancel);
    ASSERT_TRUE(salvar && cancelar);
    EXPECT_EQ(salvar->text(), t("comum.salvar"));
    EXPECT_EQ(salvar->objectName(), "primario");
    EXPECT_EQ(cancelar->text(), t("comum.cancelar"));
    // Shows that the catalogue really has this entry; otherwise the text comparison above could
    // pass with the bare key on the button.
    EXPECT_NE(t("comum.salvar"), "comum.salvar");

    auto* lay = qobject_cast<QVBoxLayout*>(dlg.layout());
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(lay->contentsMargins(), QMargins(16, 14, 16, 14));
    EXPECT_EQ(lay->spacing(), 10);
    EXPECT_EQ(lay->itemAt(0)->widget(), h1);

    dlg.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Focus arrives through the event loop after the window is shown, so it is polled for up to
    // 2000 ms instead of being read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.e_nome->hasFocus(); }, 2000));
}

TEST_F(Dialogos, RobotEditorWithoutOrWithEmptyRecordStartsEmpty) {
    // Covers no record, a record without keys, and values of the wrong type: a null name and the
    // number 5 as password. All three must read as empty text and not throw.
    for (const json& robo : {json(), json::object(), json{{"name", nullptr}, {"password", 5}}}) {
        RoboEditDialog dlg(nullptr, QStringLiteral("Novo"), robo);
        for (QLineEdit* e : {dlg.e_nome, dlg.e_ip, dlg.e_user, dlg.e_pass})
            EXPECT_TRUE(e->text().isEmpty()) << robo.dump();
        // No value means "password not changed", which differs from an empty string. Before any
        // confirmation the result must be in that state.
        EXPECT_FALSE(dlg.senha.has_value());
        EXPECT_TRUE(dlg.nome.isEmpty() && dlg.ip.isEmpty() && dlg.usuario.isEmpty());
    }
}

TEST_F(Dialogos, RobotEditorAddressFieldTakesDigitsAndPointsUpToFifteen) {
    RoboEditDialog dlg(nullptr, QStringLiteral("Novo"));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Keys are sent one at a time, so a refused character is dropped and typing goes on. From
    // "10.a,0:1 2-x" the kept ones are 1, 0, point, 0, 1, 2, giving "10.012".
    QTest::keyClicks(dlg.e_ip, QStringLiteral("10.a,0:1 2-x"));
    EXPECT_EQ(dlg.e_ip->text(), "10.012");
    dlg.e_ip->clear();
    // Ten digits, the point and four more digits make fifteen characters; the last four typed are
    // refused.
    QTest::keyClicks(dlg.e_ip, QStringLiteral("1234567890.12345678"));
    EXPECT_EQ(dlg.e_ip->text(), "1234567890.1234");
    // The validator is asked directly, as a line break at the end must be Invalid and not slip
    // past the pattern. validate() takes both arguments by non-const reference, hence the named
    // variables.
    int pos = 0;
    QString colado = QStringLiteral("10.0.0.1\n");
    EXPECT_EQ(dlg.e_ip->validator()->validate(colado, pos), QValidator::Invalid);
}

// One row of the confirm table: what the dialog opens with, what is entered, and either the
// expected warning or the expected results. The r_ fields are read only when no warning is
// expected, so refused rows can leave them out.
struct CasoConfirmar {
    const char* nome_caso;
    json robo;  // null: a new robot
    QString nome, ip, usuario;
    // An empty string is not the same as no value: it clears the field, which in an edit counts as
    // a change.
    std::optional<QString> senha_digitada;  // no value: the field is left as it opened
    const char* aviso;                      // key of the warning, or nullptr when accepted
    QString r_nome = {}, r_ip = {}, r_usuario = {};
    // No value expects the dialog to report the password as untouched; a string is the new
    // password after trimming.
    std::optional<QString> r_senha = {};
};

TEST_F(Dialogos, RobotEditorConfirmTable) {
    // The stored password has outer blanks so that the rows can tell raw comparison from trimmed.
    // Left alone, " s3 " gives no value and the stored blanks survive; typing "s3" differs from
    // the raw text and is reported as "s3".
    const json guardado = {{"name", "R1"}, {"ip", "10.0.0.1"}, {"user", ""}, {"password", " s3 "}};
    // When this is null the rows that use it expect acceptance, which is why they fill in the r_
    // fields as well.
    const char* so_windows = apoio::sob_wine() ? "robo.nome_invalido" : nullptr;
    const std::vector<CasoConfirmar> casos = {
        {"trimmed, inner blanks kept", json(), "  Robo  1 ", " 10.0.0.1 ", "  op er  ", std::nullopt, nullptr,
         "Robo  1", "10.0.0.1", "op er", std::nullopt},
        {"odd address passes", json(), "R", "10.0.300", "", std::nullopt, nullptr, "R", "10.0.300", "",
         std::nullopt},
        {"empty name", json(), "", "10.0.0.1", "", std::nullopt, "robo.obrigatorios"},
        {"blank name", json(), " \t ", "10.0.0.1", "", std::nullopt, "robo.obrigatorios"},
        {"empty address", json(), "R", "", "", std::nullopt, "robo.obrigatorios"},
        {"blank address", guardado, "R1", "  ", "", std::nullopt, "robo.obrigatorios"},
        {"name with slash", json(), "a/b", "10.0.0.1", "", std::nullopt, "robo.nome_invalido"},
        {"name with backslash", json(), "a\\b", "10.0.0.1", "", std::nullopt, "robo.nome_invalido"},
        {"dot dot", json(), "..", "10.0.0.1", "", std::nullopt, "robo.nome_invalido"},
        // Names only Windows refuses.
        {"device name", json(), "CON", "10.0.0.1", "", std::nullopt, so_windows, "CON", "10.0.0.1", "", std::nullopt},
        {"trailing dot", json(), "R1.", "10.0.0.1", "", std::nullopt, so_windows, "R1.", "10.0.0.1", "",
         std::nullopt},
        {"colon", guardado, "C:R1", "10.0.0.1", "", std::nullopt, "robo.nome_invalido"},
        {"new robot, password left empty", json(), "R", "1.2.3.4", "", std::nullopt, nullptr, "R", "1.2.3.4", "",
         std::nullopt},
        {"new robot, blank password", json(), "R", "1.2.3.4", "", QString("   "), nullptr, "R", "1.2.3.4", "",
         QString("")},
        {"edit, password untouched", guardado, "R1", "10.0.0.1", "", std::nullopt, nullptr, "R1", "10.0.0.1", "",
         std::nullopt},
        {"edit, password cleared", guardado, "R1", "10.0.0.1", "", QString(""), nullptr, "R1", "10.0.0.1", "",
         QString("")},
        {"edit, password changed", guardado, "R1", "10.0.0.2", "u", QString(" nova "), nullptr, "R1", "10.0.0.2",
         "u", QString("nova")},
        {"edit, differs only by blanks", guardado, "R1", "10.0.0.1", "", QString("s3"), nullptr, "R1",
         "10.0.0.1", "", QString("s3")},
    };
    for (const CasoConfirmar& c : casos) {
        SCOPED_TRACE(c.nome_caso);
        RoboEditDialog dlg(nullptr, QStringLiteral("T"), c.robo);
        dlg.show();
        dlg.e_nome->setText(c.nome);
        // setText() does not hold text back for the validator, so rows can enter outer blanks that
        // typing would refuse, and the trimming on confirm gets exercised.
        dlg.e_ip->setText(c.ip);
        dlg.e_user->setText(c.usuario);
        if (c.senha_digitada)
            dlg.e_pass->setText(*c.senha_digitada);
        // Read back from the field and not from the row, because an untouched password is the one
        // the dialog loaded from the record.
        const QString senha_no_campo = dlg.e_pass->text();

        Roteiro r;
        // An accepted row queues no step, so completo() is true from the start. Should a box
        // appear anyway, nobody answers it: the script closes it after its time bound and
        // estourou() turns true.
        if (c.aviso)
            r.responder();
        r.armar();
        // With a warning this click does not return until the box is answered, since the box runs
        // its own event loop. The script has to be armed before it.
        botao(&dlg, QDialogButtonBox::Ok)->click();
        // If an expected warning does not open, its step stays pending and this fails.
        EXPECT_TRUE(r.completo());
        EXPECT_FALSE(r.estourou());

        if (c.aviso) {
            ASSERT_EQ(r.caixas.size(), 1u);
            EXPECT_EQ(r.caixas[0].titulo, t("comum.aviso"));
            EXPECT_EQ(r.caixas[0].icone, QMessageBox::Warning);
            // Only the invalid-name message carries the name, and in trimmed form, so it needs its
            // parameter filled in to compare equal.
            const QString esperado = QString(c.aviso) == "robo.nome_invalido"
                                         ? t("robo.nome_invalido", {{"nome", c.nome.trimmed()}})
                                         : t(c.aviso);
            EXPECT_EQ(r.caixas[0].texto, esperado);
            EXPECT_NE(esperado, QString(c.aviso));
            // The dialog stays open with everything typed.
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.e_nome->text(), c.nome);
            EXPECT_EQ(dlg.e_ip->text(), c.ip);
            EXPECT_EQ(dlg.e_pass->text(), senha_no_campo);
        } else {
            EXPECT_TRUE(r.caixas.empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.nome, c.r_nome);
            EXPECT_EQ(dlg.ip, c.r_ip);
            EXPECT_EQ(dlg.usuario, c.r_usuario);
            // Compares the optionals themselves, so "no value" and an empty password count as
            // different results.
            EXPECT_EQ(dlg.senha, c.r_senha);
        }
    }
}

TEST_F(Dialogos, RobotEditorClosedAfterAFailedSaveIsRejected) {
    enum Fecho { Cancelar, Escape, Janela };
    // Cancel button, Escape key and window close must each end in Rejected, even after a save
    // attempt that was refused. A fresh dialog and script per round keep the rounds independent.
    for (Fecho fecho : {Cancelar, Escape, Janela}) {
        SCOPED_TRACE(int(fecho));
        RoboEditDialog dlg(nullptr, QStringLiteral("Novo"));
        Roteiro r;
        // Runs inside dlg.exec(). The click blocks in this step while the warning is open; the
        // script has already moved on to the next step, so responder() can answer the box from the
        // nested loop. The last step then waits until the dialog is the active modal widget again.
        r.passo([&](QWidget* w) {
             if (w != &dlg)
                 return false;
             // Filling in the address leaves the name as the only missing field, so the warning
             // can come from nothing else.
             dlg.e_ip->setText(QStringLiteral("10.0.0.9"));
             botao(&dlg, QDialogButtonBox::Ok)->click();  // empty name: the warning opens
             return true;
         })
            .responder()
            .passo([&](QWidget* w) {
                if (w != &dlg)
                    return false;
                EXPECT_TRUE(dlg.isVisible());
                if (fecho == Cancelar)
                    botao(&dlg, QDialogButtonBox::Cancel)->click();
                else if (fecho == Escape)
                    QTest::keyClick(&dlg, Qt::Key_Escape);
                else
                    dlg.close();
                return true;
            });
        r.armar();
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_TRUE(r.completo());
        EXPECT_FALSE(r.estourou());
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].texto, t("robo.obrigatorios"));
    }
}

// ---------- about box ----------

TEST_F(Dialogos, AboutBoxHeadingTextAndStatusLine) {
    // The destination ends in forty letters without a blank, which makes the line long enough to
    // test wrapping in the narrow window.
    const QString status = t("sobre.estado", {{"estado", t("sobre.ocioso")}, {"areas", 2}, {"robos", 5},
                                              {"destino", "/bk/" + QString(40, QChar('x'))}});
    SobreDialog dlg(nullptr, status);
    EXPECT_EQ(dlg.windowTitle(), t("sobre.titulo"));
    EXPECT_EQ(dlg.minimumWidth(), 460);
    EXPECT_EQ(dlg.maximumWidth(), 460);

    auto* lay = qobject_cast<QVBoxLayout*>(dlg.layout());
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(lay->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(lay->spacing(), 0);
    ASSERT_EQ(lay->count(), 2);
    auto* banner = qobject_cast<QFrame*>(lay->itemAt(0)->widget());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->objectName(), "header");
    EXPECT_EQ(banner->layout()->contentsMargins(), QMargins(20, 18, 20, 18));
    auto* logo = banner->findChild<QLabel*>();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->alignment(), Qt::AlignCenter);
    // The logo may fail to load, so both outcomes are accepted: a pixmap 320 wide, or none at all.
    if (auto pic = ui::widgets::carregar_logo())
        EXPECT_EQ(logo->pixmap().width(), 320);
    else
        EXPECT_TRUE(logo->pixmap().isNull());

    QWidget* corpo = lay->itemAt(1)->widget();
    ASSERT_NE(corpo, nullptr);
    auto* lay_corpo = qobject_cast<QVBoxLayout*>(corpo->layout());
    ASSERT_NE(lay_corpo, nullptr);
    EXPECT_EQ(lay_corpo->contentsMargins(), QMargins(20, 16, 20, 16));
    EXPECT_EQ(lay_corpo->spacing(), 8);
    ASSERT_EQ(lay_corpo->count(), 5);

    auto* h1 = qobject_cast<QLabel*>(lay_corpo->itemAt(0)->widget());
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->objectName(), "h1");
    EXPECT_EQ(h1->text(), QString("Quorvex  v") + core::versao::VERSAO);
    // Pins the literal next to the constant, so a change of VERSAO fails here until this text is
    // changed with it.
    EXPECT_EQ(h1->text(), "Quorvex  v2.4.1");

    auto* texto = qobject_cast<QLabel*>(lay_corpo->itemAt(1)->widget());
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(texto->text(), t("sobre.texto", {{"cor_acao", "#0096D6"}, {"cor_fraca", "#6B7A88"}}));
    // Proves that the text really uses the action colour; without it, a catalogue text lacking the
    // placeholder would pass the comparison above.
    EXPECT_TRUE(texto->text().contains("#0096D6"));
    // A placeholder whose parameter name did not match would be left in the text as it stands.
    EXPECT_FALSE(texto->text().contains("{cor_"));
    EXPECT_TRUE(texto->openExternalLinks());
    EXPECT_TRUE(texto->wordWrap());
    EXPECT_EQ(texto->textFormat(), Qt::AutoText);

    // value(0) gives null on an empty list instead of reading out of range, so a missing separator
    // shows up as a failed comparison.
    EXPECT_EQ(lay_corpo->itemAt(2)->widget(), separadores(&dlg).value(0));
    auto* lb_status = qobject_cast<QLabel*>(lay_corpo->itemAt(3)->widget());
    ASSERT_NE(lb_status, nullptr);
    EXPECT_EQ(lb_status->text(), status);
    EXPECT_EQ(lb_status->objectName(), "legenda");
    EXPECT_TRUE(lb_status->wordWrap());
    EXPECT_NE(qobject_cast<QDialogButtonBox*>(lay_corpo->itemAt(4)->widget()), nullptr);
    EXPECT_EQ(botao(&dlg, QDialogButtonBox::Close)->text(), t("comum.fechar"));

    // A long line wraps inside the fixed width.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.width(), 460);
    // 460 of fixed width less the body's margins of 20 on each side leaves 420. A label that
    // refused to wrap would exceed it.
    EXPECT_LE(lb_status->width(), 420);
}

TEST_F(Dialogos, AboutBoxWithoutStatusHasNoLine) {
    SobreDialog dlg(nullptr);
    EXPECT_TRUE(separadores(&dlg).isEmpty());
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("legenda")), nullptr);
    auto* corpo = qobject_cast<QVBoxLayout*>(dlg.layout())->itemAt(1)->widget()->layout();
    // Heading, text and button box remain. Without a status both the separator and the status
    // label are left out, so the count drops from five to three.
    ASSERT_EQ(corpo->count(), 3);
    EXPECT_NE(qobject_cast<QDialogButtonBox*>(corpo->itemAt(2)->widget()), nullptr);
}

TEST_F(Dialogos, AboutBoxClosesRejected) {
    SobreDialog dlg(nullptr, QStringLiteral("x"));
    Roteiro r;
    r.passo([&](QWidget* w) {
        if (w != &dlg)
            return false;
        botao(&dlg, QDialogButtonBox::Close)->click();
        return true;
    });
    r.armar();
    // Close ends the dialog as Rejected. exec() also returns Rejected when the script has to force
    // the dialog shut, so the two checks below are needed to tell the cases apart.
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(r.completo());
    EXPECT_FALSE(r.estourou());
}

// ---------- text viewer ----------

TEST_F(Dialogos, TextViewerFrame) {
    TextoDialog dlg(nullptr, QStringLiteral("Instruções"), QString());
    EXPECT_EQ(dlg.windowTitle(), "Instruções");
    EXPECT_EQ(dlg.size(), QSize(560, 480));
    auto* lay = qobject_cast<QVBoxLayout*>(dlg.layout());
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(lay->contentsMargins(), QMargins(16, 14, 16, 14));
    ASSERT_EQ(lay->count(), 3);
    auto* h1 = qobject_cast<QLabel*>(lay->itemAt(0)->widget());
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->objectName(), "h1");
    EXPECT_EQ(h1->text(), "Instruções");
    auto* txt = qobject_cast<QTextBrowser*>(lay->itemAt(1)->widget());
    ASSERT_NE(txt, nullptr);
    // The browser takes the spare height when the window is resized, and the heading and buttons
    // keep theirs.
    EXPECT_EQ(lay->stretch(1), 1);
    EXPECT_TRUE(txt->toPlainText().isEmpty());
    EXPECT_EQ(botao(&dlg, QDialogButtonBox::Close)->text(), t("comum.fechar"));
}

// Clicks the first character of `trecho` in the browser's view.
void clicar_texto(QTextBrowser* txt, const QString& trecho) {
    QTextCursor c = txt->document()->find(trecho);
    // Ends only this helper, not the calling test. ASSERT needs a function returning void, which
    // is why nothing is handed back.
    ASSERT_FALSE(c.isNull()) << trecho.toStdString();
    // One past the start lies between the first and second characters, so the click falls inside a
    // link and not on its left edge. Setting the position also drops the selection made by find().
    c.setPosition(c.selectionStart() + 1);
    // cursorRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // browser widget.
    const QPoint p = txt->cursorRect(c).center();
    QTest::mouseClick(txt->viewport(), Qt::LeftButton, {}, p);
}

TEST_F(Dialogos, TextViewerOpensLinksOutsideAndStays) {
    // Declared before the dialog because the handler keeps a reference to it and must not outlive
    // it.
    QList<QUrl> abertos;
    // Eighty paragraphs put the anchor well below the visible part, so following "#fim" has to
    // move the scroll bar.
    const QString html = QStringLiteral(
                             "<p>Veja <a href=\"https://example.invalid/ajuda\">a página externa</a>.</p>"
                             "<p><a href=\"#fim\">ir ao fim</a></p>") +
                         QString("<p>linha</p>").repeated(80) + "<p><a name=\"fim\"></a>fim do texto</p>";
    TextoDialog dlg(nullptr, QStringLiteral("Ajuda"), html, [&](const QUrl& u) { abertos << u; });
    auto* txt = dlg.findChild<QTextBrowser*>();
    ASSERT_NE(txt, nullptr);
    // Taken from the browser and not from the source string, since Qt writes out its own form of
    // the HTML.
    const QString antes = txt->toHtml();

    Roteiro r;
    r.passo([&](QWidget* w) {
         if (w != &dlg || !dlg.isVisible())
             return false;
         clicar_texto(txt, QStringLiteral("página externa"));
         return true;
     })
        .passo([&](QWidget* w) {
            // Waits until the handler has received the outside link, which also shows that the
            // dialog is still open and usable after it.
            if (w != &dlg || abertos.isEmpty())
                return false;
            clicar_texto(txt, QStringLiteral("ir ao fim"));
            return true;
        })
        .passo([&](QWidget* w) {
            // A scroll bar away from zero is the sign that the anchor was followed. If it stays at
            // zero, this step is retried until the script's time bound.
            if (w != &dlg || txt->verticalScrollBar()->value() == 0)
                return false;
            botao(&dlg, QDialogButtonBox::Close)->click();
            return true;
        });
    r.armar();
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(r.completo());
    EXPECT_FALSE(r.estourou());
    ASSERT_EQ(abertos.size(), 1);  // the anchor link scrolled and went to no handler
    EXPECT_EQ(abertos[0], QUrl("https://example.invalid/ajuda"));
    // The browser never left the text.
    EXPECT_TRUE(txt->source().isEmpty());
    // An unchanged document shows that neither click replaced the text with another page.
    EXPECT_EQ(txt->toHtml(), antes);
}

}  // namespace
