#pragma once
// Internals of the FTP client shared by its source files and its tests.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::ftp::interno {

// Number of code points of strict UTF-8 text (no overlong forms, no surrogates); -1 when invalid.
long long contar_utf8(std::string_view s);

// A text as it may stand in an error message: control characters blanked, cut when long.
std::string para_erro(std::string_view s);

// The same for a text from outside that goes into a log line.
QString para_log(const QString& s);

// The UTF-8 text of one line; ErroResposta when invalid or MAX_LINHA characters or longer.
QString validar_linha(const std::string& linha);

// UTF-8 bytes as text, keeping a leading byte-order mark (invalid input becomes U+FFFD).
QString texto_utf8(std::string_view bytes);

// Splits a byte stream into lines at CR LF, LF or a lone CR (the end removed). A partial line
// that grows past what MAX_LINHA characters can take is refused at once (ErroResposta).
class Divisor {
public:
    void adicionar(const char* dados, std::size_t n, std::vector<std::string>& saida);
    bool terminar(std::vector<std::string>& saida);  // the last line when it had no end

private:
    std::string parcial_;
    bool pular_lf_ = false;
};

// Python's str.isspace() set: the white space that splits listing fields.
bool espaco(char32_t c);

}  // namespace core::ftp::interno
