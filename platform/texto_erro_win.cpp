#include "platform/texto_erro.h"
#include "platform/texto_erro_interno.h"

#include <asio/error.hpp>

#include <windows.h>

#include <string.h>

#include <string>

namespace plataforma {

namespace {

std::string para_utf8(const wchar_t* w, int n) {
    if (n <= 0)
        return {};
    const int tam = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    if (tam <= 0)
        return {};
    std::string s(static_cast<std::size_t>(tam), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), tam, nullptr, nullptr);
    return s;
}

}  // namespace

std::string texto_win32(unsigned long codigo) {
    // The narrow FormatMessageA (ec.message(), Asio's system category) answers in the ANSI code
    // page; the wide call has every language's text.
    wchar_t* msg = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(codigo), 0, reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
    std::string s;
    if (n > 0 && msg)
        s = para_utf8(msg, static_cast<int>(n));
    if (msg)
        LocalFree(msg);
    s = interno::limpar_texto(s);
    return s.empty() ? interno::sem_texto(static_cast<int>(codigo)) : s;
}

std::string texto_errno(int e) {
    wchar_t buf[512] = L"";
    std::string s;
    if (_wcserror_s(buf, sizeof buf / sizeof buf[0], e) == 0)
        s = interno::limpar_texto(para_utf8(buf, static_cast<int>(wcslen(buf))));
    return s.empty() ? interno::sem_texto(e) : s;
}

std::string texto_erro(const std::error_code& ec) {
    const std::error_category& cat = ec.category();
    // Windows codes: std's system category (libstdc++'s own text for it is strerror of the
    // number) and Asio's (which calls FormatMessageA).
    if (cat == std::system_category() || cat == asio::error::get_system_category())
        return texto_win32(static_cast<unsigned long>(static_cast<unsigned int>(ec.value())));
    if (cat == std::generic_category())
        return texto_errno(ec.value());
    return ec.message();
}

}  // namespace plataforma
