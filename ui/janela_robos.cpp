// Robots tab: the robot list as a tree of areas and robots, its buttons and context menu, and
// the hook that runs after every change of the list.
#include "ui/janela.h"

#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/comum.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <exception>

namespace ui::janela {

using core::config::json;
using core::i18n::t;

// Builds the page and keeps its widgets in members that other methods use later. The page is
// returned without a parent, so the caller has to place it in a widget that will own it.
QWidget* MainWindow::_montar_aba_robos() {
    auto* pagina = new QWidget;
    auto* lay = new QVBoxLayout(pagina);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->setSpacing(8);

    auto* topo = new QHBoxLayout;
    lb_h1_robos = _h1(t("robos.titulo"));
    topo->addWidget(lb_h1_robos);
    topo->addStretch(1);
    btn_refresh = new QPushButton(t("robos.atualizar"));
    connect(btn_refresh, &QPushButton::clicked, this, [this] { _recarregar_arvore_robos(); });
    topo->addWidget(btn_refresh);
    lay->addLayout(topo);

    arvore_robos = new QTreeWidget;
    arvore_robos->setColumnCount(2);
    arvore_robos->setHeaderLabels({t("robos.col_nome"), t("robos.col_ip")});
    arvore_robos->setAlternatingRowColors(true);
    arvore_robos->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position sent with this signal is relative to the tree's viewport, not to the window;
    // _menu_contexto_robos() relies on that when it looks up the row and places the menu.
    connect(arvore_robos, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { _menu_contexto_robos(pos); });
    connect(arvore_robos, &QTreeWidget::itemDoubleClicked, this, [this] { _editar_selecionado(); });
    QHeaderView* cab = arvore_robos->header();
    // With the last section stretching, Qt would ignore the fixed mode of the IP column; turned
    // off, the name column takes whatever width is left beside the 140 pixels.
    cab->setStretchLastSection(false);
    cab->setSectionResizeMode(0, QHeaderView::Stretch);
    cab->setSectionResizeMode(1, QHeaderView::Fixed);
    arvore_robos->setColumnWidth(1, 140);
    arvore_robos->setItemDelegate(new ui::widgets::DelegadoLinha(arvore_robos));
    ui::widgets::altura_em_linhas(arvore_robos, LINHAS_VISIVEIS);
    lay->addWidget(arvore_robos, 1);

    auto* botoes = new QHBoxLayout;
    botoes->setSpacing(6);
    btn_nova_area = new QPushButton(t("robos.nova_area"));
    connect(btn_nova_area, &QPushButton::clicked, this, [this] { _nova_area(); });
    btn_novo_robo = new QPushButton(t("robos.novo_robo"));
    connect(btn_novo_robo, &QPushButton::clicked, this, [this] { _novo_robo(); });
    btn_editar = new QPushButton(t("robos.editar"));
    connect(btn_editar, &QPushButton::clicked, this, [this] { _editar_selecionado(); });
    btn_remover = new QPushButton(t("robos.remover"));
    // The object name is what the style sheet matches: QPushButton#perigo turns red under the
    // pointer, and #primario below gets the filled look. Renaming one means renaming it in the
    // sheet too.
    btn_remover->setObjectName(QStringLiteral("perigo"));
    connect(btn_remover, &QPushButton::clicked, this, [this] { _remover_selecionado(); });
    btn_bls = new QPushButton(t("robos.importar_bls"));
    btn_bls->setToolTip(t("robos.importar_bls_dica"));
    connect(btn_bls, &QPushButton::clicked, this, [this] { _importar_bls(); });
    btn_exportar_bls = new QPushButton(t("robos.exportar_bls"));
    btn_exportar_bls->setToolTip(t("robos.exportar_bls_dica"));
    connect(btn_exportar_bls, &QPushButton::clicked, this, [this] { _exportar_bls(); });
    btn_scan = new QPushButton(t("robos.scan"));
    btn_scan->setObjectName(QStringLiteral("primario"));
    connect(btn_scan, &QPushButton::clicked, this, [this] { _abrir_scan(); });
    botoes->addWidget(btn_nova_area);
    botoes->addWidget(btn_novo_robo);
    botoes->addWidget(btn_editar);
    botoes->addWidget(btn_remover);
    botoes->addStretch(1);
    botoes->addWidget(btn_bls);
    botoes->addWidget(btn_exportar_bls);
    botoes->addWidget(btn_scan);
    lay->addLayout(botoes);

    // The first fill needs arvore_robos to exist, so it comes last. It also runs
    // _atualizar_barra_status() while the tab is still being built.
    _recarregar_arvore_robos();
    return pagina;
}

// Sorts the robots inside each area and leaves the areas in the order _areas_config() gives.
std::vector<MainWindow::AreaVista> MainWindow::_areas_exibidas() {
    std::vector<AreaVista> areas = _areas_config(false);
    for (AreaVista& area : areas)
        area.robos = _ordenados(std::move(area.robos));
    return areas;
}

void MainWindow::_recarregar_arvore_robos() { _preencher_arvore_robos(_areas_exibidas()); }

// Replaces the whole content: an area without robots still gets its row, and an empty list leaves
// an empty tree. Each area is expanded again, so branches the user had collapsed open up after
// every refill.
void MainWindow::_preencher_arvore_robos(const std::vector<AreaVista>& areas) {
    ui::widgets::esvaziar(arvore_robos);
    // Built outside the tree and inserted at once, as in the backup tree.
    QList<QTreeWidgetItem*> linhas_areas;
    linhas_areas.reserve(static_cast<qsizetype>(areas.size()));
    for (const AreaVista& area : areas) {
        auto* linha_area = new QTreeWidgetItem(QStringList{area.nome, QString()});
        QFont fonte = linha_area->font(0);
        fonte.setBold(true);
        linha_area->setFont(0, fonte);
        QList<QTreeWidgetItem*> linhas;
        linhas.reserve(static_cast<qsizetype>(area.robos.size()));
        for (const core::backup::Robo& r : area.robos)
            linhas.append(new QTreeWidgetItem(QStringList{r.name, r.ip}));
        // The area row takes ownership of its robot rows here, and the tree takes the area rows
        // below, so nothing is deleted by hand.
        linha_area->addChildren(linhas);
        linhas_areas.append(linha_area);
    }
    // Insertion comes before expansion because setExpanded() does nothing on an item that belongs
    // to no tree yet.
    arvore_robos->addTopLevelItems(linhas_areas);
    for (QTreeWidgetItem* linha_area : linhas_areas)
        linha_area->setExpanded(true);
    _atualizar_barra_status();
}

// Returns the area name and the robot name of the first selected row. Nothing selected gives two
// empty values, an area row gives {area, empty}, and robot "R1" under area "A" gives {"A", "R1"}.
// These are the displayed texts, so two rows with equal names cannot be told apart.
std::pair<std::optional<QString>, std::optional<QString>> MainWindow::_selecao_robos() {
    const QList<QTreeWidgetItem*> sel = arvore_robos->selectedItems();
    if (sel.isEmpty())
        return {std::nullopt, std::nullopt};
    QTreeWidgetItem* item = sel.first();
    if (!item->parent())
        return {item->text(0), std::nullopt};
    return {item->parent()->text(0), item->text(0)};
}

// Gives a pointer into the live configuration, so writing through it changes the configuration
// itself. Don't keep it across an insertion or removal in "areas", which may move the elements.
// The match is exact and case-sensitive, and the first of two equal names wins.
json* MainWindow::_area_por_nome(const QString& nome) {
    json& cfg = core::config::config();
    if (!cfg.is_object())
        return nullptr;
    auto it = cfg.find("areas");
    if (it == cfg.end() || !it->is_array())
        return nullptr;
    const std::string procurado = nome.toStdString();
    for (json& area : *it) {
        if (!area.is_object())
            continue;
        auto n = area.find("name");
        // The type test must come before get_ref(), which throws when the value is not a string;
        // entries without a usable name are just skipped.
        if (n != area.end() && n->is_string() && n->get_ref<const std::string&>() == procurado)
            return &area;
    }
    return nullptr;
}

// Call it after the configuration in memory has been changed. One list feeds both trees, so they
// show the same areas and the same robot order.
void MainWindow::_apos_mudanca_cadastro() {
    // A failed save is shown; the change stays in memory until the program closes, so the
    // trees show it all the same (else a second try is refused by something unseen).
    ui::dialogs::_salvar_config_ou_avisar(this);
    const std::vector<AreaVista> areas = _areas_exibidas();
    _preencher_arvore_robos(areas);
    _preencher_arvore_backup(areas, true);
}

void MainWindow::_menu_contexto_robos(const QPoint& pos) {
    QTreeWidgetItem* item = arvore_robos->itemAt(pos);
    if (!item)
        return;
    // The edit, new and remove commands take no row as argument, so the clicked row is made
    // current before one of them runs.
    arvore_robos->setCurrentItem(item);

    QMenu menu(this);
    const bool e_area = item->parent() == nullptr;
    QAction* editar = menu.addAction(e_area ? t("robos.ctx_editar_area") : t("robos.ctx_editar_robo"));
    // Stays null for a robot row, which is why the comparison below tests it first.
    QAction* novo = e_area ? menu.addAction(t("robos.ctx_novo_robo")) : nullptr;
    menu.addSeparator();
    QAction* remover = menu.addAction(e_area ? t("robos.ctx_remover_area") : t("robos.ctx_remover_robo"));

    // The chosen entry runs once the menu has closed.
    QAction* escolhida = menu.exec(arvore_robos->viewport()->mapToGlobal(pos));
    if (!escolhida)
        return;
    if (escolhida == editar)
        _editar_selecionado();
    else if (novo && escolhida == novo)
        _novo_robo();
    else if (escolhida == remover)
        _remover_selecionado();
}

}  // namespace ui::janela
