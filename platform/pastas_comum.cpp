#include "platform/pastas.h"

#include "platform/texto_erro.h"

#include <string_view>

namespace plataforma::pastas {

void criar_pastas(const fs::path& p) {
    // A link (a backup root moved to another disk) is the operator's: what lies behind it is
    // reached, or the next step says why not.
    const auto pronta = [&] {
        const Tipo t = tipo(p);
        return t == Tipo::pasta || t == Tipo::link;
    };
    if (pronta())
        return;
    const fs::path pai = p.parent_path();
    if (!pai.empty() && pai != p && pai != p.root_path() && tipo(pai) == Tipo::nada)
        criar_pastas(pai);
    // One made meanwhile (another run) is fine; anything else of that name is in the way.
    if (!criar_pasta(p) && !pronta()) {
        throw ErroExistente(std::make_error_code(std::errc::file_exists), p);
    }
}

Tipo tipo_windows(std::uint32_t atributos, std::uint32_t etiqueta) {
    // The values of the Windows SDK (winnt.h), checked against it in the Windows build.
    constexpr std::uint32_t atributo_pasta = 0x10, atributo_reparse = 0x400;
    constexpr std::uint32_t etiqueta_symlink = 0xA000000C, etiqueta_juncao = 0xA0000003;
    if ((atributos & atributo_reparse) && (etiqueta == etiqueta_symlink || etiqueta == etiqueta_juncao))
        return Tipo::link;
    if (atributos & atributo_pasta)
        return Tipo::pasta;
    return Tipo::arquivo;
}

void remover_tudo(const fs::path& p) {
    switch (tipo(p)) {
    case Tipo::nada:
        return;
    case Tipo::pasta:
        for (const Item& i : listar(p))
            remover_tudo(p / i.nome);
        remover_pasta(p);
        return;
    default:
        remover_arquivo(p);  // a link goes itself, never what it points to
    }
}

bool remover_pasta_vazia(const fs::path& p) noexcept {
    try {
        if (tipo(p) != Tipo::pasta)
            return false;
        remover_pasta(p);
        return true;
    } catch (...) {
        return false;
    }
}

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
