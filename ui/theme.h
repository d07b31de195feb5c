#pragma once
// The application's one light look: colour table, palette, font, style "Fusion" and the
// application-wide style sheet, applied once before any window exists.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

class QApplication;

namespace ui::theme {

struct Cor {
    std::string_view nome;
    std::string_view valor;  // "#RRGGBB", upper-case digits
};

// The named colours, in their fixed order. Only white (#FFFFFF) and the disabled primary
// button's grey (#DBE3EA) are written outside this table.
inline constexpr std::array<Cor, 22> TABELA_CORES{{
    {"marca", "#00B0F0"},
    {"marca_clara", "#4FC9F5"},
    {"marca_escura", "#005090"},
    {"acao", "#0096D6"},
    {"acao_hover", "#00A9EC"},
    {"acao_press", "#007BB4"},
    {"fundo", "#F5F7FA"},
    {"superficie", "#FFFFFF"},
    {"zebra", "#F2F6F9"},
    {"borda", "#D6DEE6"},
    {"borda_forte", "#B6C2CE"},
    {"texto", "#14212B"},
    {"texto_fraco", "#6B7A88"},
    {"desabilitado", "#A3AEB8"},
    {"selecao", "#D3EFFC"},
    {"ok", "#1B7F3B"},
    {"ok_bg", "#E1F4E7"},
    {"aviso", "#8A6100"},
    {"aviso_bg", "#FDF2D5"},
    {"erro", "#B3261E"},
    {"erro_bg", "#FBE4E2"},
    {"info_bg", "#E4F4FD"},
}};

// Colour text of a name, usable in constant expressions (an unknown name does not compile
// there, and throws std::out_of_range at run time).
constexpr std::string_view valor_cor(std::string_view nome) {
    for (const Cor& c : TABELA_CORES)
        if (c.nome == nome) return c.valor;
    throw std::out_of_range("unknown colour name");
}

// Read access by name: CORES["marca_escura"] gives "#005090"; iteration keeps the table order.
class Cores {
public:
    QString operator[](std::string_view nome) const;  // throws std::out_of_range for an unknown name
    QColor cor(std::string_view nome) const { return QColor(operator[](nome)); }
    bool contem(std::string_view nome) const;
    static constexpr std::size_t size() { return TABELA_CORES.size(); }
    constexpr auto begin() const { return TABELA_CORES.begin(); }
    constexpr auto end() const { return TABELA_CORES.end(); }
};
inline constexpr Cores CORES{};

inline constexpr const char* FAMILIA = "Segoe UI";
inline constexpr int TAM_BASE = 9;  // points

// The style-sheet template with its named placeholders ({familia}, {tam}, {<colour name>}).
const QString& QSS();
// The template with every placeholder filled: the sheet aplicar() sets.
QString folha_estilo();

QFont fonte_base();
// The theme's palette (module-internal; exposed for tests).
QPalette _palette();

// Light colour scheme (where this Qt has one), style "Fusion", palette, font, style sheet.
void aplicar(QApplication& app);
inline void aplicar(QApplication* app) { aplicar(*app); }

}  // namespace ui::theme
