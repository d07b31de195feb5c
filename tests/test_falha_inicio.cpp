// The message box of a start-up that cannot go on: when it can be shown, what it says, and
// the box itself (the real program under a display: test_inicio).
#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/segredo.h"
#include "tests/support/apoio.h"
#include "ui/falha_inicio.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
namespace fi = ui::falha_inicio;
using core::i18n::t;

namespace {

// The rows fix which setting wins: a platform argument beats QT_QPA_PLATFORM. With the variable at
// "xcb" and "-platform offscreen" given, no box is expected; with "offscreen" and "-platform xcb",
// one is.
TEST(FalhaInicio, BoxOnlyWhereADisplayCanShowIt) {
    const struct {
        // An unset variable (nullopt) and one set to "" are separate inputs, and the third and
        // fourth rows expect the same answer for both.
        std::optional<std::string> qpa, display, wayland;
        std::vector<std::string> args;
        // The two answers differ only where neither DISPLAY nor WAYLAND_DISPLAY names a display:
        // Windows needs neither.
        bool linux_, windows;
    } casos[] = {
        {std::nullopt, ":5", std::nullopt, {}, true, true},
        {std::nullopt, std::nullopt, "wayland-0", {}, true, true},
        {std::nullopt, std::nullopt, std::nullopt, {}, false, true},
        {"", "", "", {}, false, true},
        {"xcb", ":5", std::nullopt, {}, true, true},
        {"windows", std::nullopt, std::nullopt, {}, false, true},
        {"offscreen", ":5", "wayland-0", {}, false, false},
        {"minimal", ":5", std::nullopt, {}, false, false},
        {"OffScreen:size=800x600", ":5", std::nullopt, {}, false, false},
        {"offscreen;xcb", ":5", std::nullopt, {}, false, false},
        {"xcb", ":5", std::nullopt, {"-platform", "offscreen"}, false, false},
        {std::nullopt, ":5", std::nullopt, {"--platform", "minimal"}, false, false},
        {"offscreen", ":5", std::nullopt, {"-platform", "xcb"}, true, true},
    };
    for (const auto& c : casos) {
        apoio::AmbienteTemp amb;
        const std::pair<const char*, const std::optional<std::string>*> vars[] = {
            {"QT_QPA_PLATFORM", &c.qpa}, {"DISPLAY", &c.display}, {"WAYLAND_DISPLAY", &c.wayland}};
        for (const auto& [nome, valor] : vars) {
            // This asks whether the optional holds a value, not whether the string is empty, so
            // the row of "" sets the variables instead of removing them.
            if (*valor)
                amb.set(nome, **valor);
            else
                amb.unset(nome);
        }
        std::vector<std::string> textos{"quorvex"};
        textos.insert(textos.end(), c.args.begin(), c.args.end());
        // The pointers lead into the strings of textos, so textos must be complete by now: a later
        // insertion could move the strings and leave argv dangling.
        std::vector<char*> argv;
        for (std::string& s : textos)
            argv.push_back(s.data());
        // As in main, argv[argc] is null. The count passed on is textos.size(), without this
        // entry: "-platform offscreen" gives argc 3 and four pointers.
        argv.push_back(nullptr);
        const bool esperado = apoio::sob_wine() ? c.windows : c.linux_;
        EXPECT_EQ(fi::tela_disponivel(static_cast<int>(textos.size()), argv.data()), esperado)
            << "QT_QPA_PLATFORM=" << c.qpa.value_or("(unset)") << " DISPLAY=" << c.display.value_or("(unset)")
            << " WAYLAND_DISPLAY=" << c.wayland.value_or("(unset)") << " args=" << c.args.size();
    }
}

// The loaded catalogue is shared by the whole process, and these tests leave it on the last
// language they went through.
class FalhaInicioTexto : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;
    // Runs even when an ASSERT ends the test early, so the next test still starts in pt_BR.
    void TearDown() override { core::i18n::carregar(QStringLiteral("pt_BR")); }

    template <class E>
    static std::exception_ptr erro(E e) {
        // Makes the pointer without a throw at the call site. The exception is stored as type E,
        // so callers must pass the exact type: a base reference would slice it.
        return std::make_exception_ptr(std::move(e));
    }
    // The text in every language names the file and carries the error's own text.
    void nomeia(const fi::Falha& f, const QString& tambem = {}) {
        for (const auto& idioma : core::i18n::IDIOMAS) {
            // The language must be loaded before texto is called; the same Falha serves every
            // pass, so nothing in it may depend on the language.
            core::i18n::carregar(QString::fromLatin1(idioma.codigo));
            const QString s = fi::texto(f);
            EXPECT_TRUE(s.contains(f.arquivo)) << idioma.codigo << ": " << s.toStdString();
            EXPECT_TRUE(s.contains(fi::erro_no_idioma(f))) << idioma.codigo << ": " << s.toStdString();
            if (!tambem.isEmpty()) {
                EXPECT_TRUE(s.contains(tambem)) << idioma.codigo << ": " << s.toStdString();
            }
            // File name and error joined are not enough. With 30 and 20 characters, the text must
            // be longer than 90.
            EXPECT_GT(s.size(), f.arquivo.size() + fi::erro_no_idioma(f).size() + 40) << idioma.codigo << ": no advice";
            // A title that starts with "inicio." would be the catalogue key itself, not its text.
            EXPECT_FALSE(fi::titulo().startsWith("inicio.")) << idioma.codigo;
        }
    }
};

// The kind follows from the stage, the exception's type and, for errors of no special type, the
// state of the key store.
TEST_F(FalhaInicioTexto, EachFailureNamesItsFileAndWhatToDo) {
    const QString config = core::caminhos::para_qstring(core::config::caminho_config());
    using fi::Etapa;
    using fi::Tipo;

    fi::Falha f = fi::classificar(Etapa::config, erro(core::config::ErroConfig("config.json is not valid JSON")));
    EXPECT_EQ(f.tipo, Tipo::config_invalida);
    EXPECT_EQ(f.arquivo, config);
    EXPECT_EQ(f.erro, QStringLiteral("config.json is not valid JSON"));
    nomeia(f);

    // The folder "falta" is not created and the error is built by hand, so no file is opened. The
    // name goes through UTF-16 because a narrow string would depend on the system's code page.
    const fs::path log = amb.raiz() / "falta" / QString::fromUtf8("registro ção.log").toStdU16String();
    f = fi::classificar(Etapa::log, erro(core::log::ErroArquivoLog(ENOENT, log)));
    EXPECT_EQ(f.tipo, Tipo::log);
    EXPECT_EQ(f.arquivo, core::caminhos::para_qstring(log));
    EXPECT_TRUE(f.erro.startsWith(QStringLiteral("cannot open the log file ") + core::caminhos::para_qstring(log))) << f.erro.toStdString();
    nomeia(f, config);  // where the log file is named

    const fs::path pasta = amb.raiz() / "sem_escrita";
    f = fi::classificar(Etapa::config, erro(fs::filesystem_error("cannot write", pasta,
                                                                  std::make_error_code(std::errc::read_only_file_system))));
    EXPECT_EQ(f.tipo, Tipo::config_nao_gravada);
    // The file named is the path inside the exception, not the configuration file that the other
    // config-stage cases expect.
    EXPECT_EQ(f.arquivo, core::caminhos::para_qstring(pasta));
    nomeia(f);

    // Any other error: a key failure only when the key store really has no key.
    f = fi::classificar(Etapa::config, erro(std::runtime_error("something else")));
    EXPECT_EQ(f.tipo, Tipo::outra);
    EXPECT_EQ(f.arquivo, config);
    nomeia(f);
    f = fi::classificar(Etapa::resto, erro(std::runtime_error("no window")));
    EXPECT_EQ(f.tipo, Tipo::outra);
    // An int has no what(), yet the failure must still carry some text.
    f = fi::classificar(Etapa::resto, std::make_exception_ptr(42));
    EXPECT_EQ(f.tipo, Tipo::outra);
    EXPECT_FALSE(f.erro.isEmpty());

    // A file where the key's folder must be: no key can be made.
    const fs::path sem_chave = amb.raiz() / "chave_impossivel";
    // Nothing can be created below a regular file, not even by a privileged user, whom removed
    // folder permissions would not stop.
    apoio::escrever_arquivo(sem_chave, "");
    plataforma::configurar_chave(sem_chave / "sub", false);
    plataforma::esquecer_chave();
    if (apoio::sob_wine()) {
        // DPAPI keeps its key with the user's logon: nothing here can take it away.
        f = fi::classificar(Etapa::config, erro(std::runtime_error("the system could not protect the password")));
        EXPECT_EQ(f.tipo, Tipo::outra);
    } else {
        f = fi::classificar(Etapa::config, erro(std::runtime_error("no key to protect passwords: ...")));
        // Stage and exception type are those of the "something else" case, which gave outra;
        // besides the message, only the key store has changed.
        EXPECT_EQ(f.tipo, Tipo::sem_chave);
        EXPECT_EQ(f.arquivo, config);
        nomeia(f);
    }
}

// A configuration that cannot be loaded is refused before any language is known; the box,
// shown once one is loaded, tells why in that language. The line on standard error (what())
// stays in English.
TEST_F(FalhaInicioTexto, ConfigDetailInTheBoxLanguage) {
    const fs::path arquivo = core::config::caminho_config();
    const QString nome = core::caminhos::para_qstring(arquivo);
    const struct {
        const char* chave;
        // The byte in the JSON row counts from 1: {"idioma": "en", takes 16 bytes, so the second
        // comma is byte 17.
        std::string conteudo;
        std::vector<core::i18n::Arg> valores;
        // A fragment of the English what(), without the path, which is known only at run time.
        const char* ingles;
    } casos[] = {
        {"erro.config_bom", "\xEF\xBB\xBF{}", {{"arquivo", nome}}, " begins with a byte-order mark"},
        {"erro.config_utf8", "{\"idioma\": \"\xff\"}", {{"arquivo", nome}}, " is not valid UTF-8 text"},
        {"erro.config_json", "{\"idioma\": \"en\",, \"areas\": []}", {{"arquivo", nome}, {"byte", "17"}},
         " is not valid JSON (near byte 17)"},
        {"erro.config_objeto", "[{\"idioma\": \"en\"}]", {{"arquivo", nome}}, " does not hold a JSON object"},
        {"erro.config_pasta", "", {{"arquivo", nome}}, ": it is a folder"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.chave);
        // Clears whatever the previous row left, file or folder. The folder row could not create
        // its folder over a regular file.
        fs::remove_all(arquivo);
        if (std::string_view(c.chave) == "erro.config_pasta")
            fs::create_directories(arquivo);
        else
            apoio::escrever_arquivo(arquivo, c.conteudo);
        // The exception_ptr keeps the exception alive after the catch block ends, so it can be
        // classified outside it.
        std::exception_ptr e;
        core::i18n::interno::reiniciar();  // as at start-up: no catalogue loaded yet
        try {
            core::config::carregar_config();
        } catch (...) {
            e = std::current_exception();
        }
        // A configuration that loads without error leaves e null, and there would be nothing to
        // classify.
        ASSERT_TRUE(e);
        // Classified once, while no catalogue is loaded, then read in every language:
        // erro_no_idioma has to translate when called, not when the failure is made.
        const fi::Falha f = fi::classificar(fi::Etapa::config, e);
        EXPECT_EQ(f.tipo, fi::Tipo::config_invalida);
        EXPECT_TRUE(f.erro.contains(QString::fromLatin1(c.ingles))) << f.erro.toStdString();
        for (const auto& idioma : core::i18n::IDIOMAS) {
            core::i18n::carregar(QString::fromLatin1(idioma.codigo));
            const QString detalhe = t(c.chave, c.valores);
            // Without this, a key absent from the catalogue could pass the comparison below, with
            // the bare key on both sides.
            ASSERT_FALSE(detalhe.startsWith(QLatin1String("erro."))) << idioma.codigo;
            EXPECT_TRUE(detalhe.contains(nome)) << idioma.codigo;
            EXPECT_EQ(fi::erro_no_idioma(f), detalhe) << idioma.codigo;
            const QString s = fi::texto(f);
            EXPECT_TRUE(s.contains(detalhe)) << idioma.codigo << ": " << s.toStdString();
            // In English the fragment is rightly part of the detail. The string_view compares
            // characters, where two const char* would compare addresses.
            if (std::string_view(idioma.codigo) != "en") {
                EXPECT_FALSE(s.contains(QString::fromLatin1(c.ingles))) << idioma.codigo << ": " << s.toStdString();
            }
        }
    }
    fs::remove_all(arquivo);
}

// A log file that cannot be opened, a data folder that is a file, an error of no known kind:
// the box tells why from the catalogue, in every language, never with the English line meant
// for standard error or the C runtime's English reason.
TEST_F(FalhaInicioTexto, FileDetailInTheBoxLanguage) {
    using fi::Etapa;
    const fs::path raiz = amb.raiz();
    // Together with "falta", which is never created, this gives the three obstacles: a missing
    // folder, a folder in the file's place, and a file in a folder's place.
    fs::create_directories(raiz / "uma_pasta.log");
    apoio::escrever_arquivo(raiz / "arquivo", "");
    // Returns a closure that changes the settings only when its row runs. It copies the path,
    // since the parameter is gone by then.
    auto abrir_log = [](const fs::path& arquivo) {
        return [arquivo] {
            {
                // The inner block releases the lock before setup_log is called.
                auto trava = core::config::trava_dados();
                core::config::config()["log"] = {{"nivel", "INFO"}, {"arquivo", apoio::utf8(arquivo)}};
            }
            core::log::setup_log();
        };
    };
    const struct {
        const char* nome;
        Etapa etapa;
        std::function<void()> falhar;
        const char* chave;
        // The path the message must name, which is the obstacle and not always the log file: for
        // "falta/q.log" it is "falta", for "arquivo/q.log" it is "arquivo".
        fs::path caminho;
    } casos[] = {
        {"log in a missing folder", Etapa::log, abrir_log(raiz / "falta" / "q.log"), "inicio.det_sem_pasta", raiz / "falta"},
        {"log is a folder", Etapa::log, abrir_log(raiz / "uma_pasta.log"), "inicio.det_e_pasta", raiz / "uma_pasta.log"},
        {"log under a file", Etapa::log, abrir_log(raiz / "arquivo" / "q.log"), "inicio.det_nao_e_pasta", raiz / "arquivo"},
        {"data folder is a file", Etapa::config,
         [this] {
             // Replaces the whole data folder with an empty file, so the configuration's folder
             // cannot be used. It stays so for the rest of the test.
             fs::remove_all(amb.dados());
             apoio::escrever_arquivo(amb.dados(), "");
             core::config::carregar_config();
         },
         "inicio.det_nao_e_pasta", amb.dados()},
        {"not an exception", Etapa::resto, [] { throw 42; }, "inicio.det_inesperado", {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::exception_ptr e;
        try {
            c.falhar();
        } catch (...) {
            e = std::current_exception();
        }
        ASSERT_TRUE(e);
        const fi::Falha f = fi::classificar(c.etapa, e);
        for (const auto& idioma : core::i18n::IDIOMAS) {
            SCOPED_TRACE(idioma.codigo);
            core::i18n::carregar(QString::fromLatin1(idioma.codigo));
            const QString detalhe = t(c.chave, {{"caminho", core::caminhos::para_qstring(c.caminho)}});
            ASSERT_FALSE(detalhe.startsWith(QLatin1String("inicio."))) << c.chave;
            EXPECT_EQ(fi::erro_no_idioma(f), detalhe);
            const QString s = fi::texto(f);
            EXPECT_TRUE(s.contains(detalhe)) << s.toStdString();
            // English is not excepted here, unlike in the configuration test: its catalogue
            // wording must differ from f.erro too.
            EXPECT_FALSE(s.contains(f.erro)) << s.toStdString();
        }
    }
    {
        // The log rows put paths that cannot be opened into the shared settings. The value is
        // replaced first, then setup_log runs again to apply it.
        auto trava = core::config::trava_dados();
        core::config::config()["log"] = {{"nivel", "INFO"}, {"arquivo", ""}};
    }
    core::log::setup_log();
}

// Each step presses a button of the box that comes; a box that never comes fails after a bound.
TEST(FalhaInicio, BoxShowsThePlainTextAndClosesOnItsButton) {
    apoio::AmbienteTemp amb;
    core::i18n::carregar(QStringLiteral("es"));
    fi::Falha f;
    f.tipo = fi::Tipo::config_invalida;
    // The tags show whether the box treats its text as markup: QMessageBox detects rich text by
    // default and would swallow them.
    f.arquivo = QStringLiteral("/dados/<b>config</b>.json");
    f.erro = QStringLiteral("/dados/<b>config</b>.json begins with a byte-order mark");
    bool visto = false;
    QElapsedTimer relogio;
    relogio.start();
    QTimer sonda;
    // mostrar blocks until the box closes, so the checks run from this timer, inside the box's own
    // event loop. The captured locals outlive that call.
    QObject::connect(&sonda, &QTimer::timeout, [&] {
        // The cast gives null both when no modal widget is up yet and when it is of another type,
        // so one test covers both.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (relogio.elapsed() > 10000) {
                ADD_FAILURE() << "no box came";
                sonda.stop();
            }
            return;
        }
        visto = true;
        // Stopped before the click, so no later tick repeats the checks.
        sonda.stop();
        EXPECT_EQ(box->windowTitle(), t("inicio.titulo"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_TRUE(box->text().contains(f.arquivo)) << box->text().toStdString();
        EXPECT_EQ(box->text(), fi::texto(f));
        // Exactly one button is expected, and first() needs a list that is not empty.
        ASSERT_EQ(box->buttons().size(), 1);
        box->buttons().first()->click();
    });
    // The probe must be running before mostrar is called, as nothing after that call executes
    // while the box is open.
    sonda.start(20);
    fi::mostrar(f);
    // If mostrar returned without showing a box, none of the checks in the probe would have run,
    // and only this line would tell.
    EXPECT_TRUE(visto);
    // This test has no fixture to put the language back, so it does so itself.
    core::i18n::carregar(QStringLiteral("pt_BR"));
}

}  // namespace
