#include "platform/pastas.h"

#include "platform/pastas_interno.h"
#include "platform/texto_erro.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <string_view>

namespace plataforma::pastas {

namespace {


bool existente(DWORD e) { return e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS; }

[[noreturn]] void falhar(DWORD e, const fs::path& p) {
    const std::error_code codigo(static_cast<int>(e), std::system_category());
    if (existente(e))
        throw ErroExistente(codigo, p);
    throw ErroArquivo(codigo, p);
}

// The name itself refused (a share or a FAT disk with rules of its own, a name too long).
bool recusado(DWORD e) {
    return e == ERROR_INVALID_NAME || e == ERROR_BAD_PATHNAME || e == ERROR_FILENAME_EXCED_RANGE;
}

bool ausente(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

static_assert(FILE_ATTRIBUTE_DIRECTORY == 0x10 && FILE_ATTRIBUTE_REPARSE_POINT == 0x400 &&
                  IsReparseTagNameSurrogate(IO_REPARSE_TAG_SYMLINK) &&
                  IsReparseTagNameSurrogate(IO_REPARSE_TAG_MOUNT_POINT) &&
                  (IO_REPARSE_TAG_CLOUD_7 & ~IO_REPARSE_TAG_CLOUD_MASK) == IO_REPARSE_TAG_CLOUD &&
                  IO_REPARSE_TAG_HSM == 0xC0000004 && IO_REPARSE_TAG_HSM2 == 0x80000006 &&
                  IO_REPARSE_TAG_SIS == 0x80000007 && IO_REPARSE_TAG_DEDUP == 0x80000013 &&
                  IO_REPARSE_TAG_FILE_PLACEHOLDER == 0x80000015 && IO_REPARSE_TAG_WOF == 0x80000017 &&
                  IO_REPARSE_TAG_STORAGE_SYNC == 0x8000001E && IO_REPARSE_TAG_ONEDRIVE == 0x80000021,
              "tipo_windows holds the SDK's values");

// The reparse tag of one entry, itself and never what it points to. When it cannot be read
// the entry is taken for a link: never entered, never removed through.
DWORD etiqueta(const std::wstring& longo) {
    HANDLE h = CreateFileW(longo.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FILE_ATTRIBUTE_TAG_INFO info = {};
        const BOOL lido = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info);
        CloseHandle(h);
        if (lido)
            return info.ReparseTag;
    }
    WIN32_FIND_DATAW d;
    HANDLE f = FindFirstFileExW(longo.c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
    if (f != INVALID_HANDLE_VALUE) {
        FindClose(f);
        if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return d.dwReserved0;
    }
    return IO_REPARSE_TAG_SYMLINK;
}

// Refusals that last a moment: a virus scanner or the search indexer opens a file just after
// it was written, and while it holds it (or anything in a folder) the rename is refused.
bool passageira(DWORD e) {
    return e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
}
constexpr ULONGLONG ESPERA_RENOMEAR_MS = 2000;

}  // namespace

fs::path caminho_absoluto(const fs::path& p) {
    const std::wstring& s = p.native();
    if (s.empty() || s.rfind(L"\\\\?\\", 0) == 0)
        return p;
    // The system's own reading (the standard library here sees no root in \\server\share).
    std::wstring r(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(s.c_str(), static_cast<DWORD>(r.size()), r.data(), nullptr);
        if (n == 0)
            return p;  // not a path the system reads: the step that uses it says why
        if (n < r.size()) {
            r.resize(n);
            return fs::path(std::move(r));
        }
        r.resize(n);
    }
}

// The long form of a path: "\\?\C:\..." or "\\?\UNC\server\share\...", absolute, with
// backslashes and no "." or ".." left (the long form takes names literally).
std::wstring caminho_longo(const fs::path& p) {
    std::wstring s = caminho_absoluto(p).native();
    if (s.rfind(L"\\\\?\\", 0) == 0)
        return s;
    if (s.rfind(L"\\\\.\\", 0) == 0)  // the device form, already resolved: the same names
        return L"\\\\?\\" + s.substr(4);
    while (s.size() > 3 && s.back() == L'\\')
        s.pop_back();
    if (s.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + s.substr(2);
    return L"\\\\?\\" + s;
}

Tipo tipo(const fs::path& p) {
    const std::wstring l = caminho_longo(p);
    const DWORD a = GetFileAttributesW(l.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return Tipo::nada;
    return tipo_windows(a, (a & FILE_ATTRIBUTE_REPARSE_POINT) ? etiqueta(l) : 0);
}

std::vector<Item> listar(const fs::path& pasta) {
    WIN32_FIND_DATAW d;
    std::wstring todos = caminho_longo(pasta);
    if (todos.back() != L'\\')  // a drive's root keeps its separator
        todos += L'\\';
    todos += L'*';
    HANDLE h = FindFirstFileExW(todos.c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND)  // a root with nothing in it
            return {};
        falhar(e, pasta);
    }
    std::vector<Item> r;
    do {
        const std::wstring_view n(d.cFileName);
        if (n == L"." || n == L"..")
            continue;
        // dwReserved0 holds the reparse tag when the attributes name a reparse point.
        r.push_back({fs::path(std::wstring(n)),
                     tipo_windows(d.dwFileAttributes,
                                  (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? d.dwReserved0 : 0)});
    } while (FindNextFileW(h, &d));
    const DWORD e = GetLastError();
    FindClose(h);
    if (e != ERROR_NO_MORE_FILES)
        falhar(e, pasta);
    return r;
}

bool criar_pasta(const fs::path& p) {
    if (CreateDirectoryW(caminho_longo(p).c_str(), nullptr))
        return true;
    const DWORD e = GetLastError();
    if (existente(e))
        return false;
    if (recusado(e))
        throw ErroNomeRecusado(std::error_code(static_cast<int>(e), std::system_category()), p);
    falhar(e, p);
}

void remover_arquivo(const fs::path& p) {
    const std::wstring l = caminho_longo(p);
    const DWORD atributos = GetFileAttributesW(l.c_str());
    if (atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY)) {
        remover_pasta(p);  // a folder link goes as a folder, without entering it
        return;
    }
    if (DeleteFileW(l.c_str()))
        return;
    DWORD e = GetLastError();
    if (ausente(e))
        return;
    if (e == ERROR_ACCESS_DENIED) {
        // A read-only file from the controller: clear the flag and try once more.
        const DWORD a = GetFileAttributesW(l.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
            SetFileAttributesW(l.c_str(), a & ~FILE_ATTRIBUTE_READONLY) && DeleteFileW(l.c_str()))
            return;
        e = ERROR_ACCESS_DENIED;
    }
    falhar(e, p);
}

void remover_pasta(const fs::path& p) {
    if (!RemoveDirectoryW(caminho_longo(p).c_str()) && !ausente(GetLastError()))
        falhar(GetLastError(), p);
}

namespace {

void mover(const fs::path& de, const fs::path& para, bool substituir_arquivo) {
    // MOVEFILE_WRITE_THROUGH renames through a write-through handle: the file system has the new
    // name on the disk when the call returns (NTFS forces its log), as the fsync of the folder
    // does on Linux, so sincronizar_pasta has nothing left to do here. The flag's other promise,
    // a copy between volumes flushed before its source goes, never arises: without
    // MOVEFILE_COPY_ALLOWED a rename is never a copy.
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (substituir_arquivo && tipo(de) != Tipo::pasta) {
        if (tipo(para) == Tipo::pasta)
            falhar(ERROR_ALREADY_EXISTS, para);
        flags |= MOVEFILE_REPLACE_EXISTING;
    }
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused, folder or file, and the
    // file system's own name matching (letter case, short aliases) decides what exists.
    const std::wstring origem = caminho_longo(de), destino = caminho_longo(para);
    const ULONGLONG inicio = GetTickCount64();
    DWORD pausa = 10;
    for (;;) {
        if (MoveFileExW(origem.c_str(), destino.c_str(), flags))
            return;
        const DWORD e = GetLastError();
        if (existente(e))
            falhar(e, para);
        if (recusado(e))
            throw ErroNomeRecusado(std::error_code(static_cast<int>(e), std::system_category()), para);
        const ULONGLONG passou = GetTickCount64() - inicio;
        if (!passageira(e) || passou >= ESPERA_RENOMEAR_MS)
            falhar(e, de);
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pausa, ESPERA_RENOMEAR_MS - passou)));
        pausa = std::min<DWORD>(pausa * 2, 400);
    }
}

}  // namespace

void renomear(const fs::path& de, const fs::path& para) { mover(de, para, false); }

void substituir_arquivo(const fs::path& de, const fs::path& para) { mover(de, para, true); }

ArquivoNovo::ArquivoNovo(const fs::path& pasta) : ArquivoNovo(pasta, Opcoes{}) {}

ArquivoNovo::ArquivoNovo(const fs::path& pasta, const Opcoes& opcoes) {
    for (int tentativa = 0;; ++tentativa) {
        if (opcoes.nome.empty()) {
            caminho_ = pasta / (".quorvex-" + descarga::hex_aleatorio() + ".tmp");
        } else {
            caminho_ = pasta / opcoes.nome;
            // A stale one goes first; DeleteFileW removes a link itself, never its target.
            const std::wstring t = caminho_longo(caminho_);
            const DWORD a = GetFileAttributesW(t.c_str());
            if (a != INVALID_FILE_ATTRIBUTES) {
                if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
                    falhar(ERROR_ALREADY_EXISTS, caminho_);
                if (a & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(t.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
                const BOOL apagado = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(t.c_str()) : DeleteFileW(t.c_str());
                if (!apagado && GetLastError() != ERROR_FILE_NOT_FOUND)
                    falhar(GetLastError(), caminho_);
            }
        }
        // Delete sharing: a file a Descarga still holds open for its flush can take its name.
        HANDLE h = CreateFileW(caminho_longo(caminho_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            h_ = reinterpret_cast<std::intptr_t>(h);
            break;
        }
        const DWORD e = GetLastError();
        if (!existente(e) || tentativa >= 16)
            falhar(e, caminho_);
    }
    descarga_ = descarga::cobrindo(pasta);
}

ArquivoNovo::~ArquivoNovo() {
    if (h_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(h_));
}

void ArquivoNovo::escrever(const char* dados, std::size_t n) {
    if (h_ == -1)
        falhar(ERROR_INVALID_HANDLE, caminho_);
    while (n > 0) {
        const DWORD bloco = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD escritos = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(h_), dados, bloco, &escritos, nullptr))
            falhar(GetLastError(), caminho_);
        if (escritos == 0)
            falhar(ERROR_DISK_FULL, caminho_);
        dados += escritos;
        n -= escritos;
    }
}

void ArquivoNovo::fechar() {
    if (h_ == -1)
        return;
    if (descarga_) {
        const std::intptr_t h = h_;
        h_ = -1;
        descarga::entregar(*descarga_, h, caminho_);
        return;
    }
    // Windows has no flush of a whole file system short of the volume (administrators only):
    // a file no Descarga covers goes to the disk before its handle closes.
    fechar_no_disco();
}

void ArquivoNovo::fechar_no_disco() {
    if (h_ == -1)
        falhar(ERROR_INVALID_HANDLE, caminho_);
    HANDLE h = reinterpret_cast<HANDLE>(h_);
    h_ = -1;
    if (!FlushFileBuffers(h)) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        falhar(e, caminho_);
    }
    if (!CloseHandle(h))
        falhar(GetLastError(), caminho_);
}

void sincronizar_pasta(const fs::path&) {}  // renomear wrote the name through

namespace descarga {

namespace {

// ntdll's, looked up at run time: older systems and Wine have no NtFlushBuffersFileEx.
struct BlocoEstado {
    void* estado;
    ULONG_PTR informacao;
};
using NtFlushBuffersFileExFn = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, BlocoEstado*);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(LONG);
constexpr ULONG FLUSH_FLAGS_FILE_DATA_ONLY = 0x1;

template <typename F>
F de_ntdll(const char* nome) {
    HMODULE m = GetModuleHandleW(L"ntdll.dll");
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, nome))) : nullptr;
}

DWORD erro_de_status(LONG s) {
    static const auto f = de_ntdll<RtlNtStatusToDosErrorFn>("RtlNtStatusToDosError");
    return f ? static_cast<DWORD>(f(s)) : ERROR_GEN_FAILURE;
}

// The answers of a file system (FAT, exFAT, a network redirector) that has no data-only flush.
bool sem_so_dados(LONG s) {
    const auto u = static_cast<unsigned long>(s);
    return u == 0xC000000Dul /* INVALID_PARAMETER */ || u == 0xC00000BBul /* NOT_SUPPORTED */ ||
           u == 0xC0000010ul /* INVALID_DEVICE_REQUEST */ || u == 0xC0000002ul /* NOT_IMPLEMENTED */;
}

}  // namespace

std::string hex_aleatorio() {
    unsigned char b[8] = {};
    BCryptGenRandom(nullptr, b, sizeof b, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    static const char* digitos = "0123456789abcdef";
    std::string r;
    for (unsigned char c : b) {
        r.push_back(digitos[c >> 4]);
        r.push_back(digitos[c & 15]);
    }
    return r;
}

void abrir(Descarga::Estado& e) {
    // Windows offers a user no flush of a whole file system: every file is flushed.
    e.por_arquivo = true;
}

bool descarregar(Descarga::Estado& e, const Descarga::Estado::Pendente& p) {
    HANDLE h = reinterpret_cast<HANDLE>(p.h);
    // The data written out, without the disk's own flush, which the last file's full flush
    // does once for all (as version-control tools do for many small files).
    static const auto so_dados = de_ntdll<NtFlushBuffersFileExFn>("NtFlushBuffersFileEx");
    if (so_dados && e.so_dados.load()) {
        BlocoEstado io = {};
        const LONG s = so_dados(h, FLUSH_FLAGS_FILE_DATA_ONLY, nullptr, 0, &io);
        if (s >= 0)
            return true;
        if (!sem_so_dados(s)) {
            CloseHandle(h);
            falhar(erro_de_status(s), e.pasta);  // the file's own name is a temporary one by now
        }
        e.so_dados = false;
    }
    if (!FlushFileBuffers(h)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        falhar(err, e.pasta);
    }
    if (!CloseHandle(h))
        falhar(GetLastError(), e.pasta);
    return false;
}

void fechar_solto(std::intptr_t h) noexcept { CloseHandle(reinterpret_cast<HANDLE>(h)); }

void finalizar(Descarga::Estado& e) {
    if (e.ultimo == -1)
        return;
    HANDLE h = reinterpret_cast<HANDLE>(e.ultimo);
    e.ultimo = -1;
    // A full flush of one file puts the file system's journal and the disk's cache on stable
    // storage, and with them what the data-only write-outs wrote.
    const BOOL ok = FlushFileBuffers(h);
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok)
        falhar(err, e.pasta);
}

void liberar(Descarga::Estado& e) noexcept {
    if (e.ultimo != -1)
        CloseHandle(reinterpret_cast<HANDLE>(e.ultimo));
    e.ultimo = -1;
}

}  // namespace descarga

}  // namespace plataforma::pastas
