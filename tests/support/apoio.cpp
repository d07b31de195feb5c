/*
 * Gives tests a temporary home folder, a sample configuration and small file and text helpers.
 * While an `AmbienteTemp` lives, the process's environment points into its folder and the password
 * key is kept there, away from the user's Secret Service. Changes go through `set` and `unset`,
 * which note the earlier value first so that the destructor can put it back. Environment and key
 * settings are process-wide, so two such objects must not overlap in time unless nested.
 */
#include "tests/support/apoio.h"

#include "core/log.h"
#include "platform/segredo.h"

#include <QByteArray>

#include <cstdlib>
#ifdef _WIN32
#include <stdlib.h>
#endif
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace apoio {

AmbienteTemp::AmbienteTemp() {
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    std::filesystem::create_directories(home());
    set("HOME", utf8(home()));
    set("XDG_CONFIG_HOME", utf8(home() / ".config"));
#ifdef _WIN32
    set("USERPROFILE", utf8(home()));  // the home folder there
#endif
    unset("APPDATA");
    unset("PENDRAL_PACOTE");
    // With the service off, the key is a file under the temporary folder, made on first use.
    plataforma::configurar_chave(raiz() / "chave", false);
    plataforma::esquecer_chave();
}

namespace {

// Values are UTF-8; Windows takes them as UTF-16, so non-ASCII paths survive.
void por(const char* nome, const std::optional<std::string>& valor) {
#ifdef _WIN32
    const std::wstring n = QString::fromUtf8(nome).toStdWString();
    // On Windows an empty value removes the variable, so this one call covers both setting and
    // unsetting.
    _wputenv_s(n.c_str(), valor ? QString::fromStdString(*valor).toStdWString().c_str() : L"");
#else
    if (valor)
        qputenv(nome, QByteArray::fromStdString(*valor));
    else
        qunsetenv(nome);
#endif
}

}  // namespace

AmbienteTemp::~AmbienteTemp() {
    // Restores what `lembrar` noted; a variable that did not exist before is removed again.
    for (auto it = antigos_.rbegin(); it != antigos_.rend(); ++it) {
        por(it->first.c_str(), it->second);
    }
    // Drops the key read from the temporary folder, so a later use does not go on with it.
    plataforma::esquecer_chave();
}

// In the platform's own form (backslashes on Windows), as the program builds its paths.
std::filesystem::path AmbienteTemp::raiz() const {
    return std::filesystem::path(dir_.path().toStdWString()).make_preferred();
}
std::filesystem::path AmbienteTemp::home() const { return raiz() / "home"; }
std::filesystem::path AmbienteTemp::dados() const { return home() / ".quorvex"; }

void AmbienteTemp::lembrar(const char* nome) {
    // Only the first value per name is kept. After two `set` calls on HOME the list still holds
    // the value from before the first, not the one the test wrote.
    for (auto& a : antigos_)
        if (a.first == nome)
            return;
    // An unset variable is noted as no value, which is different from one set to an empty text.
    antigos_.emplace_back(nome, qEnvironmentVariableIsSet(nome)
                                    ? std::optional<std::string>(qEnvironmentVariable(nome).toStdString())
                                    : std::nullopt);
}

void AmbienteTemp::set(const char* nome, const std::string& valor) {
    // Must come before `por`, or the new value would be noted as the old one.
    lembrar(nome);
    por(nome, valor);
}

void AmbienteTemp::unset(const char* nome) {
    lembrar(nome);
    por(nome, std::nullopt);
}

core::config::json config_de_teste(const std::filesystem::path& destino, int timeout_segundos) {
    core::config::json c = core::config::json::object();
    c["idioma"] = "pt_BR";
    c["ftp_default_user"] = "yq";
    c["ftp_default_password"] = "yq";
    c["areas"] = core::config::json::array();
    c["backup"] = {{"destino", destino.string()},
                   {"max_copies", 10},
                   {"max_concurrent", 3},
                   {"timeout_segundos", timeout_segundos}};
    c["log"] = {{"nivel", "INFO"}, {"arquivo", ""}};
    c["atualizacao"] = {{"verificar_ao_iniciar", false}};
    return c;
}

QStringList drenar_log() {
    QStringList linhas;
    // Takes lines without waiting and stops once the queue is empty; the lines are removed, so a
    // second call returns only what was logged since.
    while (auto l = core::log::log_q().get_nowait())
        linhas << *l;
    return linhas;
}

std::string linhas_do_sistema(std::string texto) {
#ifdef _WIN32
    std::string r;
    for (char c : texto) {
        // On Windows "a\nb\n" becomes "a\r\nb\r\n". The input should have bare "\n" ends, as an
        // existing "\r\n" would gain a second "\r".
        if (c == '\n')
            r += '\r';
        r += c;
    }
    texto = std::move(r);
#endif
    return texto;
}

std::string utf8(const std::filesystem::path& p) {
#ifdef _WIN32
    return QString::fromStdWString(p.wstring()).toStdString();
#else
    return p.string();
#endif
}

std::string ler_arquivo(const std::filesystem::path& p) {
    // Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
    // string, the same as an empty file.
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void escrever_arquivo(const std::filesystem::path& p, const std::string& bytes) {
    // A bare file name has no parent, and create_directories would be called with an empty path.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

bool criar_link(const std::filesystem::path& alvo, const std::filesystem::path& link) {
    std::error_code ec;
    // Windows has separate link types for folders and files, so the target should exist before the
    // link is made; a missing one gets a file link.
    if (std::filesystem::is_directory(alvo))
        std::filesystem::create_directory_symlink(alvo, link, ec);
    else
        std::filesystem::create_symlink(alvo, link, ec);
#ifdef _WIN32
    // Making links may need a privilege on Windows, so failure there is a false for the caller to
    // handle; elsewhere it throws.
    if (ec)
        return false;
#else
    if (ec)
        throw std::filesystem::filesystem_error("cannot make the link", alvo, link, ec);
#endif
    return true;
}

// These folders are macros that the build must define.
std::filesystem::path pasta_peers() { return QUORVEX_PEERS_DIR; }
std::filesystem::path pasta_bin() { return QUORVEX_BIN_DIR; }
std::filesystem::path pasta_fontes() { return QUORVEX_SOURCE_DIR; }

}  // namespace apoio
