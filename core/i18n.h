#pragma once
// Interface languages and text lookup by key.
#include <QString>
#include <array>
#include <concepts>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace core::i18n {

inline constexpr const char* PADRAO = "pt_BR";
inline constexpr const char* RESERVA = "en";

struct Idioma {
    const char* codigo;
    const char* nome;  // UTF-8, always in its own language
};
// Display order of every language list.
inline constexpr std::array<Idioma, 4> IDIOMAS{{
    {"pt_BR", "Portugu\xc3\xaas (Brasil)"},
    {"en", "English"},
    {"zh_CN", "\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x88\xe7\xae\x80\xe4\xbd\x93\xef\xbc\x89"},
    {"es", "Espa\xc3\xb1ol"},
}};

// One named value for a placeholder: texts unchanged, whole numbers in decimal.
struct Arg {
    QString nome;
    QString valor;
    Arg(const char* n, const QString& v) : nome(QString::fromUtf8(n)), valor(v) {}
    Arg(const char* n, const char* v) : nome(QString::fromUtf8(n)), valor(QString::fromUtf8(v)) {}
    Arg(const char* n, const std::string& v) : nome(QString::fromUtf8(n)), valor(QString::fromStdString(v)) {}
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char>)
    Arg(const char* n, I v) : nome(QString::fromUtf8(n)), valor(QString::number(v)) {}
};

// Text of a key; with values, its placeholders filled (a failed fill returns the text unfilled).
QString t(const QString& chave);
QString t(const QString& chave, std::initializer_list<Arg> valores);
QString t(const QString& chave, const std::vector<Arg>& valores);
inline QString t(const char* chave) { return t(QString::fromUtf8(chave)); }
inline QString t(const char* chave, std::initializer_list<Arg> valores) {
    return t(QString::fromUtf8(chave), valores);
}

// Marks a literal key that is looked up later through a computed name (the catalogue test reads it).
constexpr const char* N_(const char* chave) { return chave; }

// Loads the catalogues of `idioma` (normalised) and makes it current; returns the code in force.
// Interface thread only.
QString carregar(const std::optional<QString>& idioma);
QString normalizar(const std::optional<QString>& idioma);
QString detectar_idioma_sistema();
QString idioma_atual();
// Display name of a supported code, or the text itself.
QString nome_do_idioma(const QString& idioma);

namespace interno {
// For tests: read catalogues from another folder (empty: beside the program) and go back to
// the start state (no catalogue, "pt_BR" current).
void definir_pasta_catalogos(const std::filesystem::path& pasta);
void reiniciar();
}  // namespace interno

}  // namespace core::i18n
