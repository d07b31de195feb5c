// Robot list import dialog on real widgets (offscreen): the review tree with its ticks and area
// renames, importing the ticked robots into the configuration, and the window's import and
// export commands with their file choosers answered by the test.
#include "tests/test_dialogs_modal.h"

#include "core/bls.h"
#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "tests/support/apoio.h"
#include "ui/dialogs/comum.h"
#include "ui/dialogs/importar.h"
#include "ui/janela.h"
#include "ui/theme.h"
#include "ui/tray.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace cfg = core::config;
using json = nlohmann::ordered_json;
using core::bls::Area;
using core::i18n::t;
using teste_modal::Roteiro;
using ui::dialogs::BLS_IP;
using ui::dialogs::BLS_NOME;
using ui::dialogs::BLS_SIT;
using ui::dialogs::ImportarBlsDialog;

// The key order matters: `ordered_json` compares objects as ordered lists, so the expected robots
// equal the saved ones only when name, ip, user and password come in this order. The import brings
// neither user nor password, so both are empty strings.
json robo(const char* nome, const char* ip) {
    return json{{"name", nome}, {"ip", ip}, {"user", ""}, {"password", ""}};
}
// An area as the configuration stores it. `robos` is taken by value and moved in, so a temporary
// list costs no copy. Pass `json::array()` for an area without robots, since a null would be
// stored as null and not as a list.
json area(const char* nome, json robos) { return json{{"name", nome}, {"robots", std::move(robos)}}; }

// Ground state for the tests here: an empty area list in memory, no config.json on disk and an
// empty log queue. The helpers then tell apart what an import did in memory, in the file and in
// the log, which is how a test shows that a refused import touched none of the three.
class Base : public ::testing::Test {
protected:
    // Being a member, it exists before `SetUp` touches any path and is still there when `TearDown`
    // runs.
    apoio::AmbienteTemp amb;

    // The log is drained last, so lines written while the configuration, the log and the language
    // are set up cannot be taken for lines of the test.
    void SetUp() override {
        definir_config(json::array());
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("pt_BR"));
        linhas_log();
    }
    // The queue outlives the fixture, so what is left in it would show up in the next test.
    void TearDown() override { linhas_log(); }

    // The test configuration with `areas` (no key at all when null).
    static void definir_config(const json& areas) {
        // The `areas` key of the ready-made configuration is dropped first, so a null argument
        // leaves a configuration without the key, which the import must cope with too.
        json c = apoio::config_de_teste(fs::path("bk"), 5);
        c.erase("areas");
        if (!areas.is_null())
            c["areas"] = areas;
        {
            // The lock covers only the swap of the shared configuration and is released at the end
            // of this block, before the disk is touched.
            auto trava = cfg::trava_dados();
            cfg::config() = std::move(c);
        }
        // `remove_all` and not `remove`, because a folder may stand at this path after
        // `bloquear_gravacao`. With nothing there, `existe_gravado` turns true only once a save
        // has really happened.
        fs::remove_all(cfg::caminho_config());
    }
    // Returns a copy made while the lock is held, so a snapshot taken before an action stays as it
    // was and can be compared with a later one.
    static json memoria() {
        auto trava = cfg::trava_dados();
        return cfg::config();
    }
    // Null when the key is missing, which differs from the empty list of a configuration that has
    // the key but no area.
    static json areas_memoria() {
        const json c = memoria();
        return c.contains("areas") ? c["areas"] : json();
    }
    // Parses the file afresh on each call. A missing file makes the parse throw, which fails the
    // test.
    static json gravado() { return json::parse(apoio::ler_arquivo(cfg::caminho_config())); }
    // A folder at the path does not count, so this stays false after `bloquear_gravacao`.
    static bool existe_gravado() { return fs::is_regular_file(cfg::caminho_config()); }
    // A folder where config.json should go: every save fails (CI runs as root).
    static void bloquear_gravacao() { fs::create_directories(cfg::caminho_config()); }

    // Takes every waiting log line out of the queue.
    static QStringList linhas_log() { return apoio::drenar_log(); }
    // Compares only the part after the closing bracket and the space, so the prefix of the line
    // does not matter. The text must reach the end of the line: a message with something after it
    // does not match.
    static bool registrou(const QStringList& linhas, const QString& texto) {
        for (const QString& l : linhas)
            if (l.endsWith(QStringLiteral("] ") + texto))
                return true;
        return false;
    }

    // The script is armed before the action because a modal window holds the action inside its own
    // event loop until it is answered. Both checks come afterwards: one for a window that never
    // appeared, the other for one that nobody closed.
    static void rodar(Roteiro& r, const std::function<void()>& acao) {
        r.armar();
        acao();
        EXPECT_TRUE(r.completo()) << "an expected window never came";
        EXPECT_FALSE(r.estourou()) << "a modal window was left open";
    }

    // Finds a button by its exact visible text, so callers pass the translated string from `t`.
    // The first match in the widget's tree wins.
    static QPushButton* botao(QWidget* w, const QString& texto) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == texto)
                return b;
        ADD_FAILURE() << "no button " << texto.toStdString();
        return nullptr;
    }
    // Area rows are the top-level items, in the order of the areas given to the dialog, so `i` is
    // also the index in that list.
    static QTreeWidgetItem* area_linha(ImportarBlsDialog& d, int i) { return d.tree->topLevelItem(i); }
};

using Importar = Base;

// ---------- frame ----------

TEST_F(Importar, FrameTreeAndButtons) {
    // One area with one robot and no parent window is enough here, as only the frame is looked at.
    ImportarBlsDialog d(nullptr, {{"A", {{"R1", "10.0.0.1"}}}});
    EXPECT_EQ(d.windowTitle(), t("bls.titulo_janela"));
    EXPECT_EQ(d.size(), QSize(680, 520));
    auto* h1 = d.findChild<QLabel*>(QStringLiteral("h1"));
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->text(), t("bls.titulo"));
    // Several labels share the object name of a caption, so their texts are gathered and the hint
    // is looked up among them. Each of them must wrap, since the width is fixed by the columns and
    // not by the text.
    QStringList legendas;
    for (QLabel* l : d.findChildren<QLabel*>())
        if (l->objectName() == "legenda") {
            EXPECT_TRUE(l->wordWrap());
            legendas << l->text();
        }
    EXPECT_TRUE(legendas.contains(t("bls.dica")));

    ASSERT_EQ(d.tree->columnCount(), 3);
    EXPECT_EQ(d.tree->headerItem()->text(BLS_NOME), t("bls.col_nome"));
    EXPECT_EQ(d.tree->headerItem()->text(BLS_IP), t("bls.col_ip"));
    EXPECT_EQ(d.tree->headerItem()->text(BLS_SIT), t("bls.col_situacao"));
    EXPECT_EQ(d.tree->headerItem()->textAlignment(BLS_IP), int(Qt::AlignCenter));
    QHeaderView* cab = d.tree->header();
    // The last column would otherwise take the spare width. Here the name column takes it, while
    // the address and the status keep their fixed 130 and 150 pixels.
    EXPECT_FALSE(cab->stretchLastSection());
    EXPECT_EQ(cab->sectionResizeMode(BLS_NOME), QHeaderView::Stretch);
    EXPECT_EQ(cab->sectionResizeMode(BLS_IP), QHeaderView::Fixed);
    EXPECT_EQ(cab->sectionResizeMode(BLS_SIT), QHeaderView::Fixed);
    EXPECT_EQ(d.tree->columnWidth(BLS_IP), 130);
    EXPECT_EQ(d.tree->columnWidth(BLS_SIT), 150);
    EXPECT_TRUE(d.tree->alternatingRowColors());
    // Without selection or focus, the ticks are the one sign in the tree of what will be imported.
    EXPECT_EQ(d.tree->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(d.tree->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(qobject_cast<ui::widgets::DelegadoLinha*>(d.tree->itemDelegate()), nullptr);

    // Buttons left to right; only the import is primary.
    QStringList textos, primarios;
    // `findChildren` lists children in the order they were added to their parent, so comparing the
    // whole list pins the order of the buttons as well as their texts.
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        textos << b->text();
        if (b->objectName() == "primario")
            primarios << b->text();
    }
    EXPECT_EQ(textos, QStringList({t("bls.marcar_todos"), t("bls.desmarcar"), t("bls.importar_selecionados"),
                                   t("comum.cancelar")}));
    EXPECT_EQ(primarios, QStringList({t("bls.importar_selecionados")}));

    // Cancel changes nothing.
    const json antes = memoria();
    d.show();
    botao(&d, t("comum.cancelar"))->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(memoria(), antes);
    EXPECT_FALSE(existe_gravado());
}

TEST_F(Importar, SummaryWithFileNameAndIgnoredLines) {
    const std::vector<Area> areas{{"A", {{"R1", "10.0.0.1"}, {"R2", "10.0.0.2"}}}, {"B", {{"R3", "10.0.0.3"}}}};
    // Two areas with 2 + 1 robots give the counts 2 and 3. Each case below wraps this same text.
    const QString resumo = t("bls.resumo", {{"areas", 2}, {"robos", 3}});
    // No list of ignored lines and an empty list read the same: nothing is added. A file name
    // wraps the summary, and ignored lines append a sentence in the plural for two (`x`, `y`) or
    // in the singular for one. The last case shows that the sentence does not depend on a file
    // name being given.
    struct {
        QString arquivo;
        std::optional<std::vector<QString>> ignoradas;
        QString esperado;
    } casos[] = {
        {QString(), std::nullopt, resumo},
        {QString(), std::vector<QString>{}, resumo},
        {QStringLiteral("linha <b>1</b>.bls"), std::nullopt,
         t("bls.resumo_arquivo", {{"arquivo", "linha <b>1</b>.bls"}, {"resumo", resumo}})},
        {QStringLiteral("l.bls"), std::vector<QString>{"x", "y"},
         t("bls.resumo_arquivo", {{"arquivo", "l.bls"}, {"resumo", resumo}}) + t("bls.resumo_ignoradas", {{"n", 2}})},
        {QString(), std::vector<QString>{"x"}, resumo + t("bls.resumo_ignorada", {{"n", 1}})},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.esperado.toStdString());
        ImportarBlsDialog d(nullptr, areas, c.arquivo, c.ignoradas);
        QLabel* lb = nullptr;
        // The hint and the summary carry the same object name, so the summary is the caption whose
        // text is not the hint.
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->objectName() == "legenda" && l->text() != t("bls.dica"))
                lb = l;
        ASSERT_NE(lb, nullptr);
        EXPECT_EQ(lb->text(), c.esperado);
        // With plain text, the `<b>` in the file name of the third case is shown as typed and not
        // read as markup.
        EXPECT_EQ(lb->textFormat(), Qt::PlainText);  // a file name is outside text
    }
    // One line is told in the singular.
    EXPECT_NE(t("bls.resumo_ignorada", {{"n", 1}}), t("bls.resumo_ignoradas", {{"n", 1}}));
}

// ---------- review tree ----------

TEST_F(Importar, NewAndRegisteredRobots) {
    definir_config(json::array({area("A", json::array({robo("R1", "10.0.0.1")})),
                                area("Outra", json::array({robo("Q", "10.0.0.2")}))}));
    ImportarBlsDialog d(nullptr, {
                                     // registered in another area, by IP only; leading zeros are a new text
                                     {"A", {{"X", "10.0.0.2"}, {"R1", "010.000.000.001"}, {"N", "10.0.0.9"}}},
                                     {"Nova", {{"K", "10.0.0.1"}}},
                                 });
    ASSERT_EQ(d.tree->topLevelItemCount(), 2);

    QTreeWidgetItem* a = area_linha(d, 0);
    EXPECT_EQ(a->text(BLS_NOME), "A");
    EXPECT_EQ(a->text(BLS_SIT), t("bls.mescla"));
    EXPECT_TRUE(a->isExpanded());
    EXPECT_TRUE(a->font(BLS_NOME).bold());
    EXPECT_TRUE(a->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(a->flags() & Qt::ItemIsUserCheckable);
    // Qt's own spreading of ticks is off, since the dialog works out the area's tick from its
    // tickable robots alone. Here that is R1 and N; X has no check box and does not hold the area
    // back.
    EXPECT_FALSE(a->flags() & Qt::ItemIsAutoTristate);
    EXPECT_EQ(a->checkState(BLS_NOME), Qt::Checked);  // every new robot starts ticked

    // The theme's colour for disabled text, used below to tell a known robot from a new one.
    const QColor cinza = ui::theme::CORES.cor("desabilitado");
    struct {
        const char* nome;
        const char* ip;
        bool novo;
    } esperados[] = {{"X", "10.0.0.2", false}, {"R1", "010.000.000.001", true}, {"N", "10.0.0.9", true}};
    ASSERT_EQ(a->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(esperados[i].nome);
        QTreeWidgetItem* r = a->child(i);
        EXPECT_EQ(r->text(BLS_NOME), esperados[i].nome);
        EXPECT_EQ(r->text(BLS_IP), esperados[i].ip);
        EXPECT_EQ(r->textAlignment(BLS_IP), int(Qt::AlignCenter));
        EXPECT_FALSE(r->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(bool(r->flags() & Qt::ItemIsUserCheckable), esperados[i].novo);
        if (esperados[i].novo) {
            EXPECT_EQ(r->text(BLS_SIT), t("bls.novo"));
            EXPECT_EQ(r->checkState(BLS_NOME), Qt::Checked);
            // An unset foreground, not merely a dark one: a new robot's status is drawn in the
            // tree's normal text colour.
            EXPECT_FALSE(r->data(BLS_SIT, Qt::ForegroundRole).isValid());
        } else {
            EXPECT_EQ(r->text(BLS_SIT), t("bls.ip_cadastrado"));
            EXPECT_FALSE(r->data(BLS_NOME, Qt::CheckStateRole).isValid());  // no check box at all
            EXPECT_EQ(r->foreground(BLS_SIT).color(), cinza);
            // Only the status is greyed. The name and the address of a known robot keep the normal
            // colour.
            EXPECT_FALSE(r->data(BLS_NOME, Qt::ForegroundRole).isValid());
            EXPECT_FALSE(r->data(BLS_IP, Qt::ForegroundRole).isValid());
        }
    }
    // X at index 0 is registered and left out, so what remains is the second and the third child,
    // in tree order.
    EXPECT_EQ(d._filhos_marcaveis(a), (std::vector<QTreeWidgetItem*>{a->child(1), a->child(2)}));

    // Every robot registered: the area starts unticked, and a tick falls back at once.
    QTreeWidgetItem* nova = area_linha(d, 1);
    EXPECT_EQ(nova->text(BLS_SIT), t("bls.area_nova"));
    EXPECT_EQ(nova->checkState(BLS_NOME), Qt::Unchecked);
    EXPECT_TRUE(d._filhos_marcaveis(nova).empty());
    // Setting the tick raises the tree's change signal, and the dialog answers within this call:
    // with no tickable robot below, the area goes back to unticked. No event loop needs to run in
    // between.
    nova->setCheckState(BLS_NOME, Qt::Checked);
    EXPECT_EQ(nova->checkState(BLS_NOME), Qt::Unchecked);
    EXPECT_FALSE(nova->child(0)->data(BLS_NOME, Qt::CheckStateRole).isValid());
}

TEST_F(Importar, TicksSpreadBetweenAreaAndRobots) {
    // K is known by its address, so area A has two tickable robots, R2 and R3, and area B has
    // none, as K2 has that same address.
    definir_config(json::array({area("A", json::array({robo("K", "10.0.0.1")}))}));
    ImportarBlsDialog d(nullptr, {{"A", {{"K", "10.0.0.1"}, {"R2", "10.0.0.2"}, {"R3", "10.0.0.3"}}},
                                  {"B", {{"K2", "10.0.0.1"}}}});
    QTreeWidgetItem* a = area_linha(d, 0);
    QTreeWidgetItem* b = area_linha(d, 1);
    QTreeWidgetItem* r2 = a->child(1);
    QTreeWidgetItem* r3 = a->child(2);

    // The area follows its robots: one of two ticked makes it partly ticked, none of two unticks
    // it, and one ticked again makes it partly ticked once more.
    r2->setCheckState(BLS_NOME, Qt::Unchecked);
    EXPECT_EQ(a->checkState(BLS_NOME), Qt::PartiallyChecked);
    r3->setCheckState(BLS_NOME, Qt::Unchecked);
    EXPECT_EQ(a->checkState(BLS_NOME), Qt::Unchecked);
    r3->setCheckState(BLS_NOME, Qt::Checked);
    EXPECT_EQ(a->checkState(BLS_NOME), Qt::PartiallyChecked);

    // A click on the partly ticked area row ticks it and all its new robots.
    d.show();
    // The row's rectangle is right only once the window has been shown and laid out, so the click
    // has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QRect linha = d.tree->visualItemRect(a);
    // Twenty pixels from the right edge is far from the check box and still inside the row, so
    // this is a click on the row itself. From partly ticked it goes to ticked, not to unticked.
    QTest::mouseClick(d.tree->viewport(), Qt::LeftButton, {}, QPoint(linha.right() - 20, linha.center().y()));
    EXPECT_EQ(a->checkState(BLS_NOME), Qt::Checked);
    EXPECT_EQ(r2->checkState(BLS_NOME), Qt::Checked);
    EXPECT_EQ(r3->checkState(BLS_NOME), Qt::Checked);
    EXPECT_FALSE(a->child(0)->data(BLS_NOME, Qt::CheckStateRole).isValid());  // the known robot

    // Unticking the area unticks its robots; a change of another column spreads nothing.
    a->setCheckState(BLS_NOME, Qt::Unchecked);
    EXPECT_EQ(r2->checkState(BLS_NOME), Qt::Unchecked);
    EXPECT_EQ(r3->checkState(BLS_NOME), Qt::Unchecked);
    // With signals blocked the dialog sees neither change, which leaves a state it would not keep
    // itself: a ticked area over unticked robots, and a new name beside the old status. The change
    // of the address column then arrives with signals on. If the handler reacted to any column, R2
    // would become ticked and the status would turn into that of a new area.
    d.tree->blockSignals(true);
    a->setCheckState(BLS_NOME, Qt::Checked);
    a->setText(BLS_NOME, QStringLiteral("Nova"));
    d.tree->blockSignals(false);
    a->setText(BLS_IP, QStringLiteral("x"));
    EXPECT_EQ(r2->checkState(BLS_NOME), Qt::Unchecked);
    EXPECT_EQ(a->text(BLS_SIT), t("bls.mescla"));  // not recomputed
    // The name goes back with signals on, so that the buttons are tried on the area as it was
    // read.
    a->setText(BLS_NOME, QStringLiteral("A"));

    // Tick all / none.
    botao(&d, t("bls.marcar_todos"))->click();
    EXPECT_EQ(a->checkState(BLS_NOME), Qt::Checked);
    EXPECT_EQ(r2->checkState(BLS_NOME), Qt::Checked);
    EXPECT_EQ(b->checkState(BLS_NOME), Qt::Unchecked);  // nothing new in it
    botao(&d, t("bls.desmarcar"))->click();
    EXPECT_EQ(a->checkState(BLS_NOME), Qt::Unchecked);
    EXPECT_EQ(r2->checkState(BLS_NOME), Qt::Unchecked);
    EXPECT_EQ(r3->checkState(BLS_NOME), Qt::Unchecked);
    EXPECT_EQ(b->checkState(BLS_NOME), Qt::Unchecked);
}

TEST_F(Importar, RenamedAreaSwitchesItsStatus) {
    // The registered area has no robots, which shows that the status depends on the area's name
    // alone.
    definir_config(json::array({area("Solda", json::array())}));
    ImportarBlsDialog d(nullptr, {{"X", {{"R", "10.0.0.1"}}}});
    QTreeWidgetItem* a = area_linha(d, 0);
    // Each name replaces the one before on the same row. White space around it is trimmed before
    // the comparison, while case counts, so `solda` is a new area. An empty name and one with a
    // slash are refused. The closing `Solda` shows that a refusal is not sticky.
    struct {
        const char* nome;
        const char* situacao;
    } casos[] = {
        {"Solda", "bls.mescla"}, {"  Solda\t", "bls.mescla"}, {"solda", "bls.area_nova"}, {"", "bls.nome_recusado"},
        {"CON", apoio::sob_wine() ? "bls.nome_recusado" : "bls.area_nova"},  // a name only Windows refuses
        {"a/b", "bls.nome_recusado"}, {"Solda", "bls.mescla"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Changing the text raises the same signal as a finished edit in the tree, so no editor
        // has to be opened.
        a->setText(BLS_NOME, QString::fromUtf8(c.nome));
        EXPECT_EQ(a->text(BLS_SIT), t(c.situacao));
        EXPECT_EQ(a->checkState(BLS_NOME), Qt::Checked);  // a rename keeps the ticks
        EXPECT_EQ(a->child(0)->checkState(BLS_NOME), Qt::Checked);
    }
}

TEST_F(Importar, ReviewShowsTheNamesTheImportRefuses) {
    // Far beyond the 255 characters that common file systems allow for one folder name.
    const QString longo(300, QLatin1Char('R'));
    // The colon in `C:R` is refused on either system, so the first row stays a refused one
    // wherever the test runs.
    const QString dispositivo = apoio::sob_wine() ? "CON" : "C:R";  // only Windows refuses "CON"
    ImportarBlsDialog d(nullptr, {{"A",
                                   {{dispositivo, "10.0.0.1"},
                                    {"a/b", "10.0.0.2"},
                                    {"..", "10.0.0.3"},
                                    {longo, "10.0.0.4"},
                                    {"ok", "10.0.0.5"},
                                    {"", "10.0.0.6"}}},
                                  {"x:y", {{"R", "10.0.0.7"}}}});
    QTreeWidgetItem* a = area_linha(d, 0);
    const QColor cinza = ui::theme::CORES.cor("desabilitado");
    // Rows 0 to 3 hold the refused names: a device name or a colon, a slash, the parent folder and
    // a name that is too long. Their addresses are new, so the name alone is the reason they
    // cannot be ticked.
    for (int i = 0; i < 4; ++i) {
        QTreeWidgetItem* r = a->child(i);
        SCOPED_TRACE(r->text(BLS_NOME).left(10).toStdString());
        EXPECT_EQ(r->text(BLS_SIT), t("bls.nome_recusado"));
        EXPECT_FALSE(r->data(BLS_NOME, Qt::CheckStateRole).isValid());  // cannot be ticked
        EXPECT_EQ(r->foreground(BLS_SIT).color(), cinza);
    }
    // An empty name becomes the address, which is fine.
    for (int i : {4, 5}) {
        EXPECT_EQ(a->child(i)->text(BLS_SIT), t("bls.novo"));
        EXPECT_EQ(a->child(i)->checkState(BLS_NOME), Qt::Checked);
    }
    // Two of the six robots can be ticked and both are, so the area is fully ticked. The four
    // refused ones do not count, just as registered ones do not.
    EXPECT_EQ(a->checkState(BLS_NOME), Qt::Checked);
    // A new area whose name cannot be a folder: refused, its robots unticked until a rename.
    QTreeWidgetItem* b = area_linha(d, 1);
    EXPECT_EQ(b->text(BLS_SIT), t("bls.nome_recusado"));
    // The robot itself is fit and new. It starts unticked only because its area cannot be made.
    EXPECT_EQ(b->child(0)->text(BLS_SIT), t("bls.novo"));
    EXPECT_EQ(b->child(0)->checkState(BLS_NOME), Qt::Unchecked);
    EXPECT_EQ(b->checkState(BLS_NOME), Qt::Unchecked);
    // The rename clears the refusal but does not tick the robot: that choice is left to the user,
    // so this area brings nothing to the import below.
    b->setText(BLS_NOME, QStringLiteral("Y"));
    EXPECT_EQ(b->text(BLS_SIT), t("bls.area_nova"));
    EXPECT_EQ(b->child(0)->checkState(BLS_NOME), Qt::Unchecked);

    // Import brings what the review showed as new, and no refusal comes afterwards.
    Roteiro r;
    r.responder();
    rodar(r, [&] { d._importar(); });
    ASSERT_EQ(r.caixas.size(), 1u);
    // Two robots, `ok` and the unnamed one, in one area. Area Y has no ticked robot and is neither
    // counted nor created.
    EXPECT_EQ(r.caixas[0].texto, t("bls.importados", {{"n", 2}, {"areas", 1}}));
    EXPECT_EQ(areas_memoria(), json::array({area("A", json::array({robo("ok", "10.0.0.5"), robo("10_0_0_6", "10.0.0.6")}))}));
}

TEST_F(Importar, DoubleClickThatRenamesKeepsTheTicks) {
    ImportarBlsDialog d(nullptr, {{"A", {{"R1", "10.0.0.1"}, {"R2", "10.0.0.2"}}}});
    QTreeWidgetItem* a = area_linha(d, 0);
    // The partly ticked state is the telling one to start from: a click on the row would turn it
    // into ticked, so a click let through by the double click would show at once.
    a->child(1)->setCheckState(BLS_NOME, Qt::Unchecked);
    ASSERT_EQ(a->checkState(BLS_NOME), Qt::PartiallyChecked);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QWidget* vp = d.tree->viewport();
    const QRect linha = d.tree->visualItemRect(a);
    // A third of the row's width lies in the name column. In a dialog 680 wide that is at most
    // about 226, while the name column gets what the fixed 130 and 150 leave over. The spot is
    // also away from the check box.
    const QPoint ponto(linha.left() + linha.width() / 3, linha.center().y());

    // Builds one left-button event and delivers it at once. On a release the button is named as
    // the cause but is no longer among those held down, as in a real event.
    auto evento = [&](QEvent::Type tipo) {
        QMouseEvent ev(tipo, QPointF(ponto), QPointF(vp->mapToGlobal(ponto)), Qt::LeftButton,
                       tipo == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
    };
    // As a platform delivers it (the second press comes before the double click), and as
    // QTest sends it.
    const std::vector<std::function<void()>> duplos = {
        [&] {
            evento(QEvent::MouseButtonPress);
            evento(QEvent::MouseButtonRelease);
            evento(QEvent::MouseButtonPress);
            evento(QEvent::MouseButtonDblClick);
            evento(QEvent::MouseButtonRelease);
        },
        [&] { QTest::mouseDClick(vp, Qt::LeftButton, {}, ponto); },
    };
    for (std::size_t i = 0; i < duplos.size(); ++i) {
        SCOPED_TRACE(i);
        // Without the pause, the first press of this round could count as following the last one
        // of the round before.
        QTest::qWait(QApplication::doubleClickInterval() + 50);  // apart from the last one
        duplos[i]();
        // The tree creates its rename editor as a child of the viewport, so finding a visible line
        // edit there means that the row is being edited.
        auto* editor = vp->findChild<QLineEdit*>();
        EXPECT_TRUE(editor && editor->isVisible()) << "the rename editor opens";
        EXPECT_EQ(a->checkState(BLS_NOME), Qt::PartiallyChecked);
        EXPECT_EQ(a->child(0)->checkState(BLS_NOME), Qt::Checked);
        EXPECT_EQ(a->child(1)->checkState(BLS_NOME), Qt::Unchecked);
        // Escape closes the editor without taking a new name, so the second way of double clicking
        // starts from the same row.
        if (editor)
            QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
    }
    // A single click still ticks the row.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(vp, Qt::LeftButton, {}, ponto);
    EXPECT_EQ(a->checkState(BLS_NOME), Qt::Checked);
    EXPECT_EQ(a->child(1)->checkState(BLS_NOME), Qt::Checked);
}

// ---------- importing ----------

TEST_F(Importar, ImportingTheTickedRobots) {
    using Preparo = std::function<void(ImportarBlsDialog&)>;
    // Makes a preparation step that renames area rows by index. The names are captured by value
    // because the step runs long after this call has returned.
    auto renomear = [](std::vector<std::pair<int, const char*>> nomes) -> Preparo {
        return [nomes](ImportarBlsDialog& d) {
            for (const auto& [i, nome] : nomes)
                d.tree->topLevelItem(i)->setText(BLS_NOME, QString::fromUtf8(nome));
        };
    };
    // The usual starting point: area A with R1 at 10.0.0.1. It also serves as the expected result
    // where an import must change nothing.
    const json a_r1 = json::array({area("A", json::array({robo("R1", "10.0.0.1")}))});
    // One row of the table: the areas before, what the file held, what the user does in the
    // dialog, and what must follow. `importou` decides which set of checks applies, as a refused
    // import must leave memory and file alone.
    struct Caso {
        const char* nome;
        json antes;  // areas (null: no key)
        std::vector<Area> lidas;
        Preparo preparar;
        json depois;
        std::vector<QString> caixas;  // texts, in order
        bool importou;
    };
    const Caso casos[] = {
        {"merged into the area of the same name, name taken: last octet appended", a_r1,
         {{"A", {{"R1", "10.0.0.5"}}}}, {},
         json::array({area("A", json::array({robo("R1", "10.0.0.1"), robo("R1_5", "10.0.0.5")}))}),
         {t("bls.importados", {{"n", 1}, {"areas", 1}})}, true},
        {"two of one name in one row", json::array(), {{"Z", {{"R2", "10.0.0.7"}, {"R2", "10.0.0.8"}}}}, {},
         json::array({area("Z", json::array({robo("R2", "10.0.0.7"), robo("R2_8", "10.0.0.8")}))}),
         {t("bls.importados", {{"n", 2}, {"areas", 1}})}, true},
        {"empty name: the address with underscores; no areas key", nullptr, {{"Z", {{"R", "10.1.2.3"}}}},
         [](ImportarBlsDialog& d) { d.tree->topLevelItem(0)->child(0)->setText(BLS_NOME, QStringLiteral("  ")); },
         json::array({area("Z", json::array({robo("10_1_2_3", "10.1.2.3")}))}),
         {t("bls.importados", {{"n", 1}, {"areas", 1}})}, true},
        {"renamed with white space: trimmed new area at the end", a_r1, {{"X", {{"R", "10.0.0.9"}}}},
         renomear({{0, " Nova "}}),
         json::array({a_r1[0], area("Nova", json::array({robo("R", "10.0.0.9")}))}),
         {t("bls.importados", {{"n", 1}, {"areas", 1}})}, true},
        {"name differing in case: a new area", a_r1, {{"A", {{"R1", "10.0.0.9"}}}}, renomear({{0, "a"}}),
         json::array({a_r1[0], area("a", json::array({robo("R1", "10.0.0.9")}))}),
         {t("bls.importados", {{"n", 1}, {"areas", 1}})}, true},
        {"two rows renamed alike: one area, counted once", json::array(),
         {{"X", {{"R1", "10.0.0.11"}}}, {"Y", {{"R1", "10.0.0.12"}}}}, renomear({{0, "N"}, {1, "N"}}),
         json::array({area("N", json::array({robo("R1", "10.0.0.11"), robo("R1_12", "10.0.0.12")}))}),
         {t("bls.importados", {{"n", 2}, {"areas", 1}})}, true},
        {"same address in two rows: the first one only", json::array(),
         {{"X", {{"R1", "10.0.0.20"}}}, {"Y", {{"R9", "10.0.0.20"}}}}, {},
         json::array({area("X", json::array({robo("R1", "10.0.0.20")}))}),
         {t("bls.importados", {{"n", 1}, {"areas", 1}})}, true},
        {"leading zeros are another address", a_r1, {{"A", {{"R1", "010.000.000.001"}}}}, {},
         json::array({area("A", json::array({robo("R1", "10.0.0.1"), robo("R1_001", "010.000.000.001")}))}),
         {t("bls.importados", {{"n", 1}, {"areas", 1}})}, true},
        {"suffixed name taken too: counted on",
         json::array({area("A", json::array({robo("R1", "10.0.0.1"), robo("R1_5", "10.0.0.2")}))}),
         {{"A", {{"R1", "10.0.0.5"}}}}, {},
         json::array({area("A", json::array({robo("R1", "10.0.0.1"), robo("R1_5", "10.0.0.2"),
                                             robo("R1_5_2", "10.0.0.5")}))}),
         {t("bls.importados", {{"n", 1}, {"areas", 1}})}, true},
        {"empty area row without ticked robots is skipped; unticked robots stay out", json::array(),
         {{"X", {{"R1", "10.0.0.1"}, {"R2", "10.0.0.2"}}}, {"Y", {{"R3", "10.0.0.3"}}}},
         [](ImportarBlsDialog& d) {
             // After these steps row X keeps R1 only, and row Y has neither a name nor a ticked
             // robot. An empty area name matters only where something would be imported into it,
             // so Y raises no warning.
             d.tree->topLevelItem(0)->child(1)->setCheckState(BLS_NOME, Qt::Unchecked);
             d.tree->topLevelItem(1)->setCheckState(BLS_NOME, Qt::Unchecked);
             d.tree->topLevelItem(1)->setText(BLS_NOME, QString());
         },
         json::array({area("X", json::array({robo("R1", "10.0.0.1")}))}),
         {t("bls.importados", {{"n", 1}, {"areas", 1}})}, true},
        {"nothing ticked", a_r1, {{"B", {{"R", "10.0.0.9"}}}},
         [](ImportarBlsDialog& d) { d._marcar_todos(false); }, a_r1, {t("bls.nenhum_novo")}, false},
        {"every address registered", a_r1, {{"B", {{"Q", "10.0.0.1"}}}}, {}, a_r1, {t("bls.nenhum_novo")}, false},
        {"new area name unfit for a folder: its robots start unticked", a_r1, {{"A/B", {{"R", "10.0.0.9"}}}}, {},
         a_r1, {t("bls.nenhum_novo")}, false},
        {"new area name unfit for a folder, robots ticked anyway", a_r1, {{"A/B", {{"R", "10.0.0.9"}}}},
         [](ImportarBlsDialog& d) { d._marcar_todos(true); }, a_r1,
         {t("robos.area_nome_invalido", {{"nome", "A/B"}})}, false},
        {"robot name unfit for a folder cannot be ticked", json::array(),
         {{"C", {{"R:1", "10.0.0.31"}, {"R2", "10.0.0.32"}}}}, [](ImportarBlsDialog& d) { d._marcar_todos(true); },
         json::array({area("C", json::array({robo("R2", "10.0.0.32")}))}),
         {t("bls.importados", {{"n", 1}, {"areas", 1}})}, true},
        {"only unfit robot names: no area made", json::array(), {{"C", {{"..", "10.0.0.31"}}}}, {}, json::array(),
         {t("bls.nenhum_novo")}, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        definir_config(c.antes);
        // Taken after the areas are set, so it holds the exact state that the import starts from.
        const json config_antes = memoria();
        Roteiro r;
        // Counts the calls of the callback, to show that a successful import makes exactly one and
        // a refused import makes none.
        int on_add = 0;
        // The callback pins the order inside the import: first the file is saved, then the owner
        // is told, and last the summary is shown. The window rebuilds its trees from this call, so
        // they are already up to date while the summary is still open. `r` is declared before the
        // dialog and therefore outlives this reference to it.
        ImportarBlsDialog d(nullptr, c.lidas, QStringLiteral("l.bls"), std::nullopt, [&] {
            ++on_add;
            EXPECT_TRUE(existe_gravado()) << "on_add runs after the save";
            EXPECT_TRUE(r.caixas.empty()) << "on_add runs before the summary";
        });
        // Cases with `{}` hold an empty function, which must not be called.
        if (c.preparar)
            c.preparar(d);
        // One answer for each expected box, prepared beforehand since the click does not return
        // until the boxes are closed.
        for (std::size_t i = 0; i < c.caixas.size(); ++i)
            r.responder();
        rodar(r, [&] { botao(&d, t("bls.importar_selecionados"))->click(); });

        // Fatal on purpose: the loop below indexes both lists by the same number.
        ASSERT_EQ(r.caixas.size(), c.caixas.size());
        for (std::size_t i = 0; i < c.caixas.size(); ++i)
            EXPECT_EQ(r.caixas[i].texto, c.caixas[i]) << i;
        if (c.importou) {
            EXPECT_EQ(r.caixas[0].titulo, t("comum.pronto"));
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(areas_memoria(), c.depois);
            // Memory and file are compared with the same expected list, so a change that reached
            // only one of them is caught.
            EXPECT_EQ(gravado()["areas"], c.depois);
            EXPECT_EQ(on_add, 1);
            // Only the areas changed, in place.
            json resto = memoria();
            // What remains without the areas must be equal key by key and in the same order, as
            // `ordered_json` compares both.
            resto.erase("areas");
            json resto_antes = config_antes;
            resto_antes.erase("areas");
            EXPECT_EQ(resto, resto_antes);
        } else {
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_EQ(memoria(), config_antes);
            // Nothing was written, not even an unchanged configuration.
            EXPECT_FALSE(existe_gravado());
            EXPECT_EQ(on_add, 0);
        }
    }
}

TEST_F(Importar, AreaWithoutNameStopsTheWholePress) {
    definir_config(json::array());
    const json antes = memoria();
    int on_add = 0;
    ImportarBlsDialog d(nullptr, {{"X", {{"R1", "10.0.0.31"}}}, {"Y", {{"R2", "10.0.0.32"}}}}, QString(),
                        std::nullopt, [&] { ++on_add; });
    // A space and a tab are empty once trimmed. The nameless area is the second one, so the import
    // meets a good area first and must not keep its robot.
    area_linha(d, 1)->setText(BLS_NOME, QStringLiteral(" \t"));

    Roteiro r;
    r.responder();
    rodar(r, [&] { d._importar(); });
    ASSERT_EQ(r.caixas.size(), 1u);
    EXPECT_EQ(r.caixas[0].icone, QMessageBox::Warning);
    EXPECT_EQ(r.caixas[0].titulo, t("comum.aviso"));
    EXPECT_EQ(r.caixas[0].texto, t("bls.area_sem_nome"));
    EXPECT_EQ(memoria(), antes);  // the first area's robot did not stay either
    EXPECT_FALSE(existe_gravado());
    EXPECT_EQ(on_add, 0);
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The refusal leaves the ticks alone, so the user only has to give the name and press again.
    EXPECT_EQ(area_linha(d, 1)->child(0)->checkState(BLS_NOME), Qt::Checked);

    // Named now: one press imports both areas.
    area_linha(d, 1)->setText(BLS_NOME, QStringLiteral("Y2"));
    // A fresh script starts with no recorded boxes, so the indexes below refer to the second press
    // alone.
    Roteiro de_novo;
    de_novo.responder();
    rodar(de_novo, [&] { d._importar(); });
    ASSERT_EQ(de_novo.caixas.size(), 1u);
    EXPECT_EQ(de_novo.caixas[0].texto, t("bls.importados", {{"n", 2}, {"areas", 2}}));
    EXPECT_EQ(gravado()["areas"], json::array({area("X", json::array({robo("R1", "10.0.0.31")})),
                                               area("Y2", json::array({robo("R2", "10.0.0.32")}))}));
    // One call over both presses: the refused one made none.
    EXPECT_EQ(on_add, 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// The memory must match the file, so when the file cannot be written the robots must not stay in
// memory either, or the next save would bring them in unasked.
TEST_F(Importar, SaveFailureImportsNothingAndStaysOpen) {
    definir_config(json::array({area("A", json::array({robo("R1", "10.0.0.1")}))}));
    const json antes = memoria();
    // It has to come after `definir_config`, which clears whatever stands at that path and would
    // lift the block.
    bloquear_gravacao();
    int on_add = 0;
    ImportarBlsDialog d(nullptr, {{"A", {{"R2", "10.0.0.2"}}}, {"B", {{"R3", "10.0.0.3"}}}}, QString(), std::nullopt,
                        [&] { ++on_add; });
    // Shown first, so that being visible after the failure means that it stayed open.
    d.show();
    Roteiro r;
    r.responder();
    rodar(r, [&] { d._importar(); });
    ASSERT_EQ(r.caixas.size(), 1u);
    EXPECT_EQ(r.caixas[0].icone, QMessageBox::Critical);
    EXPECT_EQ(r.caixas[0].titulo, t("comum.erro"));
    // Translating the message with an empty error gives its fixed opening. The system's own text
    // follows and differs between machines, so it is not compared.
    EXPECT_TRUE(r.caixas[0].texto.startsWith(t("bls.erro_salvar", {{"erro", ""}})));
    EXPECT_EQ(memoria(), antes);
    EXPECT_EQ(on_add, 0);
    EXPECT_TRUE(d.isVisible());
    // The log carries the same error as the box. `section` with index 2 takes everything from the
    // third line on: of a text such as `a`, an empty line and `b`, it returns `b`.
    EXPECT_TRUE(registrou(linhas_log(), t("log.salvar_config_falhou", {{"erro", r.caixas[0].texto.section(u'\n', 2)}})));

    // Once the file can be written, the same press works.
    fs::remove_all(cfg::caminho_config());
    Roteiro de_novo;
    de_novo.responder();
    rodar(de_novo, [&] { d._importar(); });
    ASSERT_EQ(de_novo.caixas.size(), 1u);
    EXPECT_EQ(de_novo.caixas[0].texto, t("bls.importados", {{"n", 2}, {"areas", 2}}));
    EXPECT_EQ(gravado()["areas"].size(), 2u);
    // Still one: the press that failed to save did not call it.
    EXPECT_EQ(on_add, 1);
}

// ---------- the window's robot list commands ----------

class JanelaBls : public Base {
protected:
    // Held by pointer so that it can be created after the configuration is ready and destroyed
    // before the fixture is taken down.
    std::unique_ptr<ui::janela::MainWindow> w;
    fs::path pasta;  // where the test's list files lie

    // The arguments of one call to a file chooser, kept so that a test can check what the user
    // would have been shown.
    struct Pedido {
        QWidget* parent = nullptr;
        QString titulo, caminho, filtro;
    };
    // Opening and saving are recorded apart. An empty list also proves that the command stopped
    // before asking for a file.
    std::vector<Pedido> pedidos_abrir, pedidos_salvar;
    // Shared by both choosers. An empty text stands for a cancelled choice.
    QString resposta;  // the chooser's answer

    // The order counts: the configuration comes before the window, which fills its trees from it,
    // and the log is drained at the end to drop the start-up lines. The choosers are replaced by
    // functions that record the request and return `resposta` at once, so no file dialog opens.
    void SetUp() override {
        Base::SetUp();
        definir_config(json::array({area("A", json::array({robo("R1", "10.0.0.1")}))}));
        // A fixed answer keeps the window from depending on whether the machine has a system tray.
        ui::tray::definir_verificacao_bandeja([] { return false; });
        w = std::make_unique<ui::janela::MainWindow>();
        w->ganchos.encerrar = [] {};
        w->_timer_log->stop();  // the test reads the log queue itself
        w->escolher_bls_abrir = [this](QWidget* p, const QString& ti, const QString& c, const QString& f) {
            pedidos_abrir.push_back({p, ti, c, f});
            return resposta;
        };
        w->escolher_bls_salvar = [this](QWidget* p, const QString& ti, const QString& c, const QString& f) {
            pedidos_salvar.push_back({p, ti, c, f});
            return resposta;
        };
        w->show();
        QApplication::processEvents();
        pasta = amb.raiz() / "listas";
        fs::create_directories(pasta);
        linhas_log();
    }
    // The window goes first, while the tray check is still the test's own, and the base drains the
    // log last, which also removes lines written while the window closes.
    void TearDown() override {
        w.reset();
        ui::tray::definir_verificacao_bandeja({});
        Base::TearDown();
    }
    // Full path of a list file in the form the choosers return it.
    QString em_pasta(const std::string& nome) const { return core::caminhos::para_qstring(pasta / nome); }
    // Where both file choosers are expected to start.
    static QString dados() { return core::caminhos::para_qstring(cfg::dir_dados()); }
};

TEST_F(JanelaBls, ImportRefusedWhileBusyAndCancelled) {
    apoio::escrever_arquivo(pasta / "l.bls", "+B\nR9>10.0.0.9\n");
    resposta = em_pasta("l.bls");
    w->_definir_ocupado(true);
    bool abriu = false;
    Roteiro r(1500);
    // The step takes any window at all and notes that it came. The single `=` is meant: it sets
    // the flag and returns true.
    r.passo([&](QWidget*) { return abriu = true; });
    // Armed by hand and not through `rodar`, which would fail the test because the expected window
    // never comes.
    r.armar();
    w->btn_bls->click();
    // Leaves time for a window that is opened from the event loop and not directly by the click.
    QTest::qWait(100);
    EXPECT_FALSE(abriu);
    // While the window is busy the command stops before the chooser, so the user is not asked for
    // a file that would then be refused.
    EXPECT_TRUE(pedidos_abrir.empty());
    EXPECT_TRUE(linhas_log().isEmpty());
    w->_definir_ocupado(false);

    // No file chosen: nothing at all.
    resposta.clear();
    Roteiro r2(1500);
    r2.passo([&](QWidget*) { return abriu = true; });
    r2.armar();
    w->btn_bls->click();
    QTest::qWait(100);
    EXPECT_FALSE(abriu);
    // Exactly one request in total: the press while busy added none, and this one got as far as
    // the chooser.
    ASSERT_EQ(pedidos_abrir.size(), 1u);
    EXPECT_EQ(pedidos_abrir[0].parent, w.get());
    EXPECT_EQ(pedidos_abrir[0].titulo, t("robos.abrir_bls"));
    EXPECT_EQ(pedidos_abrir[0].caminho, dados());
    EXPECT_EQ(pedidos_abrir[0].filtro, t("robos.filtro_bls"));
    EXPECT_TRUE(linhas_log().isEmpty());
}

TEST_F(JanelaBls, ImportOfBadOrUnreadableFiles) {
    // The first line has no arrow and the second names an area without robots, so the file is
    // readable but holds no robot.
    apoio::escrever_arquivo(pasta / "ruim.bls", "nada aqui\n+So area\n");
    // A folder with the name of a list file: it exists, but cannot be read as one.
    fs::create_directories(pasta / "pasta.bls");
    apoio::escrever_arquivo(pasta / "grande.bls", "R1>10.0.0.1\n");
    // One byte over the limit, the smallest size that is refused. The file still begins with a
    // valid robot, so its size is the reason and not its content.
    fs::resize_file(pasta / "grande.bls", core::bls::MAX_BYTES + 1);
    // Two kinds of failure: a file that was read or measured and found unfit gives a warning, and
    // one that cannot be read gives an error. `falta.bls` is not created anywhere.
    struct {
        std::string nome;
        QMessageBox::Icon icone;
        QString titulo;
        QString inicio;  // the box's text starts with it
    } casos[] = {
        {"ruim.bls", QMessageBox::Warning, t("robos.arquivo_invalido"), t("bls.erro_sem_robos")},
        {"grande.bls", QMessageBox::Warning, t("robos.arquivo_invalido"), t("bls.erro_arquivo_grande", {{"limite", 16}})},
        {"pasta.bls", QMessageBox::Critical, t("comum.erro"), t("robos.erro_ler_arquivo", {{"erro", ""}})},
        {"falta.bls", QMessageBox::Critical, t("comum.erro"), t("robos.erro_ler_arquivo", {{"erro", ""}})},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        resposta = em_pasta(c.nome);
        Roteiro r;
        r.responder();
        rodar(r, [&] { w->_importar_bls(); });
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].icone, c.icone);
        EXPECT_EQ(r.caixas[0].titulo, c.titulo);
        EXPECT_TRUE(r.caixas[0].texto.startsWith(c.inicio)) << r.caixas[0].texto.toStdString();
        // The warnings have a fixed text and are compared whole. The error boxes end with the
        // system's message, so only their opening was checked above.
        if (c.icone == QMessageBox::Warning) {
            EXPECT_EQ(r.caixas[0].texto, c.inicio);
        }
        EXPECT_TRUE(linhas_log().isEmpty());
        // The review dialog is not created for a file without usable content.
        EXPECT_TRUE(w->findChildren<ImportarBlsDialog*>().isEmpty());
    }
    EXPECT_FALSE(existe_gravado());
}

TEST_F(JanelaBls, ImportReviewsTheFileAndFillsTheWindowTrees) {
    apoio::escrever_arquivo(pasta / "linha 1.bls",
                            "COMAU_LIST_START\nR0>10.0.0.1\nsem seta\n+A\nR1>10.0.0.1\nR2>10.0.0.2\n+Pintura\n"
                            "P1>10.0.1.1\nEND_COMAU_LIST\n");
    resposta = em_pasta("linha 1.bls");
    Roteiro r;
    // Becomes null when the dialog is deleted, which is how the test sees that the window does not
    // keep it.
    QPointer<ImportarBlsDialog> visto;
    // The step checks the review from inside the modal dialog and then presses import. The file
    // has R0 before any area, R1 and R2 under A, and P1 under Pintura: 3 areas and 4 robots. Only
    // `sem seta` counts as ignored; the start and end markers do not.
    r.passo([&](QWidget* m) {
         auto* d = qobject_cast<ImportarBlsDialog*>(m);
         if (!d)
             return false;
         visto = d;
         EXPECT_EQ(d->parent(), w.get());
         const QString resumo = t("bls.resumo_arquivo",
                                  {{"arquivo", "linha 1.bls"}, {"resumo", t("bls.resumo", {{"areas", 3}, {"robos", 4}})}}) +
                                t("bls.resumo_ignorada", {{"n", 1}});
         bool achou = false;
         for (QLabel* l : d->findChildren<QLabel*>())
             achou = achou || l->text() == resumo;
         EXPECT_TRUE(achou) << "summary";
         // Robots before any area line go to an area named after the file.
         EXPECT_EQ(d->tree->topLevelItemCount(), 3);
         EXPECT_EQ(d->tree->topLevelItem(0)->text(BLS_NOME), "linha 1");
         EXPECT_EQ(d->tree->topLevelItem(0)->checkState(BLS_NOME), Qt::Unchecked);  // 10.0.0.1 is registered
         EXPECT_EQ(d->tree->topLevelItem(1)->text(BLS_SIT), t("bls.mescla"));
         // This click returns only once the summary box has been closed, so the answer chained
         // after this step is needed while the step is still running.
         botao(d, t("bls.importar_selecionados"))->click();
         return true;
     }).responder();
    rodar(r, [&] { w->btn_bls->click(); });
    ASSERT_EQ(r.caixas.size(), 1u);
    EXPECT_EQ(r.caixas[0].texto, t("bls.importados", {{"n", 2}, {"areas", 2}}));
    EXPECT_TRUE(visto.isNull());  // each file gets its own dialog, gone once it has closed

    // The read is logged with every robot counted, the registered one too.
    EXPECT_TRUE(registrou(linhas_log(), t("log.bls_lido", {{"arquivo", "linha 1.bls"},
                                                           {"areas", 3},
                                                           {"robos", 4},
                                                           {"ignoradas", 1}})));
    // R2 joins the existing area after R1, and the new area goes to the end. No area named after
    // the file appears, since its one robot was already known.
    const json esperado = json::array({area("A", json::array({robo("R1", "10.0.0.1"), robo("R2", "10.0.0.2")})),
                                       area("Pintura", json::array({robo("P1", "10.0.1.1")}))});
    EXPECT_EQ(gravado()["areas"], esperado);
    // on_add saved and rebuilt both trees.
    ASSERT_EQ(w->arvore_robos->topLevelItemCount(), 2);
    EXPECT_EQ(w->arvore_robos->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(w->arvore_robos->topLevelItem(1)->text(0), "Pintura");
    // The index by address is rebuilt along with the trees. A robot missing from it would be in
    // the tree but not found by its address.
    EXPECT_EQ(w->_itens_por_ip.count(QStringLiteral("10.0.1.1")), 1u);
    EXPECT_EQ(w->_itens_por_ip.count(QStringLiteral("10.0.0.2")), 1u);
}

TEST_F(JanelaBls, ExportNamesTheFileAndReports) {
    // The export also runs while a backup does: it only reads the robot list.
    w->_definir_ocupado(true);
    const json antes = memoria();
    // The extension is added only when the name has none. `lista.txt` and `a.b.c` keep theirs. A
    // final dot leaves the extension empty, so `lista.` becomes `lista..bls`, and a name that is
    // only `.bls` counts as a name without extension and becomes `.bls.bls`.
    struct {
        const char* escolhido;
        const char* gravado;
    } casos[] = {
        {"lista", "lista.bls"}, {"lista.txt", "lista.txt"}, {"lista.", "lista..bls"},
        {".bls", ".bls.bls"},   {"lista.bls", "lista.bls"}, {"a.b.c", "a.b.c"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.escolhido);
        resposta = em_pasta(c.escolhido);
        Roteiro r;
        r.responder();
        rodar(r, [&] { w->btn_exportar_bls->click(); });
        ASSERT_EQ(r.caixas.size(), 1u);
        const QString nome = QString::fromUtf8(c.gravado);
        EXPECT_EQ(r.caixas[0].titulo, t("comum.info"));
        EXPECT_EQ(r.caixas[0].texto, t("robos.bls_exportado", {{"arquivo", nome}, {"areas", 1}, {"robos", 1}}));
        EXPECT_TRUE(registrou(linhas_log(), t("log.bls_gravado", {{"arquivo", nome}, {"areas", 1}, {"robos", 1}})));
        ASSERT_TRUE(fs::is_regular_file(pasta / c.gravado));
        EXPECT_NE(apoio::ler_arquivo(pasta / c.gravado).find("R1>10.0.0.1"), std::string::npos);
        // Where the extension was added, nothing may be left under the name as it was typed.
        if (std::string(c.escolhido) != c.gravado) {
            EXPECT_FALSE(fs::exists(pasta / c.escolhido));
        }
        // Several cases write the same file, for example `lista` and `lista.bls`. Left in place,
        // it would bring up the question about replacing it, and the script has no answer for
        // that.
        fs::remove(pasta / c.gravado);
    }
    // One request for each case. The first one stands for all in the checks below.
    ASSERT_EQ(pedidos_salvar.size(), std::size(casos));
    EXPECT_EQ(pedidos_salvar[0].parent, w.get());
    EXPECT_EQ(pedidos_salvar[0].titulo, t("robos.salvar_bls"));
    // The chooser opens in the data folder with a file name already proposed.
    EXPECT_EQ(pedidos_salvar[0].caminho, core::caminhos::para_qstring(cfg::dir_dados() / "robos.bls"));
    EXPECT_EQ(pedidos_salvar[0].filtro, t("robos.filtro_bls"));
    EXPECT_EQ(memoria(), antes);
    EXPECT_FALSE(existe_gravado());
    w->_definir_ocupado(false);

    // Cancelled: nothing.
    resposta.clear();
    Roteiro r(1500);
    bool abriu = false;
    r.passo([&](QWidget*) { return abriu = true; });
    r.armar();
    w->_exportar_bls();
    QTest::qWait(100);
    EXPECT_FALSE(abriu);
    EXPECT_TRUE(linhas_log().isEmpty());
}

TEST_F(JanelaBls, ExportAsksBeforeReplacingTheFileReallyWritten) {
    // The real save chooser: "out" typed over an existing "out.bls" asks about "out.bls".
    w->escolher_bls_salvar = {};
    const fs::path alvo = cfg::dir_dados() / "out.bls";
    for (const auto resposta_pergunta : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(resposta_pergunta == QMessageBox::Yes ? "replace" : "keep");
        // Written again in each round, so that the old content shows whether the file was
        // replaced.
        apoio::escrever_arquivo(alvo, "antigo");
        Roteiro r;
        r.passo([](QWidget* m) {
            auto* d = qobject_cast<QFileDialog*>(m);
            if (!d)
                return false;
            // The object name that Qt gives the name field in its own, non-native file dialog.
            auto* nome = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_NE(nome, nullptr);
            if (nome)
                nome->setText(QStringLiteral("out"));
            // Queued, so that the step returns first. Accepting opens the question about the
            // existing file, and that box is for the next step of the script to answer.
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            return true;
        });
        // Answers the question of the file dialog itself. It must name `out.bls`, so the extension
        // has to be added before the dialog looks for an existing file.
        r.responder(resposta_pergunta);
        if (resposta_pergunta == QMessageBox::No) {
            // The chooser stays open after "No"; then it is cancelled.
            r.passo([](QWidget* m) {
                auto* d = qobject_cast<QFileDialog*>(m);
                if (!d)
                    return false;
                d->reject();
                return true;
            });
        } else {
            // After "Yes" the export goes on and reports, which makes a second box to close.
            r.responder();
        }
        rodar(r, [&] { w->_exportar_bls(); });
        ASSERT_GE(r.caixas.size(), 1u);
        EXPECT_NE(r.caixas[0].texto.indexOf(QStringLiteral("out.bls")), -1) << r.caixas[0].texto.toStdString();
        if (resposta_pergunta == QMessageBox::No) {
            EXPECT_EQ(r.caixas.size(), 1u);
            // Neither the question nor the cancelled dialog touched the file.
            EXPECT_EQ(apoio::ler_arquivo(alvo), "antigo");
            EXPECT_TRUE(linhas_log().isEmpty());
        } else {
            ASSERT_EQ(r.caixas.size(), 2u);
            EXPECT_EQ(r.caixas[1].texto, t("robos.bls_exportado", {{"arquivo", "out.bls"}, {"areas", 1}, {"robos", 1}}));
            EXPECT_NE(apoio::ler_arquivo(alvo).find("R1>10.0.0.1"), std::string::npos);
        }
        // The name as typed, without its extension, must not have been written in either round.
        EXPECT_FALSE(fs::exists(cfg::dir_dados() / "out"));
    }

    // A name the chooser confirmed without its extension ("out." is written as "out..bls"):
    // the window asks itself.
    w->escolher_bls_salvar = [](QWidget*, const QString&, const QString&, const QString&) {
        return core::caminhos::para_qstring(cfg::dir_dados() / "out.");
    };
    // The dot at the end counts as no extension, so `.bls` is added after the choice and the
    // result is a file that the chooser did not ask about.
    const fs::path outro = cfg::dir_dados() / "out..bls";
    for (const auto resposta_pergunta : {QMessageBox::No, QMessageBox::Yes}) {
        apoio::escrever_arquivo(outro, "antigo");
        Roteiro r;
        // Here the first box is the window's own question, not the file dialog's.
        r.responder(resposta_pergunta);
        if (resposta_pergunta == QMessageBox::Yes)
            r.responder();
        rodar(r, [&] { w->_exportar_bls(); });
        ASSERT_GE(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].icone, QMessageBox::Question);
        EXPECT_EQ(r.caixas[0].texto, t("robos.substituir_arquivo", {{"arquivo", "out..bls"}}));
        // Both answers in one comparison: the exported robot is in the file exactly when the
        // answer was "Yes".
        EXPECT_EQ(apoio::ler_arquivo(outro).find("R1>10.0.0.1") != std::string::npos,
                  resposta_pergunta == QMessageBox::Yes);
        // "No" ends the export after the question, while "Yes" brings the report as a second box.
        EXPECT_EQ(r.caixas.size(), resposta_pergunta == QMessageBox::Yes ? 2u : 1u);
    }
}

// An export that cannot be made shows one box, writes nothing to the log and leaves the target as
// it was. The reasons differ in when they are found, before or after the user is asked for a file.
TEST_F(JanelaBls, ExportFailures) {
    struct {
        const char* nome;
        json areas;
        bool pergunta;  // the file chooser is asked
        QMessageBox::Icon icone;
        QString titulo;
        QString inicio;
    } casos[] = {
        {"no area", nullptr, false, QMessageBox::Information, t("comum.info"), t("bls.erro_nada_exportar")},
        {"areas without robots", json::array({area("A", json::array()), json{{"name", "B"}}}), false,
         QMessageBox::Information, t("comum.info"), t("bls.erro_nada_exportar")},
        {"only invalid addresses", json::array({area("A", json::array({robo("R", "10.0.0.300")}))}), true,
         QMessageBox::Information, t("comum.info"), t("bls.erro_nada_exportar")},
        {"target is a folder", json::array({area("A", json::array({robo("R", "10.0.0.3")}))}), true,
         QMessageBox::Critical, t("comum.erro"), t("robos.erro_gravar_arquivo", {{"erro", ""}})},
    };
    // A folder under the chosen name makes the last case fail on writing. It also shows, in the
    // cases before, that nothing replaced it.
    fs::create_directories(pasta / "alvo.bls");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        definir_config(c.areas);
        // The fixture keeps requests from one case to the next, so the count has to start again
        // from zero.
        pedidos_salvar.clear();
        resposta = em_pasta("alvo.bls");
        Roteiro r;
        r.responder();
        rodar(r, [&] { w->_exportar_bls(); });
        EXPECT_EQ(pedidos_salvar.size(), c.pergunta ? 1u : 0u);
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].icone, c.icone);
        EXPECT_EQ(r.caixas[0].titulo, c.titulo);
        EXPECT_TRUE(r.caixas[0].texto.startsWith(c.inicio)) << r.caixas[0].texto.toStdString();
        EXPECT_TRUE(linhas_log().isEmpty());
        EXPECT_TRUE(fs::is_directory(pasta / "alvo.bls"));  // left as it was
    }
}

}  // namespace
