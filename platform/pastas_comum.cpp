#include "platform/pastas.h"

#include <string_view>

namespace plataforma::pastas {

bool nome_temporario(const std::string& nome) {
    constexpr std::string_view ini = ".quorvex-", fim = ".tmp";
    if (nome.size() <= ini.size() + fim.size() || nome.compare(0, ini.size(), ini) != 0 ||
        nome.compare(nome.size() - fim.size(), fim.size(), fim) != 0)
        return false;
    for (std::size_t i = ini.size(); i < nome.size() - fim.size(); ++i) {
        const char c = nome[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace plataforma::pastas
