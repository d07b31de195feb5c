// Program folders: the Linux package test, data, documents and backup folders.
#include "core/caminhos.h"
#include "core/config.h"
#include "platform/idioma_ui.h"
#include "tests/support/apoio.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace cfg = core::config;
using core::caminhos::para_path;
using core::caminhos::para_qstring;

namespace {

void definir_config(const cfg::json& j) {
    auto t = cfg::trava_dados();
    cfg::config() = j;
}

}  // namespace

TEST(Pastas, PeloAptSoComApt) {
    apoio::AmbienteTemp amb;
    EXPECT_FALSE(cfg::pelo_apt());
    const std::pair<const char*, bool> casos[] = {{"apt", true}, {"APT", false}, {"Apt", false}, {" apt", false},
                                                  {"apt ", false}, {"1", false},  {"", false}};
    for (const auto& [valor, esperado] : casos) {
        amb.set("PENDRAL_PACOTE", valor);
        EXPECT_EQ(cfg::pelo_apt(), esperado) << '"' << valor << '"';
    }
    EXPECT_TRUE(cfg::empacotado());
}

TEST(Pastas, PastaDeDados) {
    apoio::AmbienteTemp amb;
    const fs::path h = amb.home();
    struct Caso {
        const char* pacote;  // nullptr: unset
        const char* appdata;
        const char* xdg;
        fs::path esperado;
    } casos[] = {
        {nullptr, nullptr, nullptr, h / ".quorvex"},
        {nullptr, "", nullptr, h / ".quorvex"},
        {nullptr, "APPDATA", nullptr, amb.raiz() / "APPDATA" / "Pendral" / "Quorvex"},
        {"apx", "APPDATA", "XDG", amb.raiz() / "APPDATA" / "Pendral" / "Quorvex"},
        {"apt", "APPDATA", "XDG", amb.raiz() / "XDG" / "pendral-quorvex"},
        {"apt", nullptr, "", h / ".config" / "pendral-quorvex"},
        {"apt", nullptr, nullptr, h / ".config" / "pendral-quorvex"},
    };
    for (const auto& c : casos) {
        c.pacote ? amb.set("PENDRAL_PACOTE", c.pacote) : amb.unset("PENDRAL_PACOTE");
        auto abs = [&](const char* v) { return *v ? (amb.raiz() / v).string() : std::string(); };
        c.appdata ? amb.set("APPDATA", abs(c.appdata)) : amb.unset("APPDATA");
        c.xdg ? amb.set("XDG_CONFIG_HOME", abs(c.xdg)) : amb.unset("XDG_CONFIG_HOME");
        const fs::path d = cfg::dir_dados();
        EXPECT_EQ(d, c.esperado);
        EXPECT_TRUE(fs::is_directory(d)) << d;
        // Deleted while running: made again by the next call, the config path included.
        fs::remove_all(d);
        EXPECT_EQ(cfg::caminho_config(), c.esperado / "config.json");
        EXPECT_TRUE(fs::is_directory(d)) << d;
    }
}

TEST(Pastas, PastaDeDadosNoAppDataDoWindows) {
    SOMENTE_WINDOWS("the profile's %APPDATA%");
    const QString appdata = qEnvironmentVariable("APPDATA");  // the system's, before the test's own
    ASSERT_FALSE(appdata.isEmpty());
    apoio::AmbienteTemp amb;
    amb.set("APPDATA", appdata.toStdString());
    const fs::path d = cfg::dir_dados();
    EXPECT_EQ(d, fs::path(appdata.toStdWString()) / "Pendral" / "Quorvex");
    EXPECT_TRUE(QString::fromStdWString(d.wstring()).endsWith(QStringLiteral("\\AppData\\Roaming\\Pendral\\Quorvex"),
                                                               Qt::CaseInsensitive))
        << apoio::utf8(d);
    EXPECT_TRUE(fs::is_directory(d));
    EXPECT_EQ(cfg::caminho_config(), d / "config.json");
}

TEST(Pastas, PastaDeDadosQueNaoPodeSerCriada) {
    apoio::AmbienteTemp amb;
    apoio::escrever_arquivo(amb.home() / ".quorvex", "a file in the way");
    EXPECT_THROW(cfg::dir_dados(), fs::filesystem_error);
    EXPECT_THROW(cfg::caminho_config(), fs::filesystem_error);
}

TEST(Pastas, PastaDeDocumentos) {
    apoio::AmbienteTemp amb;
    const fs::path h = amb.home();
    const fs::path outra = amb.raiz() / "Outra Pasta";
    fs::create_directories(h / "Documentos");
    fs::create_directories(h / "Docs");
    fs::create_directories(outra);
    const std::string outra_s = outra.string();
    struct Caso {
        std::string conteudo;
        fs::path esperado;
    } casos[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", h / "Documentos"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Docs\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documentos\"", h / "Documentos"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Falta\"\n", h},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", h},
        {"XDG_DOCUMENTS_DIR=$HOME\n", h},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Falta\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", h / "Docs"},
        {"XDG_DOCUMENTS_DIR=Documentos\n", h},
        {"XDG_DOCUMENTS_DIR=\"${HOME}/Documentos\"\n", h},
        {"XDG_DOCUMENTS_DIR = \"$HOME/Documentos\"\n", h},
        {"#XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", h},
        {"XDG_DOCUMENTS_DIR= \"$HOME/Documentos\"\n", h},  // the blank is kept: not absolute
        {"  \tXDG_DOCUMENTS_DIR=\"$HOME/Documentos\" \t\x1f\n", h / "Documentos"},
        {"XDG_DOCUMENTS_DIR=\"\"\"$HOME/Documentos\"\"\r\n", h / "Documentos"},
        {"A=1\rXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\rB=2", h / "Docs"},
        {"A=1\x1eXDG_DOCUMENTS_DIR=\"$HOME/Docs\"", h / "Docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/./Docs/\"", h / "Docs"},
        {"XDG_DOCUMENTS_DIR=\"" + outra_s + "\"", outra},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\xff\n", h},  // not UTF-8: no lines
        {"", h},
    };
    const fs::path arquivo = h / ".config" / "user-dirs.dirs";
    for (const auto& c : casos) {
        apoio::escrever_arquivo(arquivo, c.conteudo);
        EXPECT_EQ(cfg::dir_documentos(), c.esperado) << c.conteudo;
    }

    // The file follows XDG_CONFIG_HOME; empty counts as unset.
    apoio::escrever_arquivo(amb.raiz() / "xdg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    apoio::escrever_arquivo(arquivo, "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
    amb.set("XDG_CONFIG_HOME", (amb.raiz() / "xdg").string());
    EXPECT_EQ(cfg::dir_documentos(), h / "Docs");
    amb.set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(cfg::dir_documentos(), h / "Documentos");

    // No file, or a folder in its place: the home folder.
    fs::remove(arquivo);
    EXPECT_EQ(cfg::dir_documentos(), h);
    fs::create_directories(arquivo);
    EXPECT_EQ(cfg::dir_documentos(), h);
}

TEST(Pastas, DestinoPadraoERaizDosBackups) {
    apoio::AmbienteTemp amb;
    const fs::path h = amb.home();
    const fs::path prog = cfg::dir_programa();
    EXPECT_EQ(cfg::destino_padrao(), "./backups");

    struct Caso {
        bool apt;
        cfg::json conf;
        fs::path esperado;
    } casos[] = {
        {false, cfg::json::object(), prog / "backups"},
        {false, {{"backup", {{"destino", "./backups"}}}}, prog / "backups"},
        {false, {{"backup", {{"destino", ""}}}}, prog / "backups"},
        {false, {{"backup", {{"destino", nullptr}}}}, prog / "backups"},
        {false, {{"backup", {{"max_copies", 3}}}}, prog / "backups"},
        {false, {{"backup", {{"destino", "../fora/./x"}}}}, prog / ".." / "fora" / "x"},
        {false, {{"backup", {{"destino", "~/b"}}}}, prog / "~" / "b"},
        {false, {{"backup", {{"destino", (amb.raiz() / "abs").string()}}}}, amb.raiz() / "abs"},
        {true, cfg::json::object(), h / "Quorvex"},
        {true, {{"backup", {{"destino", "rel/x"}}}}, h / "rel" / "x"},
        {true, {{"backup", {{"destino", (amb.raiz() / "abs").string()}}}}, amb.raiz() / "abs"},
    };
    for (const auto& c : casos) {
        c.apt ? amb.set("PENDRAL_PACOTE", "apt") : amb.unset("PENDRAL_PACOTE");
        definir_config(c.conf);
        EXPECT_EQ(cfg::caminho_backups(), c.esperado) << c.conf.dump();
        EXPECT_FALSE(fs::exists(c.esperado)) << "nothing is created";
    }

    // Under the package the documents folder comes from the user folders file.
    amb.set("PENDRAL_PACOTE", "apt");
    fs::create_directories(h / "Documentos");
    apoio::escrever_arquivo(h / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
    EXPECT_EQ(cfg::destino_padrao(), para_qstring(h / "Documentos" / "Quorvex"));
    definir_config({{"backup", {{"destino", "sub"}}}});
    EXPECT_EQ(cfg::caminho_backups(), h / "Documentos" / "sub");
    definir_config(cfg::json::object());
}

TEST(Pastas, PastaDoProgramaEArquivosDela) {
    const fs::path prog = cfg::dir_programa();
    EXPECT_TRUE(prog.is_absolute());
    EXPECT_TRUE(fs::equivalent(prog, apoio::pasta_bin()));
    EXPECT_TRUE(fs::is_regular_file(prog / apoio::programa("test_pastas")));
    EXPECT_EQ(cfg::resource_path("robot.ico"), prog / "robot.ico");
    EXPECT_EQ(cfg::resource_path("Logo Pendral.png"), prog / "Logo Pendral.png");
}

TEST(Plataforma, TabelaDeIdentificadoresDoWindows) {
    const std::pair<std::uint16_t, const char*> amostras[] = {
        {0x0416, "pt_BR"}, {0x0816, "pt_PT"}, {0x0804, "zh_CN"}, {0x0404, "zh_TW"}, {0x0c04, "zh_HK"},
        {0x1004, "zh_SG"}, {0x0409, "en_US"}, {0x0809, "en_GB"}, {0x1009, "en_CA"}, {0x4009, "en_IN"},
        {0x0c0a, "es_ES"}, {0x040a, "es_ES"}, {0x080a, "es_MX"}, {0x2c0a, "es_AR"}, {0x540a, "es_US"},
        {0x0407, "de_DE"}, {0x040c, "fr_FR"}, {0x0410, "it_IT"}, {0x0413, "nl_NL"}, {0x0415, "pl_PL"},
        {0x0419, "ru_RU"}, {0x041f, "tr_TR"}, {0x0411, "ja_JP"}, {0x0412, "ko_KR"}, {0x041e, "th_TH"},
        {0x042a, "vi_VN"}, {0x0439, "hi_IN"}, {0x0401, "ar_SA"}, {0x040d, "he_IL"},
    };
    for (const auto& [id, nome] : amostras)
        EXPECT_EQ(plataforma::nome_do_lcid(id), std::optional<std::string>(nome)) << std::hex << id;
    for (std::uint16_t id : {0x0000, 0x0016, 0x0009, 0x0400, 0x0800, 0x1000, 0xffff})
        EXPECT_FALSE(plataforma::nome_do_lcid(id)) << std::hex << id;

    // Every entry has the language_TERRITORY form.
    const QRegularExpression forma(QRegularExpression::anchoredPattern("[a-z]{2,3}_([A-Z]{2}|[0-9]{3})"));
    int n = 0;
    for (unsigned id = 0; id <= 0xffff; ++id) {
        if (auto nome = plataforma::nome_do_lcid(static_cast<std::uint16_t>(id))) {
            ++n;
            EXPECT_TRUE(forma.match(QString::fromStdString(*nome)).hasMatch()) << *nome;
        }
    }
    EXPECT_GE(n, 150);
}

TEST(Caminhos, NomesSegurosComoComponenteUnico) {
    using core::caminhos::nome_seguro;
    const char* seguros[] = {"Robo 1", "001R2", "Área Solda", "a.b", "LPT", "COM10", "CONSOLE", "com1x", ".oculto"};
    for (const char* n : seguros)
        EXPECT_TRUE(nome_seguro(QString::fromUtf8(n))) << n;
    const char* inseguros[] = {"", ".", "..", "a/b", "a\\b", "C:", "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b",
                               "a\tb", "fim.", "fim ", "CON", "nul.txt", "Aux", "COM1", "com9.log", "COM0",
                               "LPT0", "lpt5", "COM\xc2\xb9", "LPT\xc2\xb2.txt", "com\xc2\xb3", "CON .txt",
                               "CONIN$", "conout$"};
    for (const char* n : inseguros)
        EXPECT_FALSE(nome_seguro(QString::fromUtf8(n))) << n;
    EXPECT_FALSE(nome_seguro(QString(QChar(0x7f))));
}

TEST(Caminhos, NomeSeguroCabeNumaPasta) {
    using core::caminhos::MAX_COMPONENTE;
    using core::caminhos::nome_seguro;
    const QString han(QChar(0x6c34));  // 3 bytes of UTF-8, one UTF-16 unit
    const QString par = QString::fromUcs4(U"\U0001F916");  // 4 bytes, two units
#ifdef _WIN32
    const qsizetype cabe_han = MAX_COMPONENTE, cabe_par = MAX_COMPONENTE / 2;
#else
    const qsizetype cabe_han = MAX_COMPONENTE / 3, cabe_par = MAX_COMPONENTE / 4;
#endif
    struct Caso {
        QString unidade;
        qsizetype cabe;
    };
    for (const Caso& c : {Caso{QStringLiteral("a"), MAX_COMPONENTE}, Caso{han, cabe_han}, Caso{par, cabe_par}}) {
        const QString maior = c.unidade.repeated(c.cabe);
        SCOPED_TRACE(maior.size());
        EXPECT_TRUE(nome_seguro(maior));
        EXPECT_FALSE(nome_seguro(maior + c.unidade));
        // What the check lets through really becomes a folder here. Under Wine the folder lands
        // on the Linux file system, whose limit is 255 bytes of UTF-8, not Windows' 255 units.
        if (apoio::sob_wine() && maior.toUtf8().size() > MAX_COMPONENTE)
            continue;
        QTemporaryDir raiz;
        std::error_code ec;
        EXPECT_TRUE(fs::create_directory(core::caminhos::para_path(raiz.path()) / core::caminhos::para_path(maior), ec))
            << ec.message();
    }
    EXPECT_FALSE(nome_seguro(QString(300, QLatin1Char('R'))));
}

TEST(Caminhos, DentroDaRaiz) {
    using core::caminhos::dentro_de;
    const fs::path raiz = "/base/backups";
    EXPECT_TRUE(dentro_de(raiz, raiz / "Area" / "Robo"));
    EXPECT_TRUE(dentro_de(raiz, raiz));
    EXPECT_TRUE(dentro_de("/base/backups/", raiz / "Area"));
    EXPECT_TRUE(dentro_de(raiz, raiz / "Area" / ".." / "Outra"));
    EXPECT_FALSE(dentro_de(raiz, raiz / ".." / "fora"));
    EXPECT_FALSE(dentro_de(raiz, "/base/backups2/Area"));
    EXPECT_FALSE(dentro_de(raiz, "/base"));
}
