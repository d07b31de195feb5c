// Which stored values are protected: the same rule on every platform, so a value of the other
// platform's form is still told apart from a plain password.
#include "platform/segredo.h"

#include <cstddef>
#include <optional>

namespace plataforma {

namespace {

int valor_base64(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Decoded length of canonical Base64 (standard alphabet, "=" padding exactly as needed, unused
// bits zero, as both platforms' encoders write it); none for anything else.
std::optional<std::size_t> tamanho_base64(const std::string& s, std::size_t inicio) {
    const std::size_t n = s.size() - inicio;
    if (n == 0 || n % 4 != 0)
        return std::nullopt;
    std::size_t preenchimento = 0;
    if (s[s.size() - 1] == '=')
        preenchimento = s[s.size() - 2] == '=' ? 2 : 1;
    for (std::size_t i = inicio; i < s.size() - preenchimento; ++i)
        if (valor_base64(s[i]) < 0)
            return std::nullopt;
    if (preenchimento > 0) {
        const int ultimo = valor_base64(s[s.size() - 1 - preenchimento]);
        if ((ultimo & (preenchimento == 2 ? 0x0f : 0x03)) != 0)
            return std::nullopt;
    }
    return n / 4 * 3 - preenchimento;
}

bool com_tag(const std::string& valor, const char* tag, std::size_t minimo) {
    const std::string t(tag);
    if (valor.rfind(t, 0) != 0)
        return false;
    const auto n = tamanho_base64(valor, t.size());
    return n && *n >= minimo;
}

}  // namespace

bool protegido(const std::string& valor) {
    return com_tag(valor, forma::TAG_SBX, forma::MINIMO_SBX) || com_tag(valor, forma::TAG_DPAPI, forma::MINIMO_DPAPI);
}

}  // namespace plataforma
