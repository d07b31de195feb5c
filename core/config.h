#pragma once
// Program folders and the configuration store ("config.json").
#include "core/i18n.h"

#include <QString>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace core::config {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

inline constexpr const char* NOME_PACOTE = "pendral-quorvex";

// ---- folders ----
bool pelo_apt();
bool empacotado();
fs::path dir_programa();
fs::path dir_dados();        // created on every call; throws fs::filesystem_error
fs::path dir_documentos();
QString destino_padrao();
fs::path caminho_backups();  // takes the data mutex itself
fs::path resource_path(const QString& nome);
fs::path caminho_config();

// ---- store ----
const json& PADRAO();

// The live configuration. Hold mutex_dados() for every read or change of it, on any thread,
// and never call salvar_config() while holding it.
json& config();
std::mutex& mutex_dados();
inline std::unique_lock<std::mutex> trava_dados() { return std::unique_lock<std::mutex>(mutex_dados()); }

// Start-up notes of the load (fixed texts, logged at INFO) and warnings (logged at WARNING).
// The warnings (passwords that could not be turned back; never the values) are given in the
// language current at the call, so read them after the language is loaded.
std::vector<QString>& avisos_carregamento();
std::vector<QString>& alertas_carregamento();

// Thrown for an unreadable or invalid config.json; the file is left as it was. what() is the
// English text of the line on standard error. The load runs before any language is known, so
// the text also travels as a catalogue key with its values, to be looked up where it is shown.
struct ErroConfig : std::runtime_error {
    using std::runtime_error::runtime_error;
    ErroConfig(const std::string& texto, const char* chave, std::vector<core::i18n::Arg> valores);
    // The text in the current language; what() when there is no key or no catalogue holds it.
    QString texto() const;

private:
    struct Detalhe {
        QString chave;
        std::vector<core::i18n::Arg> valores;
    };
    std::shared_ptr<const Detalhe> detalhe_;  // shared: copying the exception never throws
};

void carregar_config();  // throws ErroConfig, fs::filesystem_error
void salvar_config();    // serialises a snapshot, then writes under _config_lock; throws on failure

// The protected text of a password that could not be turned back is written back unchanged
// while the password is not edited: an editor of a robot's (ip) or of the default password
// calls this after it sets a new value. An empty ip means ftp_default_password.
void senha_editada(const QString& ip);
// A robot's address changed while its password was not edited: its kept text follows it.
void senha_mudou_de_ip(const QString& antigo, const QString& novo);

// Calls f(area, robot) for every robot record of every area of `cfg`, in order, passing over
// anything that is not a record. Hold the data mutex when `cfg` is the live configuration.
template <class J, class F>
void cada_robo(J& cfg, F&& f) {
    if (!cfg.is_object())
        return;
    auto areas = cfg.find("areas");
    if (areas == cfg.end() || !areas->is_array())
        return;
    for (auto& area : *areas) {
        if (!area.is_object())
            continue;
        auto robots = area.find("robots");
        if (robots == area.end() || !robots->is_array())
            continue;
        for (auto& robo : *robots)
            if (robo.is_object())
                f(area, robo);
    }
}

// Serialisation as written to config.json (passwords protected, platform line ends).
std::string serializar(const json& snapshot);

// ---- readers with fallback: a missing key stays missing, a wrong type gives the fallback ----
const json* membro(const json& obj, const char* chave);
QString texto(const json& obj, const char* chave, const QString& fallback = QString());
long long inteiro(const json& obj, const char* chave, long long fallback);
bool booleano(const json& obj, const char* chave, bool fallback);
QString qtexto(const json& valor);
// Truth of a hand-edited value as a flag: null, false, 0, "" and empty lists or objects are false.
bool verdadeiro(const json& valor);  // a text value as QString, anything else empty
inline std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace core::config
