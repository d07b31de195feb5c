#pragma once
// The name a robot controller gives itself ("012R3"), read from the files of its user device
// UD:, from a local copy of that tree or over an open FTP connection. No state, no lock, no log.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace core::ftp {
class Conexao;
}

namespace core::nomes {

// Tried in this order, when a name is normalised and when a ".BKP" file name is cut.
inline constexpr std::array<const char*, 5> PREFIXOS_ROBO{"PLC", "PLZ", "PPZ", "COF", "PPP"};

inline constexpr long long MAX_BYTES_PADRAO = 2000000;

// A configuration record whose length field is cut, or a ".BKP" name in which no ".BKP"
// follows the chosen prefix: the search fails with this error.
struct ErroNome : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QString normalizar_nome(const QString& raw);
QString nome_de_c5g(const QByteArray& buf);            // throws ErroNome on a cut length field
QString nome_de_bkp(const QString& filename);          // throws ErroNome (see above)
QString nome_de_startup(const QByteArray& buf);

// listar(pasta): names of the files directly in a controller folder ("/sys/cnfg", "/usr"),
// in the source's order, empty when missing. ler(caminho): a controller file's bytes, empty
// when missing or unreadable.
using Listar = std::function<QStringList(const QString& pasta)>;
using Ler = std::function<QByteArray(const QString& caminho)>;
QString extrair_nome_robo(const Listar& listar, const Ler& ler);

// Over a local folder that mirrors UD:.
QString extrair_nome_robo_local(const std::filesystem::path& pasta_destino);
QString extrair_nome_robo_local(const QString& pasta_destino);

// Over an open, logged-in connection (TYPE I and CWD UD: first, failures ignored). A file is
// never held beyond max_bytes in memory: a larger reported SIZE is not fetched, and a transfer
// that passes max_bytes without a usable SIZE is stopped and read as empty.
QString extrair_nome_robo_ftp(core::ftp::Conexao& ftp, long long max_bytes = MAX_BYTES_PADRAO);

}  // namespace core::nomes
