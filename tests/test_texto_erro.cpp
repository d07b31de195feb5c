// The system's error texts: always UTF-8, whatever charset or code page the process runs in.
#include "platform/texto_erro.h"
#include "tests/support/apoio.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <asio/error.hpp>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#endif

namespace {

bool utf8_valido(const std::string& s) {
    const QString q = QString::fromUtf8(s);
    return !q.contains(QChar::ReplacementCharacter) && q.toUtf8().toStdString() == s;
}

bool tem_cjk(const std::string& s) {
    for (QChar c : QString::fromUtf8(s))
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

TEST(TextoErro, CategoriasNaLinguaDoProcesso) {
    const std::string recusada = plataforma::texto_errno(ECONNREFUSED);
    ASSERT_FALSE(recusada.empty());
    EXPECT_TRUE(utf8_valido(recusada)) << recusada;
    // errno values reach it as the generic category; a text made for a sentence of the caller's.
    EXPECT_EQ(plataforma::texto_erro(std::make_error_code(std::errc::connection_refused)), recusada);
    EXPECT_NE(recusada.back(), '.');
    EXPECT_NE(recusada.back(), '\n');
    // Texts of other categories stay as the category gives them.
    EXPECT_EQ(plataforma::texto_erro(asio::error::make_error_code(asio::error::eof)),
              asio::error::make_error_code(asio::error::eof).message());
#ifdef _WIN32
    // Windows codes, from std's category and from Asio's.
    const std::string win = plataforma::texto_win32(WSAECONNREFUSED);
    EXPECT_EQ(plataforma::texto_erro(std::error_code(WSAECONNREFUSED, std::system_category())), win);
    EXPECT_EQ(plataforma::texto_erro(asio::error::connection_refused), win);
    EXPECT_EQ(plataforma::texto_erro(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category())),
              plataforma::texto_win32(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(win, plataforma::texto_win32(ERROR_FILE_NOT_FOUND));
    for (const std::string& s : {win, plataforma::texto_win32(ERROR_FILE_NOT_FOUND)}) {
        EXPECT_TRUE(utf8_valido(s)) << s;
        ASSERT_FALSE(s.empty());
        EXPECT_NE(s.back(), '.') << s;
        EXPECT_NE(s.back(), '\n') << s;
    }
#else
    EXPECT_EQ(plataforma::texto_erro(asio::error::connection_refused), recusada);
    EXPECT_EQ(plataforma::texto_erro(std::error_code(ECONNREFUSED, std::system_category())), recusada);
#endif
}

// File-system failures: the system's reason and the paths in UTF-8, whatever what() holds.
TEST(TextoErro, FalhasDeArquivos) {
    QTemporaryDir dir;
    const std::filesystem::path falta = std::filesystem::path(dir.path().toStdU16String()) / u"ação.txt";
    const std::u8string u = falta.u8string();
    const std::string caminho(u.begin(), u.end());
    try {
        (void)std::filesystem::file_size(falta);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(plataforma::texto_erro(e), plataforma::texto_erro(e.code()) + " [" + caminho + "]");
    }
    const std::error_code ec = std::make_error_code(std::errc::no_such_file_or_directory);
    const plataforma::ErroArquivo dois(ec, falta, falta.parent_path());
    const std::u8string pai = falta.parent_path().u8string();
    EXPECT_EQ(std::string(dois.what()),
              plataforma::texto_errno(ENOENT) + " [" + caminho + "] [" + std::string(pai.begin(), pai.end()) + "]");
    EXPECT_EQ(dois.code(), ec);
    EXPECT_EQ(dois.path1(), falta);
    // A reason given as text stands for the code's.
    const plataforma::ErroArquivo com_motivo("Disco cheio", std::make_error_code(std::errc::io_error), falta);
    const std::filesystem::filesystem_error& base = com_motivo;
    EXPECT_EQ(plataforma::texto_erro(base), "Disco cheio [" + caminho + "]");
}

#ifndef _WIN32
// A locale built for the test (this machine may have none but C): LOCPATH points at the folder.
class LocalesDeTeste {
public:
    LocalesDeTeste() { qputenv("LOCPATH", QFile::encodeName(dir_.path())); }
    ~LocalesDeTeste() { qunsetenv("LOCPATH"); }
    bool criar(const QString& idioma, const QString& charset, QString* erro) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("localedef", {"-i", idioma, "-f", charset, dir_.filePath(idioma + "." + charset)});
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *erro = p.errorString() + ": " + QString::fromLocal8Bit(p.readAll());
        return ok;
    }
private:
    QTemporaryDir dir_;
};

// strerror's text for e in the locale `nome`, converted, on a thread of its own locale.
std::string texto_no_locale(const char* nome, int e, bool* achou) {
#if defined(__SANITIZE_ADDRESS__)
    // glibc keeps the data of a locale it loaded for the life of the process.
    __lsan::ScopedDisabler sem_vazamentos;
#endif
    locale_t l = newlocale(LC_ALL_MASK, nome, static_cast<locale_t>(0));
    *achou = l != static_cast<locale_t>(0);
    if (!*achou)
        return {};
    const locale_t antes = uselocale(l);
    std::string s = plataforma::texto_errno(e);
    uselocale(antes);
    freelocale(l);
    return s;
}

TEST(TextoErro, CharsetDoLocaleViraUtf8) {
    SOMENTE_LINUX("the C library writes its messages in the locale's charset there");
    LocalesDeTeste locais;
    struct Caso { const char* idioma; const char* charset; bool cjk; };
    const Caso casos[] = {{"pt_BR", "ISO-8859-1", false}, {"zh_CN", "GBK", true}};
    for (const Caso& c : casos) {
        QString erro;
        ASSERT_TRUE(locais.criar(c.idioma, "UTF-8", &erro)) << erro.toStdString();
        ASSERT_TRUE(locais.criar(c.idioma, c.charset, &erro)) << erro.toStdString();
        bool achou = false;
        // The C library's own text in that language, as a UTF-8 locale gives it.
        const std::string esperado = texto_no_locale((std::string(c.idioma) + ".UTF-8").c_str(), ECONNREFUSED, &achou);
        ASSERT_TRUE(achou) << c.idioma;
        ASSERT_NE(esperado, texto_no_locale("C", ECONNREFUSED, &achou)) << "no translation of the C library for " << c.idioma;
        const std::string s = texto_no_locale((std::string(c.idioma) + "." + c.charset).c_str(), ECONNREFUSED, &achou);
        ASSERT_TRUE(achou) << c.charset;
        EXPECT_EQ(s, esperado) << c.charset;
        EXPECT_TRUE(utf8_valido(s)) << s;
        if (c.cjk)
            EXPECT_TRUE(tem_cjk(s)) << s;
        else
            EXPECT_NE(QString::fromUtf8(s).indexOf(QChar(0x00E3)), -1) << s;  // "ã"
    }
}
#endif

}  // namespace

// Run by the Windows test registration once per LC_ALL: Wine takes the UI language and the ANSI
// code page from the locale it starts with.
TEST(TextoErroFilho, MensagemDoWindowsNoIdioma) {
    const QString idioma = qEnvironmentVariable("QUORVEX_IDIOMA_ESPERADO");
    if (idioma.isEmpty())
        GTEST_SKIP() << "runs only from the Windows test registration, with LC_ALL set";
#ifdef _WIN32
    const unsigned codepage = qEnvironmentVariable("QUORVEX_CODEPAGE_ESPERADO").toUInt();
    ASSERT_EQ(GetACP(), codepage) << "the prefix does not run in the code page of " << idioma.toStdString();
    const std::string s = plataforma::texto_win32(WSAECONNREFUSED);
    EXPECT_TRUE(utf8_valido(s)) << s;
    // The same text the narrow call gives in the ANSI code page.
    const std::string ansi = asio::error_code(asio::error::connection_refused).message();
    const QString de_ansi = QString::fromLocal8Bit(ansi).trimmed();
    EXPECT_TRUE(de_ansi.startsWith(QString::fromUtf8(s))) << s << " / " << de_ansi.toStdString();
    if (idioma == "zh_CN")
        EXPECT_TRUE(tem_cjk(s)) << s;
    else
        EXPECT_NE(QString::fromUtf8(s).indexOf(QChar(0x00E3)), -1) << s;  // "ã"
    EXPECT_EQ(plataforma::texto_erro(asio::error::connection_refused), s);
    // A file-system failure with a Windows code: reason and path intact.
    const std::filesystem::path p = std::filesystem::path(L"C:\\dados\\a\u00e7\u00e3o.txt");
    const std::filesystem::filesystem_error e("x", p, std::error_code(ERROR_SHARING_VIOLATION, std::system_category()));
    const std::string texto = plataforma::texto_erro(e);
    EXPECT_EQ(texto, plataforma::texto_win32(ERROR_SHARING_VIOLATION) + " [C:\\dados\\a\xC3\xA7\xC3\xA3o.txt]");
    EXPECT_TRUE(utf8_valido(texto)) << texto;
#endif
}
