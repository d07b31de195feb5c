#include "platform/idioma_ui.h"

namespace plataforma {

// Linux has no per-user UI language call; the caller falls back to the process locale.
std::optional<std::string> idioma_ui_usuario() { return std::nullopt; }

}  // namespace plataforma
