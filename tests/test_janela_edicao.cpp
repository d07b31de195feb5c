// Robot list editing on the Robots tab and the about box launch, on a real main window
// (offscreen), with config.json checked on disk after each change.
#include "tests/test_dialogs_modal.h"

#include "core/backup.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/segredo.h"
#include "tests/support/apoio.h"
#include "ui/dialogs/robo_edit.h"
#include "ui/dialogs/sobre.h"
#include "ui/janela.h"
#include "ui/tray.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace cfg = core::config;
using json = nlohmann::ordered_json;
using core::i18n::t;
using teste_modal::Roteiro;
using ui::dialogs::RoboEditDialog;
using ui::janela::MainWindow;

class Edicao : public ::testing::Test {
protected:
    // Declared before w, so the temporary environment is still there when the window is destroyed.
    apoio::AmbienteTemp amb;
    std::unique_ptr<MainWindow> w;

    void SetUp() override {
        // Sets the configuration in memory without writing a file. Until a first save
        // gravado_bruto() has no value, which several tests use as proof that nothing was saved.
        definir_config(json::object());
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("pt_BR"));
        ui::tray::definir_verificacao_bandeja([] { return false; });
    }
    void TearDown() override {
        // The window is destroyed before the tray check is put back and the log drained, so it
        // sees neither change while alive.
        w.reset();
        ui::tray::definir_verificacao_bandeja({});
        apoio::drenar_log();
    }

    // A test configuration with `areas` (or without the key when it is null).
    static void definir_config(const json& areas, bool com_backup = true) {
        auto trava = cfg::trava_dados();
        json c = json::object();
        c["idioma"] = "pt_BR";
        c["ftp_default_user"] = "yq";
        c["ftp_default_password"] = "yq";
        // Null and an empty object both leave the key out, while an empty array is kept as
        // "areas": []. SetUp uses the empty object and AboutBoxStatusLine the null.
        if (!areas.is_null() && !(areas.is_object() && areas.empty()))
            c["areas"] = areas;
        if (com_backup)
            c["backup"] = {{"destino", "/srv/bk"}, {"max_copies", 10}, {"max_concurrent", 3}, {"timeout_segundos", 20}};
        c["log"] = {{"nivel", "INFO"}, {"arquivo", ""}};
        // Keeps a check at start from opening a window in the middle of a modal script.
        c["atualizacao"] = {{"verificar_ao_iniciar", false}};
        // Replaces the whole configuration, so no key set by an earlier test survives.
        cfg::config() = std::move(c);
    }

    MainWindow& abrir() {
        w = std::make_unique<MainWindow>();
        w->ganchos.encerrar = [] {};
        w->show();
        QApplication::processEvents();
        return *w;
    }

    static json memoria() {
        // The copy is made while the lock is held, so the caller may read it freely afterwards. It
        // is a snapshot: a later change needs a new call.
        auto trava = cfg::trava_dados();
        return cfg::config();
    }
    static std::optional<std::string> gravado_bruto() {
        // No value means never saved, which is different from an empty file. Comparing the raw
        // text before and after an action shows that the file was not rewritten with other
        // content.
        if (!fs::exists(cfg::caminho_config()))
            return std::nullopt;
        return apoio::ler_arquivo(cfg::caminho_config());
    }
    // Throws when the file is missing or is not JSON, so it fits only after a save that is
    // expected to have worked.
    static json gravado() { return json::parse(apoio::ler_arquivo(cfg::caminho_config())); }

    static std::vector<std::string> nomes_areas(const json& c) {
        std::vector<std::string> r;
        // An area without a name yields an empty string and a configuration without areas an empty
        // list, so a comparison fails cleanly instead of throwing.
        for (const json& a : c.value("areas", json::array()))
            r.push_back(a.value("name", ""));
        return r;
    }
    static std::vector<std::string> chaves(const json& registro) {
        std::vector<std::string> r;
        // ordered_json iterates in insertion order, so the result shows the position of the keys
        // in the record as well as their presence.
        for (auto it = registro.begin(); it != registro.end(); ++it)
            r.push_back(it.key());
        return r;
    }

    // Selects the row of an area, or of a robot in it; nothing selected for no area.
    void selecionar(const std::optional<QString>& area, const std::optional<QString>& robo = std::nullopt) {
        QTreeWidget* arvore = w->arvore_robos;
        // The old selection is dropped first. With no area given the function stops right after
        // this, which is how the "nothing selected" cases are set up.
        arvore->clearSelection();
        arvore->setCurrentItem(nullptr);
        if (!area)
            return;
        for (int i = 0; i < arvore->topLevelItemCount(); ++i) {
            QTreeWidgetItem* a = arvore->topLevelItem(i);
            // Compares the exact text of the first column, so "Linha A" and "linha a" are
            // different rows. When names repeat, the first match is taken.
            if (a->text(0) != *area)
                continue;
            if (!robo) {
                arvore->setCurrentItem(a);
                return;
            }
            for (int j = 0; j < a->childCount(); ++j)
                if (a->child(j)->text(0) == *robo) {
                    arvore->setCurrentItem(a->child(j));
                    return;
                }
        }
        // Does not stop the test: the action then runs with nothing selected, and this message
        // tells why the checks after it fail.
        ADD_FAILURE() << "no row " << area->toStdString() << " / " << robo.value_or("-").toStdString();
    }

    // Runs `acao` with the script answering its modal windows; nothing may be left waiting.
    static void rodar(Roteiro& r, const std::function<void()>& acao) {
        // Must come before the action, which does not return until its modal windows are closed.
        // For the same reason the results can be checked right after it, without waiting.
        r.armar();
        acao();
        EXPECT_TRUE(r.completo()) << "an expected window never came";
        EXPECT_FALSE(r.estourou()) << "a modal window was left open";
    }

    // Script steps.
    static Roteiro::Passo entrada(std::optional<QString> texto, QString* visto = nullptr) {
        return [texto, visto](QWidget* m) {
            auto* d = qobject_cast<QInputDialog*>(m);
            if (!d)
                return false;
            // Read before the new text replaces it, so the caller sees what the prompt was opened
            // with; RenameArea checks the prefilled name this way.
            if (visto)
                *visto = d->textValue();
            if (texto) {
                d->setTextValue(*texto);
                d->accept();
            } else {
                // No text stands for the operator cancelling, which is different from confirming
                // an empty text.
                d->reject();
            }
            return true;
        };
    }
    struct Campos {
        // An empty string clears a field, while no value leaves it alone. For the password that is
        // the difference between removing it and keeping it.
        std::optional<QString> nome, ip, usuario, senha;  // no value: left as opened
    };
    static Roteiro::Passo editor(Campos c, bool salvar = true, QString* titulo = nullptr) {
        return [c, salvar, titulo](QWidget* m) {
            auto* d = qobject_cast<RoboEditDialog*>(m);
            if (!d)
                return false;
            if (titulo)
                *titulo = d->windowTitle();
            if (c.nome)
                d->e_nome->setText(*c.nome);
            if (c.ip)
                d->e_ip->setText(*c.ip);
            if (c.usuario)
                d->e_user->setText(*c.usuario);
            if (c.senha)
                d->e_pass->setText(*c.senha);
            auto* caixa = d->findChild<QDialogButtonBox*>();
            // Clicks the real button instead of calling accept(), so the dialog's own handling of
            // Ok runs. When it refuses the input the editor needs a further step to cancel it, as
            // in NamesTooLongForAFolderAreRefused.
            caixa->button(salvar ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return true;
        };
    }
};

TEST_F(Edicao, NewAreaNamesTable) {
    definir_config(json::array({{{"name", "Linha A"}, {"robots", json::array()}}}));
    abrir();
    struct Caso {
        std::optional<QString> digitado;  // no value: the input is cancelled
        const char* aviso;                // key of the warning, or nullptr
        std::vector<std::string> areas;   // afterwards
    };
    // The rows build on each other in one window, so each list holds everything accepted so far.
    // Names are trimmed and then compared with case: "linha a" is accepted beside "Linha A", but "
    // Linha A " is refused.
    std::vector<Caso> casos = {
        {QString("linha a"), nullptr, {"Linha A", "linha a"}},
        {QString("  Linha B  "), nullptr, {"Linha A", "linha a", "Linha B"}},
        {QString("  Linha A "), "robos.area_existe", {"Linha A", "linha a", "Linha B"}},
        {QString("   "), nullptr, {"Linha A", "linha a", "Linha B"}},
        {std::nullopt, nullptr, {"Linha A", "linha a", "Linha B"}},
        {QString("A/B"), "robos.area_nome_invalido", {"Linha A", "linha a", "Linha B"}},
        {QString("C:"), "robos.area_nome_invalido", {"Linha A", "linha a", "Linha B"}},
        {QString("Solda 2"), nullptr, {"Linha A", "linha a", "Linha B", "Solda 2"}},
    };
    // A name only Windows refuses.
    if (apoio::sob_wine())
        casos.push_back({QString("CON"), "robos.area_nome_invalido", {"Linha A", "linha a", "Linha B", "Solda 2"}});
    else
        casos.push_back({QString("CON"), nullptr, {"Linha A", "linha a", "Linha B", "Solda 2", "CON"}});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado.value_or("<cancel>").toStdString());
        // Taken again for each row, because earlier rows may already have saved the file.
        const auto antes = gravado_bruto();
        Roteiro r;
        // The steps follow the order of the windows: first the name prompt, then the warning if
        // the row expects one.
        r.passo(entrada(c.digitado));
        if (c.aviso)
            r.responder();
        rodar(r, [&] { w->_nova_area(); });

        EXPECT_EQ(nomes_areas(memoria()), c.areas);
        if (c.aviso) {
            ASSERT_EQ(r.caixas.size(), 1u);
            EXPECT_EQ(r.caixas[0].titulo, t("comum.aviso"));
            // The message quotes the trimmed name. The rows with a warning all have typed text, so
            // the dereference holds.
            EXPECT_EQ(r.caixas[0].texto, t(c.aviso, {{"nome", c.digitado->trimmed()}}));
        } else {
            EXPECT_TRUE(r.caixas.empty());
        }
        // A row may save only if it was confirmed, not refused and not blank: "   " trims to
        // nothing, so it gives neither a warning nor a save.
        const bool muda = !c.aviso && c.digitado && !c.digitado->trimmed().isEmpty();
        if (!muda) {
            EXPECT_EQ(gravado_bruto(), antes) << "nothing may be saved";
        } else {
            const json g = gravado();
            EXPECT_EQ(nomes_areas(g), c.areas);
            // The new area is appended last, with these two keys in this order and an empty list
            // rather than a missing one.
            EXPECT_EQ(chaves(g["areas"].back()), (std::vector<std::string>{"name", "robots"}));
            EXPECT_EQ(g["areas"].back()["robots"], json::array());
            // The trees follow.
            EXPECT_EQ(w->arvore_robos->topLevelItemCount(), int(c.areas.size()));
        }
    }
}

TEST_F(Edicao, NewRobotJoinsTheSelectedAreaWithAUniqueAddress) {
    // R1 has no credentials and B has no "robots" key, so the test also covers records that lack
    // those parts.
    definir_config(json::array({{{"name", "A"}, {"robots", json::array({{{"name", "R1"}, {"ip", "10.0.0.1"}}})}},
                                {{"name", "B"}}}));
    abrir();

    {  // nothing selected
        selecionar(std::nullopt);
        Roteiro r;
        r.responder();
        rodar(r, [&] { w->_novo_robo(); });
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].texto, t("robos.selecione_area"));
        // No save has happened yet in this test, so the file must not even exist.
        EXPECT_FALSE(gravado_bruto());
    }
    {  // an address that a robot of another area has
        selecionar(QString("B"));
        QString titulo;
        Roteiro r;
        // The editor closes on Ok and the address is refused afterwards: no step cancels it, and
        // rodar() would report a window left open.
        r.passo(editor({QString("Novo"), QString("10.0.0.1"), {}, {}}, true, &titulo)).responder();
        rodar(r, [&] { w->_novo_robo(); });
        EXPECT_EQ(titulo, t("robos.novo_robo"));
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].texto, t("robos.ip_ja_cadastrado", {{"ip", "10.0.0.1"}}));
        EXPECT_FALSE(gravado_bruto());
        // A refused robot must not leave an empty list behind in an area that had none.
        EXPECT_FALSE(memoria()["areas"][1].contains("robots"));
    }
    {  // cancelled
        selecionar(QString("B"));
        Roteiro r;
        r.passo(editor({QString("X"), QString("10.0.0.5"), {}, {}}, false));
        rodar(r, [&] { w->_novo_robo(); });
        EXPECT_FALSE(gravado_bruto());
    }
    {  // a robot row selected: the robot joins its area; a name already used is fine
        // The selected row is the robot, so the area has to be found through its parent.
        selecionar(QString("A"), QString("R1"));
        Roteiro r;
        // " R1 " is stored as "R1", the name of the robot already there. Adding accepts a repeated
        // name and insists on a new address; EditRobotNamesAddressesAndPassword shows the reverse
        // for editing.
        r.passo(editor({QString(" R1 "), QString("10.0.0.2"), {}, {}}));
        rodar(r, [&] { w->_novo_robo(); });
        EXPECT_TRUE(r.caixas.empty());
        const json g = gravado();
        ASSERT_EQ(g["areas"][0]["robots"].size(), 2u);
        const json& novo = g["areas"][0]["robots"][1];
        EXPECT_EQ(chaves(novo), (std::vector<std::string>{"name", "ip", "user", "password"}));
        // Credentials left untouched are written as empty strings, not left out.
        EXPECT_EQ(novo, (json{{"name", "R1"}, {"ip", "10.0.0.2"}, {"user", ""}, {"password", ""}}));
    }
    {  // into an area without a robots list, with its own credentials
        selecionar(QString("B"));
        Roteiro r;
        r.passo(editor({QString("R9"), QString("10.0.0.9"), QString(" op "), QString("s3gr3d0")}));
        rodar(r, [&] { w->_novo_robo(); });
        // Memory holds the password in the clear, while the file checked below holds its protected
        // form. The user name is trimmed from " op " to "op".
        const json m = memoria();
        ASSERT_EQ(m["areas"][1]["robots"].size(), 1u);
        EXPECT_EQ(m["areas"][1]["robots"][0]["user"], "op");
        EXPECT_EQ(m["areas"][1]["robots"][0]["password"], "s3gr3d0");
        // The raw text is searched, so the password would be found under any key, not just in this
        // robot's record.
        const std::string bruto = *gravado_bruto();
        EXPECT_EQ(bruto.find("s3gr3d0"), std::string::npos) << "password stored in the clear";
        const std::string guardada = gravado()["areas"][1]["robots"][0]["password"];
        // Two separate conditions: the stored text is recognised as protected, and it can be
        // turned back into the password that was typed.
        EXPECT_TRUE(plataforma::protegido(guardada));
        EXPECT_EQ(plataforma::desproteger(guardada), "s3gr3d0");
        EXPECT_EQ(w->arvore_robos->topLevelItem(1)->childCount(), 1);
    }
}

TEST_F(Edicao, EditRobotNamesAddressesAndPassword) {
    // The first record has an unusual key order, an extra key "x" and no "user", so that the
    // checks on disk can show what an edit moves, keeps and adds.
    definir_config(json::array(
        {{{"name", "A"}, {"robots", json::array({{{"ip", "10.0.0.1"}, {"name", "R1"}, {"x", 1}, {"password", "velha"}}})}},
         {{"name", "B"}, {"robots", json::array({{{"name", "R2"}, {"ip", "10.0.0.2"}, {"user", "u"}, {"password", ""}}})}}}));
    abrir();

    {  // nothing selected
        selecionar(std::nullopt);
        Roteiro r;
        r.responder();
        rodar(r, [&] { w->_editar_selecionado(); });
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].texto, t("robos.selecione_area_ou_robo"));
    }

    struct Caso {
        const char* caso;
        QString atual;  // the robot's name before
        Campos campos;
        const char* aviso;
        QString nome_depois;
        // Each row gives a value, which the comparison in the loop dereferences without a test; a
        // new row must do the same.
        std::optional<std::string> senha_depois;  // in memory; no value: key absent
    };
    const std::vector<Caso> casos = {
        {"name of a robot of another area", "R1", {QString("R2"), {}, {}, {}}, "robos.nome_duplicado", "R1", "velha"},
        {"case differs, address of another robot, password untouched", "R1",
         {QString("r2"), QString("10.0.0.2"), {}, {}}, nullptr, "r2", "velha"},
        {"own name kept, password cleared", "r2", {QString("r2"), {}, {}, QString("")}, nullptr, "r2", ""},
        {"new password, trimmed", "r2", {{}, QString("10.0.0.3"), QString("op"), QString(" nova ")}, nullptr, "r2",
         "nova"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        const auto antes = gravado_bruto();
        selecionar(QString("A"), c.atual);
        QString titulo;
        Roteiro r;
        r.passo(editor(c.campos, true, &titulo));
        if (c.aviso)
            r.responder();
        rodar(r, [&] { w->_editar_selecionado(); });
        EXPECT_EQ(titulo, t("robos.ctx_editar_robo"));

        // Editing keeps the robot's position, so index 0 stays right through all the rows even
        // though its name changes.
        const json robo = memoria()["areas"][0]["robots"][0];
        EXPECT_EQ(QString::fromStdString(robo["name"]), c.nome_depois);
        EXPECT_EQ(robo["password"], *c.senha_depois);
        if (c.aviso) {
            ASSERT_EQ(r.caixas.size(), 1u);
            EXPECT_EQ(r.caixas[0].texto, t(c.aviso, {{"nome", *c.campos.nome}}));
            EXPECT_EQ(gravado_bruto(), antes);
            // Skips the checks on disk: the refused row is the first one, and no file exists yet
            // for gravado() to read.
            continue;
        }
        EXPECT_TRUE(r.caixas.empty());
        // On disk: the record keeps its keys' places, a missing key goes last; the password
        // is protected.
        const json g = gravado()["areas"][0]["robots"][0];
        // The edited values stay where they were, "x" survives, and "user", missing at first, is
        // added at the end.
        EXPECT_EQ(chaves(g), (std::vector<std::string>{"ip", "name", "x", "password", "user"}));
        EXPECT_EQ(g["x"], 1);
        const std::string guardada = g["password"];
        // An empty password is written as an empty string and not in protected form, so it must
        // not go through desproteger() here.
        if (c.senha_depois->empty()) {
            EXPECT_EQ(guardada, "");
        } else {
            EXPECT_TRUE(plataforma::protegido(guardada));
            // " nova " was typed and "nova" comes back, so the password is trimmed before it is
            // protected.
            EXPECT_EQ(plataforma::desproteger(guardada), *c.senha_depois);
        }
        EXPECT_EQ(QString::fromStdString(g["name"]), c.nome_depois);
    }
    // The other robot was never touched.
    EXPECT_EQ(memoria()["areas"][1]["robots"][0],
              (json{{"name", "R2"}, {"ip", "10.0.0.2"}, {"user", "u"}, {"password", ""}}));
}

TEST_F(Edicao, RenameArea) {
    definir_config(json::array({{{"name", "A"}, {"robots", json::array()}},
                                {{"name", "B"}, {"robots", json::array({{{"name", "R"}, {"ip", "1.1.1.1"}}})}}}));
    abrir();
    struct Caso {
        std::optional<QString> digitado;
        const char* aviso;
        std::vector<std::string> areas;
    };
    // Confirming the area's own name, with or without spaces, changes nothing and gives no
    // warning. Another area's name is refused even with a leading space, and the last row is the
    // one real rename, with a letter outside ASCII.
    const std::vector<Caso> casos = {
        {QString("B"), nullptr, {"A", "B"}},
        {QString("  B "), nullptr, {"A", "B"}},
        {std::nullopt, nullptr, {"A", "B"}},
        {QString(" A"), "robos.area_existe", {"A", "B"}},
        {QString("x:y"), "robos.area_nome_invalido", {"A", "B"}},
        {QString(" Célula 3 "), nullptr, {"A", "Célula 3"}},
    };
    // Follows the current name of the second area, because each row has to find it again in the
    // tree.
    QString atual = "B";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado.value_or("<cancel>").toStdString());
        const auto antes = gravado_bruto();
        selecionar(atual);
        QString preenchido;
        Roteiro r;
        r.passo(entrada(c.digitado, &preenchido));
        if (c.aviso)
            r.responder();
        rodar(r, [&] { w->_editar_selecionado(); });
        // The prompt must open with the present name, including in the rows after a cancelled or
        // refused attempt.
        EXPECT_EQ(preenchido, atual);
        EXPECT_EQ(nomes_areas(memoria()), c.areas);
        if (c.aviso) {
            ASSERT_EQ(r.caixas.size(), 1u);
            EXPECT_EQ(r.caixas[0].texto, t(c.aviso, {{"nome", c.digitado->trimmed()}}));
        }
        // Memory tells whether the row renamed the area. If it did, the file must agree; if not,
        // the file must be as before, which here means still absent.
        if (nomes_areas(memoria()).back() != atual.toStdString()) {
            const json g = gravado();
            EXPECT_EQ(nomes_areas(g), c.areas);
            // Renaming must carry the area's robots along, not replace the record with an empty
            // one.
            EXPECT_EQ(g["areas"][1]["robots"].size(), 1u);
            atual = QString::fromStdString(c.areas.back());
        } else {
            EXPECT_EQ(gravado_bruto(), antes);
        }
    }
    // Makes sure that a rename really took place; otherwise the loop could pass through the
    // unchanged branch alone.
    EXPECT_EQ(atual, "Célula 3");
}

TEST_F(Edicao, RemoveAreaAndRobotAskFirst) {
    // "dup" occurs twice in A and once in B, so removal by name can be seen to take both in the
    // selected area and none outside it.
    definir_config(json::array({{{"name", "A"},
                                 {"robots", json::array({{{"name", "dup"}, {"ip", "1.1.1.1"}},
                                                         {{"name", "solo"}, {"ip", "1.1.1.2"}},
                                                         {{"name", "dup"}, {"ip", "1.1.1.3"}}})}},
                                {{"name", "B"}, {"robots", json::array({{{"name", "dup"}, {"ip", "2.2.2.2"}}})}}}));
    abrir();
    // Lists addresses because names repeat. The index is a position in the current list: once A is
    // removed, 0 means B.
    auto robos_de = [](const json& c, std::size_t i) {
        std::vector<std::string> r;
        for (const json& x : c["areas"][i]["robots"])
            r.push_back(x["ip"]);
        return r;
    };

    {  // nothing selected
        selecionar(std::nullopt);
        Roteiro r;
        r.responder();
        rodar(r, [&] { w->_remover_selecionado(); });
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].texto, t("robos.selecione_area_ou_robo"));
    }
    struct Caso {
        const char* caso;
        QString area;
        std::optional<QString> robo;
        QMessageBox::StandardButton resposta;
        QString titulo, texto;
        std::vector<std::string> areas, ips_a;
    };
    // The rows are cumulative. The question about area A counts 3 robots at first and 1 after both
    // "dup" are removed. In the last row A is gone, so ips_a holds B's address.
    const std::vector<Caso> casos = {
        {"area, no", "A", std::nullopt, QMessageBox::No, t("robos.ctx_remover_area"),
         t("robos.remover_area_pergunta", {{"nome", "A"}, {"n", 3}}), {"A", "B"}, {"1.1.1.1", "1.1.1.2", "1.1.1.3"}},
        {"robot, no", "A", QString("dup"), QMessageBox::No, t("robos.ctx_remover_robo"),
         t("robos.remover_robo_pergunta", {{"nome", "dup"}}), {"A", "B"}, {"1.1.1.1", "1.1.1.2", "1.1.1.3"}},
        {"robot, yes: every robot of that name in the area", "A", QString("dup"), QMessageBox::Yes,
         t("robos.ctx_remover_robo"), t("robos.remover_robo_pergunta", {{"nome", "dup"}}), {"A", "B"}, {"1.1.1.2"}},
        {"area, yes", "A", std::nullopt, QMessageBox::Yes, t("robos.ctx_remover_area"),
         t("robos.remover_area_pergunta", {{"nome", "A"}, {"n", 1}}), {"B"}, {"2.2.2.2"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        const auto antes = gravado_bruto();
        selecionar(c.area, c.robo);
        Roteiro r;
        r.responder(c.resposta);
        rodar(r, [&] { w->_remover_selecionado(); });
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].icone, QMessageBox::Question);
        EXPECT_EQ(r.caixas[0].titulo, c.titulo);
        EXPECT_EQ(r.caixas[0].texto, c.texto);
        EXPECT_EQ(nomes_areas(memoria()), c.areas);
        EXPECT_EQ(robos_de(memoria(), 0), c.ips_a);
        // The refusals come before any save, so for them the comparison means that still no file
        // exists.
        if (c.resposta == QMessageBox::No) {
            EXPECT_EQ(gravado_bruto(), antes);
        } else {
            EXPECT_EQ(nomes_areas(gravado()), c.areas);
            EXPECT_EQ(robos_de(gravado(), 0), c.ips_a);
        }
    }
    // B's robot of the same name was never touched.
    EXPECT_EQ(memoria()["areas"][0]["robots"][0]["name"], "dup");
}

TEST_F(Edicao, UnreadablePasswordStaysWithItsRobotOnly) {
    // A password protected for another user or machine reads as empty here; its text is
    // written back while the robot's password is not edited, and is never handed to a robot
    // that takes the address later.
    const std::string alheia = "dpapi:" + QByteArray(120, '\x2a').toBase64().toStdString();  // a blob's size
    // These two lines check the premise: the text is recognised as protected and yet cannot be
    // read here. Without both, the rest of the test would prove nothing.
    ASSERT_TRUE(plataforma::protegido(alheia));
    ASSERT_FALSE(plataforma::desproteger(alheia));
    definir_config(json::array(
        {{{"name", "A"}, {"robots", json::array({{{"name", "R1"}, {"ip", "10.0.0.1"}, {"user", ""}, {"password", alheia}}})}}}));
    // The text goes through the file because it is loading that turns an unreadable password into
    // an empty one. Set in memory alone, it would stay there as ordinary text.
    apoio::escrever_arquivo(cfg::caminho_config(), memoria().dump(2));
    cfg::carregar_config();
    // Memory now has nothing to write back, so the text found on disk after the next edits must
    // have been kept somewhere else.
    ASSERT_EQ(memoria()["areas"][0]["robots"][0]["password"], "");
    abrir();

    selecionar(QString("A"), QString("R1"));
    Roteiro r1;
    // Changes the user alone, leaving the password field as the dialog opened it.
    r1.passo(editor({{}, {}, QString("op"), {}}));
    rodar(r1, [&] { w->_editar_selecionado(); });
    EXPECT_EQ(gravado()["areas"][0]["robots"][0]["user"], "op");
    EXPECT_EQ(gravado()["areas"][0]["robots"][0]["password"], alheia);

    // A new address with the password untouched: the text follows the robot.
    selecionar(QString("A"), QString("R1"));
    Roteiro r1b;
    r1b.passo(editor({{}, QString("10.0.0.9"), {}, {}}));
    rodar(r1b, [&] { w->_editar_selecionado(); });
    EXPECT_EQ(gravado()["areas"][0]["robots"][0]["ip"], "10.0.0.9");
    EXPECT_EQ(gravado()["areas"][0]["robots"][0]["password"], alheia);

    selecionar(QString("A"), QString("R1"));
    Roteiro r2;
    r2.responder(QMessageBox::Yes);
    rodar(r2, [&] { w->_remover_selecionado(); });
    EXPECT_EQ(gravado()["areas"][0]["robots"], json::array());

    selecionar(QString("A"));
    Roteiro r3;
    // Same address as the removed robot, another name and no password: the case in which the old
    // text could be attached to the wrong robot.
    r3.passo(editor({QString("Novo"), QString("10.0.0.9"), {}, {}}));
    rodar(r3, [&] { w->_novo_robo(); });
    EXPECT_EQ(gravado()["areas"][0]["robots"][0]["password"], "");
    // Searches the whole file, so the text may not linger under another key either.
    EXPECT_EQ(apoio::ler_arquivo(cfg::caminho_config()).find(alheia), std::string::npos);
}

TEST_F(Edicao, NamesTooLongForAFolderAreRefused) {
    definir_config(json::array({{{"name", "A"}, {"robots", json::array()}}}));
    abrir();
    // One character more than 255, the usual limit for a single file or folder name.
    const QString longo(256, QLatin1Char('R'));
    {
        Roteiro r;
        r.passo(entrada(longo)).responder();
        rodar(r, [&] { w->_nova_area(); });
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].texto, t("robos.area_nome_invalido", {{"nome", longo}}));
    }
    {
        selecionar(QString("A"));
        Roteiro r;
        // The name is refused while the editor is in use, so after the warning a third step has to
        // cancel it; without that step a modal window would be left open.
        r.passo(editor({longo, QString("10.0.0.1"), {}, {}})).responder().passo(editor({{}, {}, {}, {}}, false));
        rodar(r, [&] { w->_novo_robo(); });
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].texto, t("robo.nome_invalido", {{"nome", longo}}));
    }
    // Neither refusal may leave a trace, in memory or on disk.
    EXPECT_EQ(nomes_areas(memoria()), (std::vector<std::string>{"A"}));
    EXPECT_EQ(memoria()["areas"][0]["robots"], json::array());
    EXPECT_FALSE(gravado_bruto());
}

TEST_F(Edicao, FailedSaveStillShowsTheChangeKeptInMemory) {
    definir_config(json::array({{{"name", "A"}, {"robots", json::array()}}}));
    abrir();
    fs::create_directories(cfg::caminho_config());  // a folder where the file goes: every save fails
    {
        Roteiro r;
        // The second step answers the error box of the failed save. The name itself is valid, so
        // no other warning is expected.
        r.passo(entrada(QString("Nova"))).responder();
        rodar(r, [&] { w->_nova_area(); });
        ASSERT_EQ(r.caixas.size(), 1u);
        EXPECT_EQ(r.caixas[0].icone, QMessageBox::Critical);
        // The system's own error text varies, so the message is built with an empty reason,
        // trimmed, and used as the expected beginning.
        EXPECT_TRUE(r.caixas[0].texto.startsWith(t("comum.erro_salvar_config", {{"erro", ""}}).trimmed()));
    }
    // The tree is refreshed even though the save failed, so the operator sees the area that memory
    // now holds.
    ASSERT_EQ(w->arvore_robos->topLevelItemCount(), 2);
    EXPECT_EQ(w->arvore_robos->topLevelItem(1)->text(0), "Nova");

    selecionar(QString("Nova"));
    Roteiro r;
    r.passo(editor({QString("R1"), QString("10.0.0.1"), {}, {}})).responder();
    rodar(r, [&] { w->_novo_robo(); });
    ASSERT_EQ(r.caixas.size(), 1u);
    EXPECT_EQ(r.caixas[0].icone, QMessageBox::Critical);
    ASSERT_EQ(w->arvore_robos->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(w->_itens_por_ip.count(QStringLiteral("10.0.0.1")), 1u);  // the Backup tab too
    // The totals count the unsaved area and its robot: A and Nova make 2 areas, with 1 robot.
    EXPECT_EQ(w->statusBar()->currentMessage(),
              t("backup.barra_status", {{"areas", 2}, {"robos", 1}, {"destino", "/srv/bk"}}));

    // A second try meets what the operator can see.
    Roteiro de_novo;
    // The same name is now refused as existing, which shows that memory, not the file, decides
    // what is a duplicate.
    de_novo.passo(entrada(QString("Nova"))).responder();
    rodar(de_novo, [&] { w->_nova_area(); });
    ASSERT_EQ(de_novo.caixas.size(), 1u);
    EXPECT_EQ(de_novo.caixas[0].texto, t("robos.area_existe", {{"nome", "Nova"}}));
}

TEST_F(Edicao, MarkupInOutsideValuesIsShownAsText) {
    const QString marcado = QStringLiteral("<b>R9: <u>x");  // refused everywhere: the colon
    definir_config(json::array({{{"name", "A"}, {"robots", json::array()}}}));
    {
        auto trava = cfg::trava_dados();
        // Changed before the window is opened, so the folder with markup is in place from the
        // start.
        cfg::config()["backup"]["destino"] = "/srv/<b>bk";
    }
    abrir();
    // Each message box: the text as given, shown as plain text.
    struct Visto {
        QString texto;
        // Starts as AutoText, so the later comparison with PlainText fails unless a step has
        // really read a window that sets it.
        Qt::TextFormat formato = Qt::AutoText;
    };
    // Used in place of responder() because the text format has to be recorded too. Both values are
    // read before the click that closes the box.
    auto caixa = [](Visto* v) -> Roteiro::Passo {
        return [v](QWidget* m) {
            auto* mb = qobject_cast<QMessageBox*>(m);
            if (!mb)
                return false;
            v->texto = mb->text();
            v->formato = mb->textFormat();
            mb->button(QMessageBox::Ok)->click();
            return true;
        };
    };
    {  // the robot editor's warning
        selecionar(QString("A"));
        Visto v;
        Roteiro r;
        // Three windows in order: the editor with the refused name, the warning, and the editor
        // again, now cancelled.
        r.passo(editor({marcado, QString("10.0.0.9"), {}, {}})).passo(caixa(&v)).passo(editor({{}, {}, {}, {}}, false));
        rodar(r, [&] { w->_novo_robo(); });
        EXPECT_EQ(v.texto, t("robo.nome_invalido", {{"nome", marcado}}));
        EXPECT_EQ(v.formato, Qt::PlainText);
        EXPECT_NE(v.texto.indexOf(QStringLiteral("< >")), -1) << "the forbidden characters are listed whole";
    }
    {  // a new area's name
        Visto v;
        Roteiro r;
        // Two steps are enough here: the name prompt is already closed when the warning appears.
        r.passo(entrada(marcado)).passo(caixa(&v));
        rodar(r, [&] { w->_nova_area(); });
        EXPECT_EQ(v.texto, t("robos.area_nome_invalido", {{"nome", marcado}}));
        EXPECT_EQ(v.formato, Qt::PlainText);
    }
    {  // the about box's state line carries the backup folder
        Visto v;
        Roteiro r;
        r.passo([&](QWidget* m) {
            auto* d = qobject_cast<ui::dialogs::SobreDialog*>(m);
            if (!d)
                return false;
            // If no label has this object name, the text stays empty and the format AutoText, so
            // the checks below fail instead of passing unnoticed.
            if (auto* lb = d->findChild<QLabel*>(QStringLiteral("legenda"))) {
                v.texto = lb->text();
                v.formato = lb->textFormat();
            }
            d->reject();
            return true;
        });
        rodar(r, [&] { w->_mostrar_sobre(); });
        EXPECT_NE(v.texto.indexOf(QStringLiteral("/srv/<b>bk")), -1);
        EXPECT_EQ(v.formato, Qt::PlainText);
    }
}

TEST_F(Edicao, AboutBoxStatusLine) {
    struct Caso {
        const char* caso;
        json areas;
        bool com_backup;
        bool ocupado;
        QString esperado;
    };
    // The null in the first row leaves "areas" out and com_backup is false, so the line must cope
    // with both keys missing and show "?" as the folder. In the second, A has 2 robots, B no list
    // and C has 1, which gives 3 areas and 3 robots.
    const std::vector<Caso> casos = {
        {"nothing configured", json(), false, false,
         t("sobre.estado", {{"estado", t("sobre.ocioso")}, {"areas", 0}, {"robos", 0}, {"destino", "?"}})},
        {"areas, one without robots, while busy",
         json::array({{{"name", "A"}, {"robots", json::array({{{"name", "a"}, {"ip", "1"}}, {{"name", "b"}, {"ip", "2"}}})}},
                      {{"name", "B"}},
                      {{"name", "C"}, {"robots", json::array({{{"name", "c"}, {"ip", "3"}}})}}}),
         true, true, t("sobre.estado", {{"estado", t("sobre.ocupado")}, {"areas", 3}, {"robos", 3}, {"destino", "/srv/bk"}})},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        definir_config(c.areas, c.com_backup);
        abrir();
        // Sets the flag directly, without _definir_ocupado(), since the state line is all that is
        // under test.
        w->_ocupado = c.ocupado;
        QString linha;
        Roteiro r;
        r.passo([&](QWidget* m) {
            auto* d = qobject_cast<ui::dialogs::SobreDialog*>(m);
            if (!d)
                return false;
            EXPECT_EQ(d->parentWidget(), w.get());
            if (auto* lb = d->findChild<QLabel*>(QStringLiteral("legenda")))
                linha = lb->text();
            // Goes through the dialog's own Close button, so the test also needs that button to be
            // there and to end the window.
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
            return true;
        });
        rodar(r, [&] { w->_mostrar_sobre(); });
        EXPECT_EQ(linha, c.esperado);
        EXPECT_NE(linha.indexOf(t(c.ocupado ? "sobre.ocupado" : "sobre.ocioso")), -1);
        // Cleared before the window is destroyed, so it does not go down in the busy state. The
        // reset then leaves no window alive while the next row replaces the configuration.
        w->_ocupado = false;
        w.reset();
    }
}

}  // namespace
