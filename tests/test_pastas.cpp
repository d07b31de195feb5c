// Program folders: the Linux package test, data, documents and backup folders.
#include "core/caminhos.h"
#include "core/config.h"
#include "platform/idioma_ui.h"
#include "platform/pastas.h"
#include "platform/texto_erro.h"
#include "tests/support/apoio.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace fs = std::filesystem;
namespace cfg = core::config;
using core::caminhos::para_path;
using core::caminhos::para_qstring;

namespace {

// Replaces the whole configuration instead of merging, so keys set by an earlier row of a table
// cannot leak into the next one. The lock lives until the function returns, and callers read the
// configuration only after that.
void definir_config(const cfg::json& j) {
    auto t = cfg::trava_dados();
    cfg::config() = j;
}

}  // namespace

TEST(Pastas, PeloAptSoComApt) {
    apoio::AmbienteTemp amb;
    EXPECT_FALSE(cfg::pelo_apt());
    // The comparison is exact: letter case and blanks around the word both count, so of these
    // values only the bare lower-case word turns the package on.
    const std::pair<const char*, bool> casos[] = {{"apt", true}, {"APT", false}, {"Apt", false}, {" apt", false},
                                                  {"apt ", false}, {"1", false},  {"", false}};
    for (const auto& [valor, esperado] : casos) {
        amb.set("PENDRAL_PACOTE", valor);
        EXPECT_EQ(cfg::pelo_apt(), esperado) << '"' << valor << '"';
    }
    // Runs with the value left by the last row of the table, for which pelo_apt() has just
    // answered false. The two functions therefore answer different questions: being packaged does
    // not imply being packaged by apt.
    EXPECT_TRUE(cfg::empacotado());
}

TEST(Pastas, PastaDeDados) {
    apoio::AmbienteTemp amb;
    const fs::path h = amb.home();
    // One row is the state of three variables plus the folder they must lead to. "APPDATA" and
    // "XDG" are not real values but names of folders under amb.raiz(). Only the exact "apt"
    // selects the XDG side: with "apx" and both variables set, the answer is still the one under
    // APPDATA.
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
        // Each row sets or unsets all three variables, so no row depends on what the one before it
        // left behind.
        c.pacote ? amb.set("PENDRAL_PACOTE", c.pacote) : amb.unset("PENDRAL_PACOTE");
        // An empty value must reach the variable as empty. Joining it to the root would give a
        // non-empty path and test something else.
        auto abs = [&](const char* v) { return *v ? (amb.raiz() / v).string() : std::string(); };
        c.appdata ? amb.set("APPDATA", abs(c.appdata)) : amb.unset("APPDATA");
        c.xdg ? amb.set("XDG_CONFIG_HOME", abs(c.xdg)) : amb.unset("XDG_CONFIG_HOME");
        const fs::path d = cfg::dir_dados();
        EXPECT_EQ(d, c.esperado);
        // dir_dados() has to create the folder, not just name it: nothing else in this test makes
        // it. With APPDATA that means two missing levels, Pendral and then Quorvex.
        EXPECT_TRUE(fs::is_directory(d)) << d;
        // Deleted while running: made again by the next call, the config path included.
        fs::remove_all(d);
        // caminho_config() is the first call after the removal, so it must make the folder itself.
        // Only the folder is checked to exist; config.json need not.
        EXPECT_EQ(cfg::caminho_config(), c.esperado / "config.json");
        EXPECT_TRUE(fs::is_directory(d)) << d;
    }
}

TEST(Pastas, PastaDeDadosNoAppDataDoWindows) {
    SOMENTE_WINDOWS("the profile's %APPDATA%");
    const QString appdata = qEnvironmentVariable("APPDATA");  // the system's, before the test's own
    ASSERT_FALSE(appdata.isEmpty());
    apoio::AmbienteTemp amb;
    // From here dir_dados() resolves against the folder read from the system, no longer against
    // one under amb.raiz().
    amb.set("APPDATA", appdata.toStdString());
    const fs::path d = cfg::dir_dados();
    // Built from the wide string, so a profile name outside the ANSI code page survives the
    // comparison.
    EXPECT_EQ(d, fs::path(appdata.toStdWString()) / "Pendral" / "Quorvex");
    // The equality above only ties the result to the variable; this one also ties it to the place
    // in a user profile. Letter case is ignored because Windows paths do not depend on it.
    EXPECT_TRUE(QString::fromStdWString(d.wstring()).endsWith(QStringLiteral("\\AppData\\Roaming\\Pendral\\Quorvex"),
                                                               Qt::CaseInsensitive))
        << apoio::utf8(d);
    EXPECT_TRUE(fs::is_directory(d));
    EXPECT_EQ(cfg::caminho_config(), d / "config.json");
}

TEST(Pastas, PastaDeDadosQueNaoPodeSerCriada) {
    apoio::AmbienteTemp amb;
    // With neither the package nor APPDATA set the data folder is .quorvex in the home folder, and
    // a regular file with that name makes its creation impossible.
    apoio::escrever_arquivo(amb.home() / ".quorvex", "a file in the way");
    // Both calls must report the failure as an exception. Returning the path anyway would move the
    // error to whoever first writes into it.
    EXPECT_THROW(cfg::dir_dados(), fs::filesystem_error);
    EXPECT_THROW(cfg::caminho_config(), fs::filesystem_error);
}

TEST(Pastas, PastaDeDocumentos) {
    apoio::AmbienteTemp amb;
    const fs::path h = amb.home();
    // The blank in the name shows that a quoted value is taken whole and not cut at the first
    // space.
    const fs::path outra = amb.raiz() / "Outra Pasta";
    fs::create_directories(h / "Documentos");
    // The folders are made up front because an entry counts only when its folder exists. "Falta",
    // named in the table, is left out on purpose, and those rows expect the home folder or a later
    // entry.
    fs::create_directories(h / "Docs");
    fs::create_directories(outra);
    const std::string outra_s = outra.string();
    // Each row is the raw content of the file. The key must open its line, apart from blanks, and
    // touch the equals sign. A leading $HOME is replaced, but ${HOME} is not, and a value that is
    // still relative is dropped. An unusable entry does not end the search: with "$HOME/Falta" and
    // then "$HOME/Docs" the first is missing on disk, so the second gives h/Docs. Runs of quotes
    // at either end are removed, a lone CR or 0x1e also ends a line, and "$HOME/./Docs/" is
    // normalised to h/Docs.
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
        // Every row rewrites the same file, so dir_documentos() has to read it again on each call;
        // a remembered answer would fail at the first row whose folder differs. Nothing here makes
        // .config, so escrever_arquivo must create the missing parent.
        apoio::escrever_arquivo(arquivo, c.conteudo);
        EXPECT_EQ(cfg::dir_documentos(), c.esperado) << c.conteudo;
    }

    // The file follows XDG_CONFIG_HOME; empty counts as unset.
    apoio::escrever_arquivo(amb.raiz() / "xdg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    // Both files exist with different answers, so the result tells which one was read: Docs
    // through XDG_CONFIG_HOME, Documentos through the home folder.
    apoio::escrever_arquivo(arquivo, "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
    amb.set("XDG_CONFIG_HOME", (amb.raiz() / "xdg").string());
    EXPECT_EQ(cfg::dir_documentos(), h / "Docs");
    amb.set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(cfg::dir_documentos(), h / "Documentos");

    // No file, or a folder in its place: the home folder.
    fs::remove(arquivo);
    EXPECT_EQ(cfg::dir_documentos(), h);
    // Makes a folder named user-dirs.dirs. The file had to be removed first, since a folder cannot
    // be created over it. Opening or reading it then fails, and that must count as having no file.
    fs::create_directories(arquivo);
    EXPECT_EQ(cfg::dir_documentos(), h);
}

TEST(Pastas, DestinoPadraoERaizDosBackups) {
    apoio::AmbienteTemp amb;
    const fs::path h = amb.home();
    const fs::path prog = cfg::dir_programa();
    // Outside the package the default is the relative text itself. It becomes a path only in
    // caminho_backups(), which hangs it on the program folder and drops the "./".
    EXPECT_EQ(cfg::destino_padrao(), "./backups");

    // A relative destination starts at the program folder, or at the documents folder under the
    // package; an absolute one is used as it is; a missing, null or empty one takes the default.
    // Paths are compared piece by piece, so the table also fixes the cleaning: "../fora/./x" loses
    // its "." but keeps its "..", giving prog/../fora/x. "~" is an ordinary folder name here, not
    // the home folder.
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
        // Working out the path must not touch the disk. The check also needs the program folder to
        // hold no "backups" entry when the test starts.
        EXPECT_FALSE(fs::exists(c.esperado)) << "nothing is created";
    }

    // Under the package the documents folder comes from the user folders file.
    amb.set("PENDRAL_PACOTE", "apt");
    // Made only after the table, whose package rows expect the home folder to stand in for a
    // documents folder that is not configured yet.
    fs::create_directories(h / "Documentos");
    apoio::escrever_arquivo(h / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
    // Under the package the default is already absolute and carries its own Quorvex folder.
    EXPECT_EQ(cfg::destino_padrao(), para_qstring(h / "Documentos" / "Quorvex"));
    definir_config({{"backup", {{"destino", "sub"}}}});
    // A destination chosen by the user goes straight under the documents folder. The Quorvex level
    // belongs to the default only, so "sub" gives Documentos/sub and not Documentos/Quorvex/sub.
    EXPECT_EQ(cfg::caminho_backups(), h / "Documentos" / "sub");
    // The configuration is shared by the whole process, so it is emptied for the tests that
    // follow.
    definir_config(cfg::json::object());
}

TEST(Pastas, PastaDoProgramaEArquivosDela) {
    const fs::path prog = cfg::dir_programa();
    EXPECT_TRUE(prog.is_absolute());
    // Asks whether both names lead to the same folder on disk; their spelling may differ, for
    // example through a symbolic link.
    EXPECT_TRUE(fs::equivalent(prog, apoio::pasta_bin()));
    EXPECT_TRUE(fs::is_regular_file(prog / apoio::programa("test_pastas")));
    // Only the joining of names is checked, including one with a blank. The files themselves need
    // not exist for these two lines.
    EXPECT_EQ(cfg::resource_path("robot.ico"), prog / "robot.ico");
    EXPECT_EQ(cfg::resource_path("Logo Pendral.png"), prog / "Logo Pendral.png");
}

TEST(Plataforma, TabelaDeIdentificadoresDoWindows) {
    // In a Windows language identifier the low ten bits are the language and the bits above them
    // the variant: 0x0416 and 0x0816 share language 0x16 and differ in variants 1 and 2, hence
    // pt_BR and pt_PT. Two identifiers may share a name, as 0x0c0a and 0x040a do for es_ES.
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
    // Incomplete identifiers have no name: 0x0016 and 0x0009 carry a language with variant 0,
    // while 0x0400, 0x0800 and 0x1000 carry a variant with language 0. No default territory is
    // made up for them.
    for (std::uint16_t id : {0x0000, 0x0016, 0x0009, 0x0400, 0x0800, 0x1000, 0xffff})
        EXPECT_FALSE(plataforma::nome_do_lcid(id)) << std::hex << id;

    // Every entry has the language_TERRITORY form.
    const QRegularExpression forma(QRegularExpression::anchoredPattern("[a-z]{2,3}_([A-Z]{2}|[0-9]{3})"));
    int n = 0;
    // The counter is wider than the identifier. A 16-bit one would wrap from 0xffff to 0 and the
    // loop would not end.
    for (unsigned id = 0; id <= 0xffff; ++id) {
        if (auto nome = plataforma::nome_do_lcid(static_cast<std::uint16_t>(id))) {
            ++n;
            EXPECT_TRUE(forma.match(QString::fromStdString(*nome)).hasMatch()) << *nome;
        }
    }
    // Without a minimum, a table that lost its entries would pass the loop above, which checks
    // only the names it finds.
    EXPECT_GE(n, 150);
}

TEST(Caminhos, NomesSegurosComoComponenteUnico) {
    using core::caminhos::nome_seguro;
    // These come close to the reserved names without being one: a device name is LPT or COM with a
    // single digit, so "LPT", "COM10" and "com1x" are ordinary, and "CONSOLE" merely begins like
    // CON. A leading dot is accepted as well.
    const char* seguros[] = {"Robo 1", "001R2", "Área Solda", "a.b", "LPT", "COM10", "CONSOLE", "com1x", ".oculto"};
    for (const char* n : seguros)
        EXPECT_TRUE(nome_seguro(QString::fromUtf8(n))) << n;
    // Refused on every system. Both separators count everywhere, so a name accepted on Linux
    // cannot turn into two levels on Windows, and a colon is refused wherever it stands.
    const char* inseguros[] = {"", ".", "..", "a/b", "a\\b", "C:", "UD:x", "a\tb"};
    for (const char* n : inseguros)
        EXPECT_FALSE(nome_seguro(QString::fromUtf8(n))) << n;
    // The delete character lies outside the range below 0x20, so a check of that range alone would
    // let it pass.
    EXPECT_FALSE(nome_seguro(QString(QChar(0x7f))));
    // Names only Windows refuses: elsewhere they are files like any.
    const char* so_no_windows[] = {"a<b", "a>b", "a\"b", "a|b", "a?b", "a*b", "fim.", "fim ", "CON", "nul.txt",
                                   "Aux", "COM1", "com9.log", "COM0", "LPT0", "lpt5", "COM\xc2\xb9",
                                   "LPT\xc2\xb2.txt", "com\xc2\xb3", "CON .txt", "CONIN$", "conout$",
                                   "CON.VAR", "report?.txt", "OLD.", "a|b.pdl"};
    // One expectation serves both builds: accepted where sob_wine() is false, refused where it is
    // true. The list covers wildcard and redirection characters, a final dot or blank, and device
    // names in either letter case, with an extension, with a blank before it, or with a
    // superscript digit in place of the plain one.
    for (const char* n : so_no_windows)
        EXPECT_EQ(nome_seguro(QString::fromUtf8(n)), !apoio::sob_wine()) << n;
}

TEST(Caminhos, NomeSeguroCabeNumaPasta) {
    using core::caminhos::MAX_COMPONENTE;
    using core::caminhos::nome_seguro;
    const QString han(QChar(0x6c34));  // 3 bytes of UTF-8, one UTF-16 unit
    const QString par = QString::fromUcs4(U"\U0001F916");  // 4 bytes, two units
#ifdef _WIN32
    // Windows counts UTF-16 units. With a limit of 255, 255 copies of the first character fit, but
    // only 127 of the pair, which use 254 units.
    const qsizetype cabe_han = MAX_COMPONENTE, cabe_par = MAX_COMPONENTE / 2;
#else
    // Elsewhere the limit counts UTF-8 bytes. With 255, 85 copies of three bytes fill it exactly,
    // and 63 copies of four bytes reach 252.
    const qsizetype cabe_han = MAX_COMPONENTE / 3, cabe_par = MAX_COMPONENTE / 4;
#endif
    struct Caso {
        QString unidade;
        qsizetype cabe;
    };
    for (const Caso& c : {Caso{QStringLiteral("a"), MAX_COMPONENTE}, Caso{han, cabe_han}, Caso{par, cabe_par}}) {
        // The longest name that still fits, so one more unit must be refused. For the four-byte
        // character, 252 bytes pass and 256 do not: the check has to count the whole name and not
        // stop at a rounded number of characters.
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
        // The error_code overload turns a refusal by the system into a failed expectation with its
        // reason, where the other overload would throw.
        EXPECT_TRUE(fs::create_directory(core::caminhos::para_path(raiz.path()) / core::caminhos::para_path(maior), ec))
            << ec.message();
    }
    EXPECT_FALSE(nome_seguro(QString(300, QLatin1Char('R'))));
}

TEST(Caminhos, DentroDaRaiz) {
    using core::caminhos::dentro_de;
    // The folders need not exist: the comparison has to work on the text of the paths alone.
    const fs::path raiz = "/base/backups";
    EXPECT_TRUE(dentro_de(raiz, raiz / "Area" / "Robo"));
    // The root counts as inside itself, so a caller that needs something strictly below it must
    // check that separately.
    EXPECT_TRUE(dentro_de(raiz, raiz));
    EXPECT_TRUE(dentro_de("/base/backups/", raiz / "Area"));
    // The ".." is resolved before comparing. This path comes back inside the root, while the next
    // one, also starting with the root's own text, ends up outside it.
    EXPECT_TRUE(dentro_de(raiz, raiz / "Area" / ".." / "Outra"));
    EXPECT_FALSE(dentro_de(raiz, raiz / ".." / "fora"));
    // The text begins with the root's, but the component is "backups2". Comparing plain characters
    // would let this sibling folder through.
    EXPECT_FALSE(dentro_de(raiz, "/base/backups2/Area"));
    EXPECT_FALSE(dentro_de(raiz, "/base"));
}

// A reparse point is a link unless its tag keeps the entry's own data: what is not known to be
// a file or a folder is never entered nor removed through.
TEST(Plataforma, ReparsePointsSoSaoPastasOuArquivosComEtiquetaQueGuardaDados) {
    using plataforma::pastas::Tipo;
    using plataforma::pastas::tipo_windows;
    // The attribute bits of the Windows API, written out because windows.h is included only in the
    // Windows build and this test runs everywhere.
    constexpr std::uint32_t ARQUIVO = 0x20, PASTA = 0x10, REPARSE = 0x400, OFFLINE = 0x1000, RECALL = 0x400000;
    // The tag matters only when the REPARSE bit is set; the folder bit then decides between folder
    // and file for the tags that keep their data. Cloud tags are a family that differs in one
    // hexadecimal digit: with that digit cleared, 0x9000601A becomes 0x9000001A and is accepted,
    // while 0x9000101B becomes 0x9000001B and stays a link. The bit marking a name surrogate is
    // not enough to tell links, since the DFS tag 0x8000000A lacks it and must still be one.
    struct Caso {
        const char* nome;
        std::uint32_t atributos, etiqueta;
        Tipo tipo;
    } casos[] = {
        {"file", ARQUIVO, 0, Tipo::arquivo},
        {"folder", PASTA, 0, Tipo::pasta},
        {"a tag without the reparse attribute means nothing", PASTA, 0xA000000C, Tipo::pasta},
        // Wine's view of a Unix symbolic link: a reparse point with tag 0.
        {"folder reparse point with tag 0", PASTA | REPARSE, 0, Tipo::link},
        {"file reparse point with tag 0", ARQUIVO | REPARSE, 0, Tipo::link},
        {"symbolic link to a file", ARQUIVO | REPARSE, 0xA000000C, Tipo::link},
        {"symbolic link to a folder", PASTA | REPARSE, 0xA000000C, Tipo::link},
        {"junction", PASTA | REPARSE, 0xA0000003, Tipo::link},
        {"WSL symbolic link", ARQUIVO | REPARSE, 0xA000001D, Tipo::link},
        {"another maker's name surrogate", PASTA | REPARSE, 0x2000ABCD, Tipo::link},
        {"DFS link", PASTA | REPARSE, 0x8000000A, Tipo::link},
        {"app execution alias", ARQUIVO | REPARSE, 0x8000001B, Tipo::link},
        {"unknown tag", PASTA | REPARSE, 0x8000ABCD, Tipo::link},
        {"cloud-drive folder", PASTA | REPARSE, 0x9000001A, Tipo::pasta},
        {"cloud-drive folder (numbered tag)", PASTA | REPARSE, 0x9000601A, Tipo::pasta},
        {"cloud-drive placeholder file", ARQUIVO | REPARSE | OFFLINE | RECALL, 0x9000F01A, Tipo::arquivo},
        {"not a cloud tag: another low part", PASTA | REPARSE, 0x9000101B, Tipo::link},
        {"deduplicated file", ARQUIVO | REPARSE, 0x80000013, Tipo::arquivo},
        {"single-instance file", ARQUIVO | REPARSE, 0x80000007, Tipo::arquivo},
        {"compressed (WOF) file", ARQUIVO | REPARSE, 0x80000017, Tipo::arquivo},
        {"file in hierarchical storage", ARQUIVO | REPARSE | OFFLINE, 0xC0000004, Tipo::arquivo},
        {"file tiered by Azure File Sync", ARQUIVO | REPARSE | OFFLINE, 0x8000001E, Tipo::arquivo},
        {"OneDrive folder", PASTA | REPARSE, 0x80000021, Tipo::pasta},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(tipo_windows(c.atributos, c.etiqueta), c.tipo) << c.nome;
}

// Every path form an operator or the system may give reaches its own place: a network path is
// no path on the current drive.
TEST(Plataforma, FormaLongaDosCaminhosDoWindows) {
    SOMENTE_WINDOWS("Windows path forms");
#ifdef _WIN32
    namespace pastas = plataforma::pastas;
    QTemporaryDir dir;
    // Qt gives the path with forward slashes, while the expected texts below are built with
    // backslashes.
    const fs::path atual = para_path(dir.path()).make_preferred();  // on drive C under Wine
    // The rows "C:x" and "\x" are resolved through the current drive and its current folder, so
    // their expected values hold only on drive C.
    ASSERT_EQ(atual.wstring().substr(0, 3), L"C:\\");
    const fs::path antes = fs::current_path();
    // This changes the working folder of the whole process. It is put back at the end, before the
    // temporary folder is removed, because Windows does not delete a folder that is some process's
    // current one.
    fs::current_path(atual);
    const std::wstring a = atual.wstring();
    // `absoluto` speaks of the path as given, not of the result: "\x" has a root but no drive, so
    // it still depends on the current one.
    struct Caso {
        std::wstring caminho, longo;
        bool absoluto;
    } casos[] = {
        {L"\\\\nas\\backups\\q", L"\\\\?\\UNC\\nas\\backups\\q", true},
        {L"\\\\nas\\backups\\q\\", L"\\\\?\\UNC\\nas\\backups\\q", true},
        {L"//nas/backups/q/", L"\\\\?\\UNC\\nas\\backups\\q", true},
        {L"\\\\nas\\backups\\q\\..\\r\\.\\s", L"\\\\?\\UNC\\nas\\backups\\r\\s", true},
        {L"\\\\nas\\backups", L"\\\\?\\UNC\\nas\\backups", true},
        {L"\\\\?\\UNC\\nas\\backups\\q", L"\\\\?\\UNC\\nas\\backups\\q", true},
        {L"\\\\?\\C:\\x\\y", L"\\\\?\\C:\\x\\y", true},
        {L"\\\\.\\C:\\x\\..\\y", L"\\\\?\\C:\\y", true},
        {L"D:\\backups\\..\\q\\", L"\\\\?\\D:\\q", true},
        {L"D:\\", L"\\\\?\\D:\\", true},
        {L"C:x", L"\\\\?\\" + a + L"\\x", false},  // drive C's current folder
        {L"\\x", L"\\\\?\\C:\\x", false},        // the current drive's root
        {L"x/../y", L"\\\\?\\" + a + L"\\y", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(QString::fromStdWString(c.caminho).toStdString());
        EXPECT_EQ(QString::fromStdWString(pastas::caminho_longo(c.caminho)).toStdString(),
                  QString::fromStdWString(c.longo).toStdString());
        EXPECT_EQ(pastas::absoluto(c.caminho), c.absoluto);
    }
    // Resolves in the same way but returns the ordinary form, without the prefix.
    EXPECT_EQ(pastas::caminho_absoluto(L"\\\\nas\\backups\\q\\..\\r"), fs::path(L"\\\\nas\\backups\\r"));
    EXPECT_EQ(pastas::caminho_absoluto(L"C:x"), atual / L"x");
    // A drive's root is listed, as every folder is.
    bool windows = false;
    for (const pastas::Item& i : pastas::listar(L"C:\\"))
        windows = windows || i.nome == L"windows";
    EXPECT_TRUE(windows);
    fs::current_path(antes);
#endif
}

TEST(Plataforma, RenomearNuncaSubstituiNemMescla) {
    namespace pastas = plataforma::pastas;
    QTemporaryDir dir;
    const fs::path raiz = para_path(dir.path());
    apoio::escrever_arquivo(raiz / "novo", "novo");
    apoio::escrever_arquivo(raiz / "arquivo", "antigo");
    apoio::escrever_arquivo(raiz / "dup.txt", "dup");
    fs::create_directories(raiz / "vazia");
    apoio::escrever_arquivo(raiz / "cheia" / "x", "x");
    fs::create_directories(raiz / "pasta_nova");
    // The rows pair a file or a folder with each kind of occupied destination. A plain POSIX
    // rename would replace an existing file, or an empty folder when the source is a folder,
    // without any error; renomear() must refuse these as well.
    struct Caso {
        const char* de;
        const char* para;
        bool ocupado;
    } casos[] = {
        {"novo", "arquivo", true},        {"novo", "vazia", true},      {"novo", "cheia", true},
        {"pasta_nova", "vazia", true},    {"pasta_nova", "cheia", true}, {"pasta_nova", "arquivo", true},
        {"novo", "DUP.TXT", apoio::sob_wine()},  // Windows folds letter case
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.de) + " -> " + c.para);
        if (c.ocupado) {
            // The source's type is taken before the attempt, so the check afterwards shows that
            // the refused source is still in its place.
            const pastas::Tipo antes = pastas::tipo(raiz / c.de);
            EXPECT_THROW(pastas::renomear(raiz / c.de, raiz / c.para), pastas::ErroExistente);
            EXPECT_EQ(pastas::tipo(raiz / c.de), antes);
        } else {
            EXPECT_NO_THROW(pastas::renomear(raiz / c.de, raiz / c.para));
            // Moved back so that the source is there again and rows can be added after this one.
            pastas::renomear(raiz / c.para, raiz / c.de);
        }
    }
    // After all the refusals the destinations must hold what they held at the start: an exception
    // thrown after an overwrite would pass the loop.
    EXPECT_EQ(apoio::ler_arquivo(raiz / "arquivo"), "antigo");
    EXPECT_EQ(apoio::ler_arquivo(raiz / "dup.txt"), "dup");
    EXPECT_TRUE(fs::is_empty(raiz / "vazia"));
    EXPECT_EQ(apoio::ler_arquivo(raiz / "cheia" / "x"), "x");
    // A folder to create where a file stands.
    EXPECT_THROW(pastas::criar_pastas(raiz / "arquivo"), pastas::ErroExistente);
    // A folder that already exists is no error here: the result false says that this call did not
    // create it. Only something that is not a folder raises ErroExistente, as above.
    EXPECT_FALSE(pastas::criar_pasta(raiz / "vazia"));
}

#ifdef _WIN32
namespace {

// A handle on `p` that shares reading and writing but not deletion (nor renaming).
HANDLE segurar(const fs::path& p) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; without it the rows that
    // hold one would get an invalid handle. The caller owns the handle and must close it.
    return CreateFileW(p.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace
#endif

// Virus scanners and the search indexer hold a new file, or a folder, open for a moment.
TEST(Plataforma, RenomearEsperaQuemSeguraPorUmMomento) {
    SOMENTE_WINDOWS("Windows refuses a rename while a handle without delete sharing is open");
#ifdef _WIN32
    namespace pastas = plataforma::pastas;
    QTemporaryDir dir;
    const fs::path raiz = para_path(dir.path());
    struct Caso {
        const char* nome;
        fs::path de, para, segurado;
        bool recusa;  // the system refuses the rename while the handle is open (Wine does not for a file inside)
    };
    // The preparation below addresses the rows by index, so their order matters: a file, a folder,
    // and a file within a folder.
    const Caso casos[] = {
        {"a temporary file", raiz / ".quorvex-00.tmp", raiz / "STARTUP.cod", raiz / ".quorvex-00.tmp", true},
        {"a run folder", raiz / "r1.parcial", raiz / "r1", raiz / "r1.parcial", true},
        {"a file inside a run folder", raiz / "r2.parcial", raiz / "r2", raiz / "r2.parcial" / "x.txt", false},
    };
    apoio::escrever_arquivo(casos[0].de, "start");
    fs::create_directories(casos[1].de);
    // Writing the file also brings its folder r2.parcial into being, which is the source of the
    // third rename.
    apoio::escrever_arquivo(casos[2].segurado, "x");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        HANDLE h = segurar(c.segurado);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        if (c.recusa) {
            // Shows first that the handle really blocks a rename. If the system allowed it, the
            // success of renomear() below would prove nothing.
            ASSERT_FALSE(MoveFileExW(c.de.wstring().c_str(), c.para.wstring().c_str(), 0));
            // Read at once, because another system call could replace the error code.
            const DWORD e = GetLastError();
            EXPECT_TRUE(e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED) << e;
        }
        // The handle now belongs to this thread, which closes it after half a second. renomear()
        // meets the refusal first and has to keep trying for at least that long.
        std::thread solta([h] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            CloseHandle(h);
        });
        EXPECT_NO_THROW(pastas::renomear(c.de, c.para));
        // Joined before the next row, so no handle or thread outlives its turn.
        solta.join();
        EXPECT_NE(pastas::tipo(c.para), pastas::Tipo::nada);
        EXPECT_EQ(pastas::tipo(c.de), pastas::Tipo::nada);
    }

    // Held for good: the rename fails with the system's reason after about two seconds.
    const fs::path de = raiz / ".quorvex-01.tmp";
    apoio::escrever_arquivo(de, "x");
    HANDLE h = segurar(de);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const auto inicio = std::chrono::steady_clock::now();
    // Caught by hand rather than with EXPECT_THROW, because the code and the text of the exception
    // are checked too.
    try {
        pastas::renomear(de, raiz / "x.txt");
        ADD_FAILURE() << "renamed while held";
    } catch (const plataforma::ErroArquivo& e) {
        // The code must be the system's last refusal, not a generic timeout, so that the message
        // tells the operator what is in the way.
        EXPECT_EQ(e.code().value(), static_cast<int>(ERROR_SHARING_VIOLATION));
        EXPECT_NE(std::string(e.what()).find(plataforma::texto_win32(ERROR_SHARING_VIOLATION)), std::string::npos)
            << e.what();
    }
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // Closed before anything else: while it is open the file cannot be deleted, and the temporary
    // folder could not be cleaned up.
    CloseHandle(h);
    // The lower limit shows that the rename was retried rather than refused at once; the upper
    // one, wide enough for a slow machine, that it does give up.
    EXPECT_GE(segundos, 1.5);
    EXPECT_LT(segundos, 10.0);
    EXPECT_EQ(apoio::ler_arquivo(de), "x");
    EXPECT_EQ(pastas::tipo(raiz / "x.txt"), pastas::Tipo::nada);
#endif
}

// Where the system makes them: a symbolic link and a junction are links, the folder behind is not.
TEST(Plataforma, ReparsePointsDeVerdadeNoWindows) {
    SOMENTE_WINDOWS("reparse points");
#ifdef _WIN32
    namespace pastas = plataforma::pastas;
    QTemporaryDir dir;
    const fs::path raiz = para_path(dir.path());
    fs::create_directories(raiz / "alvo");
    apoio::escrever_arquivo(raiz / "alvo" / "f.txt", "f");
    // A symbolic link needs a privilege or the developer mode; a junction needs neither.
    CreateSymbolicLinkW((raiz / "simbolico").wstring().c_str(), (raiz / "alvo").wstring().c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE */);
    // A junction starts as an empty folder, to which the reparse data is then attached.
    fs::create_directories(raiz / "juncao");
    // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS, and FILE_FLAG_OPEN_REPARSE_POINT makes
    // the handle refer to the entry itself instead of what it leads to.
    HANDLE h = CreateFileW((raiz / "juncao").wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        const std::wstring alvo = L"\\??\\" + fs::absolute(raiz / "alvo").wstring();
        // Follows the layout Windows expects for a mount point: an eight-byte header with tag,
        // length and a reserved field, then four offsets and lengths, then the text. Starting from
        // zeros supplies the terminators and the empty display name.
        struct {
            DWORD etiqueta;
            WORD tamanho, reservado;
            WORD nome_inicio, nome_tamanho, exibicao_inicio, exibicao_tamanho;
            wchar_t texto[1024];
        } dados = {};
        dados.etiqueta = IO_REPARSE_TAG_MOUNT_POINT;
        dados.nome_tamanho = static_cast<WORD>(alvo.size() * sizeof(wchar_t));
        dados.exibicao_inicio = static_cast<WORD>(dados.nome_tamanho + sizeof(wchar_t));
        std::copy(alvo.begin(), alvo.end(), dados.texto);
        // Sizes are in bytes and leave out the header. For a target of 20 characters the name
        // takes 40 bytes, the display name starts at 42, and the length is 8 + 40 + 4 = 52; with
        // its header the block sent is 60 bytes.
        dados.tamanho = static_cast<WORD>(4 * sizeof(WORD) + dados.nome_tamanho + 2 * sizeof(wchar_t));
        DWORD n = 0;
        DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &dados, dados.tamanho + 8, nullptr, 0, &n, nullptr);
        CloseHandle(h);
    }
    std::vector<std::string> feitos;
    for (const char* nome : {"simbolico", "juncao"}) {
        // The calls that make the links are not checked; what exists afterwards is. The attributes
        // read here are those of the entry itself, so a link that was not made, or stayed a plain
        // folder, drops out.
        const DWORD a = GetFileAttributesW((raiz / nome).wstring().c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT))
            feitos.push_back(nome);
    }
    if (feitos.empty())
        GTEST_SKIP() << "this system makes no reparse point (Wine reports a symbolic link made and makes none)";
    // tipo() asks about one path and listar() walks the folder, so their answers are compared
    // separately: both must see a link.
    std::map<std::string, pastas::Tipo> listados;
    for (const pastas::Item& i : pastas::listar(raiz))
        listados[apoio::utf8(i.nome)] = i.tipo;
    EXPECT_EQ(listados["alvo"], pastas::Tipo::pasta);
    for (const std::string& nome : feitos) {
        SCOPED_TRACE(nome);
        EXPECT_EQ(pastas::tipo(raiz / nome), pastas::Tipo::link);
        EXPECT_EQ(listados[nome], pastas::Tipo::link);
    }
    EXPECT_EQ(pastas::tipo(raiz / "alvo"), pastas::Tipo::pasta);
#endif
}

// Every program of the Windows build matches its patterns without Qt's compiled matcher, whose
// per-thread stack the runtime could free before its destructor ran as a worker ended.
TEST(Plataforma, ExpressoesRegularesSemMatcherCompiladoNoWindows) {
    SOMENTE_WINDOWS("the Windows runtime's thread_local storage");
#ifdef _WIN32
    // Nothing in this test sets the variable, so it must already be in place when the tests run.
    // Qt reads it to decide whether to compile patterns, and "0" turns that off.
    const char* v = std::getenv("QT_ENABLE_REGEXP_JIT");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "0");
#endif
}
