#include "platform/pastas.h"

#include "platform/texto_erro.h"

#include <string_view>

namespace plataforma::pastas {

namespace {

#ifdef _WIN32
bool barra(wchar_t c) { return c == L'\\' || c == L'/'; }
#endif

// "\\server" of a network path, where no folder can be made: the share under it is reached or
// its creation says why not.
bool servidor_de_rede([[maybe_unused]] const fs::path& p) {
#ifdef _WIN32
    const std::wstring& s = p.native();
    if (s.size() < 3 || !barra(s[0]) || !barra(s[1]))
        return false;
    const std::size_t outra = s.find_first_of(L"\\/", 2);
    return outra == std::wstring::npos || outra + 1 == s.size();
#else
    return false;
#endif
}

// The tags of reparse points that keep the entry's own data where it stands (the values of the
// Windows SDK, winnt.h, checked against it in the Windows build).
bool guarda_os_proprios_dados(std::uint32_t etiqueta) {
    constexpr std::uint32_t nome_substituto = 0x20000000;  // IsReparseTagNameSurrogate
    if (etiqueta & nome_substituto)
        return false;
    // Cloud files: IO_REPARSE_TAG_CLOUD and CLOUD_1 .. CLOUD_F, numbered in IO_REPARSE_TAG_CLOUD_MASK.
    if ((etiqueta & ~0x0000F000u) == 0x9000001A)
        return true;
    switch (etiqueta) {
    case 0xC0000004:  // HSM: hierarchical storage, the data recalled on access
    case 0x80000006:  // HSM2
    case 0x80000007:  // SIS: single-instance storage
    case 0x80000013:  // DEDUP: a deduplicated volume's file
    case 0x80000015:  // FILE_PLACEHOLDER: OneDrive's placeholder on Windows 8.1
    case 0x80000017:  // WOF: a file compressed by the system
    case 0x8000001E:  // STORAGE_SYNC: a file tiered by Azure File Sync
    case 0x80000021:  // ONEDRIVE
        return true;
    default:
        return false;
    }
}

}  // namespace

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
    if (!pai.empty() && pai != p && pai != p.root_path() && !servidor_de_rede(pai) && tipo(pai) == Tipo::nada)
        criar_pastas(pai);
    // One made meanwhile (another run) is fine; anything else of that name is in the way.
    if (!criar_pasta(p) && !pronta()) {
        throw ErroExistente(std::make_error_code(std::errc::file_exists), p);
    }
}

Tipo tipo_windows(std::uint32_t atributos, std::uint32_t etiqueta) {
    constexpr std::uint32_t atributo_pasta = 0x10, atributo_reparse = 0x400;
    // Anything else names another entry (a symbolic link, a junction, a WSL link, a DFS link), or
    // is a tag not known here, or is Wine's tag 0 for a Unix link: following it could reach, and
    // delete, what lies outside the folder being walked.
    if ((atributos & atributo_reparse) && !guarda_os_proprios_dados(etiqueta))
        return Tipo::link;
    if (atributos & atributo_pasta)
        return Tipo::pasta;
    return Tipo::arquivo;
}

bool absoluto(const fs::path& p) {
#ifdef _WIN32
    const std::wstring& s = p.native();
    if (s.size() >= 2 && barra(s[0]) && barra(s[1]))
        return true;
#endif
    return p.is_absolute();
}

#ifndef _WIN32
fs::path caminho_absoluto(const fs::path& p) { return fs::absolute(p).lexically_normal(); }
#endif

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
