// FTP client: listing parser, line splitting, credentials, the exchange with a real server
// (pyftpdlib) and with a scripted one for the faults a real server will not produce.
#include "core/backup.h"
#include "core/config.h"
#include "core/endereco.h"
#include "core/ftp.h"
#include "core/ftp_interno.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/pastas.h"
#include "tests/support/apoio.h"
#include "tests/support/servidor_ftp.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace core::ftp;
using apoio::ServidorFtp;
using apoio::ServidorRoteirizado;
using Sessao = apoio::ServidorRoteirizado::Sessao;

namespace {

// ------------------------------------------------------------------ helpers

// Collects the log lines written while it lives (queue set up on a temporary data folder).
class Registro {
public:
    Registro() {
        {
            auto trava = core::config::trava_dados();
            core::config::config()["log"] = {{"nivel", "INFO"}, {"arquivo", ""}};
        }
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("en"));
        linhas();
    }
    std::vector<QString> linhas() {
        const QStringList l = apoio::drenar_log();
        return {l.begin(), l.end()};
    }
    int contar(const QString& trecho) {
        int n = 0;
        for (const auto& l : linhas())
            n += l.contains(trecho);
        return n;
    }
};

std::unique_ptr<Conexao> conectar(const ServidorRoteirizado& s, double timeout = 2.0,
                                  const QString& user = "yq", const QString& pass = "yq") {
    return conectar_ftp(s.endereco(), user, pass, timeout, s.porta());
}

std::unique_ptr<Conexao> conectar(const ServidorFtp& s, double timeout = 5.0) {
    return conectar_ftp(s.endereco(), QString::fromStdString(s.opcoes().usuario),
                        QString::fromStdString(s.opcoes().senha), timeout, s.porta());
}

std::map<std::string, std::string> arvore(const fs::path& raiz) {
    std::map<std::string, std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        const std::string rel = fs::relative(e.path(), raiz).generic_string();
        r[rel] = e.is_directory() ? std::string("<dir>") : apoio::ler_arquivo(e.path());
    }
    return r;
}

template <class F>
double segundos(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A Unix-style listing line; a file's size is checked against the bytes that arrive.
std::string unix_linha(const std::string& nome, bool pasta = false, std::size_t tamanho = 10) {
    return std::string(pasta ? "drwxr-xr-x" : "-rw-r--r--") + "   1 owner    group        " + std::to_string(tamanho) +
           " Jan 10 12:00 " + nome + "\r\n";
}

// ------------------------------------------------------------------ listing parser

TEST(ListagemFtp, LinhasUnixEDos) {
    struct Caso {
        QString linha;
        std::optional<Entrada> esperado;
    };
    const Caso casos[] = {
        {"drwxr-xr-x 2 root root 4096 Jan 10 12:00 sys", Entrada{"sys", true, std::nullopt}},
        {"-rw-r--r-- 1 root root 1234 Jan 10 12:00 my  file.txt", Entrada{"my file.txt", false, 1234}},
        {"-rw-r--r-- 1 root root 1234 Jan 10 12:00   trailing   ", Entrada{"trailing", false, 1234}},
        {"01-10-24 12:00PM <DIR> Old Data", Entrada{"Old Data", true, std::nullopt}},
        {"01-10-24 12:00PM 5148 STARTUP.cod", Entrada{"STARTUP.cod", false, 5148}},
        {"01-10-24 12:00PM <dir> lower", Entrada{"lower", false, std::nullopt}},
        {"total 24", std::nullopt},
        {"drwxr-xr-x 2 root root 4096 Jan 10 sys", std::nullopt},  // 8 fields
        {"lrwxrwxrwx 1 root root 7 Jan 10 12:00 lnk -> target",
         Entrada{"root 7 Jan 10 12:00 lnk -> target", false, std::nullopt}},
        {"drwxr-xr-x 2 root root 4096 Jan 10 12:00 .", std::nullopt},
        {"01-10-24 12:00PM <DIR> ..", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        // Python's white space: tabs, U+001C..U+001F, NBSP, ideographic space split fields too.
        {"-rw-r--r--\t1 root root 1 Jan 10 12:00 a\x1f" "b", Entrada{"a b", false, 1}},
        {QString::fromUtf8("01-10-24\xc2\xa0" "12:00PM\xe3\x80\x80" "5 n\xc3\xa3o"), Entrada{QString::fromUtf8("n\xc3\xa3o"), false, 5}},
        {"x y z", std::nullopt},
        {QString::fromUtf8("-rw-r--r-- 1 u g 1 Jan 10 12:00 \xef\xbb\xbf" "bom"), Entrada{QString::fromUtf8("x\xef\xbb\xbf" "bom").mid(1), false, 1}},
        // The size field: a whole number of ASCII digits, or no size (the copy is then not
        // checked against one).
        {"-rw-r--r-- 1 u g 0 Jan 10 12:00 vazio", Entrada{"vazio", false, 0}},
        {"-rw-r--r-- 1 u g 4000000000 Jan 10 12:00 grande", Entrada{"grande", false, 4000000000LL}},
        {"-rw-r--r-- 1 u g 12a Jan 10 12:00 x", Entrada{"x", false, std::nullopt}},
        {"-rw-r--r-- 1 u g 1234567890123456789 Jan 10 12:00 x", Entrada{"x", false, std::nullopt}},
        {QString::fromUtf8("-rw-r--r-- 1 u g \xef\xbc\x95 Jan 10 12:00 x"), Entrada{"x", false, std::nullopt}},  // fullwidth 5
        {"01-10-24 12:00PM -1 negativo", Entrada{"negativo", false, std::nullopt}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(interpretar_linha(c.linha), c.esperado) << c.linha.toStdString();
}

// Sizes written with digit-group separators are read as their digits, so a short transfer is
// caught there too; anything else that is no whole number stays unchecked.
TEST(ListagemFtp, TamanhosComSeparadoresDeGrupos) {
    struct Caso {
        QString linha;
        std::optional<Entrada> esperado;
    };
    const Caso casos[] = {
        {"01-10-24 12:00PM 5,148 STARTUP.cod", Entrada{"STARTUP.cod", false, 5148}},
        {"01-10-24 12:00PM 5.148 STARTUP.cod", Entrada{"STARTUP.cod", false, 5148}},
        {"-rw-r--r-- 1 u g 4,000,000 Jan 10 12:00 grande", Entrada{"grande", false, 4000000}},
        {"-rw-r--r-- 1 u g 1.234.567.890 Jan 10 12:00 g", Entrada{"g", false, 1234567890LL}},
        // Blanks between the groups: the month after them keeps the line readable.
        {"-rw-r--r-- 1 u g 5 148 Jan 10 12:00 STARTUP.cod", Entrada{"STARTUP.cod", false, 5148}},
        {"-rw-r--r-- 1 u g 12 345 678 Jan 10 2023 my  file.txt", Entrada{"my file.txt", false, 12345678}},
        {QString::fromUtf8("-rw-r--r-- 1 u g 5\xe2\x80\xaf" "148 Jan 10 12:00 x"), Entrada{"x", false, 5148}},  // narrow no-break space
        {"-rw-r--r-- 1 u g 5 148 Jan 10 12:00", Entrada{"12:00", false, 5}},  // no name after the date: the fixed fields stand
        {"drwxr-xr-x 2 u g 4 096 Jan 10 12:00 sub", Entrada{"sub", true, std::nullopt}},
        // Where the fields do not parse so, the fixed fields stand and the size is as written.
        {"-rw-r--r-- 1 u g 5 1480 Jan 10 12:00 x", Entrada{"12:00 x", false, 5}},
        {"01-10-24 12:00PM 5 148 dos", Entrada{"148 dos", false, 5}},
        // Unreadable: a size stays unchecked.
        {"01-10-24 12:00PM 5,14 a", Entrada{"a", false, std::nullopt}},
        {"01-10-24 12:00PM 5148,000,1 a", Entrada{"a", false, std::nullopt}},
        {"01-10-24 12:00PM 1,234.567 a", Entrada{"a", false, std::nullopt}},
        {"01-10-24 12:00PM ,148 a", Entrada{"a", false, std::nullopt}},
        {"01-10-24 12:00PM 5,148, a", Entrada{"a", false, std::nullopt}},
        {"01-10-24 12:00PM 5,,148 a", Entrada{"a", false, std::nullopt}},
        {"01-10-24 12:00PM -5,148 a", Entrada{"a", false, std::nullopt}},
        {"01-10-24 12:00PM 1.5 a", Entrada{"a", false, std::nullopt}},
        {"01-10-24 12:00PM 1,234,567,890,123,456,789 a", Entrada{"a", false, std::nullopt}},  // 19 digits
        {"01-10-24 12:00PM 123,456,789,012,345,678 a", Entrada{"a", false, 123456789012345678LL}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(interpretar_linha(c.linha), c.esperado) << c.linha.toStdString();
}

TEST(ListagemFtp, DivisaoDeLinhasEUtf8) {
    using interno::Divisor;
    // CR LF, LF, lone CR, and a CR LF split across two reads.
    Divisor d;
    std::vector<std::string> l;
    const std::string a = "um\r\ndois\ntres\rquatro\r", b = "\ncinco";
    d.adicionar(a.data(), a.size(), l);
    d.adicionar(b.data(), b.size(), l);
    EXPECT_TRUE(d.terminar(l));
    EXPECT_EQ(l, (std::vector<std::string>{"um", "dois", "tres", "quatro", "cinco"}));

    // 8191 characters pass, 8192 do not; characters, not bytes, are counted.
    EXPECT_NO_THROW(interno::validar_linha(std::string(8191, 'a')));
    EXPECT_THROW(interno::validar_linha(std::string(8192, 'a')), ErroResposta);
    std::string dois_bytes;
    for (int i = 0; i < 8191; ++i)
        dois_bytes += "\xc3\xa9";
    EXPECT_NO_THROW(interno::validar_linha(dois_bytes));
    EXPECT_EQ(interno::validar_linha("\xef\xbb\xbf" "a b").size(), 4);  // a leading byte-order mark is kept

    // A line without end that keeps growing is refused without waiting for its end.
    Divisor sem_fim;
    const std::string bloco(8192, 'x');
    EXPECT_THROW(for (int i = 0; i < 10; ++i) sem_fim.adicionar(bloco.data(), bloco.size(), l), ErroResposta);

    for (const char* ruim : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80"})
        EXPECT_EQ(interno::contar_utf8(ruim), -1) << ruim;
    EXPECT_EQ(interno::contar_utf8("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"), 4);
}

// ------------------------------------------------------------------ credentials

TEST(CredenciaisFtp, RoboEConfiguracao) {
    apoio::AmbienteTemp amb;
    using core::backup::Robo;
    auto com_config = [](std::optional<std::string> user, std::optional<std::string> pass) {
        auto trava = core::config::trava_dados();
        auto& c = core::config::config();
        c.erase("ftp_default_user");
        c.erase("ftp_default_password");
        if (user)
            c["ftp_default_user"] = *user;
        if (pass)
            c["ftp_default_password"] = *pass;
    };
    com_config("yq", "yq");
    EXPECT_EQ(obter_credential(Robo{"r", "1.2.3.4", "", "own"}), std::make_pair(QString("yq"), QString("own")));
    EXPECT_EQ(obter_credential(Robo{"r", "1.2.3.4", "me", ""}), std::make_pair(QString("me"), QString("yq")));
    EXPECT_EQ(obter_credential(Robo{"r", "1.2.3.4", "", ""}), std::make_pair(QString("yq"), QString("yq")));
    com_config(std::nullopt, std::nullopt);
    EXPECT_EQ(obter_credential(Robo{"r", "1.2.3.4", "", ""}), std::make_pair(QString("qolvend"), QString("wimbrek")));
    com_config("", "");
    EXPECT_EQ(obter_credential(Robo{"r", "1.2.3.4", "", ""}), std::make_pair(QString(""), QString("")));
}

// ------------------------------------------------------------------ a real server

TEST(FtpReal, ArvoreInteiraIgualByteAByte) {
    apoio::AmbienteTemp amb;
    Registro reg;
    const fs::path fonte = amb.raiz() / "ud", destino = amb.raiz() / "copia";
    std::string binario;
    for (int i = 0; i < 256; ++i)
        binario.push_back(static_cast<char>(i));
    apoio::escrever_arquivo(fonte / "STARTUP.cod", "linha1\r\nlinha2\n\r\n");
    apoio::escrever_arquivo(fonte / "sys" / "cnfg" / "a.C5G", binario + binario);
    apoio::escrever_arquivo(fonte / "sys" / "cnfg" / "grande.bin", std::string(3 * 8192 + 17, '\xa5'));
    apoio::escrever_arquivo(fonte / "usr" / "nome com espaco.txt", "x");
    apoio::escrever_arquivo(fonte / "usr" / "vazio.txt", "");
    apoio::escrever_arquivo(fonte / "usr" / QString::fromUtf8("acentua\xc3\xa7\xc3\xa3o.cod").toStdString(), "\xc3\xa7");
    fs::create_directories(fonte / "data" / "vazia");

    ServidorFtp srv(fonte, {.endereco = "127.0.0.2"});
    auto ftp = conectar(srv);
    ftp->cwd("UD:");
    EXPECT_EQ(baixar_pasta(*ftp, "/", destino).total, 6);
    ftp->quit();
    EXPECT_FALSE(ftp->aberta());
    EXPECT_EQ(arvore(destino), arvore(fonte));
    EXPECT_EQ(reg.contar("Failed to download"), 0);
}

TEST(FtpReal, ListagemPastaVaziaAusenteELoginRecusado) {
    apoio::AmbienteTemp amb;
    const fs::path fonte = amb.raiz() / "ud";
    fs::create_directories(fonte / "vazia");
    apoio::escrever_arquivo(fonte / "sys" / "x.txt", "1");
    ServidorFtp srv(fonte, {.endereco = "127.0.0.3", .usuario = "robo", .senha = "segredo-42"});
    {
        auto ftp = conectar(srv);
        ftp->cwd("UD:");
        const auto raiz = list_dir(*ftp, "/");
        ASSERT_TRUE(raiz);
        EXPECT_EQ(raiz->size(), 2u);
        EXPECT_EQ(list_dir(*ftp, "//sys"), (std::vector<Entrada>{{"x.txt", false, 1}}));
        const auto vazia = list_dir(*ftp, "//vazia");
        ASSERT_TRUE(vazia);
        EXPECT_TRUE(vazia->empty());
        EXPECT_FALSE(list_dir(*ftp, "//nada"));  // 550 -> no listing
        EXPECT_FALSE(download_file(*ftp, "//nada.txt", amb.raiz() / "nada.txt"));
        EXPECT_FALSE(fs::exists(amb.raiz() / "nada.txt"));
    }
    try {
        conectar_ftp(srv.endereco(), "robo", "errada-77", 5, srv.porta());
        FAIL() << "login accepted";
    } catch (const ErroPermanente& e) {
        EXPECT_EQ(e.codigo, 530);
        EXPECT_EQ(std::string(e.what()).find("errada-77"), std::string::npos);
    }
}

// A robot list may write an address with leading zeros; each part is a decimal number.
TEST(EnderecoFtp, PartesLidasEmDecimal) {
    using B = std::array<std::uint8_t, 4>;
    const std::pair<const char*, std::optional<B>> casos[] = {
        {"010.001.000.255", B{10, 1, 0, 255}},
        {"127.000.000.002", B{127, 0, 0, 2}},
        {"192.168.58.12", B{192, 168, 58, 12}},
        {"0.0.0.0", B{0, 0, 0, 0}},
        {"008.009.010.011", B{8, 9, 10, 11}},  // never octal: 8 and 9 stay valid
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"0010.1.1.1", std::nullopt},
        {"1..2.3", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4\n", std::nullopt},
        {"1.2.3.0x1", std::nullopt},
        {"\xef\xbc\x91.2.3.4", std::nullopt},  // a fullwidth digit
        {"::1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(core::endereco::ipv4_decimal(QString::fromUtf8(texto)), esperado) << texto;
}

TEST(FtpReal, EnderecoComZerosAEsquerda) {
    apoio::AmbienteTemp amb;
    const fs::path fonte = amb.raiz() / "ud";
    apoio::escrever_arquivo(fonte / "STARTUP.cod", "start");
    ServidorFtp srv(fonte);  // on 127.0.0.2
    ASSERT_EQ(srv.endereco(), "127.0.0.2");
    auto ftp = conectar_ftp("127.000.000.002", "yq", "yq", 5, srv.porta());
    EXPECT_EQ(ftp->endereco(), "127.0.0.2");
    ftp->cwd("UD:");
    EXPECT_EQ(list_dir(*ftp, "/"), (std::vector<Entrada>{{"STARTUP.cod", false, 5}}));
    EXPECT_TRUE(download_file(*ftp, "//STARTUP.cod", amb.raiz() / "STARTUP.cod", 5));
    EXPECT_EQ(apoio::ler_arquivo(amb.raiz() / "STARTUP.cod"), "start");
    ftp->quit();

    // An address that is still not one: the text comes from the catalogue, no traffic.
    core::i18n::carregar(QStringLiteral("pt_BR"));
    // Short and hexadecimal forms too, which some systems' parsers take (and read as octal).
    for (const char* ruim : {"256.000.000.001", "127.0.0", "0x7f.0.0.2", "127.1", "robo-1"}) {
        try {
            conectar_ftp(ruim, "yq", "yq", 5, srv.porta());
            ADD_FAILURE() << ruim;
        } catch (const ErroConexao& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), core::i18n::t("erro.endereco_invalido", {{"ip", ruim}})) << e.what();
            EXPECT_EQ(std::string(e.what()).find("invalid"), std::string::npos) << e.what();
        }
    }
    core::i18n::carregar(QStringLiteral("en"));
}

// ------------------------------------------------------------------ scripted server

TEST(FtpRoteirizado, SequenciaDeComandosDaCopia) {
    apoio::AmbienteTemp amb;
    ServidorRoteirizado::Roteiro r;
    r.listagens["/"] = unix_linha("STARTUP.cod", false, 5) + unix_linha("sys", true);
    r.listagens["//sys"] = "01-10-24 12:00PM <DIR> cnfg\r\n01-10-24 12:00PM 2 a b.txt\r\n";
    r.listagens["//sys/cnfg"] = "";
    r.arquivos["//STARTUP.cod"] = "start";
    r.arquivos["//sys/a b.txt"] = "ab";
    // A server that answers 2xx before the 1xx of LIST, and a 227 naming another host.
    r.especial = [](Sessao& s, const std::string& l) {
        if (l == "PASV") {
            s.pasv_anunciando("10,255,255,1");
            return true;
        }
        if (l == "LIST //sys/cnfg") {
            s.responder("200 Fine.");
            s.responder("150 Here.");
            s.enviar_dados("");
            s.responder("226 Done.");
            return true;
        }
        return false;
    };
    r.respostas["PASS"] = "332 Need account.\r\n";
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv);
    EXPECT_EQ(baixar_pasta(*ftp, "/", amb.raiz() / "run").total, 2);
    EXPECT_EQ(apoio::ler_arquivo(amb.raiz() / "run" / "sys" / "a b.txt"), "ab");
    EXPECT_TRUE(fs::is_directory(amb.raiz() / "run" / "sys" / "cnfg"));
    EXPECT_EQ(srv.comandos(), (std::vector<std::string>{
        "USER yq", "PASS yq", "ACCT ",
        "TYPE A", "PASV", "LIST /",
        "TYPE I", "PASV", "RETR //STARTUP.cod",
        "TYPE A", "PASV", "LIST //sys",
        "TYPE A", "PASV", "LIST //sys/cnfg",
        "TYPE I", "PASV", "RETR //sys/a b.txt"}));
}

TEST(FtpRoteirizado, LoginERespostasDeVariasLinhas) {
    struct Caso {
        std::string nome;
        std::map<std::string, std::string> respostas;
        std::string saudacao;
        QString user, pass;
        std::vector<std::string> esperado;  // commands received; empty: the login fails
        int falha;  // 0 ok, 4 temporary, 5 permanent, 9 other reply error
    };
    const Caso casos[] = {
        {"user e pass", {}, "220-Welcome\r\n220-second line\r\n220 ready", "u", "p", {"USER u", "PASS p"}, 0},
        {"sem pass", {{"USER", "230 In.\r\n"}}, "220 hi", "u", "p", {"USER u"}, 0},
        {"acct vazio", {{"PASS", "332 Account.\r\n"}}, "220 hi", "u", "p", {"USER u", "PASS p", "ACCT "}, 0},
        {"anonimo", {}, "220 hi", "", "", {"USER anonymous", "PASS anonymous@"}, 0},
        {"anonimo hifen", {}, "220 hi", "anonymous", "-", {"USER anonymous", "PASS -anonymous@"}, 0},
        {"saudacao 421", {}, "421 Too many.", "u", "p", {}, 4},
        {"saudacao 530", {}, "530 Go away.", "u", "p", {}, 5},
        {"saudacao estranha", {}, "hello there", "u", "p", {}, 9},
        {"user 530", {{"USER", "530 No.\r\n"}}, "220 hi", "u", "p", {"USER u"}, 5},
        {"pass 421", {{"PASS", "421 Later.\r\n"}}, "220 hi", "u", "p", {"USER u", "PASS p"}, 4},
        {"acct 331", {{"PASS", "332 A.\r\n"}, {"ACCT", "331 Again.\r\n"}}, "220 hi", "u", "p", {"USER u", "PASS p", "ACCT "}, 9},
        {"saudacao utf8 invalido", {}, "220 caf\xe9", "u", "p", {}, 9},
        {"linha longa", {}, "220 " + std::string(9000, 'a'), "u", "p", {}, 9},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorRoteirizado::Roteiro r;
        r.saudacao = c.saudacao;
        r.respostas = c.respostas;
        ServidorRoteirizado srv(r);
        try {
            auto ftp = conectar(srv, 2.0, c.user, c.pass);
            EXPECT_EQ(c.falha, 0);
        } catch (const ErroTemporario&) {
            EXPECT_EQ(c.falha, 4);
        } catch (const ErroPermanente&) {
            EXPECT_EQ(c.falha, 5);
        } catch (const ErroResposta&) {
            EXPECT_EQ(c.falha, 9);
        }
        EXPECT_EQ(srv.comandos(), c.esperado);
    }

    // The password never reaches an error text, not even when the server echoes it, and a
    // password holding a line break is never sent.
    ServidorRoteirizado::Roteiro eco;
    eco.respostas["PASS"] = "530-Wrong password s3gr3d0-9\r\n530 for s3gr3d0-9\r\n";
    ServidorRoteirizado srv(eco);
    for (const QString& senha : {QString("s3gr3d0-9"), QString("s3gr3d0-9\r\nDELE x")}) {
        try {
            conectar(srv, 2.0, "u", senha);
            ADD_FAILURE() << "login accepted";
        } catch (const Erro& e) {
            EXPECT_EQ(std::string(e.what()).find("s3gr3d0"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(srv.comandos(), (std::vector<std::string>{"USER u", "PASS s3gr3d0-9", "USER u"}));
}

TEST(FtpRoteirizado, ListagemRecusadaOuComFalha) {
    // 5xx at any step of a listing: no listing. Anything else: an error of the kind it is.
    struct Caso {
        std::string nome;
        std::map<std::string, std::string> respostas;
        int esperado;  // 0 null, 4 ErroTemporario, 9 ErroResposta
    };
    const Caso casos[] = {
        {"type 504", {{"TYPE A", "504 No ASCII.\r\n"}}, 0},
        {"pasv 500", {{"PASV", "500 No.\r\n"}}, 0},
        {"list 550", {{"LIST //x", "550 Missing.\r\n"}}, 0},
        {"list 450", {{"LIST //x", "450 Busy.\r\n"}}, 4},
        {"type 421", {{"TYPE A", "421 Bye.\r\n"}}, 4},
        {"pasv 200", {{"PASV", "200 What.\r\n"}}, 9},
        {"pasv sem numeros", {{"PASV", "227 Nothing here.\r\n"}}, 9},
        {"list 226 sem 150", {{"LIST //x", "226 Done.\r\n226 Again.\r\n"}}, 9},
        {"resposta fora de ordem", {{"TYPE A", "200 Ok.\r\n226 Stray.\r\n"}}, 9},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorRoteirizado::Roteiro r;
        r.respostas = c.respostas;
        r.listagens["//x"] = unix_linha("a");
        ServidorRoteirizado srv(r);
        auto ftp = conectar(srv);
        try {
            EXPECT_FALSE(list_dir(*ftp, "//x"));
            EXPECT_EQ(c.esperado, 0);
        } catch (const ErroTemporario&) {
            EXPECT_EQ(c.esperado, 4);
        } catch (const ErroResposta&) {
            EXPECT_EQ(c.esperado, 9);
        }
    }

    // The final reply of the transfer refused with 5xx is no listing too.
    ServidorRoteirizado::Roteiro r;
    r.especial = [](Sessao& s, const std::string& l) {
        if (l.rfind("LIST", 0) != 0)
            return false;
        s.responder("150 Here.");
        s.enviar_dados(unix_linha("a"));
        s.responder("551 Broken.");
        return true;
    };
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv);
    EXPECT_FALSE(list_dir(*ftp, "/"));
}

TEST(FtpRoteirizado, ListagemHostilNaoDerrubaNemDessincroniza) {
    ServidorRoteirizado::Roteiro r;
    r.listagens["//utf8"] = unix_linha("bom") + unix_linha("ru\xffim");
    r.listagens["//longa"] = unix_linha(std::string(8200, 'n'));
    r.listagens["//ok"] = unix_linha("a") + "01-10-24 12:00PM <DIR> b";  // no final line end
    // Lines are bounded by their number too, empty ones included.
    r.listagens["//no-limite"] = std::string(MAX_LINHAS_LISTAGEM - 1, '\n') + unix_linha("z");
    r.listagens["//linhas-demais"] = std::string(MAX_LINHAS_LISTAGEM, '\n') + "z";
    r.especial = [](Sessao& s, const std::string& l) {
        if (l != "LIST //sem-fim")
            return false;
        s.responder("150 Here.");
        s.dados_sem_fim();
        s.responder("426 Aborted.");
        return true;
    };
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv);
    EXPECT_THROW(list_dir(*ftp, "//utf8"), ErroResposta);
    EXPECT_THROW(list_dir(*ftp, "//longa"), ErroResposta);
    EXPECT_THROW(list_dir(*ftp, "//sem-fim"), ErroResposta);
    EXPECT_EQ(list_dir(*ftp, "//no-limite"), (std::vector<Entrada>{{"z", false, 10}}));
    EXPECT_THROW(list_dir(*ftp, "//linhas-demais"), ErroResposta);
    // Each failure read its final reply: the connection is still in step.
    EXPECT_EQ(list_dir(*ftp, "//ok"), (std::vector<Entrada>{{"a", false, 10}, {"b", true, std::nullopt}}));
    EXPECT_THROW(list_dir(*ftp, "//a\r\nDELE x"), ErroComando);
    for (const auto& c : srv.comandos())
        EXPECT_EQ(c.find("DELE"), std::string::npos);
}

TEST(FtpRoteirizado, DownloadFalhasDosDoisTipos) {
    apoio::AmbienteTemp amb;
    Registro reg;
    ServidorRoteirizado::Roteiro r;
    r.arquivos["//bom"] = std::string(20000, 'b');
    r.respostas["RETR //recusado"] = "550 Permission denied.\r\n";
    r.respostas["RETR //ocupado"] = "450 Busy.\r\n";
    r.especial = [](Sessao& s, const std::string& l) {
        if (l == "RETR //parado") {
            s.responder("150 Here.");
            s.dados_e_parar(std::string(10000, 'p'));
            return true;
        }
        if (l == "RETR //controle-fechado") {
            s.responder("150 Here.");
            s.enviar_dados("meio");
            s.fechar_controle();
            return true;
        }
        return false;
    };
    ServidorRoteirizado srv(r);
    const fs::path d = amb.raiz();

    auto ftp = conectar(srv, 1.0);
    EXPECT_TRUE(download_file(*ftp, "//bom", d / "bom"));
    EXPECT_EQ(apoio::ler_arquivo(d / "bom"), std::string(20000, 'b'));
    // Reply errors: false, no file left, one log line each.
    EXPECT_FALSE(download_file(*ftp, "//recusado", d / "recusado"));
    EXPECT_FALSE(download_file(*ftp, "//ocupado", d / "ocupado"));
    apoio::escrever_arquivo(d / "antigo", "old contents");
    EXPECT_FALSE(download_file(*ftp, "//nenhum", d / "antigo"));  // a failed transfer never touches the name
    EXPECT_FALSE(fs::exists(d / "recusado") || fs::exists(d / "ocupado"));
    EXPECT_EQ(apoio::ler_arquivo(d / "antigo"), "old contents");
    // A name holding a line break is refused before anything is sent.
    EXPECT_FALSE(download_file(*ftp, "//x\r\nDELE y", d / "x"));
    auto l = reg.linhas();
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const QString& s) { return s.contains("[WARNING] Failed to download"); }), 4);
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [](const QString& s) { return s.contains("//recusado") && s.contains("550"); }));

    // A folder stands under the name: the name is taken, the folder stays, the new bytes go.
    fs::create_directories(d / "pasta");
    EXPECT_THROW(download_file(*ftp, "//bom", d / "pasta"), NomeOcupado);
    EXPECT_TRUE(fs::is_directory(d / "pasta"));
    EXPECT_TRUE(fs::is_empty(d / "pasta"));
    // The local file cannot be created (its folder is a file): connection level.
    EXPECT_THROW(download_file(*ftp, "//bom", d / "bom" / "x"), ErroConexao);
    // A local file error names the controller's file and its local place, never the hidden
    // temporary file.
    const fs::path sem_pasta = d / "falta" / "bom";
    try {
        download_file(*ftp, "//bom", sem_pasta);
        ADD_FAILURE() << "no error";
    } catch (const ErroConexao& e) {
        const std::string texto = e.what();
        EXPECT_EQ(texto.find(".quorvex-"), std::string::npos) << texto;
        EXPECT_NE(texto.find("//bom"), std::string::npos) << texto;
        EXPECT_NE(texto.find(apoio::utf8(fs::path(sem_pasta).make_preferred())), std::string::npos) << texto;
    }

    // A stall mid-file: time-out, partial file removed, error raised, within a bound.
    const double t = segundos([&] { EXPECT_THROW(download_file(*ftp, "//parado", d / "parado"), ErroTempo); });
    EXPECT_LT(t, 10.0);
    EXPECT_FALSE(fs::exists(d / "parado"));
    EXPECT_FALSE(ftp->aberta());

    // The server closes the control connection mid-transfer: connection level.
    auto ftp2 = conectar(srv, 1.0);
    EXPECT_THROW(download_file(*ftp2, "//controle-fechado", d / "cf"), ErroConexao);
    EXPECT_FALSE(fs::exists(d / "cf"));
    EXPECT_EQ(reg.contar("Failed to download"), 4);
    for (const auto& e : fs::directory_iterator(d))
        EXPECT_FALSE(plataforma::pastas::nome_temporario(e.path().filename().string())) << e.path();
    for (const auto& c : srv.comandos())
        EXPECT_EQ(c.find("DELE"), std::string::npos);
}

// A data connection closed early and answered 226: only the size the listing gave tells the
// file is short. Such a file is a failed one, never kept under its name.
TEST(FtpRoteirizado, ArquivoMaisCurtoQueALista) {
    apoio::AmbienteTemp amb;
    Registro reg;
    struct Caso {
        std::string linha;   // the listing line
        std::string nome;
        std::size_t enviados;  // bytes the server sends before it closes and answers 226
        bool copiado;
    };
    const Caso casos[] = {
        {unix_linha("STARTUP.cod", false, 5148), "STARTUP.cod", 100, false},
        {unix_linha("dados.bin", false, 4'000'000), "dados.bin", 1'000'000, false},
        {unix_linha("vazio.txt", false, 1), "vazio.txt", 0, false},
        {"01-10-24 12:00PM 300 dos.cod\r\n", "dos.cod", 299, false},
        {"01-10-24 12:00PM 5,148 agrupado.cod\r\n", "agrupado.cod", 5147, false},
        {unix_linha("exato.txt", false, 300), "exato.txt", 300, true},
        {unix_linha("cresceu.log", false, 10), "cresceu.log", 25, true},  // grew since the listing
        {"01-10-24 12:00PM 1.2K sem_tamanho.txt\r\n", "sem_tamanho.txt", 7, true},  // no size read
    };
    ServidorRoteirizado::Roteiro r;
    for (const auto& c : casos) {
        r.listagens["/"] += c.linha;
        r.arquivos["//" + c.nome] = std::string(c.enviados, 'x');
    }
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv);
    const fs::path run = amb.raiz() / "run";
    const Copia copia = baixar_pasta(*ftp, "/", run);
    EXPECT_EQ(copia.total, 3);
    EXPECT_EQ(copia.falhas, 5);
    std::map<std::string, std::string> esperado;
    for (const auto& c : casos)
        if (c.copiado)
            esperado[c.nome] = std::string(c.enviados, 'x');
    EXPECT_EQ(arvore(run), esperado);  // nothing else: no temporary file either
    const auto l = reg.linhas();
    for (const auto& c : casos) {
        if (c.copiado)
            continue;
        const auto n = interpretar_linha(QString::fromStdString(c.linha).trimmed());
        ASSERT_TRUE(n && n->tamanho);
        const QString linha = core::i18n::t("log.transferencia_curta", {{"caminho", QString::fromStdString("//" + c.nome)},
                                                                         {"recebidos", static_cast<long long>(c.enviados)},
                                                                         {"esperados", *n->tamanho}});
        EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const QString& s) { return s.contains("[WARNING]") && s.endsWith(linha); }))
            << linha.toStdString();
    }
    // The connection stays in step: the next file comes whole.
    EXPECT_TRUE(download_file(*ftp, "//exato.txt", amb.raiz() / "de-novo.txt", 300));
}

// A controller that trickles: each wait stays short of the time-out, so only the floor of data
// per time-out period ends the transfer. `gotejar`: RETR argument -> bytes sent one per 50 ms.
ServidorRoteirizado::Roteiro gotejando(std::map<std::string, std::string> gotejar,
                                       std::chrono::milliseconds intervalo = std::chrono::milliseconds(50)) {
    ServidorRoteirizado::Roteiro r;
    r.especial = [gotejar, intervalo](Sessao& s, const std::string& l) {
        const auto it = gotejar.find(l.rfind("RETR ", 0) == 0 ? l.substr(5) : l);
        if (it == gotejar.end())
            return false;
        s.responder("150 Here.");
        s.dados_gotejando(it->second, intervalo);
        s.responder("226 Done.");
        return true;
    };
    return r;
}

// One file that trickles is cut as a failed one (logged, a gap); the copy goes on with the
// connection in step. A listing that trickles ends the copy instead of keeping it for ever.
TEST(FtpRoteirizado, TransferenciaQueGotejaEhCortada) {
    apoio::AmbienteTemp amb;
    Registro reg;
    const double timeout = 0.4;
    // 60 bytes in 3 s: before the cut each one would arrive whole.
    ServidorRoteirizado::Roteiro r = gotejando({{"//lento.txt", std::string(60, 'l')}, {"LIST /lista", std::string(60, 'x')}});
    r.listagens["/"] = unix_linha("antes.txt", false, 1) + unix_linha("lento.txt", false, 60) + unix_linha("depois.txt", false, 1);
    r.arquivos["//antes.txt"] = "a";
    r.arquivos["//depois.txt"] = "d";
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv, timeout);
    Copia copia;
    const double t = segundos([&] { copia = baixar_pasta(*ftp, "/", amb.raiz() / "run"); });
    EXPECT_LT(t, 4 * timeout + 1.0);
    EXPECT_EQ(copia.total, 2);
    EXPECT_EQ(copia.falhas, 1);
    EXPECT_EQ(arvore(amb.raiz() / "run"), (std::map<std::string, std::string>{{"antes.txt", "a"}, {"depois.txt", "d"}}));
    // The reason, with however many bytes came before the cut.
    const QString corte = core::i18n::t("erro.ftp_transferencia_lenta", {{"bytes", "NNN"}, {"piso", PISO_TRANSFERENCIA}, {"segundos", "0.4"}});
    const QRegularExpression linha(
        QRegularExpression::escape("[WARNING] " + core::i18n::t("log.falha_download", {{"caminho", "//lento.txt"}, {"erro", corte}}))
            .replace("NNN", "[0-9]+") + "$");
    const auto l = reg.linhas();
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [&](const QString& s) { return linha.match(s).hasMatch(); }), 1)
        << linha.pattern().toStdString();

    // A listing that trickles: cut within the bound, and the error ends the copy.
    EXPECT_LT(segundos([&] { EXPECT_THROW(list_dir(*ftp, "/lista"), TransferenciaCortada); }), 2 * timeout + 1.0);
    EXPECT_EQ(list_dir(*ftp, "/")->size(), 3u);  // still in step
}

// A controller that trickles every file ends its copy within a few time-outs, not one per file.
TEST(FtpRoteirizado, ControladorQueGotejaTudoTerminaLogo) {
    apoio::AmbienteTemp amb;
    Registro reg;
    const double timeout = 0.4;
    std::map<std::string, std::string> gotejar;
    ServidorRoteirizado::Roteiro r;
    for (int i = 0; i < 20; ++i) {
        const std::string nome = "f" + std::to_string(i) + ".var";
        r.listagens["/"] += unix_linha(nome, false, 20);
        gotejar["//" + nome] = std::string(20, 'g');  // 1 s each
    }
    r.especial = gotejando(gotejar).especial;
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv, timeout);
    const double t = segundos([&] {
        try {
            baixar_pasta(*ftp, "/", amb.raiz() / "run");
            ADD_FAILURE() << "the copy ended as if whole";
        } catch (const ErroConexao& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      core::i18n::t("erro.ftp_controlador_lento",
                                    {{"cortes", MAX_CORTES_LENTOS}, {"piso", PISO_TRANSFERENCIA}, {"segundos", "0.4"}}));
        }
    });
    EXPECT_LT(t, MAX_CORTES_LENTOS * (2 * timeout + 0.3) + 1.0);
    EXPECT_FALSE(ftp->aberta());
    EXPECT_EQ(reg.contar("[WARNING] Failed to download"), MAX_CORTES_LENTOS);
    EXPECT_TRUE(arvore(amb.raiz() / "run").empty());
}

// A file may have grown since its listing; data far past the listed size are cut.
TEST(FtpRoteirizado, DadosAlemDoTamanhoListado) {
    apoio::AmbienteTemp amb;
    Registro reg;
    struct Caso {
        std::string nome;
        long long listado;
        long long enviados;
        bool inteiro;
    };
    const long long mb = MARGEM_MINIMA;
    const Caso casos[] = {
        {"pequeno_no_limite.log", 10, 10 + mb, true},
        {"pequeno_alem.log", 10, 10 + mb + 1, false},
        {"sem_fim.bin", 100, 8 * mb, false},
        {"grande_no_limite.bin", 3 * mb, 6 * mb, true},
        {"grande_alem.bin", 3 * mb, 6 * mb + 1, false},
    };
    ServidorRoteirizado::Roteiro r;
    for (const auto& c : casos) {
        r.listagens["/"] += unix_linha(c.nome, false, static_cast<std::size_t>(c.listado));
        r.arquivos["//" + c.nome] = std::string(static_cast<std::size_t>(c.enviados), 'x');
    }
    r.listagens["/"] += unix_linha("ok.txt", false, 2);
    r.arquivos["//ok.txt"] = "ok";
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv);
    const Copia copia = baixar_pasta(*ftp, "/", amb.raiz() / "run");
    EXPECT_EQ(copia.total, 3);
    EXPECT_EQ(copia.falhas, 3);
    const auto l = reg.linhas();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const fs::path p = amb.raiz() / "run" / c.nome;
        EXPECT_EQ(fs::exists(p), c.inteiro);
        if (c.inteiro) {
            EXPECT_EQ(static_cast<long long>(fs::file_size(p)), c.enviados);
        }
        const QString corte = core::i18n::t("erro.ftp_alem_do_tamanho", {{"limite", c.listado + std::max(c.listado, mb)}, {"esperados", c.listado}});
        const QString linha = core::i18n::t("log.falha_download", {{"caminho", QString::fromStdString("//" + c.nome)}, {"erro", corte}});
        EXPECT_EQ(std::count_if(l.begin(), l.end(), [&](const QString& s) { return s.contains("[WARNING]") && s.endsWith(linha); }),
                  c.inteiro ? 0 : 1) << linha.toStdString();
    }
    EXPECT_EQ(apoio::ler_arquivo(amb.raiz() / "run" / "ok.txt"), "ok");  // in step after each cut
}

// The connection's own error texts reach the log inside lines of the log's language: they come
// from the same catalogue, in every language.
TEST(FtpRoteirizado, ErrosDaConexaoNoIdiomaDoLog) {
    apoio::AmbienteTemp amb;
    Registro reg;
    ServidorRoteirizado::Roteiro r;
    r.especial = [](Sessao& s, const std::string& l) {
        if (l == "RETR //parado") {
            s.responder("150 Here.");
            s.dados_e_parar("");
            return true;
        }
        if (l == "RETR //fechado") {
            s.responder("150 Here.");
            s.enviar_dados("meio");
            s.fechar_controle();
            return true;
        }
        return false;
    };
    ServidorRoteirizado srv(r);
    const struct {
        const char* arquivo;
        const char* chave;
        const char* ingles;
    } casos[] = {
        {"//parado", "erro.ftp_tempo", "timed out"},
        {"//fechado", "erro.ftp_fechada_servidor", "connection closed by the server"},
    };
    for (const auto& idioma : core::i18n::IDIOMAS) {
        SCOPED_TRACE(idioma.codigo);
        core::i18n::carregar(QString::fromLatin1(idioma.codigo));
        for (const auto& c : casos) {
            SCOPED_TRACE(c.arquivo);
            auto ftp = conectar(srv, 0.3);
            EXPECT_THROW(download_file(*ftp, c.arquivo, amb.raiz() / "f"), ErroConexao);
            const QString detalhe = core::i18n::t(c.chave);
            ASSERT_FALSE(detalhe.startsWith("erro."));
            const QString linha = "[WARNING] " + core::i18n::t("log.falha_download", {{"caminho", c.arquivo}, {"erro", detalhe}});
            const auto l = reg.linhas();
            ASSERT_EQ(l.size(), 1u);
            EXPECT_TRUE(l[0].endsWith(linha)) << l[0].toStdString() << "\n" << linha.toStdString();
            if (std::string_view(idioma.codigo) != "en") {
                EXPECT_FALSE(l[0].contains(QLatin1String(c.ingles))) << l[0].toStdString();
            }
        }
    }
    core::i18n::carregar(QStringLiteral("en"));
}

TEST(FtpRoteirizado, TemposEsgotadosLimitados) {
    // Every wait ends at the time-out: a silent greeting, a silent reply, a silent data connection.
    ServidorRoteirizado::Roteiro mudo;
    mudo.saudacao = "";
    mudo.especial = [](Sessao& s, const std::string&) {
        s.parar_de_responder();
        return true;
    };
    ServidorRoteirizado srv_mudo(mudo);
    EXPECT_LT(segundos([&] { EXPECT_THROW(conectar(srv_mudo, 1.0), ErroTempo); }), 10.0);

    ServidorRoteirizado::Roteiro r;
    r.especial = [](Sessao& s, const std::string& l) {
        if (l == "TYPE A") {
            s.parar_de_responder();
            return true;
        }
        if (l == "RETR //sem-dados") {
            s.responder("150 Here.");
            s.dados_e_parar("");
            return true;
        }
        return false;
    };
    ServidorRoteirizado srv(r);
    {
        auto ftp = conectar(srv, 1.0);
        EXPECT_LT(segundos([&] { EXPECT_THROW(list_dir(*ftp, "/"), ErroTempo); }), 10.0);
        EXPECT_THROW(list_dir(*ftp, "/"), ErroConexao);  // closed after the time-out
    }
    {
        apoio::AmbienteTemp amb;
        auto ftp = conectar(srv, 1.0);
        EXPECT_LT(segundos([&] { EXPECT_THROW(download_file(*ftp, "//sem-dados", amb.raiz() / "f"), ErroTempo); }), 10.0);
    }

    // Nothing listens: refused at once.
    std::uint16_t livre;
    {
        ServidorRoteirizado tmp(ServidorRoteirizado::Roteiro{}, "127.0.0.77");
        livre = tmp.porta();
    }
    EXPECT_THROW(conectar_ftp("127.0.0.77", "u", "p", 1.0, livre), ErroConexao);
    EXPECT_THROW(conectar_ftp("robot.example", "u", "p", 1.0, livre), ErroConexao);
}

TEST(FtpRoteirizado, CopiaPulaNomesInsegurosEContinuaAposRecusas) {
    apoio::AmbienteTemp amb;
    Registro reg;
    ServidorRoteirizado::Roteiro r;
    r.listagens["/"] = unix_linha("..") + unix_linha("../../fora") + unix_linha("a\\b") +
                       unix_linha("UD:x") + unix_linha("CON", false, 5) + unix_linha("ok.txt", false, 2) +
                       unix_linha("sub", true) + unix_linha("fechada", true) + unix_linha("negado.txt") +
                       "01-10-24 12:00PM 5 ..\\fora2\r\n" + unix_linha("aux.cod", false, 9) + unix_linha("trailing.", true) +
                       unix_linha("CON.VAR", false, 9) + unix_linha("report?.txt", false, 13) + unix_linha("OLD.", false, 6) +
                       unix_linha("a|b.pdl", false, 9);
    const std::string longo = "x\x01" + std::string(8000, 'y');
    r.listagens["//sub"] = unix_linha("f.txt", false, 1) + unix_linha(longo);
    r.arquivos["//ok.txt"] = "ok";
    r.arquivos["//sub/f.txt"] = "f";
    r.respostas["LIST //fechada"] = "550 Denied.\r\n";
    r.respostas["RETR //negado.txt"] = "550 Denied.\r\n";
    // Names only Windows refuses: elsewhere a controller's "CON.VAR" or "OLD." is copied.
    const bool windows = apoio::sob_wine();
    const std::vector<std::string> so_windows = {"CON", "aux.cod", "CON.VAR", "report?.txt", "OLD.", "a|b.pdl"};
    for (const std::string& n : so_windows)
        r.arquivos["//" + n] = "w:" + n;
    r.listagens["//trailing."] = unix_linha("t.txt", false, 1);
    r.arquivos["//trailing./t.txt"] = "t";
    ServidorRoteirizado srv(r);
    const fs::path run = amb.raiz() / "area" / "robo" / "run";
    auto ftp = conectar(srv);
    const Copia copia = baixar_pasta(*ftp, "/", run);
    EXPECT_EQ(copia.total, windows ? 2 : 9);
    // The refused folder and file, and every skipped name: each leaves the copy short of it.
    EXPECT_EQ(copia.falhas, windows ? 14 : 7);
    std::map<std::string, std::string> esperada = {
        {"robo", "<dir>"}, {"robo/run", "<dir>"}, {"robo/run/ok.txt", "ok"},
        {"robo/run/sub", "<dir>"}, {"robo/run/sub/f.txt", "f"}};
    if (!windows) {
        for (const std::string& n : so_windows)
            esperada["robo/run/" + n] = "w:" + n;
        esperada["robo/run/trailing."] = "<dir>";
        esperada["robo/run/trailing./t.txt"] = "t";
    }
    EXPECT_EQ(arvore(amb.raiz() / "area"), esperada);
    std::vector<std::string> retr;
    for (const auto& c : srv.comandos())
        if (c.rfind("RETR", 0) == 0 || c.rfind("LIST", 0) == 0)
            retr.push_back(c);
    const std::vector<std::string> pedidos =
        windows ? std::vector<std::string>{"LIST /", "RETR //ok.txt", "LIST //sub", "RETR //sub/f.txt",
                                           "LIST //fechada", "RETR //negado.txt"}
                : std::vector<std::string>{"LIST /", "RETR //CON", "RETR //ok.txt", "LIST //sub", "RETR //sub/f.txt",
                                           "LIST //fechada", "RETR //negado.txt", "RETR //aux.cod",
                                           "LIST //trailing.", "RETR //trailing./t.txt", "RETR //CON.VAR",
                                           "RETR //report?.txt", "RETR //OLD.", "RETR //a|b.pdl"};
    EXPECT_EQ(retr, pedidos);
    const auto l = reg.linhas();
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [](const QString& s) { return s.contains("[WARNING]") && s.endsWith("//fechada"); }));
    // Every skipped name is told at WARNING with its folder, cut and without control characters.
    const QString modelo = core::i18n::t("log.nome_ignorado");
    const QString inicio = modelo.left(modelo.indexOf(QLatin1Char('{')));
    std::vector<QString> ignorados;
    for (const auto& s : l)
        if (s.contains("[WARNING] " + inicio))
            ignorados.push_back(s);
    const std::vector<std::pair<QString, QString>> esperados =
        windows ? std::vector<std::pair<QString, QString>>{
                      {"../../fora", "/"}, {"a\\b", "/"}, {"UD:x", "/"}, {"CON", "/"},
                      {"x " + QString(398, 'y') + "...", "//sub"}, {"..\\fora2", "/"}, {"aux.cod", "/"},
                      {"trailing.", "/"}, {"CON.VAR", "/"}, {"report?.txt", "/"}, {"OLD.", "/"}, {"a|b.pdl", "/"}}
                : std::vector<std::pair<QString, QString>>{
                      {"../../fora", "/"}, {"a\\b", "/"}, {"UD:x", "/"},
                      {"x " + QString(398, 'y') + "...", "//sub"}, {"..\\fora2", "/"}};
    ASSERT_EQ(ignorados.size(), esperados.size());
    for (std::size_t i = 0; i < esperados.size(); ++i)
        EXPECT_TRUE(ignorados[i].endsWith(core::i18n::t("log.nome_ignorado", {{"nome", esperados[i].first},
                                                                               {"pasta", esperados[i].second}})))
            << ignorados[i].toStdString();

    // The remote root refused: nothing created, 0.
    ServidorRoteirizado::Roteiro r2;
    r2.respostas["LIST /"] = "550 No.\r\n";
    ServidorRoteirizado srv2(r2);
    auto ftp2 = conectar(srv2);
    EXPECT_EQ(baixar_pasta(*ftp2, "/", amb.raiz() / "nada").total, 0);
    EXPECT_FALSE(fs::exists(amb.raiz() / "nada"));
}

// A listing whose names meet on the local file system: the same name twice, a folder and a
// file of one name, letter case, short aliases. Nothing already copied is replaced or merged
// into; each name the file system takes for an earlier one is skipped with its own WARNING.
TEST(FtpRoteirizado, CopiaNaoSubstituiNemMesclaOQueJaCopiou) {
    apoio::AmbienteTemp amb;
    Registro reg;
    const bool windows = apoio::sob_wine();
    // Every file holds as many bytes as its listing line says.
    auto dez = [](std::string s) {
        s.resize(10, '.');
        return s;
    };
    // The short aliases of the long names: the local file system's own on Windows (Wine gave
    // "ALON~LFQ.TXT"); elsewhere both names are simply served.
    std::string alias_arquivo = "ALON~LFQ.TXT", alias_pasta = "ALON~LDL";
#ifdef _WIN32
    auto alias = [&](const std::string& nome, bool pasta) {
        const fs::path p = amb.raiz() / "rascunho" / nome;
        pasta ? (void)fs::create_directories(p) : apoio::escrever_arquivo(p, "");
        wchar_t curto[MAX_PATH];
        const DWORD n = GetShortPathNameW(p.wstring().c_str(), curto, MAX_PATH);
        return n > 0 && n < MAX_PATH ? apoio::utf8(fs::path(curto).filename()) : nome;
    };
    alias_arquivo = alias("ALONGFILENAME.txt", false);
    alias_pasta = alias("ALONGDIRNAME", true);
    ASSERT_NE(alias_arquivo, "ALONGFILENAME.txt") << "the file system gave no short name";
    ASSERT_NE(alias_pasta, "ALONGDIRNAME") << "the file system gave no short name";
#endif
    ServidorRoteirizado::Roteiro r;
    r.listagens["/"] = unix_linha("dup.txt") + unix_linha("Dup.txt") + unix_linha("x.txt") + unix_linha("x.txt") +
                       unix_linha("d", true) + unix_linha("d", true) + unix_linha("d") + unix_linha("f.txt") +
                       unix_linha("f.txt", true) + unix_linha("\xc3\x9f.txt") + unix_linha("ss.txt") +
                       unix_linha("ALONGFILENAME.txt") + unix_linha(alias_arquivo) +
                       unix_linha("ALONGDIRNAME", true) + unix_linha(alias_pasta, true) + unix_linha("fim.txt");
    r.listagens["//d"] = unix_linha("a.txt");
    r.listagens["//f.txt"] = unix_linha("g.txt");
    r.listagens["//ALONGDIRNAME"] = unix_linha("in.txt");
    r.listagens["//" + alias_pasta] = unix_linha("in.txt");
    for (const char* n : {"dup.txt", "Dup.txt", "d", "f.txt", "\xc3\x9f.txt", "ss.txt", "ALONGFILENAME.txt", "fim.txt",
                          "d/a.txt", "f.txt/g.txt", "ALONGDIRNAME/in.txt"})
        r.arquivos[std::string("//") + n] = dez(n);
    r.arquivos["//" + alias_arquivo] = dez("alias");
    r.arquivos["//" + alias_pasta + "/in.txt"] = dez("alias/in");
    // The same name listed twice gives other bytes the second time.
    auto vezes = std::make_shared<int>(0);
    r.especial = [vezes](Sessao& s, const std::string& l) {
        if (l != "RETR //x.txt")
            return false;
        s.responder("150 Here.");
        s.enviar_dados(++*vezes == 1 ? "primeiro.." : "segundo...");
        s.responder("226 Done.");
        return true;
    };
    ServidorRoteirizado srv(r);
    const fs::path run = amb.raiz() / "run";
    auto ftp = conectar(srv);
    const Copia copia = baixar_pasta(*ftp, "/", run);

    std::map<std::string, std::string> esperada = {
        {"dup.txt", dez("dup.txt")}, {"x.txt", "primeiro.."}, {"d", "<dir>"}, {"d/a.txt", dez("d/a.txt")},
        {"f.txt", dez("f.txt")}, {"\xc3\x9f.txt", dez("\xc3\x9f.txt")}, {"ss.txt", dez("ss.txt")},
        {"ALONGFILENAME.txt", dez("ALONGFILENAME.txt")}, {"ALONGDIRNAME", "<dir>"},
        {"ALONGDIRNAME/in.txt", dez("ALONGDIRNAME/in.txt")}, {"fim.txt", dez("fim.txt")}};
    std::vector<QString> colisoes = {"x.txt", "d", "d", "f.txt"};
    if (windows) {
        colisoes.insert(colisoes.begin(), "Dup.txt");
        colisoes.push_back(QString::fromStdString(alias_arquivo));
        colisoes.push_back(QString::fromStdString(alias_pasta));
    } else {
        esperada["Dup.txt"] = dez("Dup.txt");
        esperada[alias_arquivo] = dez("alias");
        esperada[alias_pasta] = "<dir>";
        esperada[alias_pasta + "/in.txt"] = dez("alias/in");
    }
    std::map<std::string, std::string> obtida;  // names as UTF-8 (path::string() is the ANSI code page on Windows)
    for (const auto& e : fs::recursive_directory_iterator(run)) {
        std::string nome = apoio::utf8(fs::relative(e.path(), run));
        std::replace(nome.begin(), nome.end(), '\\', '/');
        obtida[nome] = e.is_directory() ? std::string("<dir>") : apoio::ler_arquivo(e.path());
    }
    EXPECT_EQ(obtida, esperada);  // no temporary file left either
    EXPECT_EQ(copia.total, static_cast<long long>(std::count_if(esperada.begin(), esperada.end(), [](const auto& e) {
                  return e.second != "<dir>";
              })));
    EXPECT_EQ(copia.falhas, static_cast<long long>(colisoes.size()));  // each skipped entry is a gap

    const auto l = reg.linhas();
    std::vector<QString> avisos;
    const QString modelo = core::i18n::t("log.nome_colide");
    const QString inicio = modelo.left(modelo.indexOf(QLatin1Char('{')));
    for (const auto& linha : l)
        if (linha.contains("[WARNING] " + inicio))
            avisos.push_back(linha);
    ASSERT_EQ(avisos.size(), colisoes.size());
    for (std::size_t i = 0; i < colisoes.size(); ++i)
        EXPECT_TRUE(avisos[i].endsWith(core::i18n::t("log.nome_colide", {{"nome", colisoes[i]}, {"pasta", "/"}})))
            << avisos[i].toStdString();
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const QString& s) { return s.contains("Failed to download"); }), 0);
    // What lies in a folder whose name was taken is not fetched.
    const auto cmds = srv.comandos();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "RETR //d/a.txt"), 1);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "RETR //f.txt/g.txt"), 0);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "RETR //" + alias_pasta + "/in.txt"), windows ? 0 : 1);
}

TEST(FtpRoteirizado, CopiaInterrompidaETronoSemFim) {
    apoio::AmbienteTemp amb;
    // A time-out mid-file ends the whole copy; files already copied stay.
    ServidorRoteirizado::Roteiro r;
    r.listagens["/"] = unix_linha("a.txt", false, 1) + unix_linha("b.txt") + unix_linha("c.txt", false, 1);
    r.arquivos["//a.txt"] = "a";
    r.arquivos["//c.txt"] = "c";
    r.especial = [](Sessao& s, const std::string& l) {
        if (l != "RETR //b.txt")
            return false;
        s.responder("150 Here.");
        s.dados_e_parar("half");
        return true;
    };
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv, 1.0);
    EXPECT_THROW(baixar_pasta(*ftp, "/", amb.raiz() / "run"), ErroTempo);
    EXPECT_EQ(arvore(amb.raiz() / "run"), (std::map<std::string, std::string>{{"a.txt", "a"}}));

    // Folders nested without end: the copy fails instead of exhausting the stack.
    ServidorRoteirizado::Roteiro fundo;
    fundo.especial = [](Sessao& s, const std::string& l) {
        if (l.rfind("LIST", 0) != 0)
            return false;
        s.responder("150 Here.");
        s.enviar_dados(unix_linha("a", true));
        s.responder("226 Done.");
        return true;
    };
    ServidorRoteirizado srv2(fundo);
    auto ftp2 = conectar(srv2);
    EXPECT_THROW(baixar_pasta(*ftp2, "/", amb.raiz() / "fundo"), Erro);
}

TEST(FtpRoteirizado, ListagensGrandesAninhadasTemUmSoLimite) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer build: two million listing lines take minutes unoptimised";
#endif
    apoio::AmbienteTemp amb;
    // Big listings nested in each other: the entries held along the walk are bounded like
    // one listing, not once per level.
    ServidorRoteirizado::Roteiro largo;
    std::string metade = "01-10-24 12:00PM <DIR> d\r\n";
    for (std::size_t i = 0; i < MAX_LINHAS_LISTAGEM / 2; ++i)
        metade += "a b c " + std::to_string(i) + "\n";
    largo.listagens["/"] = metade;
    largo.listagens["//d"] = metade;
    ServidorRoteirizado srv3(largo);
    auto ftp3 = conectar(srv3);
    try {
        baixar_pasta(*ftp3, "/", amb.raiz() / "largo");
        ADD_FAILURE() << "copied";
    } catch (const Erro& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ftp3->aberta());
}

}  // namespace

namespace {

// ------------------------------------------------------------------ memory of a hostile listing

// Runs the listing benchmark (a client against a controller that makes the listing as it
// sends it) in a process of its own and reads its figures.
struct Medida {
    std::string resultado;
    double segundos = -1;
    long pico_kb = -1;
    std::string saida;
};

Medida medir(const std::string& tipo, long long n) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString((apoio::pasta_bin() / "listagem_bench").string()),
            {QString::fromStdString(tipo), QString::number(n), "--timeout", "20"});
    Medida m;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    m.saida = p.readAll().toStdString();
    const QString s = QString::fromStdString(m.saida);
    const auto campo = [&](const char* nome) {
        const QRegularExpression re(QStringLiteral("%1=(\\S+)").arg(QLatin1String(nome)));
        return re.match(s).captured(1);
    };
    m.resultado = QRegularExpression(QStringLiteral("result=(.*) seconds=")).match(s).captured(1).toStdString();
    m.segundos = campo("seconds").toDouble();
    m.pico_kb = campo("peak_rss_kb").toLong();
    return m;
}

}  // namespace

TEST(FtpMemoria, ListagemHostilComMemoriaLimitada) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer build: its shadow memory and quarantine count in the peak";
#elif defined(_WIN32)
    GTEST_SKIP() << "Windows: the peak memory is taken on Linux";
#else
    struct Caso {
        const char* tipo;
        long long n;
        const char* resultado;  // the start of the result
        long limite_kb;
    };
    const Caso casos[] = {
        // 60 MiB of empty lines and 30 million lines "a": refused by the line bound.
        {"vazias", 60, "error:listing too long", 256 * 1024},
        {"linhas_a", 30'000'000, "error:listing too long", 256 * 1024},
        // One million real entries: listed, in less than half the memory it took before.
        {"entradas", 1'000'000, "entries:1000000", 271 * 1000},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        const Medida m = medir(c.tipo, c.n);
        EXPECT_EQ(m.resultado.rfind(c.resultado, 0), 0u) << m.saida;
        EXPECT_GT(m.pico_kb, 0) << m.saida;
        EXPECT_LT(m.pico_kb, c.limite_kb) << m.saida;
        EXPECT_LT(m.segundos, 30.0) << m.saida;
    }
#endif
}
