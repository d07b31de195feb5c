#include "platform/arquivos.h"

#include "platform/texto_erro.h"

#include <windows.h>

#include <bcrypt.h>

#include <system_error>

namespace plataforma {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void lancar(DWORD e, const fs::path& p) {
    throw ErroArquivo(std::error_code(static_cast<int>(e ? e : ERROR_GEN_FAILURE), std::system_category()), p);
}

// The long form of a path ("\\?\C:\..." or "\\?\UNC\server\share\..."), so a target past
// MAX_PATH is reached as the rest of the program reaches it.
std::wstring longo(const fs::path& p) {
    std::wstring s = p.wstring();
    if (s.rfind(L"\\\\?\\", 0) == 0)
        return s;
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    if (ec)
        a = p;
    s = a.lexically_normal().make_preferred().wstring();
    while (s.size() > 3 && s.back() == L'\\')
        s.pop_back();
    if (s.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + s.substr(2);
    return L"\\\\?\\" + s;
}

// "<name>.tmp-" and a random 64-bit number in lower-case hexadecimal, no leading zero.
fs::path nome_unico(const fs::path& alvo) {
    unsigned long long v = 0;
    BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&v), sizeof v, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    std::wstring hex;
    do {
        hex.insert(hex.begin(), L"0123456789abcdef"[v & 15]);
        v >>= 4;
    } while (v);
    fs::path nome = alvo.filename();
    nome += L".tmp-" + hex;
    return alvo.parent_path() / nome;
}

bool pasta(const std::wstring& longo_) {
    const DWORD a = GetFileAttributesW(longo_.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

GravacaoSegura::GravacaoSegura(const fs::path& alvo, const Opcoes& opcoes) : alvo_(alvo) {
    for (int tentativa = 0;; ++tentativa) {
        if (opcoes.temporario.empty()) {
            temporario_ = nome_unico(alvo);
        } else {
            temporario_ = alvo.parent_path() / opcoes.temporario;
            // A stale one goes first; DeleteFileW removes a link itself, never its target.
            const std::wstring t = longo(temporario_);
            const DWORD a = GetFileAttributesW(t.c_str());
            if (a != INVALID_FILE_ATTRIBUTES) {
                if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
                    lancar(ERROR_ALREADY_EXISTS, temporario_);
                if (a & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(t.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
                BOOL apagado = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(t.c_str()) : DeleteFileW(t.c_str());
                if (!apagado && GetLastError() != ERROR_FILE_NOT_FOUND)
                    lancar(GetLastError(), temporario_);
            }
        }
        HANDLE h = CreateFileW(longo(temporario_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            h_ = reinterpret_cast<std::intptr_t>(h);
            ativa_ = true;
            return;
        }
        const DWORD e = GetLastError();
        if ((e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) || tentativa >= 16)
            lancar(e, temporario_);
    }
}

void GravacaoSegura::escrever(const char* dados, std::size_t n) {
    if (!ativa_ || h_ == -1)
        lancar(ERROR_INVALID_HANDLE, temporario_);
    while (n > 0) {
        const DWORD bloco = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD escritos = 0;
        DWORD e = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(h_), dados, bloco, &escritos, nullptr))
            e = GetLastError();
        else if (escritos == 0)
            e = ERROR_DISK_FULL;
        if (e) {
            descartar();
            lancar(e, temporario_);
        }
        dados += escritos;
        n -= escritos;
    }
}

void GravacaoSegura::concluir() {
    if (!ativa_ || h_ == -1)
        lancar(ERROR_INVALID_HANDLE, temporario_);
    HANDLE h = reinterpret_cast<HANDLE>(h_);
    // The data must reach the disk before the name does: write-through covers only the rename.
    if (!FlushFileBuffers(h)) {
        const DWORD e = GetLastError();
        descartar();
        lancar(e, temporario_);
    }
    h_ = -1;
    if (!CloseHandle(h)) {
        const DWORD e = GetLastError();
        descartar();
        lancar(e, temporario_);
    }
    // These files replace their older version on purpose. A virus scanner or the indexer may
    // hold the new file (or the old one) for a moment just after it is written: try again
    // briefly then, but not for a folder in the target's place, which never goes away.
    const std::wstring de = longo(temporario_), para = longo(alvo_);
    for (int tentativa = 0;; ++tentativa) {
        if (MoveFileExW(de.c_str(), para.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            break;
        const DWORD e = GetLastError();
        const bool e_pasta = pasta(para);
        if ((e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION) && tentativa < 20 &&
            !e_pasta) {
            Sleep(50);
            continue;
        }
        descartar();
        // Windows says only "access denied" for a folder in the target's place.
        if (e_pasta)
            throw ErroArquivo(std::make_error_code(std::errc::is_a_directory), alvo_);
        lancar(e, alvo_);
    }
    ativa_ = false;
}

void GravacaoSegura::descartar() noexcept {
    if (h_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(h_));
        h_ = -1;
    }
    if (ativa_) {
        DeleteFileW(longo(temporario_).c_str());
        ativa_ = false;
    }
}

}  // namespace plataforma
