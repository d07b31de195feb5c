#include "platform/pastas.h"

#include "platform/texto_erro.h"

#include <windows.h>

#include <bcrypt.h>

#include <string_view>

namespace plataforma::pastas {

namespace {

// The long form of a path: "\\?\C:\..." or "\\?\UNC\server\share\...", absolute, with
// backslashes and no "." or ".." left (the long form takes names literally).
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

std::string utf8(const std::wstring& w) {
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), r.data(), n, nullptr, nullptr);
    return r;
}

[[noreturn]] void falhar(DWORD e, const fs::path& p) {
    throw ErroArquivo(texto_win32(e) + " [" + utf8(p.wstring()) + "]",
                      std::error_code(static_cast<int>(e), std::system_category()));
}

bool ausente(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

Tipo tipo_de(DWORD atributos) {
    if (atributos & FILE_ATTRIBUTE_REPARSE_POINT)
        return Tipo::link;
    if (atributos & FILE_ATTRIBUTE_DIRECTORY)
        return Tipo::pasta;
    return Tipo::arquivo;
}

std::wstring hex_aleatorio() {
    unsigned char b[8] = {};
    BCryptGenRandom(nullptr, b, sizeof b, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    static const wchar_t* digitos = L"0123456789abcdef";
    std::wstring r;
    for (unsigned char c : b) {
        r.push_back(digitos[c >> 4]);
        r.push_back(digitos[c & 15]);
    }
    return r;
}

}  // namespace

Tipo tipo(const fs::path& p) {
    const DWORD a = GetFileAttributesW(longo(p).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return Tipo::nada;
    return tipo_de(a);
}

std::vector<Item> listar(const fs::path& pasta) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW((longo(pasta) + L"\\*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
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
        r.push_back({fs::path(std::wstring(n)), tipo_de(d.dwFileAttributes)});
    } while (FindNextFileW(h, &d));
    const DWORD e = GetLastError();
    FindClose(h);
    if (e != ERROR_NO_MORE_FILES)
        falhar(e, pasta);
    return r;
}

bool criar_pasta(const fs::path& p) {
    if (CreateDirectoryW(longo(p).c_str(), nullptr))
        return true;
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
        return false;
    falhar(e, p);
}

void remover_arquivo(const fs::path& p) {
    const std::wstring l = longo(p);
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
    if (!RemoveDirectoryW(longo(p).c_str()) && !ausente(GetLastError()))
        falhar(GetLastError(), p);
}

void renomear(const fs::path& de, const fs::path& para, bool substituir_arquivo) {
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (substituir_arquivo && tipo(de) != Tipo::pasta) {
        if (tipo(para) == Tipo::pasta)
            falhar(ERROR_ALREADY_EXISTS, para);
        flags |= MOVEFILE_REPLACE_EXISTING;
    }
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused, folder or file.
    if (!MoveFileExW(longo(de).c_str(), longo(para).c_str(), flags)) {
        const DWORD e = GetLastError();
        falhar(e, e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? para : de);
    }
}

ArquivoNovo::ArquivoNovo(const fs::path& pasta) {
    for (int tentativa = 0;; ++tentativa) {
        caminho_ = pasta / (L".quorvex-" + hex_aleatorio() + L".tmp");
        HANDLE h = CreateFileW(longo(caminho_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            h_ = reinterpret_cast<std::intptr_t>(h);
            return;
        }
        const DWORD e = GetLastError();
        if ((e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) || tentativa >= 16)
            falhar(e, caminho_);
    }
}

ArquivoNovo::~ArquivoNovo() {
    if (h_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(h_));
}

void ArquivoNovo::escrever(const char* dados, std::size_t n) {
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
    HANDLE h = reinterpret_cast<HANDLE>(h_);
    h_ = -1;
    // Windows has no flush of a whole file system short of the volume (administrators only):
    // each file goes to the disk before its handle closes, so a run's final name never stands
    // over empty or short files after a power cut.
    if (!FlushFileBuffers(h)) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        falhar(e, caminho_);
    }
    if (!CloseHandle(h))
        falhar(GetLastError(), caminho_);
}

void sincronizar_dados(const fs::path&) {}

void sincronizar_pasta(const fs::path&) {}

}  // namespace plataforma::pastas
