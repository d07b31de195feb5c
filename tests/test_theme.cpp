// The theme applied to a real application under the offscreen platform: settings in force and
// what a person would see on the widgets that carry the special looks.
#include "ui/theme.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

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

    // No placeholder or doubled brace is left, and the 53 rules are there in order.
    EXPECT_FALSE(folha.contains(QRegularExpression(R"(\{\s*[A-Za-z_]+\s*\})")));
    EXPECT_FALSE(folha.contains("{{"));
    EXPECT_FALSE(folha.contains("}}"));
    EXPECT_EQ(folha.count('{'), 53);
    EXPECT_EQ(folha.count('}'), 53);
    QStringList seletores;
    for (const QString& regra : folha.split('}', Qt::SkipEmptyParts)) {
        const QString s = regra.section('{', 0, 0).trimmed();
        if (!s.isEmpty()) seletores << s;
    }
    ASSERT_EQ(seletores.size(), 53);
    EXPECT_EQ(seletores.first(), "QWidget");
    EXPECT_EQ(seletores[18], "QPushButton#primario");
    EXPECT_EQ(seletores[43], "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"]");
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
