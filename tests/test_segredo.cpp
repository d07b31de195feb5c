// Password protection. Linux: the key file path, damaged values, and the Secret Service through a
// real gnome-keyring in a private D-Bus session. Windows: DPAPI, also across a restart.
// glib's headers first: Qt's keyword macros (signals) clash with their member names.
#ifndef _WIN32
#include <libsecret/secret.h>
#endif
#include <sodium.h>

#include "platform/segredo.h"
#include "tests/support/apoio.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>

namespace fs = std::filesystem;
using namespace plataforma;

namespace {

const char* ARQUIVO = "quorvex.chave";

int modo(const fs::path& p) {
#ifdef _WIN32
    (void)p;
    return -1;
#else
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
#endif
}

// Runs this test program again, one disabled test selected, inside a fresh D-Bus session with
// gnome-keyring's Secret Service unlocked. Exit code 77: the keyring could not start here.
int rodar_na_sessao(const apoio::AmbienteTemp& amb, const QString& teste, const QString& script_antes,
                    const QString& script_depois, QString* saida) {
    const fs::path run = amb.raiz() / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((amb.home() / ".local/share").string()));
    env.insert("QUORVEX_TESTE_RAIZ", QString::fromStdString(amb.raiz().string()));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("DISPLAY");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString self = QCoreApplication::applicationFilePath();
    const QString script = script_antes + "\"$0\" --gtest_also_run_disabled_tests --gtest_filter=" + teste +
                           "; rc=$?; " + script_depois + " exit $rc";
    p.start("dbus-run-session", {"--", "sh", "-c", script, self});
    if (!p.waitForStarted(10000))
        return 77;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "child did not finish";
        return -1;
    }
    const QString texto = QString::fromLocal8Bit(p.readAll());
    if (saida)
        *saida = texto;
    const int rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (rc == 0 && !texto.contains("[  PASSED  ] 1 test."))
        return -2;  // the child test did not run
    return rc;
}

const QString INICIAR_CHAVEIRO =
    "echo '' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 77; ";

// The child's temporary folder; none when the test runs outside its parent.
fs::path raiz_do_filho() {
    const char* r = std::getenv("QUORVEX_TESTE_RAIZ");
    return r ? fs::path(r) : fs::path();
}

}  // namespace

TEST(Segredo, FormaDosValoresProtegidos) {
    apoio::AmbienteTemp amb;
    // A tag, then canonical Base64 of at least nonce + MAC + one byte (sbx1) or of a DPAPI
    // blob's smallest size; anything else is a plain password.
    auto b64 = [](int n, char c = 'a') { return QByteArray(n, c).toBase64().toStdString(); };
    std::string bits = b64(41);  // "...YWE=": the "E" with one of its unused bits set
    bits[bits.size() - 2] = 'F';
    struct Caso {
        std::string valor;
        bool protegido;
    } casos[] = {
        {"sbx1:" + b64(41), true},      {"sbx1:" + b64(42), true},       {"sbx1:" + b64(300), true},
        {"dpapi:" + b64(112), true},    {"dpapi:" + b64(230), true},     {"sbx1:" + b64(40), false},
        {"dpapi:" + b64(111), false},   {"sbx1:" + bits, false},         {"sbx1:" + b64(41) + "\n", false},
        {"sbx1:" + b64(41).substr(0, 55), false},                        {"sbx1:" + b64(41) + "AAAA", false},
        {"sbx1:abc", false},            {"dpapi:abc", false},            {"sbx1:minha senha", false},
        {"sbx1:", false},               {"dpapi:", false},               {"sbx1:" + b64(41, '-').replace(4, 1, "-"), false},
        {"yq", false},                  {"", false},                     {"SBX1:" + b64(41), false},
        {" sbx1:" + b64(41), false},    {"sbx1" + b64(41), false},       {"dpapi" + b64(112), false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(protegido(c.valor), c.protegido) << c.valor;
    EXPECT_TRUE(protegido(proteger("x"))) << "the shortest value this platform writes";
}

TEST(Segredo, ArquivoDeChaveIdaEVolta) {
    SOMENTE_LINUX("the key file of libsodium's secretbox");
    apoio::AmbienteTemp amb;
    const fs::path pasta = amb.raiz() / "chave";
    const std::string plano = "s3nh@ çã 中 \"x\"";
    const std::string p1 = proteger(plano);
    const std::string p2 = proteger(plano);
    ASSERT_EQ(p1.rfind("sbx1:", 0), 0u);
    EXPECT_NE(p1, p2) << "each value has its own nonce";
    EXPECT_EQ(p1.find(plano), std::string::npos);

    // The key file: 32 bytes, only the user may read it, nothing left beside it.
    ASSERT_TRUE(fs::is_regular_file(pasta / ARQUIVO));
    EXPECT_EQ(fs::file_size(pasta / ARQUIVO), 32u);
    EXPECT_EQ(modo(pasta / ARQUIVO), 0600);
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 1);

    // A "restart": the key comes back from the file.
    esquecer_chave();
    EXPECT_EQ(desproteger(p1), plano);
    EXPECT_EQ(desproteger(p2), plano);
    const std::string chave = apoio::ler_arquivo(pasta / ARQUIVO);
    proteger("outro");
    EXPECT_EQ(apoio::ler_arquivo(pasta / ARQUIVO), chave) << "an existing key is never replaced";

    // Another user's key: the value cannot be turned back.
    configurar_chave(amb.raiz() / "outra", false);
    EXPECT_FALSE(desproteger(p1));
}

TEST(Segredo, ValoresDanificadosNaoVoltam) {
    SOMENTE_LINUX("\"sbx1:\" values (DPAPI: Segredo.DpapiDanificadoNaoVolta)");
    apoio::AmbienteTemp amb;
    const std::string bom = proteger("senha");
    std::string bit = bom;
    bit[bit.size() - 3] = bit[bit.size() - 3] == 'A' ? 'B' : 'A';
    const std::string casos[] = {
        "senha",                          // plain
        "dpapi:AAAA",                     // another platform's form
        "sbx1:",                          // empty
        "sbx1:!!!!",                      // not base64
        bom.substr(0, bom.size() - 4),    // cut short
        bom.substr(0, bom.size() - 1),    // padding missing
        bom + "AAAA",                     // trailing data
        bit,                              // altered
        "sbx1:" + std::string(40, 'A'),   // too short for nonce and tag
    };
    for (const auto& c : casos)
        EXPECT_FALSE(desproteger(c)) << c;
    EXPECT_EQ(desproteger(bom), "senha");
}

TEST(Segredo, ArquivoDeChaveDanificadoESubstituido) {
    SOMENTE_LINUX("the key file of libsodium's secretbox");
    apoio::AmbienteTemp amb;
    const fs::path arq = amb.raiz() / "chave" / ARQUIVO;
    apoio::escrever_arquivo(arq, "curta");
    const std::string p = proteger("x");
    EXPECT_EQ(fs::file_size(arq), 32u);
    esquecer_chave();
    EXPECT_EQ(desproteger(p), "x");
}

TEST(Segredo, SemServicoNoPrazoUsaArquivo) {
    SOMENTE_LINUX("the Secret Service over D-Bus");
    // A D-Bus address where nothing listens: the Secret Service cannot answer, the key file serves.
    apoio::AmbienteTemp amb;
    amb.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (amb.raiz() / "sem-barramento").string());
    configurar_chave(amb.raiz() / "k", true, 3000);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string p = proteger("senha");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_TRUE(fs::is_regular_file(amb.raiz() / "k" / ARQUIVO));
    esquecer_chave();
    EXPECT_EQ(desproteger(p), "senha");
}

TEST(Segredo, ServicoQueNaoRespondeEhCortado) {
    SOMENTE_LINUX("the Secret Service over D-Bus");
    // A bus that accepts the connection and never answers: the bound cuts the call short.
    apoio::AmbienteTemp amb;
    QString saida;
    const fs::path sock = amb.raiz() / "mudo.sock";
    const QString antes = QString("%1 -c \"import socket,time,os\ns=socket.socket(socket.AF_UNIX)\n"
                                  "s.bind('%2')\ns.listen(8)\nc=[]\nwhile True:\n  c.append(s.accept())\" & py=$!; "
                                  "for i in $(seq 50); do [ -S '%2' ] && break; sleep 0.1; done; "
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=%2; export DBUS_SESSION_BUS_ADDRESS; ")
                              .arg(apoio::PYTHON, QString::fromStdString(sock.string()));
    const int rc = rodar_na_sessao(amb, "SegredoFilho.DISABLED_Mudo", antes, "kill $py;", &saida);
    EXPECT_EQ(rc, 0) << saida.toStdString();
}

TEST(SegredoFilho, DISABLED_Mudo) {
    if (raiz_do_filho().empty())
        GTEST_SKIP() << "runs only as the child of Segredo.ServicoQueNaoRespondeEhCortado";
    const fs::path pasta = raiz_do_filho() / "k";
    configurar_chave(pasta, true, 500);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string p = proteger("senha");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(fs::is_regular_file(pasta / ARQUIVO));
    EXPECT_EQ(desproteger(p), "senha");
}

TEST(Segredo, ChaveNoSecretService) {
    SOMENTE_LINUX("the Secret Service over D-Bus");
    apoio::AmbienteTemp amb;
    QString saida;
    const int rc = rodar_na_sessao(amb, "SegredoFilho.DISABLED_Chaveiro", INICIAR_CHAVEIRO, "", &saida);
    if (rc == 77)
        GTEST_SKIP() << "gnome-keyring could not start a Secret Service here";
    EXPECT_EQ(rc, 0) << saida.toStdString();
}

TEST(SegredoFilho, DISABLED_Chaveiro) {
    if (raiz_do_filho().empty())
        GTEST_SKIP() << "runs only as the child of Segredo.ChaveNoSecretService";
#ifndef _WIN32
    const fs::path pasta = raiz_do_filho() / "k";
    configurar_chave(pasta, true, 10000);
    const std::string p = proteger("senha do robô");
    EXPECT_FALSE(fs::exists(pasta / ARQUIVO)) << "the key belongs in the Secret Service";

    // The item is there, under our schema, holding a 32-byte key.
    const SecretSchema esquema = {"org.pendral.Quorvex.Key", SECRET_SCHEMA_NONE,
                                  {{"uso", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                  0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GError* erro = nullptr;
    gchar* s = secret_password_lookup_sync(&esquema, nullptr, &erro, "uso", "senhas", nullptr);
    ASSERT_EQ(erro, nullptr) << erro->message;
    ASSERT_NE(s, nullptr);
    unsigned char bin[64];
    size_t n = 0;
    EXPECT_EQ(sodium_base642bin(bin, sizeof bin, s, strlen(s), nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL), 0);
    EXPECT_EQ(n, 32u);
    secret_password_free(s);

    // A restart finds the same key; a second program instance too.
    esquecer_chave();
    EXPECT_EQ(desproteger(p), "senha do robô");

    // A key file made while the service did not answer becomes the key for good, and values
    // protected under the service's key still open.
    configurar_chave(pasta, false);
    const std::string do_arquivo = proteger("do arquivo");
    ASSERT_TRUE(fs::exists(pasta / ARQUIVO));
    configurar_chave(pasta, true, 10000);
    EXPECT_EQ(desproteger(do_arquivo), "do arquivo");
    EXPECT_EQ(desproteger(p), "senha do robô");
    const std::string novo = proteger("novo");
    configurar_chave(pasta, false);
    EXPECT_EQ(desproteger(novo), "novo") << "new values use the key file";
#endif
}

// ---- Windows: DPAPI under the user's logon key ----

namespace {

// Turns a value back in a new process of this program: the key must outlive the process.
std::optional<std::string> desproteger_em_outro_processo(const apoio::AmbienteTemp& amb, const std::string& valor) {
    const fs::path saida = amb.raiz() / "plano.txt";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVEX_TESTE_VALOR", QString::fromStdString(valor));
    env.insert("QUORVEX_TESTE_SAIDA", QString::fromStdWString(saida.wstring()));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=SegredoFilho.DISABLED_Desproteger"});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    const QByteArray texto = p.readAll();
    EXPECT_EQ(p.exitCode(), 0) << texto.toStdString();
    EXPECT_TRUE(texto.contains("[  PASSED  ] 1 test.")) << texto.toStdString();
    if (!fs::exists(saida))
        return std::nullopt;
    return apoio::ler_arquivo(saida);
}

}  // namespace

TEST(Segredo, DpapiIdaEVoltaTambemDepoisDeReiniciar) {
    SOMENTE_WINDOWS("DPAPI");
    apoio::AmbienteTemp amb;
    const std::string plano = "s3nh@ çã 中 \"x\"";
    const std::string p1 = proteger(plano);
    ASSERT_EQ(p1.rfind("dpapi:", 0), 0u) << p1;
    EXPECT_TRUE(protegido(p1));
    EXPECT_EQ(p1.find(plano), std::string::npos);
    EXPECT_EQ(p1.find_first_of("\r\n"), std::string::npos) << "one line in config.json";
    EXPECT_EQ(desproteger(p1), plano);
    // A restart: another process of the same user turns it back.
    EXPECT_EQ(desproteger_em_outro_processo(amb, p1), plano);
}

TEST(SegredoFilho, DISABLED_Desproteger) {
    const char* valor = std::getenv("QUORVEX_TESTE_VALOR");
    const char* saida = std::getenv("QUORVEX_TESTE_SAIDA");
    if (!valor || !saida)
        GTEST_SKIP() << "runs only as the child of Segredo.DpapiIdaEVoltaTambemDepoisDeReiniciar";
    const auto plano = desproteger(valor);
    ASSERT_TRUE(plano);
    apoio::escrever_arquivo(fs::path(QString::fromUtf8(saida).toStdWString()), *plano);
}

TEST(Segredo, DpapiDanificadoNaoVolta) {
    SOMENTE_WINDOWS("DPAPI");
    const std::string bom = proteger("senha");
    std::string bit = bom;
    bit[bit.size() - 6] = bit[bit.size() - 6] == 'A' ? 'B' : 'A';  // in the checked bytes
    const std::string casos[] = {
        "senha",                                   // plain
        "sbx1:" + std::string(60, 'A'),            // another platform's form
        "dpapi:",                                  // empty
        "dpapi:!!!!",                              // not base64
        "dpapi:AQAAANCMnd8BFdERjHoAwE",            // another user's or machine's
        bom.substr(0, bom.size() - 8),             // cut short
        bit,                                       // altered
    };
    for (const auto& c : casos)
        EXPECT_FALSE(desproteger(c)) << c;
    EXPECT_EQ(desproteger(bom), "senha");
}
