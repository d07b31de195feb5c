#pragma once
// Program version and version comparison.
#include <QString>
#include <array>
#include <optional>

namespace core::versao {

inline constexpr const char* VERSAO = "2.4.1";

// One number of a version triple as its decimal digits without leading zeros ("0" for zero),
// so runs of any length compare exactly.
using Numero = QString;
using Tupla = std::array<Numero, 3>;

Tupla tupla(const std::optional<QString>& texto);
// <0, 0, >0 as a is older than, equal to, newer than b.
int comparar(const Tupla& a, const Tupla& b);
bool mais_nova(const std::optional<QString>& remota, const std::optional<QString>& local = std::nullopt);

}  // namespace core::versao
