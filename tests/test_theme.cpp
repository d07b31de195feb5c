// The theme applied to a real application under the offscreen platform: settings in force and
// what a person would see on the widgets that carry the special looks.
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/widgets.h"

using ui::theme::CORES;

namespace {

struct Tema : ::testing::Test {
    static void SetUpTestSuite() { ui::theme::aplicar(*qApp); }
};

QColor em(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }
QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

}  // namespace

TEST(Cores, TableInItsOrder) {
    const std::vector<std::pair<const char*, const char*>> esperado{
        {"marca", "#00B0F0"},      {"marca_clara", "#4FC9F5"}, {"marca_escura", "#005090"}, {"acao", "#0096D6"},
        {"acao_hover", "#00A9EC"}, {"acao_press", "#007BB4"},  {"fundo", "#F5F7FA"},        {"superficie", "#FFFFFF"},
        {"zebra", "#F2F6F9"},      {"borda", "#D6DEE6"},       {"borda_forte", "#B6C2CE"},  {"texto", "#14212B"},
        {"texto_fraco", "#6B7A88"}, {"desabilitado", "#A3AEB8"}, {"selecao", "#D3EFFC"},    {"ok", "#1B7F3B"},
        {"ok_bg", "#E1F4E7"},      {"aviso", "#8A6100"},       {"aviso_bg", "#FDF2D5"},     {"erro", "#B3261E"},
        {"erro_bg", "#FBE4E2"},    {"info_bg", "#E4F4FD"}};
    ASSERT_EQ(CORES.size(), esperado.size());
    std::size_t i = 0;
    for (const auto& c : CORES) {
        EXPECT_EQ(c.nome, esperado[i].first);
        EXPECT_EQ(c.valor, esperado[i].second);
        EXPECT_EQ(CORES[c.nome], QString::fromLatin1(esperado[i].second));
        ++i;
    }
    EXPECT_THROW(CORES["nao_existe"], std::out_of_range);
}

TEST_F(Tema, ApplicationSettingsInForce) {
    // Under a style sheet the application style is a proxy; its base shows without the sheet.
    const QString folha = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    qApp->setStyleSheet(folha);

    const QFont f = QApplication::font();
    EXPECT_EQ(f.family(), "Segoe UI");
    EXPECT_EQ(f.pointSize(), 9);
    EXPECT_FALSE(f.bold());
    EXPECT_EQ(ui::theme::fonte_base(), ui::theme::fonte_base());

    const QPalette p = QApplication::palette();
    const std::vector<std::pair<QPalette::ColorRole, const char*>> todos{
        {QPalette::Window, "#F5F7FA"},     {QPalette::Base, "#FFFFFF"},          {QPalette::AlternateBase, "#F2F6F9"},
        {QPalette::Button, "#FFFFFF"},     {QPalette::Highlight, "#00B0F0"},     {QPalette::HighlightedText, "#FFFFFF"},
        {QPalette::ToolTipBase, "#005090"}, {QPalette::ToolTipText, "#FFFFFF"},  {QPalette::Link, "#0096D6"}};
    for (auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto& [papel, cor] : todos) EXPECT_EQ(hex(p.color(grupo, papel)), cor) << grupo << " " << papel;
    for (auto papel : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
        EXPECT_EQ(hex(p.color(QPalette::Active, papel)), "#14212B");
        EXPECT_EQ(hex(p.color(QPalette::Inactive, papel)), "#14212B");
        EXPECT_EQ(hex(p.color(QPalette::Disabled, papel)), "#A3AEB8");
    }
}

TEST_F(Tema, StyleSheetIsTheTemplateFilled) {
    const QString folha = qApp->styleSheet();
    EXPECT_EQ(folha, ui::theme::folha_estilo());
    EXPECT_NE(folha, ui::theme::QSS());

    // No placeholder or doubled brace is left, and the rules are there in order: the 53 of the
    // look plus 12 that give the spin and combo boxes their arrows.
    EXPECT_FALSE(folha.contains(QRegularExpression(R"(\{\s*[A-Za-z_]+\s*\})")));
    EXPECT_FALSE(folha.contains("{{"));
    EXPECT_FALSE(folha.contains("}}"));
    EXPECT_EQ(folha.count('{'), 65);
    EXPECT_EQ(folha.count('}'), 65);
    QStringList seletores;
    for (const QString& regra : folha.split('}', Qt::SkipEmptyParts)) {
        const QString s = regra.section('{', 0, 0).trimmed();
        if (!s.isEmpty()) seletores << s;
    }
    ASSERT_EQ(seletores.size(), 65);
    EXPECT_EQ(seletores.first(), "QWidget");
    EXPECT_EQ(seletores[18], "QPushButton#primario");
    EXPECT_EQ(seletores[26], "QComboBox::drop-down");
    EXPECT_EQ(seletores[28], "QComboBox");
    EXPECT_EQ(seletores[38], "QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off");
    EXPECT_EQ(seletores[55], "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"]");
    // Every picture the sheet names is compiled into the program.
    auto imagens = QRegularExpression(R"(url\(([^)]+)\))").globalMatch(folha);
    int n_imagens = 0;
    while (imagens.hasNext()) {
        const QString caminho = imagens.next().captured(1);
        EXPECT_TRUE(caminho.startsWith(":/tema/")) << caminho.toStdString();
        EXPECT_FALSE(QImage(caminho).isNull()) << caminho.toStdString();
        ++n_imagens;
    }
    EXPECT_EQ(n_imagens, 6);
    EXPECT_EQ(seletores.last(), "QScrollBar::add-page, QScrollBar::sub-page");
    EXPECT_TRUE(folha.contains(R"(QWidget { color: #14212B; font-family: "Segoe UI"; font-size: 9pt; })"));
    EXPECT_TRUE(folha.contains("QHeaderView::section:last { border-right: none; }"));
    EXPECT_TRUE(folha.contains("QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"));
    // No rule for tree items: the per-row colours of the backup results must show.
    EXPECT_FALSE(folha.contains(QRegularExpression(R"((QTree|QList)\w*::item)")));

    // Every colour comes from the table, but white and the disabled primary grey.
    QSet<QString> permitidas{"#FFFFFF", "#DBE3EA"};
    for (const auto& c : CORES) permitidas.insert(QString::fromLatin1(c.valor.data(), c.valor.size()));
    auto it = QRegularExpression("#[0-9A-Fa-f]{3,8}\\b").globalMatch(folha);
    int cores = 0;
    while (it.hasNext()) {
        const QString c = it.next().captured();
        EXPECT_TRUE(permitidas.contains(c)) << c.toStdString();
        ++cores;
    }
    EXPECT_GT(cores, 60);
}

TEST_F(Tema, RowsShowTheirOwnColoursAndAlternate) {
    ui::widgets::ArvoreMarcavel arvore;
    arvore.setItemDelegate(new ui::widgets::DelegadoLinha(&arvore));
    arvore.setColumnCount(3);
    arvore.setAlternatingRowColors(true);
    arvore.resize(400, 200);
    auto* a = new QTreeWidgetItem(&arvore, {"a", "1", ""});
    auto* b = new QTreeWidgetItem(&arvore, {"b", "2", ""});
    auto* c = new QTreeWidgetItem(&arvore, {"c", "3", ""});
    auto* d = new QTreeWidgetItem(&arvore, {"d", "4", ""});
    new QTreeWidgetItem(c, {"filho", "", ""});
    const auto* concluido = ui::widgets::estilo_status("concluido");
    ASSERT_NE(concluido, nullptr);
    ui::widgets::pintar_linha(c, 3, concluido->fundo, concluido->texto);
    const auto* erro = ui::widgets::estilo_status("erro");
    ui::widgets::pintar_linha(d, 3, erro->fundo, erro->texto);
    arvore.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&arvore));

    const QImage img = arvore.viewport()->grab().toImage();
    auto cor_linha = [&](QTreeWidgetItem* it) {
        const QRect r = arvore.visualItemRect(it);
        return hex(em(img, arvore.header()->sectionPosition(2) + 10, r.center().y()));
    };
    EXPECT_EQ(cor_linha(a), "#FFFFFF");  // superficie
    EXPECT_EQ(cor_linha(b), "#F2F6F9");  // zebra
    EXPECT_EQ(cor_linha(c), "#E1F4E7");  // ok_bg, over an even row
    EXPECT_EQ(cor_linha(d), "#FBE4E2");  // erro_bg, over an odd (zebra) row
    // The indentation beside a coloured row takes its colour; an uncoloured row's does not.
    auto cor_ramo = [&](QTreeWidgetItem* it) { return hex(em(img, 1, arvore.visualItemRect(it).top() + 2)); };
    EXPECT_EQ(cor_ramo(c), "#E1F4E7");
    EXPECT_EQ(cor_ramo(d), "#FBE4E2");
    EXPECT_EQ(cor_ramo(a), "#FFFFFF");
    EXPECT_GE(arvore.visualItemRect(a).height(), ui::widgets::ALTURA_LINHA);
}

TEST_F(Tema, DisabledPrimaryButton) {
    QWidget janela;
    auto* lay = new QVBoxLayout(&janela);
    auto* primario = new QPushButton("INICIAR");
    primario->setObjectName("primario");
    primario->setEnabled(false);
    auto* comum = new QPushButton("X");
    comum->setEnabled(false);
    lay->addWidget(primario);
    lay->addWidget(comum);
    janela.resize(220, 120);
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));

    const QImage img = primario->grab().toImage();
    const int meio = img.height() / 2;
    EXPECT_EQ(hex(em(img, 4, meio)), "#DBE3EA");
    EXPECT_EQ(hex(em(img, 0, meio)), "#B6C2CE");  // borda_forte
    // The label is white: some glyph pixels are lighter than the grey background.
    int brancos = 0;
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x) {
            const QColor q = em(img, x, y);
            if (q.red() > 0xEE && q.green() > 0xF0 && q.blue() > 0xF0) ++brancos;
        }
    EXPECT_GT(brancos, 5);

    // An ordinary disabled button falls back to fundo with a borda border.
    const QImage img2 = comum->grab().toImage();
    EXPECT_EQ(hex(em(img2, 4, img2.height() / 2)), "#F5F7FA");
    EXPECT_EQ(hex(em(img2, 0, img2.height() / 2)), "#D6DEE6");
}

TEST_F(Tema, DangerButtonOnlyDiffersWhenHovered) {
    QWidget janela;
    auto* lay = new QVBoxLayout(&janela);
    auto* perigo = new QPushButton("Remover");
    perigo->setObjectName("perigo");
    auto* comum = new QPushButton("Editar");
    lay->addWidget(perigo);
    lay->addWidget(comum);
    janela.resize(220, 120);
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
    auto fundo_borda = [](QPushButton* b) {
        const QImage img = b->grab().toImage();
        return (hex(em(img, 4, img.height() / 2)) + " " + hex(em(img, 0, img.height() / 2))).toStdString();
    };
    EXPECT_EQ(fundo_borda(perigo), "#FFFFFF #B6C2CE");
    EXPECT_EQ(fundo_borda(perigo), fundo_borda(comum));
    // Hover as the style sees it: the pointer over the button of the active window.
    janela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    QTest::mouseMove(perigo, perigo->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return perigo->underMouse(); }, 2000));
    EXPECT_EQ(fundo_borda(perigo), "#FBE4E2 #B3261E");  // erro_bg, erro
    QTest::mouseMove(comum, comum->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return comum->underMouse(); }, 2000));
    EXPECT_EQ(fundo_borda(comum), "#E4F4FD #00B0F0");   // info_bg, marca
}

TEST_F(Tema, LabelOnTheHeaderShowsTheHeadersWhite) {
    QWidget janela;
    auto* lay = new QVBoxLayout(&janela);
    auto* header = new QFrame;
    header->setObjectName("header");
    auto* hl = new QVBoxLayout(header);
    auto* titulo = new QLabel("Quorvex");
    titulo->setObjectName("header_titulo");
    auto* simples = new QLabel("plain");
    simples->setMinimumWidth(150);
    hl->addWidget(titulo);
    hl->addWidget(simples);
    lay->addWidget(header);
    lay->addWidget(new QLabel("fora"));
    janela.resize(300, 200);
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));

    const QImage img = janela.grab().toImage();
    for (QLabel* l : {titulo, simples}) {
        const QPoint canto = l->mapTo(&janela, QPoint(l->width() - 2, 1));
        EXPECT_EQ(hex(em(img, canto.x(), canto.y())), "#FFFFFF") << l->text().toStdString();
    }
    const QPoint base = header->mapTo(&janela, QPoint(header->width() / 2, header->height() - 1));
    EXPECT_EQ(hex(em(img, base.x(), base.y())), "#00B0F0");  // marca bottom border
    EXPECT_EQ(hex(em(img, 1, 1)), "#F5F7FA");                 // the window's own fundo
}

namespace {

// Ink of an arrow inside `r`: per row, the pixels darker than `limite` (mean of the channels),
// top to bottom, rows without any left out.
std::vector<int> tinta(const QImage& img, const QRect& r, int limite) {
    std::vector<int> linhas;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int n = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = em(img, x, y);
            if ((c.red() + c.green() + c.blue()) / 3 < limite) ++n;
        }
        if (n) linhas.push_back(n);
    }
    return linhas;
}

// "cima": a triangle pointing up (widest row last); "baixo": pointing down; "nada": no ink.
std::string forma(const std::vector<int>& linhas) {
    int total = 0;
    for (int n : linhas) total += n;
    if (total < 8) return "nada";
    if (linhas.front() < linhas.back()) return "cima";
    if (linhas.front() > linhas.back()) return "baixo";
    return "barra";
}

QRect sub_spin(QSpinBox* s, QStyle::SubControl sc) {
    QStyleOptionSpinBox o;
    o.initFrom(s);
    o.subControls = QStyle::SC_All;
    o.frame = s->hasFrame();
    o.buttonSymbols = s->buttonSymbols();
    return s->style()->subControlRect(QStyle::CC_SpinBox, &o, sc, s);
}

double luminancia(const QColor& c) {
    auto f = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * f(c.red()) + 0.7152 * f(c.green()) + 0.0722 * f(c.blue());
}
double contraste(const QColor& a, const QColor& b) {
    const double la = luminancia(a), lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST_F(Tema, SpinAndComboBoxesShowTheirArrows) {
    QWidget janela;
    auto* lay = new QVBoxLayout(&janela);
    auto* meio = new QSpinBox;
    meio->setRange(1, 100);
    meio->setValue(10);
    auto* no_topo = new QSpinBox;
    no_topo->setRange(1, 100);
    no_topo->setValue(100);
    auto* desligado = new QSpinBox;
    desligado->setEnabled(false);
    auto* combo = new QComboBox;
    combo->addItems({"Português (Brasil)", "English"});
    auto* combo_desligado = new QComboBox;
    combo_desligado->addItem("x");
    combo_desligado->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{meio, no_topo, desligado, combo, combo_desligado}) lay->addWidget(w);
    janela.resize(260, 220);
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));

    // Theme arrows are texto_fraco (mean 0x7A); the off ones desabilitado (mean 0xAE), lighter
    // than that but darker than any border that could fall inside the button.
    constexpr int ESCURA = 0x98;
    constexpr int CLARA = 0xBA;
    struct Caso {
        const char* nome;
        QWidget* w;
        QRect r;
        int limite;
        const char* esperado;
    };
    QStyleOptionComboBox oc;
    oc.initFrom(combo);
    oc.subControls = QStyle::SC_All;
    oc.frame = true;
    const QRect seta_combo = combo->style()->subControlRect(QStyle::CC_ComboBox, &oc, QStyle::SC_ComboBoxArrow, combo);
    const Caso casos[] = {
        {"up", meio, sub_spin(meio, QStyle::SC_SpinBoxUp), ESCURA, "cima"},
        {"down", meio, sub_spin(meio, QStyle::SC_SpinBoxDown), ESCURA, "baixo"},
        // At its maximum the up arrow is the light one; the down arrow stays dark.
        {"up at the top", no_topo, sub_spin(no_topo, QStyle::SC_SpinBoxUp), ESCURA, "nada"},
        {"up at the top, light", no_topo, sub_spin(no_topo, QStyle::SC_SpinBoxUp), CLARA, "cima"},
        {"down from the top", no_topo, sub_spin(no_topo, QStyle::SC_SpinBoxDown), ESCURA, "baixo"},
        {"disabled up", desligado, sub_spin(desligado, QStyle::SC_SpinBoxUp), ESCURA, "nada"},
        {"disabled up, light", desligado, sub_spin(desligado, QStyle::SC_SpinBoxUp), CLARA, "cima"},
        {"disabled down, light", desligado, sub_spin(desligado, QStyle::SC_SpinBoxDown), CLARA, "baixo"},
        {"combo", combo, seta_combo, ESCURA, "baixo"},
        {"disabled combo", combo_desligado, seta_combo, ESCURA, "nada"},
        {"disabled combo, light", combo_desligado, seta_combo, CLARA, "baixo"},
    };
    for (const Caso& c : casos) {
        ASSERT_TRUE(c.r.isValid()) << c.nome;
        // The arrow sits inside its button, away from the box's border.
        EXPECT_LT(c.r.right(), c.w->width() - 1) << c.nome;
        EXPECT_EQ(forma(tinta(c.w->grab().toImage(), c.r, c.limite)), c.esperado) << c.nome;
    }
    // The text field stops before the buttons, so a long value never runs under an arrow.
    QStyleOptionSpinBox o;
    o.initFrom(meio);
    o.subControls = QStyle::SC_All;
    o.frame = true;
    const QRect campo = meio->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxEditField, meio);
    EXPECT_LE(campo.right(), sub_spin(meio, QStyle::SC_SpinBoxUp).left());
}

TEST_F(Tema, ProgressTextReadsOnTheFillAndOnTheEmptyPart) {
    QWidget janela;
    auto* lay = new QVBoxLayout(&janela);
    // 20: the centred text lies on the empty part; 70 and 100: on the fill (at 100 over the
    // middle of the gradient, its darkest part under the text).
    std::vector<QProgressBar*> barras;
    for (int v : {20, 70, 100}) {
        auto* b = new QProgressBar;
        b->setRange(0, 100);
        b->setValue(v);
        b->setFixedWidth(300);
        lay->addWidget(b);
        barras.push_back(b);
    }
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
    for (QProgressBar* b : barras) {
        const QImage img = b->grab().toImage();
        const int y_fundo = 3;  // above the glyphs: the bar's own colour in every column
        int legiveis = 0;
        double melhor = 0;
        for (int x = b->width() / 2 - 30; x < b->width() / 2 + 30; ++x) {
            const QColor fundo = em(img, x, y_fundo);
            for (int y = y_fundo + 1; y < img.height() - 3; ++y) {
                const double c = contraste(em(img, x, y), fundo);
                melhor = std::max(melhor, c);
                if (c >= 3.0) ++legiveis;
            }
        }
        EXPECT_GE(melhor, 3.5) << b->value();
        EXPECT_GE(legiveis, 15) << b->value();
    }
}
