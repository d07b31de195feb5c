/*
 * Writes new contents to a temporary file beside the target and renames it over the target at the
 * end, through Win32 calls. The constructor creates the temporary file and keeps its handle,
 * escrever appends through that handle, and concluir flushes, closes and renames in that order.
 * Two fields carry the state: h_ is the open handle or -1, and ativa_ tells that the temporary
 * file still has to be deleted if the work stops. Once their state check has passed, escrever and
 * concluir call descartar before an error leaves them.
 */
#include "platform/arquivos.h"
#include "platform/pastas.h"

#include "platform/texto_erro.h"

#include <windows.h>

#include <bcrypt.h>

#include <system_error>

namespace plataforma {

namespace fs = std::filesystem;

namespace {

// A zero code would make an error_code that reads as success, so ERROR_GEN_FAILURE takes its
// place.
[[noreturn]] void lancar(DWORD e, const fs::path& p) {
    throw ErroArquivo(std::error_code(static_cast<int>(e ? e : ERROR_GEN_FAILURE), std::system_category()), p);
}

// "<name>.tmp-" and a random 64-bit number in lower-case hexadecimal, no leading zero.
fs::path nome_unico(const fs::path& alvo) {
    unsigned long long v = 0;
    BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&v), sizeof v, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    std::wstring hex;
    // Digits come lowest first and go in at the front: 0x1af inserts f, a, 1 and gives "1af". The
    // test at the end lets zero give "0".
    do {
        hex.insert(hex.begin(), L"0123456789abcdef"[v & 15]);
        v >>= 4;
    } while (v);
    fs::path nome = alvo.filename();
    nome += L".tmp-" + hex;
    return alvo.parent_path() / nome;
}

// A junction or directory link answers false, and so does a path whose attributes cannot be read.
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
            const std::wstring t = pastas::caminho_longo(temporario_);
            const DWORD a = GetFileAttributesW(t.c_str());
            if (a != INVALID_FILE_ATTRIBUTES) {
                if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
                    lancar(ERROR_ALREADY_EXISTS, temporario_);
                if (a & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(t.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
                // A directory that gets this far is a link; RemoveDirectoryW removes the link and
                // leaves the folder it points to.
                BOOL apagado = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(t.c_str()) : DeleteFileW(t.c_str());
                if (!apagado && GetLastError() != ERROR_FILE_NOT_FOUND)
                    lancar(GetLastError(), temporario_);
            }
        }
        // CREATE_NEW fails on a name already taken, which leads to another round, 17 tries at
        // most.
        HANDLE h = CreateFileW(pastas::caminho_longo(temporario_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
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
        // WriteFile counts in a DWORD, so a larger size_t is cut into 1 GiB blocks: 2.5 GiB takes
        // at least three calls.
        const DWORD bloco = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD escritos = 0;
        DWORD e = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(h_), dados, bloco, &escritos, nullptr))
            e = GetLastError();
        else if (escritos == 0)
            e = ERROR_DISK_FULL;
        if (e) {
            // The code is already in e, since the calls in descartar may change the last error.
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
    // Cleared before the close, so that descartar cannot close the same handle twice.
    h_ = -1;
    if (!CloseHandle(h)) {
        const DWORD e = GetLastError();
        descartar();
        lancar(e, temporario_);
    }
    // These files replace their older version on purpose; a folder in the target's place never
    // goes away (and Windows says only "access denied" for it).
    if (pasta(pastas::caminho_longo(alvo_))) {
        descartar();
        throw ErroArquivo(std::make_error_code(std::errc::is_a_directory), alvo_);
    }
    try {
        pastas::renomear(temporario_, alvo_, true);  // waits out a scanner holding either file
    } catch (const ErroArquivo& e) {
        descartar();
        throw ErroArquivo(e.code(), alvo_);  // the operator knows the file, not its temporary name
    }
    ativa_ = false;
}

void GravacaoSegura::descartar() noexcept {
    // The handle was opened without delete sharing, so DeleteFileW would fail while it is open.
    if (h_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(h_));
        h_ = -1;
    }
    if (ativa_) {
        DeleteFileW(pastas::caminho_longo(temporario_).c_str());
        ativa_ = false;
    }
}

}  // namespace plataforma
