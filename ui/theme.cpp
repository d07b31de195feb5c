// The application's look. The style sheet is one template whose placeholders are the font,
// the base size and the colour names, so the colour table alone decides every colour.
#include "ui/theme.h"

#include "ui/widgets.h"

#include <QApplication>
#include <QStyleHints>
#include <QtGlobal>

namespace ui::theme {

// Walks the table from the start and compares names exactly: "borda" gives "#D6DEE6", while
// "Borda" throws. cor() goes through here, so a misspelt name raises an exception instead of
// yielding an invalid QColor.
QString Cores::operator[](std::string_view nome) const {
    for (const Cor& c : TABELA_CORES)
        if (c.nome == nome) return QString::fromLatin1(c.valor.data(), static_cast<qsizetype>(c.valor.size()));
    throw std::out_of_range("unknown colour name: " + std::string(nome));
}

// The same exact comparison without the exception, for testing a name before it is read.
bool Cores::contem(std::string_view nome) const {
    for (const Cor& c : TABELA_CORES)
        if (c.nome == nome) return true;
    return false;
}

// Placeholders are {name}; literal braces are doubled, as in a format string.
// Two deliberate gaps: no general background rule (labels would get grey boxes on white
// surfaces) and no ::item rule (it would hide the per-row colours of the backup results).
// Once a box is styled its arrows must be too: the arrow pictures are drawn at build time and
// compiled in under ":/tema". The bar's text is dark: the fill under a centred text is always
// the light half of the gradient, where the faint grey would vanish.
const QString& QSS() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference. The raw string ends only at its own QSS delimiter, so the quotes and the
    // parentheses of url(...) need no escaping. Rule order matters: the later QComboBox and
    // QSpinBox rules with padding-right: 22px override the right side of the shared 4px 8px
    // padding and leave room for the 18px buttons. Names after # must equal the widgets' object
    // names.
    static const QString modelo = QStringLiteral(R"QSS(
QWidget {{ color: {texto}; font-family: "{familia}"; font-size: {tam}pt; }}
QMainWindow, QDialog, QStatusBar {{ background: {fundo}; }}
QLabel {{ background: transparent; }}

QFrame#header {{ background: {superficie}; border-bottom: 2px solid {marca}; }}
QLabel#header_titulo {{ color: {marca_escura}; font-size: 15pt; font-weight: 600; }}
QLabel#header_sub {{ color: {texto_fraco}; font-size: 8pt; }}

QLabel#h1 {{ color: {marca_escura}; font-size: 11pt; font-weight: 600; }}
QLabel#h2 {{ color: {texto}; font-size: 9pt; font-weight: 600; }}
QLabel#legenda {{ color: {texto_fraco}; }}

QTabWidget::pane {{ background: {fundo}; border: 1px solid {borda}; border-radius: 6px; top: -1px; }}
QTabBar {{ background: transparent; }}
QTabBar::tab {{ background: transparent; color: {texto_fraco}; padding: 7px 20px; margin-right: 2px; border: 1px solid transparent; border-top-left-radius: 6px; border-top-right-radius: 6px; font-weight: 600; }}
QTabBar::tab:hover:!selected {{ color: {marca_escura}; background: {info_bg}; }}
QTabBar::tab:selected {{ background: {superficie}; color: {marca_escura}; border: 1px solid {borda}; border-bottom: 1px solid {superficie}; }}

QPushButton {{ background: {superficie}; color: {texto}; border: 1px solid {borda_forte}; border-radius: 5px; padding: 5px 14px; min-height: 18px; }}
QPushButton:hover {{ background: {info_bg}; border-color: {marca}; color: {marca_escura}; }}
QPushButton:pressed {{ background: {selecao}; }}
QPushButton:disabled {{ background: {fundo}; color: {desabilitado}; border-color: {borda}; }}
QPushButton#primario {{ background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 {acao_hover}, stop: 1 {acao}); color: #FFFFFF; border: 1px solid {acao_press}; border-radius: 5px; padding: 7px 22px; font-weight: 700; letter-spacing: 0.5px; }}
QPushButton#primario:hover {{ background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 {marca_clara}, stop: 1 {acao_hover}); }}
QPushButton#primario:pressed {{ background: {acao_press}; }}
QPushButton#primario:disabled {{ background: #DBE3EA; color: #FFFFFF; border-color: {borda_forte}; }}
QPushButton#perigo:hover {{ background: {erro_bg}; border-color: {erro}; color: {erro}; }}

QLineEdit, QSpinBox, QComboBox {{ background: {superficie}; border: 1px solid {borda_forte}; border-radius: 5px; padding: 4px 8px; selection-background-color: {marca}; selection-color: #FFFFFF; min-height: 18px; }}
QLineEdit:focus, QSpinBox:focus, QComboBox:focus {{ border: 1px solid {marca}; }}
QLineEdit:disabled, QSpinBox:disabled, QComboBox:disabled {{ background: {fundo}; color: {desabilitado}; }}
QComboBox::drop-down {{ subcontrol-origin: padding; subcontrol-position: top right; border: none; width: 18px; }}
QComboBox QAbstractItemView {{ background: {superficie}; border: 1px solid {borda}; selection-background-color: {selecao}; selection-color: {texto}; outline: none; }}
QComboBox {{ padding-right: 22px; }}
QComboBox::down-arrow {{ image: url(:/tema/seta_baixo.png); width: 9px; height: 5px; }}
QComboBox::down-arrow:disabled {{ image: url(:/tema/seta_baixo_off.png); }}
QSpinBox {{ padding-right: 22px; }}
QSpinBox::up-button, QSpinBox::down-button {{ subcontrol-origin: padding; width: 18px; border: none; border-left: 1px solid {borda}; background: transparent; }}
QSpinBox::up-button {{ subcontrol-position: top right; border-top-right-radius: 4px; }}
QSpinBox::down-button {{ subcontrol-position: bottom right; border-bottom-right-radius: 4px; }}
QSpinBox::up-button:hover, QSpinBox::down-button:hover {{ background: {info_bg}; }}
QSpinBox::up-arrow {{ image: url(:/tema/seta_cima.png); width: 9px; height: 5px; }}
QSpinBox::down-arrow {{ image: url(:/tema/seta_baixo.png); width: 9px; height: 5px; }}
QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off {{ image: url(:/tema/seta_cima_off.png); }}
QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off {{ image: url(:/tema/seta_baixo_off.png); }}

QTreeWidget, QTreeView, QListView {{ background: {superficie}; alternate-background-color: {zebra}; border: 1px solid {borda}; border-radius: 6px; outline: none; }}
QHeaderView::section {{ background: {fundo}; color: {texto_fraco}; padding: 6px 8px; border: none; border-bottom: 1px solid {borda}; border-right: 1px solid {borda}; font-weight: 600; }}
QHeaderView::section:last {{ border-right: none; }}

QPlainTextEdit, QTextEdit, QTextBrowser {{ background: {superficie}; border: 1px solid {borda}; border-radius: 6px; padding: 6px; selection-background-color: {marca}; selection-color: #FFFFFF; }}

QProgressBar {{ background: {fundo}; border: 1px solid {borda}; border-radius: 8px; height: 16px; text-align: center; color: {texto}; font-size: 8pt; font-weight: 600; }}
QProgressBar::chunk {{ background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 {marca_escura}, stop: 1 {marca}); border-radius: 7px; }}

QMenuBar {{ background: {superficie}; border-bottom: 1px solid {borda}; }}
QMenuBar::item {{ padding: 5px 12px; background: transparent; }}
QMenuBar::item:selected {{ background: {info_bg}; color: {marca_escura}; }}
QMenu {{ background: {superficie}; border: 1px solid {borda}; padding: 4px; }}
QMenu::item {{ padding: 6px 26px 6px 20px; border-radius: 4px; }}
QMenu::item:selected {{ background: {selecao}; color: {marca_escura}; }}
QMenu::separator {{ height: 1px; background: {borda}; margin: 4px 8px; }}

QGroupBox {{ border: 1px solid {borda}; border-radius: 6px; margin-top: 12px; padding: 10px; background: {superficie}; }}
QGroupBox::title {{ subcontrol-origin: margin; left: 10px; padding: 0 5px; color: {marca_escura}; font-weight: 600; }}
QFrame[frameShape="4"], QFrame[frameShape="5"] {{ color: {borda}; }}
QToolTip {{ background: {marca_escura}; color: #FFFFFF; border: none; padding: 5px 8px; }}
QScrollBar:vertical {{ background: transparent; width: 11px; margin: 2px; }}
QScrollBar::handle:vertical {{ background: {borda_forte}; border-radius: 5px; min-height: 28px; }}
QScrollBar::handle:vertical:hover {{ background: {marca}; }}
QScrollBar:horizontal {{ background: transparent; height: 11px; margin: 2px; }}
QScrollBar::handle:horizontal {{ background: {borda_forte}; border-radius: 5px; min-width: 28px; }}
QScrollBar::handle:horizontal:hover {{ background: {marca}; }}
QScrollBar::add-line, QScrollBar::sub-line {{ height: 0; width: 0; }}
QScrollBar::add-page, QScrollBar::sub-page {{ background: transparent; }}
)QSS");
    return modelo;
}

// Expands the template in a single pass, copying ordinary characters as they are. "QLabel {{
// color: {texto}; }}" comes out as "QLabel { color: #14212B; }". Inserted values are not scanned
// again. A malformed template throws std::logic_error and an unknown colour name
// std::out_of_range, so no half-filled sheet is returned.
QString folha_estilo() {
    const QString& m = QSS();
    QString saida;
    // Only a hint to avoid repeated growth; a longer result still fits, because the string grows
    // as needed.
    saida.reserve(m.size() + 512);
    for (qsizetype i = 0; i < m.size(); ++i) {
        const QChar c = m[i];
        if (c == u'{' || c == u'}') {
            // Doubled braces have to be tested before placeholders. Otherwise the "{{" in "{{
            // color: {texto}" would open a placeholder named "{ color: {texto", which no colour
            // has.
            if (i + 1 < m.size() && m[i + 1] == c) {
                saida += c;
                // Steps over the second brace of the pair; the loop's own increment then moves to
                // the next character.
                ++i;
                continue;
            }
            // The closing brace of a placeholder is jumped over below, so a single one that
            // arrives here was never opened.
            if (c == u'}') throw std::logic_error("style sheet template: lone '}'");
            const qsizetype fim = m.indexOf(u'}', i + 1);
            if (fim < 0) throw std::logic_error("style sheet template: unclosed placeholder");
            // Takes the text between the braces: for "{tam}" starting at 10, fim is 14, and three
            // characters from 11 give "tam".
            const QString nome = m.mid(i + 1, fim - i - 1);
            // The font family and the size are not colours, so they are answered before the table
            // is asked. The size goes in as a bare number; the template supplies the unit, giving
            // "9pt".
            if (nome == u"familia")
                saida += QString::fromUtf8(FAMILIA);
            else if (nome == u"tam")
                saida += QString::number(TAM_BASE);
            else
                saida += CORES[nome.toStdString()];  // an unknown name is a fault of the template
            // Leaves the index on the closing brace, which the loop increment passes. In
            // "{borda}}}" the remaining two braces are then read as one literal brace.
            i = fim;
            continue;
        }
        saida += c;
    }
    return saida;
}

// Uses the same family and size constants as the first rule of the style sheet, so text drawn with
// the application font matches text styled by the sheet. The size is in points, so it follows the
// screen's logical resolution.
QFont fonte_base() {
    QFont f(QString::fromUtf8(FAMILIA));
    f.setPointSize(TAM_BASE);
    return f;
}

// Carries the table's colours to whatever is painted from the palette rather than by a style sheet
// rule. Roles not named here keep what a default-constructed QPalette gives them. A colour name
// missing from the table throws through cor().
QPalette _palette() {
    QPalette p;
    p.setColor(QPalette::Window, CORES.cor("fundo"));
    p.setColor(QPalette::WindowText, CORES.cor("texto"));
    p.setColor(QPalette::Base, CORES.cor("superficie"));
    p.setColor(QPalette::AlternateBase, CORES.cor("zebra"));
    p.setColor(QPalette::Text, CORES.cor("texto"));
    p.setColor(QPalette::Button, CORES.cor("superficie"));
    p.setColor(QPalette::ButtonText, CORES.cor("texto"));
    p.setColor(QPalette::Highlight, CORES.cor("marca"));
    p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::ToolTipBase, CORES.cor("marca_escura"));
    p.setColor(QPalette::ToolTipText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Link, CORES.cor("acao"));
    // setColor() without a group writes the active, inactive and disabled groups together. The
    // disabled colours therefore come after the general ones; set earlier, they would be
    // overwritten by "texto".
    p.setColor(QPalette::Disabled, QPalette::Text, CORES.cor("desabilitado"));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, CORES.cor("desabilitado"));
    p.setColor(QPalette::Disabled, QPalette::WindowText, CORES.cor("desabilitado"));
    return p;
}

// Exceptions from _palette() and folha_estilo() pass to the caller, unlike those of the colour
// scheme request. By the time the sheet is built, the style, the palette and the font are already
// set.
void aplicar(QApplication& app) {
    // The light scheme is only a request; Qt before 6.8 has no such setting.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    try {
        // A failure here is swallowed because the palette and the style sheet set below carry the
        // light colours themselves.
        if (auto* dicas = app.styleHints()) dicas->setColorScheme(Qt::ColorScheme::Light);
    } catch (...) {
    }
#endif
    // The style goes first, since a change of style can bring its own standard palette; the
    // theme's palette is then laid over it.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(_palette());
    QApplication::setFont(fonte_base());
    // Replaces the application's whole sheet, so a second call does not pile rules on top of the
    // first.
    app.setStyleSheet(folha_estilo());
    // Scaled displays: every window opens at a size its screen can show.
    ui::widgets::manter_janelas_na_tela();
}

}  // namespace ui::theme
