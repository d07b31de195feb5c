#include "platform/pastas.h"

#include "platform/pastas_interno.h"
#include "platform/texto_erro.h"

#include <algorithm>
#include <string_view>
#include <system_error>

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

namespace {

bool hex_minusculo(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool nome_temporario(const std::string& nome, const fs::path& alvo) {
    constexpr std::string_view ini = ".quorvex-", fim = ".tmp";
    const std::string_view n(nome);
    if (n.size() > ini.size() + fim.size() && n.substr(0, ini.size()) == ini && n.substr(n.size() - fim.size()) == fim)
        return hex_minusculo(n.substr(ini.size(), n.size() - ini.size() - fim.size()));
    if (alvo.empty())
        return false;
    // The form earlier versions gave: "<alvo's name>.tmp-" and a 64-bit number, no leading zero.
    const std::u8string u = alvo.filename().u8string();
    const std::string prefixo = std::string(u.begin(), u.end()) + ".tmp-";
    if (n.size() <= prefixo.size() || n.size() > prefixo.size() + 16 || n.substr(0, prefixo.size()) != prefixo)
        return false;
    const std::string_view hex = n.substr(prefixo.size());
    return hex_minusculo(hex) && (hex.size() == 1 || hex.front() != '0');
}

namespace interno {
bool descarga_por_arquivo = false;
}  // namespace interno

// ---- the flush of a run's files ----

namespace descarga {

namespace {

// Files waiting for their flush, each an open handle; a copy that writes faster than the disk
// flushes waits for room.
constexpr std::size_t FILA_MAXIMA = 64;
// A file is flushed only once this many newer ones wait behind it (or the run concludes): the
// flush of one commits the file system's journal with the data of the files written since, so
// theirs find little left to do, where a flush right after each file paid a commit for each.
constexpr std::size_t ATRASO = 48;
// Flushes at once: a file system takes several in one journal commit.
constexpr std::size_t TRABALHADORES = 4;

std::mutex g_registro;
std::vector<std::weak_ptr<Descarga::Estado>> g_descargas;

bool dentro(const fs::path& p, const fs::path& raiz) {
    auto [r, q] = std::mismatch(raiz.begin(), raiz.end(), p.begin(), p.end());
    (void)q;
    return r == raiz.end();
}

void trabalhar(Descarga::Estado& e) noexcept {
    std::unique_lock<std::mutex> l(e.m);
    for (;;) {
        e.cv.wait(l, [&] { return e.parar || e.fila.size() > (e.drenar ? 0 : ATRASO); });
        if (e.fila.empty())
            return;
        const Descarga::Estado::Pendente p = std::move(e.fila.front());
        e.fila.pop_front();
        ++e.ocupados;
        // After a failure, or once the run ended without a conclusion, a flush serves nothing.
        const bool so_fechar = e.parar || e.erro;
        l.unlock();
        e.cv.notify_all();
        std::exception_ptr erro;
        bool manter = false;
        if (so_fechar) {
            fechar_solto(p.h);
        } else {
            try {
                manter = descarregar(e, p);
            } catch (...) {
                erro = std::current_exception();
            }
        }
        l.lock();
        if (erro && !e.erro)
            e.erro = erro;
        std::intptr_t antigo = -1;
        if (manter) {
            antigo = e.ultimo;
            e.ultimo = p.h;
        }
        if (antigo != -1) {
            l.unlock();
            fechar_solto(antigo);
            l.lock();
        }
        --e.ocupados;
        e.cv.notify_all();
    }
}

}  // namespace

std::shared_ptr<Descarga::Estado> cobrindo(const fs::path& pasta) {
    const fs::path p = pasta.lexically_normal();
    std::lock_guard<std::mutex> g(g_registro);
    for (const auto& w : g_descargas)
        if (auto e = w.lock(); e && dentro(p, e->pasta))
            return e;
    return nullptr;
}

void entregar(Descarga::Estado& e, std::intptr_t h, const fs::path& caminho) {
    std::unique_lock<std::mutex> l(e.m);
    if (e.parar) {  // the run is over: nothing waits for this file
        l.unlock();
        fechar_solto(h);
        return;
    }
    e.cv.wait(l, [&] { return e.fila.size() < FILA_MAXIMA; });
    for (fs::path p = caminho.parent_path().lexically_normal(); dentro(p, e.pasta); p = p.parent_path()) {
        e.pastas.insert(p);
        if (p == e.pasta || !p.has_relative_path())
            break;
    }
    e.fila.push_back({h, caminho});
    if (e.trabalhadores.size() < TRABALHADORES &&
        static_cast<std::size_t>(e.ocupados) + e.fila.size() > e.trabalhadores.size()) {
        try {
            e.trabalhadores.emplace_back([&e] { trabalhar(e); });
        } catch (const std::system_error&) {
            if (e.trabalhadores.empty()) {  // no worker at all: this thread flushes it
                e.fila.pop_back();
                l.unlock();
                if (descarregar(e, {h, caminho})) {
                    std::intptr_t antigo = h;
                    {
                        std::lock_guard<std::mutex> g(e.m);
                        std::swap(e.ultimo, antigo);
                    }
                    if (antigo != -1)
                        fechar_solto(antigo);
                }
                return;
            }
        }
    }
    l.unlock();
    e.cv.notify_all();
}

}  // namespace descarga

Descarga::Descarga(const fs::path& pasta) : e_(std::make_shared<Estado>()) {
    e_->pasta = pasta.lexically_normal();
    descarga::abrir(*e_);
    std::lock_guard<std::mutex> g(descarga::g_registro);
    auto& v = descarga::g_descargas;
    v.erase(std::remove_if(v.begin(), v.end(), [](const auto& w) { return w.expired(); }), v.end());
    v.push_back(e_);
}

Descarga::~Descarga() {
    {
        std::lock_guard<std::mutex> g(descarga::g_registro);
        auto& v = descarga::g_descargas;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& w) { return w.expired() || w.lock() == e_; }), v.end());
    }
    {
        std::lock_guard<std::mutex> l(e_->m);
        e_->parar = true;
    }
    e_->cv.notify_all();
    for (std::thread& t : e_->trabalhadores)
        t.join();
    e_->trabalhadores.clear();
    descarga::liberar(*e_);
}

void Descarga::concluir() {
    std::unique_lock<std::mutex> l(e_->m);
    e_->drenar = true;
    e_->cv.notify_all();
    e_->cv.wait(l, [&] { return e_->fila.empty() && e_->ocupados == 0; });
    if (e_->erro)
        std::rethrow_exception(e_->erro);
    l.unlock();
    descarga::finalizar(*e_);
}

}  // namespace plataforma::pastas
