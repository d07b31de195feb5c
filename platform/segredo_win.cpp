// Password protection on Windows: DPAPI under the current user's logon key, "dpapi:<base64>".
#include "platform/segredo.h"
#include "platform/texto_erro.h"

#include <windows.h>
#include <dpapi.h>
#include <wincrypt.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#ifdef _MSC_VER
#pragma comment(lib, "crypt32.lib")
#endif

namespace plataforma {

namespace {

using forma::TAG_DPAPI;

// Called twice, first for the size, then for the text. The size includes the terminating NUL,
// which the last resize removes. NOCRLF keeps the result on one line; the line breaks CryptoAPI
// adds otherwise would make `protegido` refuse the value.
std::string base64(const BYTE* p, DWORD n) {
    DWORD tam = 0;
    if (!CryptBinaryToStringA(p, n, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &tam))
        throw std::runtime_error("cannot encode the protected password");
    std::string s(tam, '\0');
    if (!CryptBinaryToStringA(p, n, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, s.data(), &tam))
        throw std::runtime_error("cannot encode the protected password");
    s.resize(std::strlen(s.c_str()));
    return s;
}

}  // namespace

std::string proteger(const std::string& plano) {
    if (plano.empty())
        return {};
    // DATA_BLOB has no const form; the cast is only for the type, as CryptProtectData reads its
    // input without changing it.
    DATA_BLOB entrada{static_cast<DWORD>(plano.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plano.data()))};
    DATA_BLOB saida{0, nullptr};
    // UI_FORBIDDEN makes the call fail where it would otherwise have to show a prompt.
    if (!CryptProtectData(&entrada, L"Quorvex", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
        throw std::runtime_error("the system could not protect the password: " + texto_win32(GetLastError()));
    std::string r;
    try {
        r = std::string(TAG_DPAPI) + base64(saida.pbData, saida.cbData);
    } catch (...) {
        // The system allocated this buffer, so it must be given back with LocalFree on the error
        // path too.
        LocalFree(saida.pbData);
        throw;
    }
    LocalFree(saida.pbData);
    return r;
}

std::optional<std::string> desproteger(const std::string& texto) {
    if (texto.rfind(TAG_DPAPI, 0) != 0)
        return std::nullopt;  // plain, or another platform's form
    const std::string b64 = texto.substr(std::strlen(TAG_DPAPI));
    if (b64.empty())
        return std::nullopt;
    // The first call gives the decoded size, the second fills the buffer and sets `tam` to the
    // bytes written, which is the length passed on to DPAPI.
    DWORD tam = 0;
    if (!CryptStringToBinaryA(b64.data(), static_cast<DWORD>(b64.size()), CRYPT_STRING_BASE64, nullptr, &tam,
                              nullptr, nullptr))
        return std::nullopt;
    std::vector<BYTE> bin(tam);
    if (!CryptStringToBinaryA(b64.data(), static_cast<DWORD>(b64.size()), CRYPT_STRING_BASE64, bin.data(), &tam,
                              nullptr, nullptr))
        return std::nullopt;
    DATA_BLOB entrada{tam, bin.data()};
    DATA_BLOB saida{0, nullptr};
    // Another user's or machine's value fails here.
    if (!CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
        return std::nullopt;
    // Built with an explicit length, since the decrypted bytes carry no terminating NUL. The copy
    // must come before the wipe, and the wipe before LocalFree; SecureZeroMemory is used because
    // an ordinary memset before a free may be optimised away.
    std::string plano(reinterpret_cast<const char*>(saida.pbData), saida.cbData);
    SecureZeroMemory(saida.pbData, saida.cbData);
    LocalFree(saida.pbData);
    return plano;
}

// DPAPI keeps the key with the user's logon; there is nothing to place or forget.
void configurar_chave(const std::filesystem::path&, bool, int) {}
void esquecer_chave() {}
void definir_pasta_padrao(const std::filesystem::path&) {}

}  // namespace plataforma
