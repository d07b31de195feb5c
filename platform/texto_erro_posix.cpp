/*
 * Turns errno and system error codes into trimmed UTF-8 text on POSIX systems. A code goes through
 * strerror_r, then from the locale's charset to UTF-8, then through the shared trimming; when no
 * text comes out, "error <number>" stands in. Categories other than the system and generic ones
 * keep their own message.
 */
#include "platform/texto_erro.h"
#include "platform/texto_erro_interno.h"

#include <asio/error.hpp>

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace plataforma {

namespace {

// strerror_r is the GNU one (returns the text) or the XSI one (fills the buffer).
[[maybe_unused]] const char* resultado_strerror(const char* r, const char*) { return r; }
// Overload resolution on strerror_r's return type picks the right reading at compile time, which
// leaves the other overload unused.
[[maybe_unused]] const char* resultado_strerror(int r, const char* buf) { return r == 0 ? buf : nullptr; }

// The C library writes its messages in the charset of the locale in use (LC_CTYPE).
std::string do_locale(const std::string& s) {
    // Pure ASCII reads the same in UTF-8, so it skips iconv.
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return s;
    const char* cs = nl_langinfo(CODESET);
    if (cs && std::strcmp(cs, "UTF-8") == 0)
        return s;
    iconv_t cd = iconv_open("UTF-8", cs ? cs : "");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Four output bytes per input byte leave ample room. "ação" in ISO-8859-1 is 4 bytes: the
    // buffer has 20, 14 stay unused, and the text is cut to 6.
    std::string saida(s.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(s.data());
    std::size_t resta_in = s.size();
    char* out = saida.data();
    std::size_t resta_out = saida.size();
    const std::size_t r = iconv(cd, &in, &resta_in, &out, &resta_out);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        return {};
    saida.resize(saida.size() - resta_out);
    return saida;
}

std::string texto_c(int e) {
    char buf[512] = "";
    // Restored after the call, so asking for a message does not disturb the errno a caller may
    // still need.
    const int salvo = errno;
    const char* r = resultado_strerror(strerror_r(e, buf, sizeof buf), buf);
    errno = salvo;
    std::string s = do_locale(r ? r : "");
    return s.empty() ? interno::sem_texto(e) : interno::limpar_texto(s);
}

}  // namespace

std::string texto_errno(int e) { return texto_c(e); }

std::string texto_erro(const std::error_code& ec) {
    const std::error_category& cat = ec.category();
    if (cat == std::system_category() || cat == std::generic_category() || cat == asio::error::get_system_category())
        return texto_c(ec.value());
    return ec.message();
}

}  // namespace plataforma
