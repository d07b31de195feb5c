// Robot list import dialog: the review tree of the areas and robots read from a file, its ticks
// and area renames, and the import of the ticked new robots into the configuration.
#include "ui/dialogs/importar.h"

#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/comum.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <utility>

namespace ui::dialogs {

using core::config::json;
using core::i18n::t;

namespace {

// Index of the first area record named exactly `nome` (stored names compared as stored).
std::optional<std::size_t> indice_area(const json& areas, const QString& nome) {
    // A missing list stored as null, or a value of another type, gives the same answer as a name
    // that is not found.
    if (!areas.is_array())
        return std::nullopt;
    // With two areas of one name the first wins, so an import always merges into that one. Entries
    // that are not records are passed over but still counted, which keeps the result usable as an
    // index into the same list.
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (areas[i].is_object() && core::config::texto(areas[i], "name") == nome)
            return i;
    return std::nullopt;
}

// Takes the configuration lock itself and reads the live areas, so the answer holds only for the
// moment of the call. The import looks again in its own copy.
bool existe_area(const QString& nome) {
    auto trava = core::config::trava_dados();
    const json* areas = core::config::membro(core::config::config(), "areas");
    return areas && indice_area(*areas, nome).has_value();
}

// The name a robot row gets at import before any clash with its area is resolved: trimmed,
// or its address with "_" for an empty one.
QString nome_de_importacao(const QString& nome, const QString& ip) {
    const QString n = _aparar(nome);
    return n.isEmpty() ? QString(ip).replace(u'.', u'_') : n;
}

}  // namespace

// Takes over the read areas and the callback, builds the widgets and fills the tree last. The
// areas stay in the member because _preencher builds every row from them.
ImportarBlsDialog::ImportarBlsDialog(QWidget* parent, std::vector<core::bls::Area> areas, const QString& arquivo,
                                     std::optional<std::vector<QString>> ignoradas, OnAdd on_add_)
    : QDialog(parent), on_add(std::move(on_add_)), _areas(std::move(areas)) {
    setWindowTitle(t("bls.titulo_janela"));
    resize(680, 520);
    _propagando = false;

    auto* lay = _layout_dialogo(this);
    lay->addWidget(_titulo(t("bls.titulo")));

    std::size_t n_robos = 0;
    for (const auto& a : _areas)
        n_robos += a.robots.size();
    QString resumo = t("bls.resumo", {{"areas", _areas.size()}, {"robos", n_robos}});
    if (!arquivo.isEmpty())
        resumo = t("bls.resumo_arquivo", {{"arquivo", arquivo}, {"resumo", resumo}});
    // No list and an empty list both add nothing. Exactly one skipped entry has its own text,
    // since the singular is a separate catalogue key.
    if (ignoradas && !ignoradas->empty())
        resumo += t(ignoradas->size() == 1 ? "bls.resumo_ignorada" : "bls.resumo_ignoradas", {{"n", ignoradas->size()}});
    // Below the heading, the review scrolls where the screen is too small for it, as the scan
    // dialog does: a tree pressed narrower than it needs shows no name, and buttons cut texts.
    auto* conteudo = new QWidget;
    auto* lay_conteudo = new QVBoxLayout(conteudo);
    lay_conteudo->setContentsMargins(0, 0, 0, 0);
    lay_conteudo->setSpacing(lay->spacing());

    auto* lb_arquivo = new QLabel(resumo);
    lb_arquivo->setObjectName(QStringLiteral("legenda"));
    lb_arquivo->setTextFormat(Qt::PlainText);  // the file name comes from outside
    lb_arquivo->setWordWrap(true);
    lay_conteudo->addWidget(lb_arquivo);

    tree = new ui::widgets::ArvoreMarcavel();
    tree->setColumnCount(3);
    tree->setHeaderLabels({t("bls.col_nome"), t("bls.col_ip"), t("bls.col_situacao")});
    tree->setAlternatingRowColors(true);
    tree->setSelectionMode(QTreeWidget::NoSelection);
    tree->setFocusPolicy(Qt::NoFocus);
    QHeaderView* cab = tree->header();
    cab->setStretchLastSection(false);
    cab->setSectionResizeMode(BLS_NOME, QHeaderView::Stretch);
    cab->setSectionResizeMode(BLS_IP, QHeaderView::Fixed);
    cab->setSectionResizeMode(BLS_SIT, QHeaderView::Fixed);
    tree->setColumnWidth(BLS_IP, 130);
    tree->setColumnWidth(BLS_SIT, 150);
    tree->headerItem()->setTextAlignment(BLS_IP, Qt::AlignCenter);
    tree->setItemDelegate(new ui::widgets::DelegadoLinha(tree));
    // Robot ticks, area ticks and area renames all arrive through this one signal. Code that
    // changes rows itself blocks the tree's signals around the change.
    connect(tree, &QTreeWidget::itemChanged, this, &ImportarBlsDialog::_on_item_alterado);
    // Mouse events go to the viewport and not to the tree widget, so the filter is installed there
    // and eventFilter compares against it.
    tree->viewport()->installEventFilter(this);
    // The names column keeps room for a name to be read beside the two fixed ones: on a narrow
    // screen the dialog scrolls instead.
    tree->ensurePolished();
    // Measured after the style is applied, so the final font counts. With an indentation of 20, a
    // check box of 16 and an average character of 7 the names need 20 + 32 + 154 = 206 pixels; the
    // two fixed columns add 130 + 150, and the frame comes on top.
    const int nome_min = tree->indentation() + 2 * tree->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, tree) +
                         tree->fontMetrics().averageCharWidth() * 22;
    tree->setMinimumWidth(nome_min + tree->columnWidth(BLS_IP) + tree->columnWidth(BLS_SIT) + 2 * tree->frameWidth());
    lay_conteudo->addWidget(tree, 1);

    auto* dica = new QLabel(t("bls.dica"));
    dica->setObjectName(QStringLiteral("legenda"));
    dica->setWordWrap(true);
    lay_conteudo->addWidget(dica);

    auto* rodape = new QHBoxLayout();
    rodape->setSpacing(6);
    auto* btn_todos = new QPushButton(t("bls.marcar_todos"));
    connect(btn_todos, &QPushButton::clicked, this, [this] { _marcar_todos(true); });
    auto* btn_nenhum = new QPushButton(t("bls.desmarcar"));
    connect(btn_nenhum, &QPushButton::clicked, this, [this] { _marcar_todos(false); });
    auto* btn_importar = new QPushButton(t("bls.importar_selecionados"));
    btn_importar->setObjectName(QStringLiteral("primario"));
    connect(btn_importar, &QPushButton::clicked, this, &ImportarBlsDialog::_importar);
    auto* btn_fechar = new QPushButton(t("comum.cancelar"));
    connect(btn_fechar, &QPushButton::clicked, this, &ImportarBlsDialog::reject);
    rodape->addWidget(btn_todos);
    rodape->addWidget(btn_nenhum);
    rodape->addStretch(1);
    rodape->addWidget(btn_importar);
    rodape->addWidget(btn_fechar);
    lay_conteudo->addLayout(rodape);
    lay->addWidget(ui::widgets::rolagem_se_faltar_espaco(conteudo), 1);
    ui::widgets::minimo_pelo_layout(this, QSize(0, 0));

    _preencher();
}

// Collects the addresses of all areas, so a robot registered in another area counts as registered
// too. Addresses are compared as plain text. Damaged entries (a list or an address of the wrong
// type) are skipped, and the returned set is a copy that needs no lock.
std::set<QString> ImportarBlsDialog::_ips_cadastrados() {
    std::set<QString> ips;
    auto trava = core::config::trava_dados();
    const json* areas = core::config::membro(core::config::config(), "areas");
    if (!areas || !areas->is_array())
        return ips;
    for (const json& area : *areas) {
        const json* robos = core::config::membro(area, "robots");
        if (!robos || !robos->is_array())
            continue;
        for (const json& r : *robos)
            if (const json* ip = core::config::membro(r, "ip"); ip && ip->is_string())
                ips.insert(core::config::qtexto(*ip));
    }
    return ips;
}

// Rebuilds the tree from the areas as read, which drops ticks and renames made by the operator.
// Robots that can be imported start ticked, the others get no check box, and each area row then
// takes its state from its robots.
void ImportarBlsDialog::_preencher() {
    const std::set<QString> cadastrados = _ips_cadastrados();
    const QColor desabilitado = ui::theme::CORES.cor("desabilitado");

    // Every text and tick set below would otherwise raise itemChanged and run the handler on rows
    // that are only half built.
    tree->blockSignals(true);
    // The kept ticks point at a tree row, and clear() deletes the rows, so they are dropped first.
    _antes_do_clique.reset();
    tree->clear();
    for (const auto& area : _areas) {
        auto* pai = new QTreeWidgetItem(QStringList{area.name, QString(), QString()});
        pai->setFlags(pai->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        pai->setCheckState(BLS_NOME, Qt::Unchecked);
        QFont negrito = pai->font(BLS_NOME);
        negrito.setBold(true);
        pai->setFont(BLS_NOME, negrito);
        tree->addTopLevelItem(pai);

        // A new area whose name can never become a folder: its robots start unticked until
        // it is renamed.
        const QString nome_area = _aparar(area.name);
        // Only a new area can be refused. One that already exists is merged into whatever its name
        // looks like, so its robots start ticked.
        const bool area_recusada = !existe_area(nome_area) && !core::caminhos::nome_seguro(nome_area);
        for (const auto& robo : area.robots) {
            const bool novo = !cadastrados.count(robo.ip);
            // A name the import would refuse is shown refused now, not ticked as new.
            const bool recusado = novo && !core::caminhos::nome_seguro(nome_de_importacao(robo.name, robo.ip));
            // A registered address is reported before a bad name, because the name no longer
            // matters for a robot that cannot be imported anyway.
            const QString situacao = !novo ? t("bls.ip_cadastrado") : recusado ? t("bls.nome_recusado") : t("bls.novo");
            auto* filho = new QTreeWidgetItem(QStringList{robo.name, robo.ip, situacao});
            filho->setTextAlignment(BLS_IP, Qt::AlignCenter);
            if (novo && !recusado) {
                filho->setFlags(filho->flags() | Qt::ItemIsUserCheckable);
                filho->setCheckState(BLS_NOME, area_recusada ? Qt::Unchecked : Qt::Checked);
            } else {
                // No check box at all: a registered address cannot be imported again.
                filho->setFlags(filho->flags() & ~Qt::ItemIsUserCheckable);
                filho->setForeground(BLS_SIT, QBrush(desabilitado));
            }
            pai->addChild(filho);
        }
        pai->setExpanded(true);
        _atualizar_situacao_area(pai);
        // Needs the children in place. An area with three ticked new robots and one registered
        // robot counts three of three and shows a full tick.
        _sincronizar_area(pai);
    }
    tree->blockSignals(false);
}

// Sets the status text of an area row from its current name, at fill time and after a rename.
// Existence is tested first, so an existing area shows as a merge even if its name would be
// refused for a new one.
void ImportarBlsDialog::_atualizar_situacao_area(QTreeWidgetItem* pai) {
    const QString nome = _aparar(pai->text(BLS_NOME));
    if (existe_area(nome))
        pai->setText(BLS_SIT, t("bls.mescla"));
    else if (!core::caminhos::nome_seguro(nome))
        pai->setText(BLS_SIT, t("bls.nome_recusado"));  // a new area becomes a folder
    else
        pai->setText(BLS_SIT, t("bls.area_nova"));
}

// Undoes the tick changes that the presses of a double click make on an area row. The filter runs
// before the tree handles the press, so the states it stores are those from before the click. It
// only watches: the event is still passed on, and the tree goes on to handle it.
bool ImportarBlsDialog::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (tree && objeto == tree->viewport() && (tipo == QEvent::MouseButtonPress || tipo == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(evento);
        // A press of another button, or on empty space, gives no item. Such a press, like one on a
        // robot row, discards the stored ticks.
        QTreeWidgetItem* item = mouse->button() == Qt::LeftButton ? tree->itemAt(mouse->position().toPoint()) : nullptr;
        QTreeWidgetItem* pai = item && !item->parent() ? item : nullptr;
        if (tipo == QEvent::MouseButtonPress) {
            // The press of a double click's second half keeps the ticks taken at its first.
            const bool mesmo_clique = pai && _antes_do_clique && _antes_do_clique->pai == pai &&
                                      !_antes_do_clique->desde.hasExpired(QApplication::doubleClickInterval());
            if (!mesmo_clique) {
                _antes_do_clique.reset();
                if (pai) {
                    // The first entry is the area's own state and entry i + 1 belongs to child i.
                    // An area with three robots therefore stores four states, and the double click
                    // checks that count before it restores them.
                    TicksAntes antes{pai, {}, {pai->checkState(BLS_NOME)}};
                    antes.desde.start();
                    for (int i = 0; i < pai->childCount(); ++i)
                        antes.estados.push_back(pai->child(i)->checkState(BLS_NOME));
                    _antes_do_clique = std::move(antes);
                }
            }
        } else if (pai && _antes_do_clique && _antes_do_clique->pai == pai &&
                   _antes_do_clique->estados.size() == std::size_t(pai->childCount()) + 1) {
            // The double click renames the area: its presses change no tick.
            tree->blockSignals(true);
            // Rows without a check box are left out, as setting a state would give them one they
            // were made without.
            for (int i = 0; i < pai->childCount(); ++i)
                if (pai->child(i)->flags() & Qt::ItemIsUserCheckable)
                    pai->child(i)->setCheckState(BLS_NOME, _antes_do_clique->estados[std::size_t(i) + 1]);
            // The area's state is put back as stored. If the first press unticked a fully ticked
            // area, its robots and the area itself are all ticked again here.
            pai->setCheckState(BLS_NOME, _antes_do_clique->estados[0]);
            tree->blockSignals(false);
            // The stored ticks are used once; the next press takes new ones.
            _antes_do_clique.reset();
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

// Registered and refused robots have no check box flag, so neither the counting nor the bulk
// ticking touches them.
std::vector<QTreeWidgetItem*> ImportarBlsDialog::_filhos_marcaveis(QTreeWidgetItem* pai) {
    std::vector<QTreeWidgetItem*> filhos;
    for (int i = 0; i < pai->childCount(); ++i)
        if (QTreeWidgetItem* f = pai->child(i); f->flags() & Qt::ItemIsUserCheckable)
            filhos.push_back(f);
    return filhos;
}

// Derives the area's tick from its robots: two of three ticked gives a partial tick, three of
// three a full one. An area with no robot to tick is unticked, which is tested first because zero
// of zero would otherwise count as full. Callers block the tree's signals.
void ImportarBlsDialog::_sincronizar_area(QTreeWidgetItem* pai) {
    const auto filhos = _filhos_marcaveis(pai);
    std::size_t marcados = 0;
    for (QTreeWidgetItem* f : filhos)
        if (f->checkState(BLS_NOME) == Qt::Checked)
            ++marcados;
    Qt::CheckState estado = Qt::PartiallyChecked;
    if (filhos.empty() || marcados == 0)
        estado = Qt::Unchecked;
    else if (marcados == filhos.size())
        estado = Qt::Checked;
    if (pai->checkState(BLS_NOME) != estado)
        pai->setCheckState(BLS_NOME, estado);
}

// Copies one state to the robots that can be ticked. The area row itself is not changed, so
// callers follow with _sincronizar_area.
void ImportarBlsDialog::_aplicar_na_area(QTreeWidgetItem* pai, Qt::CheckState estado) {
    for (QTreeWidgetItem* f : _filhos_marcaveis(pai))
        f->setCheckState(BLS_NOME, estado);
}

void ImportarBlsDialog::_on_item_alterado(QTreeWidgetItem* item, int coluna) {
    // Changes of the status column, and changes made while an earlier one is being handled, are
    // ignored.
    if (coluna != BLS_NOME || _propagando || !item)
        return;
    _propagando = true;
    tree->blockSignals(true);
    try {
        // An area row arrives here for a tick or for a rename, and the signal does not tell which,
        // so both are handled: the status is refreshed and the tick is passed down.
        if (!item->parent()) {
            _atualizar_situacao_area(item);
            const Qt::CheckState estado = item->checkState(BLS_NOME);
            // Renaming a partly ticked area must keep the choice made among its robots, so a
            // partial state is not copied down.
            if (estado != Qt::PartiallyChecked)
                _aplicar_na_area(item, estado);
            // Ticking an area that has no robot to tick falls back to unticked here.
            _sincronizar_area(item);
        } else {
            _sincronizar_area(item->parent());
        }
    } catch (...) {
        // The error stops here so that the two lines below still run; otherwise the tree would
        // stay silent and later ticks would be ignored.
        core::log::exception(t("log.bls_erro", {{"erro", core::log::texto_excecao_atual()}}));
    }
    tree->blockSignals(false);
    _propagando = false;
}

// Works on all areas, including those with a refused name. If such a name is still there at
// import, _importar stops and reports it.
void ImportarBlsDialog::_marcar_todos(bool marcado) {
    const Qt::CheckState estado = marcado ? Qt::Checked : Qt::Unchecked;
    tree->blockSignals(true);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* pai = tree->topLevelItem(i);
        _aplicar_na_area(pai, estado);
        _sincronizar_area(pai);
    }
    tree->blockSignals(false);
}

// Gathers the ticked robots area by area into a copy, stores and saves the copy, then tells the
// caller and the operator. A refused area name, nothing to add or a failed save returns early and
// leaves the dialog open with its ticks.
void ImportarBlsDialog::_importar() try {
    // Read again now, since the configuration may have changed after the tree was filled.
    std::set<QString> cadastrados = _ips_cadastrados();
    int adicionados = 0;
    std::set<QString> areas_tocadas;
    QStringList recusados;     // robot names that cannot become a folder
    std::vector<QString> ips_novos;

    // The press works on a copy of the areas; the configuration takes it whole only when the
    // press succeeds, so every refusal leaves it exactly as it was.
    json antes;  // null: no "areas" key
    {
        auto trava = core::config::trava_dados();
        if (const json* a = core::config::membro(core::config::config(), "areas"))
            antes = *a;
    }
    // A stored value that is not a list is replaced only in the working copy; `antes` keeps it as
    // it was for the way back.
    json areas = antes.is_array() ? antes : json::array();

    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* pai = tree->topLevelItem(i);
        std::vector<QTreeWidgetItem*> marcados;
        for (int k = 0; k < pai->childCount(); ++k) {
            QTreeWidgetItem* f = pai->child(k);
            // A row without a check box reports itself as unticked, so registered and refused
            // robots stay out.
            if (f->checkState(BLS_NOME) == Qt::Checked && !cadastrados.count(f->text(BLS_IP)))
                marcados.push_back(f);
        }
        // Tested before the name, so a bad name on an area with nothing ticked does not stop the
        // import.
        if (marcados.empty())
            continue;

        // Taken from the row and not from the areas as read, so that a rename counts.
        const QString nome_area = _aparar(pai->text(BLS_NOME));
        if (nome_area.isEmpty()) {
            _caixa(QMessageBox::Warning, t("comum.aviso"), t("bls.area_sem_nome"));
            return;
        }
        // Searched in the working copy: if two rows carry the same new name, the second finds the
        // area made for the first and adds to it.
        std::optional<std::size_t> indice = indice_area(areas, nome_area);
        if (!indice && !core::caminhos::nome_seguro(nome_area)) {
            // A new area becomes a folder of the backup root.
            _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.area_nome_invalido", {{"nome", nome_area}}));
            return;
        }

        // Names have to be unique within their area only; the same name in another area is no
        // clash.
        std::set<QString> nomes_area;
        if (indice)
            if (const json* r = core::config::membro(areas[*indice], "robots"); r && r->is_array())
                for (const json& robo : *r)
                    nomes_area.insert(core::config::texto(robo, "name"));

        std::vector<std::pair<QString, QString>> novos;  // name, ip
        for (QTreeWidgetItem* f : marcados) {
            const QString ip = f->text(BLS_IP);
            QString nome = _aparar(f->text(BLS_NOME));
            if (nome.isEmpty())
                nome = QString(ip).replace(u'.', u'_');
            if (nomes_area.count(nome)) {
                nome += u'_' + ip.section(u'.', -1);
                // Still taken (a robot of that name at another address): count on.
                const QString base = nome;
                for (int n = 2; nomes_area.count(nome); ++n)
                    nome = base + u'_' + QString::number(n);
            }
            // Checked on the final name, after any suffix. A refused robot is noted for the
            // message and the others go on.
            if (!core::caminhos::nome_seguro(nome)) {
                recusados << nome;
                continue;
            }
            // Recorded at once, so the next ticked row of this area is compared with this name
            // too.
            nomes_area.insert(nome);
            cadastrados.insert(ip);
            novos.emplace_back(nome, ip);
        }
        if (novos.empty())
            continue;  // no area is made for a row that gives no robot

        if (!indice) {
            areas.push_back(json{{"name", core::config::utf8(nome_area)}, {"robots", json::array()}});
            indice = areas.size() - 1;
        }
        // The reference is taken after a new area was appended, because growing the list can move
        // its elements. A missing or damaged robot list starts empty.
        json& robos = areas[*indice]["robots"];
        if (!robos.is_array())
            robos = json::array();
        for (const auto& [nome, ip] : novos) {
            robos.push_back(json{{"name", core::config::utf8(nome)},
                                 {"ip", core::config::utf8(ip)},
                                 {"user", ""},
                                 {"password", ""}});
            ips_novos.push_back(ip);
            ++adicionados;
        }
        // A set, so two rows that went into the same area count as one in the closing message.
        areas_tocadas.insert(nome_area);
    }

    // Nothing has been stored so far. The message tells apart ticks that gave nothing new from
    // robots that were all refused by name.
    if (adicionados == 0) {
        if (recusados.isEmpty())
            _caixa(QMessageBox::Information, t("comum.info"), t("bls.nenhum_novo"));
        else
            _caixa(QMessageBox::Warning, t("comum.aviso"),
                   t("bls.nomes_invalidos", {{"nomes", recusados.join(QStringLiteral(", "))}}));
        return;
    }

    {
        auto trava = core::config::trava_dados();
        core::config::config()["areas"] = areas;
    }
    // A password kept unreadable for one of these addresses belonged to a robot that is gone:
    // the new robots use the default password.
    for (const QString& ip : ips_novos)
        core::config::senha_editada(ip);

    try {
        core::config::salvar_config();
    } catch (...) {
        // Nothing of this press stays: the configuration goes back to what is on disk and the
        // operator can press again.
        const QString erro = core::log::texto_excecao_atual();
        {
            // If there was no areas key before, the key is erased and not left behind as null.
            auto trava = core::config::trava_dados();
            json& cfg = core::config::config();
            if (antes.is_null())
                cfg.erase("areas");
            else
                cfg["areas"] = antes;
        }
        core::log::error(t("log.salvar_config_falhou", {{"erro", erro}}));
        _caixa(QMessageBox::Critical, t("comum.erro"), t("bls.erro_salvar", {{"erro", erro}}));
        return;
    }

    if (on_add) {
        // The robots are already saved at this point, so an error in the callback is only logged
        // and the success message still follows.
        try {
            on_add();
        } catch (...) {
            core::log::exception(t("log.bls_erro", {{"erro", core::log::texto_excecao_atual()}}));
        }
    }
    _caixa(QMessageBox::Information, t("comum.pronto"),
           t("bls.importados", {{"n", adicionados}, {"areas", areas_tocadas.size()}}));
    // A press can import some robots and refuse others; the refused names are then listed in a
    // second box.
    if (!recusados.isEmpty())
        _caixa(QMessageBox::Warning, t("comum.aviso"),
               t("bls.nomes_invalidos", {{"nomes", recusados.join(QStringLiteral(", "))}}));
    // Closes the dialog only after the messages, which have it as their parent.
    accept();
} catch (...) {
    // Runs as a slot, so the error is logged here and does not travel into Qt's event loop.
    core::log::exception(t("log.bls_erro", {{"erro", core::log::texto_excecao_atual()}}));
}

// The qualified call is needed: inside the class the plain name finds this member, which takes no
// parent.
void ImportarBlsDialog::_caixa(QMessageBox::Icon icone, const QString& titulo, const QString& texto) {
    ui::dialogs::_caixa(this, icone, titulo, texto);
}

}  // namespace ui::dialogs
