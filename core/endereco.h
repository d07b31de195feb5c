#pragma once
// A robot's address as the program reads it: the dotted IPv4 form, each part in decimal.
// The system's parsers refuse "010.001.000.255" or read it as octal (Windows also takes
// "10.1.2" or "0x7f.1"); robot lists write such addresses, and every reader must agree.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace core::endereco {

// The numbers a dotted address means: four groups of one to three ASCII digits, each read in
// decimal (a leading zero never makes it octal: "010" is 10), at most 255. nullopt for anything
// else. The text stays as written where it is kept; connections use the numbers.
std::optional<std::array<std::uint8_t, 4>> ipv4_decimal(const QString& ip);

// An address a robot may have: one that ipv4_decimal reads.
inline bool ip_valido(const QString& ip) { return ipv4_decimal(ip).has_value(); }

}  // namespace core::endereco
