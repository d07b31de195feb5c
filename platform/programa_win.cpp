#include "platform/programa.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "ole32.lib")
#pragma comment(lib, "uuid.lib")
#endif

namespace plataforma {

namespace {

// Qt's regular expressions keep a thread_local stack for their compiled matcher, and with this
// toolchain's runtime a thread's thread_local storage can be freed before that destructor runs:
// a worker thread that had matched anything then crashed now and then as it ended, in a busy
// process (seen under Wine at the end of a robot's copy). The interpreted matcher never touches
// that stack; the program's patterns are short. Set before any pattern is matched; an explicit
// setting of the operator's wins.
const bool g_sem_jit = [] {
    if (std::getenv("QT_ENABLE_REGEXP_JIT") == nullptr)
        _putenv_s("QT_ENABLE_REGEXP_JIT", "0");
    return true;
}();

std::wstring ambiente(const wchar_t* nome) {
    DWORD n = GetEnvironmentVariableW(nome, nullptr, 0);
    if (n == 0)
        return {};
    std::wstring v(n, L'\0');
    n = GetEnvironmentVariableW(nome, v.data(), n);
    v.resize(n);
    return v;
}

// "\\?\C:\x" -> "C:\x", "\\?\UNC\srv\share" -> "\\srv\share".
std::wstring sem_prefixo(std::wstring p) {
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\" + p.substr(7);
    if (p.rfind(L"\\\\?\\", 0) == 0)
        return p.substr(4);
    return p;
}

}  // namespace

std::filesystem::path caminho_executavel() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "GetModuleFileNameW");
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);  // truncated: long path
    }
    // Resolve links the way the file system sees the open image.
    HANDLE h = CreateFileW(buf.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n > 0) {
            std::wstring final(n, L'\0');
            n = GetFinalPathNameByHandleW(h, final.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (n > 0 && n < final.size()) {
                final.resize(n);
                CloseHandle(h);
                return std::filesystem::path(sem_prefixo(final));
            }
        }
        CloseHandle(h);
    }
    return std::filesystem::path(buf);
}

std::filesystem::path pasta_pessoal() {
    std::wstring p = ambiente(L"USERPROFILE");
    if (!p.empty())
        return std::filesystem::path(p);
    std::wstring drive = ambiente(L"HOMEDRIVE"), caminho = ambiente(L"HOMEPATH");
    if (!caminho.empty())
        return std::filesystem::path(drive + caminho);
    PWSTR perfil = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &perfil)) && perfil) {
        std::filesystem::path r(perfil);
        CoTaskMemFree(perfil);
        return r;
    }
    if (perfil)
        CoTaskMemFree(perfil);
    throw std::runtime_error("cannot find the home folder");
}

}  // namespace plataforma
