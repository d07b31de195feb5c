// Configuration store: the file's exact bytes, load refusals, language resolution, migration,
// concurrent saves and the protection of passwords.
#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/icone.h"
#include "platform/segredo.h"
#include "platform/texto_erro.h"
#include "tests/support/apoio.h"
#include "tests/support/nativo.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
namespace cfg = core::config;
using cfg::json;

namespace {

// Exercises the configuration store by writing config.json into a temporary data folder, loading
// and saving it, then comparing the bytes, the values in memory and the folder's listing. The
// configuration in memory belongs to the whole process, so the fixture reads and changes it under
// the data lock and empties it after each test. Forgetting the key before another load stands for
// a restart. The migration tests need a program folder of their own, so they run a copy of this
// executable, whose disabled test loads the configuration and hands the outcome back as a JSON
// file.
class Config : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;
    fs::path arquivo() const { return amb.dados() / "config.json"; }
    std::string bytes() const { return apoio::ler_arquivo(arquivo()); }
    json no_arquivo() const { return json::parse(bytes()); }
    void gravar(const std::string& b) { apoio::escrever_arquivo(arquivo(), b); }
    // Returns a copy made while the lock is held, so a test can inspect it without the lock, and
    // changes to it never reach the store.
    static json atual() {
        auto t = cfg::trava_dados();
        return cfg::config();
    }
    // Holds the lock for this one change only. The tests call salvar_config afterwards, so another
    // thread may change the configuration between the two.
    static void mudar(const std::function<void(json&)>& f) {
        auto t = cfg::trava_dados();
        f(cfg::config());
    }
    // Everything in the data folder: no temporary file may be left behind.
    std::vector<std::string> conteudo_dados() const {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(amb.dados()))
            r.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted before they are compared
        // with a sorted list.
        std::sort(r.begin(), r.end());
        return r;
    }
    // The store outlives the fixture, so values left here would still be in memory when the next
    // test starts.
    void TearDown() override { mudar([](json& c) { c = json::object(); }); }
};

// Permission bits of a file (Linux; Windows keeps access in ACLs).
int modo(const fs::path& p) {
#ifdef _WIN32
    (void)p;
    return -1;
#else
    struct stat st {};
    // The mask keeps the nine permission bits. A failed stat gives -1, which equals no mode, so a
    // missing file fails a comparison with 0600.
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : -1;
#endif
}

// The protected password values of a file's text, replaced by a marker.
std::string sem_cifras(const std::string& s) {
    // The quotes and the tag are part of the pattern, so a password written in plain text is not
    // replaced and makes the comparison with the expected file fail.
    return QString::fromStdString(s)
        .replace(QRegularExpression("\"(sbx1|dpapi):[A-Za-z0-9+/=]+\""), "\"<protegida>\"")
        .toStdString();
}

// Another machine's DPAPI value: the blob's header, then enough bytes for its smallest form.
std::string dpapi_alheia() {
    // The header's 20 bytes and 100 filler bytes make 120, a multiple of three, so the Base64 text
    // has 160 characters and no padding. The tests use it as a value that has the protected form
    // but cannot be turned back.
    return "dpapi:" + QByteArray::fromHex("01000000d08c9ddf0115d1118c7a00c04fc297eb").append(100, '\x2a').toBase64().toStdString();
}

// The expected text of a new file, with LF line ends and no line end after the last brace. The
// language and the protected password vary, so %IDIOMA% is filled in by the test and the password
// is compared through sem_cifras.
const char* const NOVO_ARQUIVO =
    "{\n"
    "  \"idioma\": \"%IDIOMA%\",\n"
    "  \"ftp_default_user\": \"yq\",\n"
    "  \"ftp_default_password\": \"<protegida>\",\n"
    "  \"areas\": [],\n"
    "  \"backup\": {\n"
    "    \"destino\": \"./backups\",\n"
    "    \"max_copies\": 10,\n"
    "    \"max_concurrent\": 3,\n"
    "    \"timeout_segundos\": 30\n"
    "  },\n"
    "  \"log\": {\n"
    "    \"nivel\": \"INFO\",\n"
    "    \"arquivo\": \"backup_comau.log\"\n"
    "  },\n"
    "  \"atualizacao\": {\n"
    "    \"verificar_ao_iniciar\": true\n"
    "  }\n"
    "}";

}  // namespace

TEST_F(Config, NovaInstalacaoGravaOsPadroesNaOrdem) {
    cfg::carregar_config();
    const std::string idioma = core::i18n::detectar_idioma_sistema().toStdString();
    std::string esperado = NOVO_ARQUIVO;
    // The 8 is the length of %IDIOMA%. The language expected is the system's own, unlike an
    // existing file without one, which gets pt_BR.
    esperado.replace(esperado.find("%IDIOMA%"), 8, idioma);
    esperado = apoio::linhas_do_sistema(esperado);
    const std::string b = bytes();
    EXPECT_EQ(sem_cifras(b), esperado);
    if (!apoio::sob_wine()) {
        EXPECT_EQ(modo(arquivo()), 0600) << "a new config.json is the owner's only";
    }
    EXPECT_EQ(conteudo_dados(), std::vector<std::string>{"config.json"});
    EXPECT_TRUE(cfg::avisos_carregamento().empty());

    json c = atual();
    // Memory holds the plain password while the file holds only its protected form.
    EXPECT_EQ(c["ftp_default_password"], "yq");
    EXPECT_EQ(c["idioma"], idioma);
    // The detected language must go into the loaded configuration and not into the shared
    // defaults, where it stays null.
    EXPECT_EQ(cfg::PADRAO()["idioma"], nullptr) << "the defaults never change";
    EXPECT_EQ(cfg::PADRAO()["backup"].dump(), R"({"destino":"./backups","max_copies":10,"max_concurrent":3,"timeout_segundos":30})");

    // A restart loads it and does not rewrite it.
    plataforma::esquecer_chave();
    // The key was just forgotten, so the password has to come back from what is stored. Equal
    // bytes show that an already protected value is not protected a second time.
    cfg::carregar_config();
    EXPECT_EQ(bytes(), b);
    EXPECT_EQ(atual(), c);
}

TEST_F(Config, IdaEVoltaGuardaBytesOrdemEChavesDesconhecidas) {
    // Written in the file's own format: non-ASCII as UTF-8, control characters escaped (short
    // escapes where JSON has them, else \u00xx in lower case), DEL as is, unknown keys kept.
    const std::string lf =
        "{\n"
        "  \"zeta\": {\n"
        "    \"b\": [\n"
        "      1,\n"
        "      -2,\n"
        "      1.5,\n"
        "      null,\n"
        "      false,\n"
        "      {}\n"
        "    ],\n"
        "    \"a\": []\n"
        "  },\n"
        "  \"idioma\": \"es\",\n"
        "  \"areas\": [\n"
        "    {\n"
        "      \"name\": \"Célula Ção 中文\",\n"
        "      \"robots\": [\n"
        "        {\n"
        "          \"name\": \"\\u0001\\b\\f\\n\\r\\t\\\"\\\\/\\u001f\x7f\",\n"
        "          \"ip\": \"10.0.0.1\",\n"
        "          \"user\": \"ü\",\n"
        "          \"password\": \"\",\n"
        "          \"extra\": 18446744073709551615\n"
        "        }\n"
        "      ]\n"
        "    }\n"
        "  ],\n"
        "  \"ftp_default_password\": \"\"\n"
        "}";
    // As this platform writes it (CR LF on Windows), and read back from that.
    const std::string original = apoio::linhas_do_sistema(lf);
    gravar(original);
    cfg::carregar_config();
    const json c = atual();
    EXPECT_EQ(c["areas"][0]["name"], "Célula Ção 中文");
    EXPECT_EQ(c["areas"][0]["robots"][0]["name"], "\x01\b\f\n\r\t\"\\/\x1f\x7f");
    // Sorted keys would put areas first; zeta in front shows that the file's own order is kept.
    EXPECT_EQ(c.begin().key(), "zeta");
    EXPECT_FALSE(c.contains("backup")) << "nothing is merged from the defaults";
    // The language is set and the passwords are empty, so the load has nothing to fill in or
    // protect and leaves the file alone.
    EXPECT_EQ(bytes(), original) << "a file with a language is not rewritten at load";

    cfg::salvar_config();
    EXPECT_EQ(bytes(), original);
    EXPECT_EQ(cfg::serializar(c), original);

    // A changed value keeps its key's place; a new key goes last.
    mudar([](json& j) {
        j["idioma"] = "en";
        j["novo"] = "x";
    });
    cfg::salvar_config();
    std::string esperado = lf;
    esperado.replace(esperado.find("\"es\""), 4, "\"en\"");
    // The last two characters are the line feed and the closing brace, replaced by the new member
    // and the same ending. The edit is made on the LF text and converted afterwards, because with
    // CR LF the ending would be three characters long.
    esperado.replace(esperado.size() - 2, 2, ",\n  \"novo\": \"x\"\n}");
    EXPECT_EQ(bytes(), apoio::linhas_do_sistema(esperado));
}

TEST_F(Config, ArquivoInvalidoRecusadoSemTocar) {
    // The content is a std::string and not a C string because one case carries a NUL inside it,
    // built with an explicit length so that the text after the NUL is kept.
    struct Caso {
        const char* nome;
        std::string b;
    } casos[] = {
        {"byte-order mark", "\xef\xbb\xbf{\"idioma\": \"en\"}"},
        {"not UTF-8", "{\"idioma\": \"\xff\xfe\"}"},
        {"overlong UTF-8", "{\"idioma\": \"\xc0\xaf\"}"},
        {"UTF-8 surrogate", "{\"idioma\": \"\xed\xa0\x80\"}"},
        {"truncated UTF-8", "{\"idioma\": \"\xe4\xb8\"}"},
        {"not JSON", "{\"idioma\": \"en\""},
        {"trailing text", "{} x"},
        {"empty", ""},
        {"array", "[{\"idioma\": \"en\"}]"},
        {"text", "\"idioma\""},
        {"null", "null"},
        {"nested too deep", "{\"idioma\": \"en\", \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
        {"NUL and text after the object", std::string("{\"idioma\": \"en\"}\0 {\"x\": [", 22)},
        {"integer beyond 64 bits", "{\"idioma\": \"en\", \"x\": 12345678901234567890123}"},
        {"number overflow", "{\"idioma\": \"en\", \"x\": 1e400}"},
        {"a million digits", "{\"idioma\": \"en\", \"x\": " + std::string(1000000, '9') + "}"},
    };
    for (const auto& c : casos) {
        gravar(c.b);
        // A stale value is put in memory first. The empty object expected after the refusal then
        // shows that a failed load clears the old configuration instead of leaving it in use.
        mudar([](json& j) { j = {{"antes", 1}}; });
        EXPECT_THROW(cfg::carregar_config(), cfg::ErroConfig) << c.nome;
        // The refused file keeps its bytes, so its owner can still repair it; saving defaults over
        // it would lose the contents.
        EXPECT_EQ(bytes(), c.b) << c.nome;
        EXPECT_EQ(atual(), json::object()) << c.nome;
        EXPECT_EQ(conteudo_dados(), std::vector<std::string>{"config.json"}) << c.nome;
    }
    // A folder in the file's place.
    fs::remove(arquivo());
    fs::create_directory(arquivo());
    EXPECT_THROW(cfg::carregar_config(), cfg::ErroConfig);
    EXPECT_TRUE(fs::is_directory(arquivo()));
}

TEST_F(Config, MensagemDeErroNaoMostraOConteudo) {
    // Each text makes the parser give up in another way: a syntax error, a number out of range, a
    // million digits, and nesting too deep. The secret stands as a value in some and as a key in
    // others, since either could leak into a message that quotes the input.
    const std::string casos[] = {
        "{\"ftp_default_password\": \"segredo-123\", x}",
        "{\"ftp_default_password\": 1e400, \"x\": \"segredo-123\"}",
        "{\"segredo-123\": 9" + std::string(1000000, '9') + "}",
        "{\"segredo-123\": " + std::string(1000, '{') + "}",
    };
    for (const std::string& c : casos) {
        gravar(c);
        try {
            cfg::carregar_config();
            ADD_FAILURE() << "invalid JSON was accepted";
        } catch (const cfg::ErroConfig& e) {
            const std::string m = e.what();
            // This holds only when the message begins with the file's path: the right side is the
            // path followed by whatever the message has after that many characters.
            EXPECT_EQ(m, arquivo().string() + m.substr(arquivo().string().size()));
            EXPECT_NE(m.find("near byte "), std::string::npos) << m;
            EXPECT_EQ(m.find("segredo"), std::string::npos) << m;
            EXPECT_EQ(m.find("999"), std::string::npos) << m;
            EXPECT_EQ(m.find("1e400"), std::string::npos) << m;
            // At most 99 bytes may follow the path, so even a token a million digits long cannot
            // be echoed in part.
            EXPECT_LT(m.size(), arquivo().string().size() + 100) << m;
        }
    }
}

TEST_F(Config, NumerosEAninhamentoPermitidosVoltamExatos) {
    // Unknown keys are kept as written: 64-bit integers at both ends, a double's range and
    // nesting up to the bound.
    const std::string fundo = std::string(63, '[') + "1" + std::string(63, ']');
    // The 63 arrays inside the outer object make 64 levels of nesting. The two integers are the
    // largest unsigned and the smallest signed 64-bit values; read as doubles they would lose
    // their last digits.
    gravar("{\"idioma\": \"en\", \"grande\": 18446744073709551615, \"pequeno\": -9223372036854775808, "
           "\"fracao\": 0.1, \"fundo\": " + fundo + "}");
    cfg::carregar_config();
    cfg::salvar_config();
    const std::string b = bytes();
    // The raw text is searched and not the parsed value, so a change of notation shows. The comma
    // in the pattern proves that the number ends there, with no exponent or fraction added.
    EXPECT_NE(b.find("\"grande\": 18446744073709551615,"), std::string::npos) << b.substr(0, 200);
    EXPECT_NE(b.find("\"pequeno\": -9223372036854775808,"), std::string::npos) << b.substr(0, 200);
    EXPECT_NE(b.find("\"fracao\": 0.1,"), std::string::npos) << b.substr(0, 200);
    EXPECT_EQ(no_arquivo()["fundo"].dump(), fundo);
}

TEST_F(Config, IdiomaDeUmaConfiguracaoExistente) {
    // A null, empty or missing language becomes pt_BR: the first two keep the key's place and a
    // missing key goes last. An unsupported code such as fr, or a number, stays in the file as it
    // is.
    struct Caso {
        std::string antes;
        std::string depois;  // empty: not rewritten
    } casos[] = {
        {R"({"idioma": null, "x": 1})", "{\n  \"idioma\": \"pt_BR\",\n  \"x\": 1\n}"},
        {R"({"x": 1, "idioma": ""})", "{\n  \"x\": 1,\n  \"idioma\": \"pt_BR\"\n}"},
        {R"({"x": 1})", "{\n  \"x\": 1,\n  \"idioma\": \"pt_BR\"\n}"},
        {R"({})", "{\n  \"idioma\": \"pt_BR\"\n}"},
        {R"({"idioma":"en","x":1})", ""},
        {R"({"idioma":"fr"})", ""},
        {R"({"idioma":5})", ""},
    };
    for (const auto& c : casos) {
        gravar(c.antes);
        cfg::carregar_config();
        // For an empty second text the file must still have its one-line form, which shows that it
        // was not written again in the store's layout.
        EXPECT_EQ(bytes(), c.depois.empty() ? c.antes : apoio::linhas_do_sistema(c.depois)) << c.antes;
    }
}

TEST_F(Config, LeitoresNuncaInseremChaves) {
    const json c = {{"s", "texto"}, {"i", 7},         {"neg", -3},     {"u", 18446744073709551615ull},
                    {"f", 2.5},     {"b", true},      {"n", nullptr},  {"o", {{"x", 1}}}};
    EXPECT_EQ(cfg::texto(c, "s"), "texto");
    EXPECT_EQ(cfg::texto(c, "i", "fb"), "fb");
    EXPECT_EQ(cfg::texto(c, "n", "fb"), "fb");
    EXPECT_EQ(cfg::texto(c, "falta", "fb"), "fb");
    EXPECT_EQ(cfg::inteiro(c, "i", 0), 7);
    EXPECT_EQ(cfg::inteiro(c, "neg", 0), -3);
    // The largest unsigned 64-bit value does not fit a signed integer, so the fallback 9 comes
    // back and not a wrapped -1.
    EXPECT_EQ(cfg::inteiro(c, "u", 9), 9);
    // A fraction is not cut down to 2, and below, true does not count as 1; both give the
    // fallback.
    EXPECT_EQ(cfg::inteiro(c, "f", 9), 9);
    EXPECT_EQ(cfg::inteiro(c, "b", 9), 9);
    EXPECT_EQ(cfg::inteiro(c, "s", 9), 9);
    EXPECT_TRUE(cfg::booleano(c, "b", false));
    EXPECT_TRUE(cfg::booleano(c, "i", true));
    EXPECT_FALSE(cfg::booleano(c, "falta", false));
    EXPECT_EQ(cfg::membro(c, "falta"), nullptr);
    EXPECT_EQ(cfg::membro(c["s"], "x"), nullptr) << "not an object";
    ASSERT_NE(cfg::membro(c, "o"), nullptr);
    EXPECT_EQ(cfg::inteiro(*cfg::membro(c, "o"), "x", 0), 1);
    EXPECT_EQ(cfg::qtexto(c["s"]), "texto");
    EXPECT_TRUE(cfg::qtexto(c["i"]).isEmpty());
    EXPECT_EQ(c.size(), 8u);
}

TEST_F(Config, SalvamentosSimultaneosDeixamOArquivoCompletoEAtual) {
    // Passwords protected by both threads at once, and every save written whole.
    json robots = json::array();
    for (int i = 0; i < 50; ++i)
        robots.push_back({{"name", "R" + std::to_string(i)}, {"ip", "10.0.1." + std::to_string(i)}, {"password", "p"}});
    json area = {{"name", "A"}, {"robots", robots}};
    gravar(json({{"idioma", "en"}, {"areas", json::array({area})}}).dump());
    cfg::carregar_config();
    constexpr int N = 60;
    // Each thread counts in its own key and saves after each step, so every save also writes the
    // other thread's latest value.
    auto trabalho = [](const char* chave) {
        for (int i = 0; i < N; ++i) {
            mudar([&](json& c) { c[chave] = i; });
            cfg::salvar_config();
        }
    };
    std::thread a(trabalho, "a"), b(trabalho, "b");
    a.join();
    b.join();
    // The values are read back from the file, because memory would hold both counters even if the
    // last write had been an old one.
    plataforma::esquecer_chave();
    cfg::carregar_config();
    const json f = atual();
    EXPECT_EQ(f["a"], N - 1);
    // If thread a took its copy while b was 58 and wrote it after b's final save, the file would
    // end with 58 and not 59. Copies must reach the disk in the order they were taken.
    EXPECT_EQ(f["b"], N - 1) << "an older snapshot overwrote a newer one";
    ASSERT_EQ(f["areas"][0]["robots"].size(), 50u);
    EXPECT_EQ(f["areas"][0]["robots"][49]["password"], "p");
    EXPECT_EQ(conteudo_dados(), std::vector<std::string>{"config.json"});
}

TEST_F(Config, SalvamentoQueFalhaDeixaOArquivoAntigo) {
    gravar(R"({"idioma": "en"})");
    cfg::carregar_config();
    const std::string antes = bytes();
    // A folder where the data folder's temporary file would be renamed to.
    fs::remove(arquivo());
    // A file cannot be renamed over a folder, so the save fails at its last step, after the
    // temporary file is written. The file placed inside keeps the folder from being empty.
    fs::create_directory(arquivo());
    apoio::escrever_arquivo(arquivo() / "dentro", "x");
    EXPECT_THROW(cfg::salvar_config(), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(arquivo()));
    // The failed save must also remove its temporary file; only the blocking folder may remain.
    EXPECT_EQ(conteudo_dados(), std::vector<std::string>{"config.json"});
    fs::remove_all(arquivo());
    gravar(antes);

    // The data folder itself cannot be made.
    fs::remove_all(amb.dados());
    // A plain file now has the data folder's name, so this save fails before there is any place
    // for a temporary file.
    apoio::escrever_arquivo(amb.dados(), "a file in the way");
    EXPECT_THROW(cfg::salvar_config(), fs::filesystem_error);
    fs::remove(amb.dados());
}

TEST_F(Config, SubstituicaoComOArquivoAbertoParaLeitura) {
    // The text is already in the store's own layout with a language set, so the load does not
    // rewrite it and the bytes read next are the ones the open reader must keep seeing.
    gravar(apoio::linhas_do_sistema("{\n  \"idioma\": \"en\",\n  \"x\": 1\n}"));
    cfg::carregar_config();
    const std::string antes = bytes();
    mudar([](json& j) { j["x"] = 2; });
    {
        std::ifstream leitor(arquivo(), std::ios::binary);  // another program reading it
        ASSERT_TRUE(leitor);
        if (apoio::sob_wine()) {
            // Windows renames nothing over a file that another handle holds open: the save
            // fails and leaves the old file whole.
            EXPECT_THROW(cfg::salvar_config(), fs::filesystem_error);
            EXPECT_EQ(bytes(), antes);
            // The text names the system's own reason for that Windows code, in UTF-8.
            try {
                // EXPECT_THROW gives no access to the exception, so the save is tried once more to
                // look at its code and text. The file is still held open, so it fails in the same
                // way.
                cfg::salvar_config();
            } catch (const fs::filesystem_error& e) {
                EXPECT_EQ(e.code().category(), std::system_category());
                const std::string motivo = plataforma::texto_erro(e.code());
                EXPECT_EQ(std::string(e.what()).substr(0, motivo.size()), motivo) << e.what();
                EXPECT_NE(std::string(e.what()).find(apoio::utf8(arquivo())), std::string::npos) << e.what();
            }
        } else {
            cfg::salvar_config();  // the reader keeps the old file, the name takes the new one
            EXPECT_EQ(no_arquivo()["x"], 2);
        }
        // This reads through the handle opened before the save. The extra parentheses around the
        // first iterator keep the line from being parsed as a function declaration.
        const std::string lido((std::istreambuf_iterator<char>(leitor)), std::istreambuf_iterator<char>());
        EXPECT_EQ(lido, antes) << "the reader sees the old file whole";
        EXPECT_EQ(conteudo_dados(), std::vector<std::string>{"config.json"}) << "no temporary file is left";
    }
    // The reader gone, the save goes through.
    cfg::salvar_config();
    EXPECT_EQ(no_arquivo()["x"], 2);
    EXPECT_EQ(bytes(), apoio::linhas_do_sistema("{\n  \"idioma\": \"en\",\n  \"x\": 2\n}"));
}

TEST_F(Config, SenhasSoProtegidasNoArquivoEVoltamAoReiniciar) {
    const std::string senha = "Pässwörd \"1\" 中";
    // The three robots cover a password, an empty password and no password member at all. Only the
    // first may change in the file.
    gravar("{\"idioma\": \"en\", \"ftp_default_password\": \"yq\", \"areas\": [{\"name\": \"A\", \"robots\": ["
           "{\"name\": \"R1\", \"ip\": \"10.0.0.1\", \"password\": \"r1-secret\"},"
           "{\"name\": \"R2\", \"ip\": \"10.0.0.2\", \"password\": \"\"},"
           "{\"name\": \"R3\", \"ip\": \"10.0.0.3\"}]}]}");
    cfg::carregar_config();
    // Plain passwords found at load are protected at once.
    std::string b = bytes();
    EXPECT_EQ(b.find("r1-secret"), std::string::npos);
    EXPECT_EQ(b.find("\"yq\""), std::string::npos);
    json f = no_arquivo();
    const std::string tag = apoio::sob_wine() ? "dpapi:" : "sbx1:";
    // rfind from position 0 can match only at the start, so a result of 0 means that the value
    // begins with the tag.
    EXPECT_EQ(f["ftp_default_password"].get<std::string>().rfind(tag, 0), 0u);
    EXPECT_EQ(f["areas"][0]["robots"][0]["password"].get<std::string>().rfind(tag, 0), 0u);
    // An empty password stays empty and not a protected empty text, and the check below shows that
    // a missing member is not added.
    EXPECT_EQ(f["areas"][0]["robots"][1]["password"], "");
    EXPECT_FALSE(f["areas"][0]["robots"][2].contains("password"));
    EXPECT_EQ(atual()["areas"][0]["robots"][0]["password"], "r1-secret");

    mudar([&](json& c) { c["ftp_default_password"] = senha; });
    cfg::salvar_config();
    b = bytes();
    EXPECT_EQ(b.find("Pässwörd"), std::string::npos);
    const json antes = atual();

    plataforma::esquecer_chave();
    // Memory is emptied and the key forgotten, so the equality below can come only from what is
    // stored on disk.
    mudar([](json& c) { c = json::object(); });
    cfg::carregar_config();
    EXPECT_EQ(atual(), antes);
    EXPECT_EQ(atual()["ftp_default_password"], senha);
    EXPECT_EQ(bytes(), b) << "a protected file is not rewritten at load";
    EXPECT_TRUE(cfg::alertas_carregamento().empty());
}

TEST_F(Config, SenhaQueNaoVoltaEhGuardadaComoEstava) {
    gravar("{\"idioma\": \"en\", \"ftp_default_password\": \"padrao-secreta\", \"areas\": [{\"name\": \"A\", "
           "\"robots\": [{\"name\": \"R1\", \"ip\": \"10.0.0.1\", \"password\": \"r1-secret\"},"
           "{\"name\": \"R2\", \"ip\": \"10.0.0.2\", \"password\": \"" + dpapi_alheia() + "\"}]}]}");
    cfg::carregar_config();
    // Taken after the load, which has already protected the two plain passwords; these are the
    // exact texts that later saves must write back.
    json protegido = no_arquivo();

    // Another user's key: nothing can be turned back. DPAPI keeps the key with the logon, so
    // there the values are made another key's by changing their protected bytes.
    core::i18n::carregar(QString("en"));
    plataforma::configurar_chave(amb.raiz() / "outra-chave", false);
    if (apoio::sob_wine()) {
        auto alheio = [](json& v) {
            std::string s = v.get<std::string>();
            // An A becomes B and any other character becomes A, so the text always changes yet
            // keeps its length and alphabet. The sixth character from the end lies before the last
            // group of four, so padding is never touched.
            s[s.size() - 6] = s[s.size() - 6] == 'A' ? 'B' : 'A';  // in the checked bytes
            v = s;
        };
        alheio(protegido["ftp_default_password"]);
        alheio(protegido["areas"][0]["robots"][0]["password"]);
        gravar(protegido.dump());
    }
    cfg::carregar_config();
    const json c = atual();
    EXPECT_EQ(c["ftp_default_password"], "");
    EXPECT_EQ(c["areas"][0]["robots"][0]["password"], "");
    EXPECT_EQ(c["areas"][0]["robots"][1]["password"], "");
    const auto alertas = cfg::alertas_carregamento();
    // One alert for each value that did not come back: the default password first, then R1 and R2
    // in file order, which is why index 1 is R1 below.
    ASSERT_EQ(alertas.size(), 3u);
    for (const QString& a : alertas) {
        EXPECT_FALSE(a.contains("sbx1") || a.contains("dpapi") || a.contains("secret")) << a.toStdString();
    }
    EXPECT_TRUE(alertas[1].contains("R1") && alertas[1].contains("10.0.0.1")) << alertas[1].toStdString();

    // Saved while unedited: the protected texts go back unchanged.
    mudar([](json& j) { j["x"] = 1; });
    // Memory holds empty passwords at this point. Writing them as they are would destroy values
    // that the right key could still open, so the save puts the kept texts back.
    cfg::salvar_config();
    json f = no_arquivo();
    EXPECT_EQ(f["ftp_default_password"], protegido["ftp_default_password"]);
    EXPECT_EQ(f["areas"], protegido["areas"]);

    // Edited: the default password cleared, R1 given a new one.
    mudar([](json& j) { j["areas"][0]["robots"][0]["password"] = "nova"; });
    // The empty name stands for the default password and an address for that robot's. The call
    // tells the store to drop the kept text; without it, a password cleared on purpose looks the
    // same as one that could not be read, and the old text would return.
    cfg::senha_editada("");
    cfg::senha_editada("10.0.0.1");
    cfg::salvar_config();
    f = no_arquivo();
    EXPECT_EQ(f["ftp_default_password"], "");
    EXPECT_NE(f["areas"][0]["robots"][0]["password"], protegido["areas"][0]["robots"][0]["password"]);
    // R2 was not reported as edited, so its kept text survives a save that replaces its
    // neighbour's.
    EXPECT_EQ(f["areas"][0]["robots"][1]["password"], protegido["areas"][0]["robots"][1]["password"]);
    // The new password is protected with the key now configured, so it must come back after a
    // restart even though the older values could not.
    plataforma::esquecer_chave();
    cfg::carregar_config();
    EXPECT_EQ(atual()["areas"][0]["robots"][0]["password"], "nova");
}

TEST_F(Config, SenhaPlanaQueComecaComUmaTagEhProtegidaNaHora) {
    // Only canonical Base64 of a length the protected form can have counts as protected.
    const std::string planas[] = {"sbx1:minha-senha", "dpapi:x", "sbx1:", "dpapi:QUJDREVGR0g=",
                                  "sbx1:" + QByteArray(40, 'a').toBase64().toStdString()};
    // The last two samples are well-formed Base64, of 8 and 40 bytes, so a tag followed by valid
    // Base64 is not enough to count as protected. Each sample gets its own robot and address.
    json robos = json::array();
    for (size_t i = 0; i < std::size(planas); ++i)
        robos.push_back({{"name", "R" + std::to_string(i)}, {"ip", "10.0.0." + std::to_string(i + 1)}, {"password", planas[i]}});
    gravar(json{{"idioma", "en"}, {"areas", {{{"name", "A"}, {"robots", robos}}}}}.dump());
    cfg::carregar_config();
    EXPECT_TRUE(cfg::alertas_carregamento().empty());
    const json f = no_arquivo();
    for (size_t i = 0; i < std::size(planas); ++i) {
        EXPECT_EQ(atual()["areas"][0]["robots"][i]["password"], planas[i]);
        const std::string gravada = f["areas"][0]["robots"][i]["password"];
        EXPECT_TRUE(plataforma::protegido(gravada)) << gravada;
        // The whole text comes back, tag included: it is part of the password and must not be
        // stripped when the value is protected.
        EXPECT_EQ(plataforma::desproteger(gravada), planas[i]);
    }
    plataforma::esquecer_chave();
    cfg::carregar_config();
    for (size_t i = 0; i < std::size(planas); ++i)
        EXPECT_EQ(atual()["areas"][0]["robots"][i]["password"], planas[i]);
}

// A data folder on a network share (a redirected %APPDATA%): the configuration, its temporary
// file and the robot icon go there, never to a folder of that name on the current drive.
TEST_F(Config, PastaDeDadosNumaPartilhaDeRede) {
    // The test is skipped elsewhere, and the block below is compiled only on Windows because its
    // helpers deal with network paths and drives.
    SOMENTE_WINDOWS("network paths (Wine serves \\\\nas\\backups from its prefix)");
#ifdef _WIN32
    const fs::path partilha = amb.raiz() / "partilha";
    // Both paths lead to the same folder: the store is given the network path, and the test later
    // looks at the result through the local one.
    const fs::path rede = apoio::pasta_de_rede(partilha);
    amb.set("APPDATA", apoio::utf8(rede / "AppData"));
    EXPECT_EQ(cfg::dir_dados(), rede / "AppData" / "Pendral" / "Quorvex");
    cfg::carregar_config();
    EXPECT_TRUE(cfg::avisos_carregamento().empty());
    mudar([](json& c) { c["x"] = 1; });
    cfg::salvar_config();
    core::icone::gerar_icone_robo(cfg::dir_dados() / "robot.ico");
    const fs::path dados = partilha / "AppData" / "Pendral" / "Quorvex";
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(dados))
        nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"config.json", "robot.ico"}));
    EXPECT_EQ(json::parse(apoio::ler_arquivo(dados / "config.json"))["x"], 1);
    // A network path that loses one of its two leading backslashes turns into a folder at the root
    // of the current drive; no nas folder may have appeared there.
    EXPECT_TRUE(apoio::na_raiz_das_unidades(L"nas").empty());
#endif
}

TEST_F(Config, TemporariosDeUmSalvamentoInterrompidoSaoRemovidosNoInicio) {
    gravar("{\"idioma\": \"en\"}");
    const fs::path fora = amb.raiz() / "fora.txt";
    apoio::escrever_arquivo(fora, "alvo");
    // Every new file's temporary form, and the form earlier versions gave config.json's.
    for (const char* n : {".quorvex-0.tmp", ".quorvex-09af3c5e71d2b480.tmp", "config.json.tmp-0", "config.json.tmp-1f",
                          "config.json.tmp-ffffffffffffffff"})
        apoio::escrever_arquivo(amb.dados() / n, std::string(1000, 'x'));
    // Other names, a folder and a link of the same form stay, and so does the link's target.
    std::vector<std::string> ficam = {"config.json.tmp-",         "config.json.tmp-01",  "config.json.tmp-ABC",
                                            "config.json.tmp-1ffffffffffffffff", "config.json.tmp-1g", "x.config.json.tmp-1",
                                            "quorvex.chave.tmp-1",       ".quorvex-.tmp",       ".quorvex-1F.tmp",
                                            "x.quorvex-1.tmp",           ".quorvex-1.tmp.x",    "config.json.tmp-2",
                                            "config.json.tmp-3"};
    // The last two names are left out because they become a folder and a link below. The others
    // miss the temporary form through an empty, upper-case, non-hexadecimal or too long suffix, or
    // through extra text around it. A leading zero rules out config.json.tmp-01, while
    // .quorvex-09af3c5e71d2b480.tmp above still counts as temporary.
    for (size_t i = 0; i + 2 < ficam.size(); ++i)
        apoio::escrever_arquivo(amb.dados() / ficam[i], "x");
    fs::create_directory(amb.dados() / "config.json.tmp-2");
    std::error_code sem_link;
    fs::create_symlink(fora, amb.dados() / "config.json.tmp-3", sem_link);
    // The link's name has to stay last in the list, since it is the one dropped when the system
    // refuses to create links.
    if (sem_link)
        ficam.pop_back();  // a system without links
    cfg::carregar_config();
    std::vector<std::string> esperado = ficam;
    esperado.push_back("config.json");
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(conteudo_dados(), esperado);
    // Cleaning up through the link would have removed or changed this file outside the data
    // folder.
    EXPECT_EQ(apoio::ler_arquivo(fora), "alvo");
    EXPECT_EQ(bytes(), "{\"idioma\": \"en\"}");
}

TEST_F(Config, SenhaGuardadaSaiComOSeuRobo) {
    // A kept text belongs to its robot: once a save no longer holds a robot at that address,
    // a robot added there later never receives it.
    const std::string alheia = dpapi_alheia();
    gravar("{\"idioma\": \"en\", \"areas\": [{\"name\": \"A\", \"robots\": "
           "[{\"name\": \"R2\", \"ip\": \"10.0.0.2\", \"password\": \"" + alheia + "\"}]}]}");
    cfg::carregar_config();
    // The value cannot be turned back, so memory shows an empty password while the store keeps the
    // protected text for this address.
    ASSERT_EQ(atual()["areas"][0]["robots"][0]["password"], "");
    mudar([](json& j) { j["areas"][0]["robots"] = json::array(); });
    cfg::salvar_config();
    // The new robot has the old address and an empty password, just what an unreadable one looks
    // like in memory. The save in between, made without the robot, must have dropped the kept
    // text.
    mudar([](json& j) {
        j["areas"][0]["robots"].push_back({{"name", "Novo"}, {"ip", "10.0.0.2"}, {"password", ""}});
    });
    cfg::salvar_config();
    EXPECT_EQ(no_arquivo()["areas"][0]["robots"][0]["password"], "");
    // The whole file is searched, so the old text may not turn up under any other key either.
    EXPECT_EQ(apoio::ler_arquivo(cfg::caminho_config()).find(alheia), std::string::npos);
}

// ---- migration of an old config.json beside the program: run a copy of this program from
// another folder, so its program folder is one the test owns ----

namespace {

// The outcome of one child run. A code of -1 means that it did not end normally, and resultado
// stays null when the child wrote no file.
struct Migracao {
    int rc = -1;
    std::string saida;
    json resultado;
};

// Runs a copy of this executable from prog and collects what its disabled test reports. A second
// call with the same folder reuses the copy. With sem_passe the child first gives up root's bypass
// of file permissions.
Migracao migrar(const apoio::AmbienteTemp& amb, const fs::path& prog, bool sem_passe = false) {
    fs::create_directories(prog);
    const fs::path exe = prog / apoio::programa("test_config");
    if (!fs::exists(exe))
        fs::copy_file(QCoreApplication::applicationFilePath().toStdWString(), exe);
    // The child inherits this process's environment, so variables set through amb beforehand reach
    // it. The key's path is the same in each call, so a second run can open passwords that the
    // first one protected.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVEX_TESTE_SAIDA", QString::fromStdString((amb.raiz() / "saida.json").string()));
    env.insert("QUORVEX_TESTE_CHAVE", QString::fromStdString((amb.raiz() / "chave").string()));
    if (sem_passe)
        env.insert("QUORVEX_TESTE_SEM_PASSE", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    // Both output streams are merged, so a failing test can show the child's whole output as one
    // text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(exe.string()),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=ConfigFilho.DISABLED_Carregar"});
    Migracao m;
    // A child that hangs is killed after 60 seconds and given 5 more to end. It then counts as
    // crashed, so rc becomes -1.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    m.saida = p.readAll().toStdString();
    m.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    std::error_code ec;
    if (fs::exists(amb.raiz() / "saida.json", ec))
        m.resultado = json::parse(apoio::ler_arquivo(amb.raiz() / "saida.json"));
    // Removed after each run; otherwise a later child that fails before writing would seem to have
    // returned this result.
    fs::remove(amb.raiz() / "saida.json", ec);
    return m;
}

}  // namespace

#ifndef _WIN32
// As root (CI) file permission bits bind only without the capabilities that bypass them.
void sem_passe_de_root() {
    __user_cap_header_struct cabecalho{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface spreads the capabilities over two 32-bit words, hence two
    // elements. The pid 0 in the header means the calling thread.
    __user_cap_data_struct dados[2]{};
    ASSERT_EQ(syscall(SYS_capget, &cabecalho, dados), 0);
    // Capability c is bit c % 32 of word c / 32: CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is
    // 2, so both are cleared in word 0. For an ordinary user the bits are already clear and the
    // call changes nothing.
    for (int c : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        dados[c / 32].effective &= ~(1u << (c % 32));
    ASSERT_EQ(syscall(SYS_capset, &cabecalho, dados), 0);
}
#endif

// The child's half of migrar. It is disabled and also skips itself without the two variables, so a
// normal run of the tests never loads a configuration outside a temporary folder through it.
TEST(ConfigFilho, DISABLED_Carregar) {
    if (!std::getenv("QUORVEX_TESTE_SAIDA") || !std::getenv("QUORVEX_TESTE_CHAVE"))
        GTEST_SKIP() << "runs only as the child of ConfigMigracao";
#ifndef _WIN32
    if (std::getenv("QUORVEX_TESTE_SEM_PASSE"))
        sem_passe_de_root();
#endif
    // The key's place has to be set before the load, which protects any plain password it finds.
    plataforma::configurar_chave(std::getenv("QUORVEX_TESTE_CHAVE"), false);
    cfg::carregar_config();
    json r;
    r["avisos"] = json::array();
    for (const QString& a : cfg::avisos_carregamento())
        r["avisos"].push_back(a.toStdString());
    r["config"] = cfg::config();
    r["dir_programa"] = cfg::dir_programa().string();
    // Written last, so the file exists only if the load did not throw. An exception fails this
    // test, and the parent sees a nonzero code.
    apoio::escrever_arquivo(std::getenv("QUORVEX_TESTE_SAIDA"), r.dump());
}

TEST(ConfigMigracao, CopiaUmaVezEDeixaOAntigo) {
    apoio::AmbienteTemp amb;
    const fs::path prog = amb.raiz() / "Programa Antigo";
    const std::string antigo = R"({"idioma": "es", "ftp_default_password": "antiga", "velha": true})";
    apoio::escrever_arquivo(prog / "config.json", antigo);

    Migracao m = migrar(amb, prog);
    ASSERT_EQ(m.rc, 0) << m.saida;
    const fs::path novo = amb.dados() / "config.json";
    EXPECT_EQ(m.resultado["dir_programa"], prog.string());
    // The notice names both paths and is this same Portuguese text although the migrated file asks
    // for es.
    EXPECT_EQ(m.resultado["avisos"],
              json::array({"Configuracao migrada de " + (prog / "config.json").string() + " para " + novo.string() + "."}));
    EXPECT_EQ(m.resultado["config"]["velha"], true);
    EXPECT_EQ(m.resultado["config"]["ftp_default_password"], "antiga");
    EXPECT_EQ(apoio::ler_arquivo(prog / "config.json"), antigo) << "the old file stays as it was";
    EXPECT_EQ(apoio::ler_arquivo(novo).find("antiga"), std::string::npos) << "the copy's password is protected";
    if (!apoio::sob_wine()) {
        EXPECT_EQ(modo(novo), 0600);
    }

    // With a file in the data folder the old one is never copied again.
    apoio::escrever_arquivo(prog / "config.json", R"({"idioma": "en", "outra": 1})");
    // The data folder still has the file from the first run, which wins over the one beside the
    // program: velha is still there and outra never arrives.
    m = migrar(amb, prog);
    ASSERT_EQ(m.rc, 0) << m.saida;
    EXPECT_EQ(m.resultado["avisos"], json::array());
    EXPECT_EQ(m.resultado["config"]["velha"], true);
    EXPECT_FALSE(m.resultado["config"].contains("outra"));
}

TEST(ConfigMigracao, IgnoradaPeloPacoteOuQuandoNaoEhArquivo) {
    apoio::AmbienteTemp amb;
    const fs::path prog = amb.raiz() / "prog";
    apoio::escrever_arquivo(prog / "config.json", R"({"idioma": "es", "velha": true})");

    // The Linux package never takes a file from beside the program.
    amb.set("PENDRAL_PACOTE", "apt");
    // With the package variable set, the file goes to .config in the home folder and the default
    // destination is a folder in the home, not ./backups.
    Migracao m = migrar(amb, prog);
    ASSERT_EQ(m.rc, 0) << m.saida;
    EXPECT_EQ(m.resultado["avisos"], json::array());
    EXPECT_FALSE(m.resultado["config"].contains("velha"));
    EXPECT_TRUE(fs::is_regular_file(amb.home() / ".config" / "pendral-quorvex" / "config.json"));
    EXPECT_EQ(m.resultado["config"]["backup"]["destino"], (amb.home() / "Quorvex").string());
    // Without the variable the next run looks in the usual data folder, which the first run did
    // not fill, so it starts as a new installation.
    amb.unset("PENDRAL_PACOTE");

    // A folder named config.json beside the program is not a configuration.
    fs::remove(prog / "config.json");
    fs::create_directories(prog / "config.json");
    m = migrar(amb, prog);
    ASSERT_EQ(m.rc, 0) << m.saida;
    EXPECT_EQ(m.resultado["avisos"], json::array());
    // The default destination shows that the load went on with a new configuration after passing
    // over the folder.
    EXPECT_EQ(m.resultado["config"]["backup"]["destino"], "./backups");
}

TEST(ConfigMigracao, FalhaDeLeituraDizOMotivoDoSistema) {
    apoio::AmbienteTemp amb;
    const fs::path prog = amb.raiz() / "prog";
    const fs::path antigo = prog / "config.json";
    apoio::escrever_arquivo(antigo, R"({"idioma": "es", "velha": true})");
    // A file this process cannot open: no read permission on Linux, held by another program on
    // Windows; both reach the C runtime as EACCES.
#ifdef _WIN32
    HANDLE h = CreateFileW(antigo.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle was opened with a share mode of 0, so no other process can open the file until it
    // is closed.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Migracao m = migrar(amb, prog);
    // Closed only after the child has ended, so the file was blocked for its whole run, and before
    // the final check has to read it.
    CloseHandle(h);
#else
    // Even the owner loses read access, but root would still get through, so the child is also
    // told to drop the capabilities that ignore these bits.
    fs::permissions(antigo, fs::perms::none);
    Migracao m = migrar(amb, prog, true);
    // Access is given back before any check, because the last one reads the file and a failed
    // assertion would leave the test early.
    fs::permissions(antigo, fs::perms::owner_read | fs::perms::owner_write);
#endif
    // A failed migration does not stop the program: the child ends normally, reports the reason in
    // a notice and carries on without the old values.
    ASSERT_EQ(m.rc, 0) << m.saida;
    EXPECT_EQ(m.resultado["avisos"],
              json::array({"Falha ao migrar a configuracao de " + apoio::utf8(antigo) + ": " + plataforma::texto_errno(EACCES)}));
    EXPECT_FALSE(m.resultado["config"].contains("velha"));
    EXPECT_EQ(apoio::ler_arquivo(antigo), R"({"idioma": "es", "velha": true})");
}

