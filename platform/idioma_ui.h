#pragma once
// The user's interface language as the system reports it.
#include <cstdint>
#include <optional>
#include <string>

namespace plataforma {
// Locale name (language_TERRITORY) of the user's default UI language; none where the system
// has no such call (anything but Windows) or the identifier is not in the table.
std::optional<std::string> idioma_ui_usuario();
// The standard table of Windows locale identifiers: 0x0416 gives "pt_BR", 0x0804 "zh_CN".
std::optional<std::string> nome_do_lcid(std::uint16_t lcid);
}
