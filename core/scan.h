#pragma once
// Network scan support: the probe of one address and the local network's address prefix.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace core::scan {

// One answering host. Fields hold the empty text when nothing was learned for them.
struct ResultadoScan {
    QString ip;         // exactly as passed to check_host
    QString hostname;   // reverse look-up's primary name
    QString porta80;    // "", "OK", "servX"
    QString porta21;    // "", "aberta", "FTP OK", "FTP?"
    QString confianca;  // "Comau", "servX", "FTP ativo", "HTTP desconhecido", "porta 21"
    QString auto_nome;  // robot name read over FTP
};

// Probes one dotted-decimal IPv4 address (anything else gives none at once, with no traffic):
// reverse look-up, HTTP on port 80, greeting on port 21, FTP login with the default
// credentials and, when `detectar_nome`, the robot's name. None when nothing answered usefully.
// Never throws because of the network; safe to call from many threads at once.
std::optional<ResultadoScan> check_host(const QString& ip, bool detectar_nome = true);

// ---- seams for tests ----
// Ports probed; the product always uses 80 and 21.
struct Portas {
    std::uint16_t http = 80;
    std::uint16_t ftp = 21;
};
std::optional<ResultadoScan> check_host(const QString& ip, bool detectar_nome, const Portas& portas);

// Reverse look-up: the host name of an address, none when it has none or the look-up fails
// (may throw; the probe absorbs it). An empty function restores the system resolver.
using ResolverReverso = std::function<std::optional<QString>(const QString& ip)>;
void definir_resolver_reverso(ResolverReverso f);

// ---- local network prefix ----
inline constexpr const char* PREFIX_PADRAO = "192.168.58";

// First three octets ("a.b.c") of the best adapter address in an ipconfig output, wired before
// wireless, virtual adapters only when nothing else has an address; none when no usable line.
std::optional<QString> prefix_de_ipconfig(const QString& texto);

// ipconfig's adapters, then the host name's IPv4 addresses, then PREFIX_PADRAO. Never empty,
// never throws. Blocks while the command runs.
QString detectar_prefix_vlan();

// Sources of detectar_prefix_vlan, replaceable in tests (an empty function restores the default).
// The ipconfig output: none when the command is missing or fails.
using FonteIpconfig = std::function<std::optional<QString>()>;
void definir_fonte_ipconfig(FonteIpconfig f);
// The IPv4 addresses of this machine's own host name, in resolver order (may throw).
using FonteEnderecosHost = std::function<std::vector<QString>()>;
void definir_fonte_enderecos_host(FonteEnderecosHost f);

}  // namespace core::scan
