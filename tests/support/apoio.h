#pragma once
// Test helpers shared by the test programs.
#include "core/config.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Skips the running test on the other platform, naming the platform it is meant for.
#ifdef _WIN32
#define SOMENTE_LINUX(porque) GTEST_SKIP() << "Linux only: " << porque
#define SOMENTE_WINDOWS(porque) (void)0
#else
#define SOMENTE_LINUX(porque) (void)0
#define SOMENTE_WINDOWS(porque) GTEST_SKIP() << "Windows only: " << porque
#endif

namespace apoio {

// True in the Windows build of the tests. That build runs only under Wine, with its peers started
// on the Linux side (servidor_ftp, servidor_https), so it is Wine's behaviour that a test checks
// under this name; a test that must tell Wine from a real Windows asks Wine itself.
constexpr bool sob_wine() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

// A temporary home for one test: HOME, XDG_CONFIG_HOME and APPDATA point inside it,
// PENDRAL_PACOTE is unset, and secrets use a key file there (no Secret Service).
// The previous environment comes back on destruction.
class AmbienteTemp {
public:
    AmbienteTemp();
    ~AmbienteTemp();
    std::filesystem::path raiz() const;       // the temporary folder
    std::filesystem::path home() const;       // raiz()/home
    std::filesystem::path dados() const;      // the data folder the program uses
    void set(const char* nome, const std::string& valor);
    void unset(const char* nome);
private:
    QTemporaryDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> antigos_;
    void lembrar(const char* nome);
};

// A configuration for engine and window tests: no robots, backups under `destino`, no log file,
// no update check at start.
core::config::json config_de_teste(const std::filesystem::path& destino, int timeout_segundos);

// Takes every log line waiting in the queue, oldest first.
QStringList drenar_log();

// A text file as the program writes it on this platform: lines end CR LF on Windows.
std::string linhas_do_sistema(std::string texto);

std::string ler_arquivo(const std::filesystem::path& p);
// A path as UTF-8 text (std::filesystem::path::string() is the ANSI code page on Windows).
std::string utf8(const std::filesystem::path& p);
void escrever_arquivo(const std::filesystem::path& p, const std::string& bytes);

// Makes a symbolic link; false where the system cannot make one (Wine has no symbolic links),
// so the parts of a test that need one run on Linux only.
bool criar_link(const std::filesystem::path& alvo, const std::filesystem::path& link);

// A program's file name on this platform ("quorvex.exe" on Windows).
#ifdef _WIN32
inline std::string programa(const std::string& nome) { return nome + ".exe"; }
#else
inline std::string programa(const std::string& nome) { return nome; }
#endif

// The Python of Debian's packages (pyftpdlib lives there), and the peers folder.
inline const char* PYTHON = "/usr/bin/python3";
std::filesystem::path pasta_peers();
std::filesystem::path pasta_bin();     // the program and the i18n/ folder
std::filesystem::path pasta_fontes();  // the source tree

}  // namespace apoio
