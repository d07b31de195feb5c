#include "platform/ipconfig.h"

namespace plataforma {

// Linux has no ipconfig: the caller goes on to its next source, as on any system without it.
std::optional<std::u16string> saida_ipconfig() {
    return std::nullopt;
}

}  // namespace plataforma
