#include "platform/idioma_ui.h"

#include <windows.h>

namespace plataforma {

std::optional<std::string> idioma_ui_usuario() {
    const LANGID id = GetUserDefaultUILanguage();
    if (id == 0)
        return std::nullopt;
    return nome_do_lcid(static_cast<std::uint16_t>(id));
}

}  // namespace plataforma
