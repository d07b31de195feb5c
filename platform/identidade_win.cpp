#include "platform/identidade.h"

#include <windows.h>

namespace plataforma {

bool definir_app_user_model_id(const std::wstring& id) noexcept {
    // Looked up at run time: older shells lack the call, and its absence must not stop start-up.
    try {
        HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!shell)
            return false;
        using Funcao = HRESULT(WINAPI*)(PCWSTR);
        auto f = reinterpret_cast<Funcao>(
            reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
        bool ok = false;
        if (f)
            ok = SUCCEEDED(f(id.c_str()));
        FreeLibrary(shell);
        return ok;
    } catch (...) {
        return false;
    }
}

}  // namespace plataforma
