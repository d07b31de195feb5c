#include "core/json_limite.h"

#include <charconv>
#include <system_error>

namespace core::json_limite {

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }

bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the number token `n` (as the grammar would take it) keeps its value in the parser:
// integers within 64 bits (signed below zero, unsigned above), other numbers within a double's
// range. A token the grammar refuses passes here and is refused by the parser.
bool numero_exato(std::string_view n) {
    if (n.find_first_of(".eE") == std::string_view::npos) {
        const bool negativo = !n.empty() && n.front() == '-';
        std::string_view d = negativo ? n.substr(1) : n;
        for (char c : d)
            if (!digito(c))
                return true;
        while (d.size() > 1 && d.front() == '0')
            d.remove_prefix(1);
        const std::string_view maximo = negativo ? "9223372036854775808" : "18446744073709551615";
        return d.size() < maximo.size() || (d.size() == maximo.size() && d <= maximo);
    }
    double v = 0;
    const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
    return r.ec != std::errc::result_out_of_range;
}

// Faults the parser lets through or handles recursively later, found in one flat pass.
std::optional<Falha> varrer(std::string_view s) {
    const std::size_t n = s.size();
    if (n >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF")
        return Falha{1, "byte-order mark at byte 1"};
    int profundidade = 0;
    for (std::size_t i = 0; i < n;) {
        const char c = s[i];
        if (c == '\0')  // the parser takes it for the end of the text
            return Falha{i + 1, "NUL byte at byte " + std::to_string(i + 1)};
        if (c == '"') {
            for (++i; i < n && s[i] != '"'; ++i) {
                if (s[i] == '\0')
                    return Falha{i + 1, "NUL byte at byte " + std::to_string(i + 1)};
                if (s[i] == '\\')
                    ++i;
            }
            ++i;
        } else if (c == '[' || c == '{') {
            if (++profundidade > PROFUNDIDADE_MAXIMA)
                return Falha{i + 1, "nesting deeper than " + std::to_string(PROFUNDIDADE_MAXIMA) + " levels at byte " +
                                        std::to_string(i + 1)};
            ++i;
        } else if (c == ']' || c == '}') {
            if (profundidade > 0)
                --profundidade;
            ++i;
        } else if (c == '-' || digito(c)) {
            std::size_t j = i;
            while (j < n && (digito(s[j]) || s[j] == '-' || s[j] == '+' || s[j] == '.' || s[j] == 'e' || s[j] == 'E'))
                ++j;
            if (!numero_exato(s.substr(i, j - i)))
                return Falha{i + 1, "number that cannot be kept exactly at byte " + std::to_string(i + 1)};
            i = j;
        } else if (letra(c)) {
            while (i < n && letra(s[i]))  // true, false, null (an "e" there starts no number)
                ++i;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

// The library's description without the token it quotes ("; last read: '...'" and what follows).
std::string descricao_biblioteca(const nlohmann::ordered_json::exception& e) {
    std::string d = e.what();
    if (d.rfind("[json.exception.", 0) == 0) {
        if (const auto fim = d.find("] "); fim != std::string::npos)
            d.erase(0, fim + 2);
    }
    if (const auto corte = d.find("; last read: "); corte != std::string::npos)
        d.erase(corte);
    if (d.size() > 200)  // the library's own texts are short; this only bounds a surprise
        d.resize(200);
    return d;
}

}  // namespace

std::optional<nlohmann::ordered_json> analisar(std::string_view texto, Falha* falha) {
    Falha f;
    if (auto v = varrer(texto)) {
        f = std::move(*v);
    } else {
        try {
            return nlohmann::ordered_json::parse(texto.begin(), texto.end());
        } catch (const nlohmann::ordered_json::parse_error& e) {
            f = Falha{e.byte, descricao_biblioteca(e)};
        } catch (const nlohmann::ordered_json::exception& e) {
            f = Falha{0, "JSON library error " + std::to_string(e.id)};
        }
    }
    if (falha)
        *falha = std::move(f);
    return std::nullopt;
}

}  // namespace core::json_limite
