// Backup tab: the checkable tree, the busy state, manual runs, the schedule, Stop and pruning.
#include "ui/janela.h"

#include "core/i18n.h"
#include "core/log.h"
#include "ui/widgets.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <system_error>

namespace ui::janela {

using core::i18n::N_;
using core::i18n::t;
namespace motor = core::backup;

namespace {

// A row shows "status." + the engine's value; these are the keys that can be formed.
[[maybe_unused]] constexpr const char* CHAVES_STATUS[] = {
    N_("status.iniciado"),
    N_("status.concluido"),
    N_("status.incompleto"),
    N_("status.erro"),
};

QString chave_status(const QString& status) { return QStringLiteral("status.") + status; }

// While a row's status text and colours change, the tree's model is kept quiet and the view
// repainted once: for each changed cell the view would otherwise walk every row above it to place
// the cell (its rows need not be of one height), so a batch cost the square of the robot count.
// A status text or colour never changes a row's height.
void pintar_status_calado(QTreeWidgetItem* item, const QString& status, const QString& texto) {
    item->setText(COL_STATUS, texto);
    if (const ui::widgets::EstiloStatus* e = ui::widgets::estilo_status(status))
        ui::widgets::pintar_linha(item, 3, QString::fromLatin1(e->fundo), QString::fromLatin1(e->texto));
}

// So too for ticks: a tick never changes a row's height, so a change of many ticks is made with
// the model quiet and shown by one repaint, and assistive tools hear of it once per area.
void avisar_marcas(QTreeWidget* arvore, QTreeWidgetItem* area) {
    arvore->viewport()->update();
#if QT_CONFIG(accessibility)
    if (!QAccessible::isActive() || area->childCount() == 0)
        return;
    QAccessibleTableModelChangeEvent evento(arvore, QAccessibleTableModelChangeEvent::DataChanged);
    evento.setFirstRow(0);
    evento.setLastRow(area->childCount() - 1);
    evento.setFirstColumn(COL_NOME);
    evento.setLastColumn(COL_NOME);
    QAccessible::updateAccessibility(&evento);
#else
    Q_UNUSED(area);
#endif
}

// An area row: ticking it ticks or unticks all its robots as Qt's own tristate rows do, but
// quietly (one change per robot reached the view, which placed each by walking the rows above
// it); the tree then hears one change, of the area row, and the window counts that area again.
class LinhaArea : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    void setData(int coluna, int papel, const QVariant& valor) override {
        QTreeWidget* arvore = treeWidget();
        // A model kept quiet already belongs to a caller that shows the change itself.
        if (papel != Qt::CheckStateRole || !arvore || childCount() == 0 || arvore->model()->signalsBlocked() ||
            static_cast<Qt::CheckState>(valor.toInt()) == Qt::PartiallyChecked) {
            QTreeWidgetItem::setData(coluna, papel, valor);
            return;
        }
        {
            const QSignalBlocker calado(arvore->model());
            QTreeWidgetItem::setData(coluna, papel, valor);
        }
        avisar_marcas(arvore, this);
        emitDataChanged();
    }
};

// True when the row shows a status text or a colour: clearing a row that has neither changes
// nothing to be seen, and each cleared role costs a copy of the row's data.
bool pintada(const QTreeWidgetItem* item) {
    if (!item->text(COL_STATUS).isEmpty())
        return true;
    for (int c = 0; c < 3; ++c)
        if (item->data(c, Qt::BackgroundRole).isValid() || item->data(c, Qt::ForegroundRole).isValid())
            return true;
    return false;
}

}  // namespace

QWidget* MainWindow::_montar_aba_backup() {
    auto* pagina = new QWidget;
    auto* lay = new QVBoxLayout(pagina);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->setSpacing(8);

    auto* topo = new QHBoxLayout;
    lb_h1_backup = _h1(t("backup.titulo"));
    topo->addWidget(lb_h1_backup);
    topo->addStretch(1);
    lb_selecao = new QLabel(t("backup.nenhum_selecionado"));
    lb_selecao->setObjectName(QStringLiteral("legenda"));
    topo->addWidget(lb_selecao);
    lay->addLayout(topo);

    auto* divisor = new QSplitter(Qt::Vertical);

    arvore_backup = new ui::widgets::ArvoreMarcavel();
    arvore_backup->setColumnCount(3);
    arvore_backup->setHeaderLabels({t("backup.col_nome"), t("backup.col_ip"), t("backup.col_status")});
    arvore_backup->setAlternatingRowColors(true);
    arvore_backup->setSelectionMode(QAbstractItemView::NoSelection);
    arvore_backup->setFocusPolicy(Qt::NoFocus);
    QHeaderView* cab = arvore_backup->header();
    cab->setStretchLastSection(false);
    cab->setSectionResizeMode(COL_NOME, QHeaderView::Stretch);
    cab->setSectionResizeMode(COL_IP, QHeaderView::Fixed);
    cab->setSectionResizeMode(COL_STATUS, QHeaderView::Fixed);
    arvore_backup->setColumnWidth(COL_IP, 130);
    arvore_backup->setColumnWidth(COL_STATUS, 110);
    arvore_backup->setItemDelegate(new ui::widgets::DelegadoLinha(arvore_backup));
    arvore_backup->headerItem()->setTextAlignment(COL_IP, Qt::AlignCenter);
    arvore_backup->headerItem()->setTextAlignment(COL_STATUS, Qt::AlignCenter);
    connect(arvore_backup, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int coluna) { _on_linha_backup_alterada(item, coluna); });
    divisor->addWidget(arvore_backup);

    auto* painel_status = new QWidget;
    auto* lay_painel = new QVBoxLayout(painel_status);
    lay_painel->setContentsMargins(0, 6, 0, 0);
    lay_painel->setSpacing(4);
    lb_painel_status = new QLabel(t("backup.painel_status"));
    lb_painel_status->setObjectName(QStringLiteral("h2"));
    lay_painel->addWidget(lb_painel_status);
    txt_status = new QPlainTextEdit;
    txt_status->setReadOnly(true);
    txt_status->setMaximumBlockCount(2000);
    txt_status->setPlainText(t("backup.pronto"));
    lay_painel->addWidget(txt_status);
    divisor->addWidget(painel_status);

    // The list is the tab's content: where height is short, the panel gives way first.
    ui::widgets::altura_em_linhas(arvore_backup, LINHAS_VISIVEIS);
    txt_status->setMinimumHeight(txt_status->fontMetrics().lineSpacing() + 2 * txt_status->frameWidth() +
                                 2 * static_cast<int>(txt_status->document()->documentMargin()));
    divisor->setStretchFactor(0, 3);
    divisor->setStretchFactor(1, 2);
    // A drag of the handle stops at each side's minimum instead of folding the list away.
    divisor->setChildrenCollapsible(false);
    lay->addWidget(divisor, 1);

    auto* botoes = new QHBoxLayout;
    botoes->setSpacing(6);
    btn_marcar_todos = new QPushButton(t("backup.marcar_todos"));
    connect(btn_marcar_todos, &QPushButton::clicked, this, [this] { _marcar_todos(true); });
    btn_limpar_selecao = new QPushButton(t("backup.limpar_selecao"));
    connect(btn_limpar_selecao, &QPushButton::clicked, this, [this] { _marcar_todos(false); });
    botoes->addWidget(btn_marcar_todos);
    botoes->addWidget(btn_limpar_selecao);
    botoes->addStretch(1);
    btn_limpar_backups = new QPushButton(t("backup.limpar_antigos"));
    connect(btn_limpar_backups, &QPushButton::clicked, this, [this] { _executar_limpeza(); });
    btn_agendar = new QPushButton(t("backup.agendar"));
    connect(btn_agendar, &QPushButton::clicked, this, [this] { _agendar(); });
    btn_parar = new QPushButton(t("backup.parar"));
    btn_parar->setObjectName(QStringLiteral("perigo"));
    btn_parar->setEnabled(false);
    connect(btn_parar, &QPushButton::clicked, this, [this] { _parar(); });
    btn_iniciar = new QPushButton(t("backup.iniciar"));
    btn_iniciar->setObjectName(QStringLiteral("primario"));
    btn_iniciar->setEnabled(false);
    connect(btn_iniciar, &QPushButton::clicked, this, [this] { _iniciar_backup(); });
    botoes->addWidget(btn_limpar_backups);
    botoes->addWidget(btn_agendar);
    botoes->addWidget(btn_parar);
    botoes->addWidget(btn_iniciar);
    lay->addLayout(botoes);

    auto* linha_prog = new QHBoxLayout;
    progresso = new QProgressBar;
    progresso->setRange(0, 100);
    progresso->setValue(0);
    progresso->setFormat(QString());
    linha_prog->addWidget(progresso, 1);
    lb_progresso = new QLabel(QStringLiteral("0/0"));
    lb_progresso->setObjectName(QStringLiteral("legenda"));
    linha_prog->addWidget(lb_progresso);
    lay->addLayout(linha_prog);

    _recarregar_arvore_backup();
    return pagina;
}

void MainWindow::_recarregar_arvore_backup(bool preservar) { _preencher_arvore_backup(_areas_exibidas(), preservar); }

void MainWindow::_preencher_arvore_backup(const std::vector<AreaVista>& areas, bool preservar) {
    // The rows are made outside the tree and handed to it in one insertion (added one by one to
    // a row in the tree, each told the view of itself); the old rows leave it in one step and are
    // freed later, so until then the ticks to keep are read from them.
    arvore_backup->blockSignals(true);
    ui::widgets::esvaziar(arvore_backup);
    decltype(_itens_por_ip) antigas;
    antigas.swap(_itens_por_ip);
    if (!preservar)
        antigas.clear();
    _linhas_marcadas.clear();
    // Every robot row starts as a copy of this one; the copies share its data until they change.
    QTreeWidgetItem modelo(QStringList{QString(), QString(), QString()});
    modelo.setFlags(modelo.flags() | Qt::ItemIsUserCheckable);
    modelo.setCheckState(COL_NOME, Qt::Unchecked);
    modelo.setTextAlignment(COL_IP, Qt::AlignCenter);
    modelo.setTextAlignment(COL_STATUS, Qt::AlignCenter);
    QList<QTreeWidgetItem*> linhas_areas;
    linhas_areas.reserve(static_cast<qsizetype>(areas.size()));
    for (const AreaVista& area : areas) {
        auto* linha_area = new LinhaArea(QStringList{area.nome, QString(), QString()});
        linha_area->setFlags(linha_area->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        linha_area->setCheckState(COL_NOME, Qt::Unchecked);
        QFont fonte = linha_area->font(COL_NOME);
        fonte.setBold(true);
        linha_area->setFont(COL_NOME, fonte);
        QList<QTreeWidgetItem*> linhas;
        linhas.reserve(static_cast<qsizetype>(area.robos.size()));
        for (const motor::Robo& r : area.robos) {
            auto* linha = new QTreeWidgetItem(modelo);
            linha->setText(COL_NOME, r.name);
            linha->setText(COL_IP, r.ip);
            const auto antiga = antigas.find(r.ip);
            const bool marcada = antiga != antigas.end() && antiga->second->checkState(COL_NOME) == Qt::Checked;
            if (marcada)
                linha->setCheckState(COL_NOME, Qt::Checked);
            linhas.append(linha);
            // The count is kept as the rows are made; of rows sharing an address the later one counts.
            auto [it, nova] = _itens_por_ip.try_emplace(r.ip, linha);
            if (!nova) {
                _linhas_marcadas.erase(it->second);
                it->second = linha;
            }
            if (marcada)
                _linhas_marcadas.insert(linha);
        }
        linha_area->addChildren(linhas);
        linhas_areas.append(linha_area);
    }
    arvore_backup->addTopLevelItems(linhas_areas);
    for (QTreeWidgetItem* linha_area : linhas_areas)
        linha_area->setExpanded(true);
    arvore_backup->blockSignals(false);
    _atualizar_selecao();
}

std::vector<motor::ItemLote> MainWindow::_robos_marcados() {
    // Copies of the records, in configuration order; the batch never holds a reference
    // into the live configuration.
    std::vector<motor::ItemLote> robos;
    for (const AreaVista& area : _areas_config())
        for (const motor::Robo& r : area.robos) {
            auto it = _itens_por_ip.find(r.ip);
            if (it != _itens_por_ip.end() && it->second->checkState(COL_NOME) == Qt::Checked)
                robos.emplace_back(area.nome, r);
        }
    return robos;
}

void MainWindow::_marcar_todos(bool marcado) {
    const Qt::CheckState alvo = marcado ? Qt::Checked : Qt::Unchecked;
    arvore_backup->blockSignals(true);
    {
        const QSignalBlocker calado(arvore_backup->model());  // see avisar_marcas
        for (int i = 0; i < arvore_backup->topLevelItemCount(); ++i) {
            QTreeWidgetItem* area = arvore_backup->topLevelItem(i);
            area->setCheckState(COL_NOME, alvo);
            for (int j = 0; j < area->childCount(); ++j)
                area->child(j)->setCheckState(COL_NOME, alvo);
        }
    }
    for (int i = 0; i < arvore_backup->topLevelItemCount(); ++i)
        avisar_marcas(arvore_backup, arvore_backup->topLevelItem(i));
    arvore_backup->blockSignals(false);
    _recontar_selecao();
}

void MainWindow::_recontar_selecao() {
    _linhas_marcadas.clear();
    for (const auto& [ip, item] : _itens_por_ip) {
        ++_linhas_contadas;
        if (item->checkState(COL_NOME) == Qt::Checked)
            _linhas_marcadas.insert(item);
    }
    _atualizar_selecao();
}

void MainWindow::_on_linha_backup_alterada(QTreeWidgetItem* item, int coluna) {
    // Status texts and colours change rows all through a batch: only a tick changes the count,
    // by one row, or by the rows of one area when the area's own tick changed them quietly.
    if (coluna != COL_NOME || !item)
        return;
    const auto contar = [this](QTreeWidgetItem* linha) {
        const bool marcada = linha->checkState(COL_NOME) == Qt::Checked;
        if (marcada == (_linhas_marcadas.count(linha) > 0))
            return false;
        // Of rows sharing an address only the one the window finds by it counts.
        auto it = _itens_por_ip.find(linha->text(COL_IP));
        if (it == _itens_por_ip.end() || it->second != linha)
            return false;
        if (marcada)
            _linhas_marcadas.insert(linha);
        else
            _linhas_marcadas.erase(linha);
        return true;
    };
    bool mudou = false;
    if (item->parent())
        mudou = contar(item);
    else
        for (int i = 0; i < item->childCount(); ++i)
            mudou = contar(item->child(i)) || mudou;
    if (mudou)
        _atualizar_selecao();
}

void MainWindow::_atualizar_selecao() {
    if (!lb_selecao || !btn_iniciar)
        return;
    const long long n = static_cast<long long>(_linhas_marcadas.size());
    lb_selecao->setText(n == 0 ? t("backup.nenhum_selecionado") : t("backup.n_selecionados", {{"n", n}}));
    btn_iniciar->setEnabled(n > 0 && !_ocupado);
}

void MainWindow::_definir_ocupado(bool ocupado) {
    _ocupado = ocupado;
    btn_agendar->setEnabled(!ocupado);
    btn_limpar_backups->setEnabled(!ocupado);
    btn_parar->setEnabled(ocupado);
    btn_marcar_todos->setEnabled(!ocupado);
    btn_limpar_selecao->setEnabled(!ocupado);
    arvore_backup->travada = ocupado;
    _atualizar_selecao();
}

void MainWindow::_escrever_status(const QString& msg) { txt_status->appendPlainText(msg); }

void MainWindow::_on_progresso(int feitos, int total) {
    // Whole percent by integer arithmetic, so 57 of 100 shows 57.
    long long pct = 0;
    if (total > 0)
        pct = static_cast<long long>(feitos) * 100 / total;
    progresso->setValue(static_cast<int>(std::clamp(pct, 0LL, 100LL)));
    ui::widgets::texto_avisado_por_turno(lb_progresso, QString::number(feitos) + QLatin1Char('/') + QString::number(total));
}

void MainWindow::_on_status_robo(const QString& nome, const QString& ip, const QString& status) {
    Q_UNUSED(nome);  // rows are found by address only
    _status_por_ip[ip] = status;
    if (auto it = _itens_por_ip.find(ip); it != _itens_por_ip.end())
        _pintar_status(it->second, status);
}

void MainWindow::_pintar_status(QTreeWidgetItem* item, const QString& status) {
    {
        const QSignalBlocker calado(arvore_backup->model());
        pintar_status_calado(item, status, t(chave_status(status)));
    }
    arvore_backup->viewport()->update();
}

void MainWindow::_iniciar_backup() {
    if (_ocupado)
        return;
    std::vector<motor::ItemLote> robos = _robos_marcados();
    if (robos.empty()) {
        _caixa(QMessageBox::Warning, t("comum.aviso"), t("backup.selecione_um"));
        return;
    }
    _definir_ocupado(true);
    txt_status->clear();
    progresso->setValue(0);
    ui::widgets::texto_avisado_por_turno(lb_progresso, QStringLiteral("0/") + QString::number(robos.size()));
    {
        const QSignalBlocker calado(arvore_backup->model());  // as in _pintar_status
        for (const auto& [area, robo] : robos) {
            _status_por_ip.erase(robo.ip);
            if (auto it = _itens_por_ip.find(robo.ip); it != _itens_por_ip.end() && pintada(it->second)) {
                it->second->setText(COL_STATUS, QString());
                ui::widgets::pintar_linha(it->second, 3);
            }
        }
    }
    arvore_backup->viewport()->update();
    motor::scheduler_stop.clear();
    _escrever_status(t("backup.iniciando", {{"n", static_cast<long long>(robos.size())}}));

    _juntar_execucoes();
    try {
        _th_lote = std::thread([this, robos = std::move(robos)]() mutable { _thread_backup(std::move(robos)); });
    } catch (const std::system_error&) {
        const QString erro = core::log::texto_excecao_atual();
        core::log::exception(t("log.lote_falhou", {{"erro", erro}}));
        _escrever_status(t("backup.lote_falhou", {{"erro", erro}}));
        _definir_ocupado(false);
    }
}

void MainWindow::_thread_backup(std::vector<motor::ItemLote> robos) {
    SinaisBackup* s = sinais.get();
    try {
        motor::ProgressCb progresso_cb = [s](int feitos, int total) { emit s->progresso(feitos, total); };
        motor::StatusCb status_cb = [s](const QString& nome, const QString& ip, const QString& status) {
            emit s->status(nome, ip, status);
        };
        motor::resultados.clear();
        ganchos.backup_selecionados(robos, progresso_cb, status_cb);
        long long ok = 0, inc = 0, falha = 0;
        for (const motor::ResultadoBackup& r : motor::resultados.snapshot()) {
            if (!r.sucesso)
                ++falha;
            else if (r.completo)
                ++ok;
            else
                ++inc;
        }
        emit s->mensagem(t("backup.resumo", {{"ok", ok},
                                             {"inc", inc},
                                             {"falha", falha},
                                             {"total", static_cast<long long>(robos.size())}}));
    } catch (...) {
        // The window waits for lote_fim to leave its busy state: report and go on to it.
        const QString erro = core::log::texto_excecao_atual();
        try {
            core::log::exception(t("log.lote_falhou", {{"erro", erro}}));
            emit s->mensagem(t("backup.lote_falhou", {{"erro", erro}}));
        } catch (...) {
        }
    }
    emit s->lote_fim();
}

void MainWindow::_on_lote_fim() {
    // After a batch of a whole plant each of these steps has thousands of rows to make or paint:
    // each takes a turn of the event loop of its own (the first, too, apart from the batch's last
    // reports), so the window answers between them. The backup tree is not drawn from its rebuild
    // until its results are painted (it would show every row without status for a moment); the
    // busy state ends with the last step.
    arvore_backup->setUpdatesEnabled(false);
    QTimer::singleShot(0, this, [this] {
        _recarregar_arvore_backup();
        QTimer::singleShot(0, this, [this] {
            _recarregar_arvore_robos();
            QTimer::singleShot(0, this, [this] {
                _aplicar_resultados();
                arvore_backup->setUpdatesEnabled(true);
                _atualizar_barra_status();
                _definir_ocupado(false);
            });
        });
    });
}

void MainWindow::_aplicar_resultados() {
    // One quiet model and one repaint for all rows, as in _pintar_status; three texts to show.
    const QString valores[] = {QString::fromLatin1(motor::STATUS_CONCLUIDO),
                               QString::fromLatin1(motor::STATUS_INCOMPLETO), QString::fromLatin1(motor::STATUS_ERRO)};
    const QString textos[] = {t(chave_status(valores[0])), t(chave_status(valores[1])), t(chave_status(valores[2]))};
    {
        const QSignalBlocker calado(arvore_backup->model());
        for (const motor::ResultadoBackup& r : motor::resultados.snapshot()) {
            auto it = _itens_por_ip.find(r.ip);
            if (it == _itens_por_ip.end())
                continue;
            const int k = r.sucesso && r.completo ? 0 : r.sucesso ? 1 : 2;
            _status_por_ip[r.ip] = valores[k];
            pintar_status_calado(it->second, valores[k], textos[k]);
        }
    }
    arvore_backup->viewport()->update();
}

void MainWindow::_executar_limpeza() {
    if (_ocupado)
        return;
    txt_status->clear();
    _escrever_status(t("backup.limpando"));

    _juntar_limpezas(false);
    auto fim = std::make_shared<std::atomic<bool>>(false);
    SinaisBackup* s = sinais.get();
    std::function<void()> limpar = ganchos.limpar_backups;
    auto tarefa = [s, fim, limpar] {
        try {
            limpar();
            emit s->mensagem(t("backup.limpeza_concluida"));
        } catch (const motor::ErroLimpeza& e) {
            // The folders deleted so far stay deleted; the panel must not keep saying it is working.
            try {
                core::log::error(t("log.limpeza_falhou", {{"erro", e.erro}}));
                emit s->mensagem(t("backup.limpeza_falhou", {{"caminho", e.pasta}, {"erro", e.erro}}));
            } catch (...) {
            }
        } catch (...) {
            try {
                const QString erro = core::log::texto_excecao_atual();
                core::log::exception(t("log.limpeza_falhou", {{"erro", erro}}));
                emit s->mensagem(t("backup.limpeza_falhou", {{"caminho", QString()}, {"erro", erro}}));
            } catch (...) {
            }
        }
        fim->store(true);
    };
    try {
        _limpezas.push_back(Limpeza{std::thread(tarefa), fim});
    } catch (const std::system_error&) {
        core::log::exception(t("log.limpeza_falhou", {{"erro", core::log::texto_excecao_atual()}}));
    }
}

void MainWindow::_agendar() {
    if (_ocupado)
        return;
    bool ok = false;
    const int mins = QInputDialog::getInt(this, t("backup.agendar_titulo"), t("backup.agendar_pergunta"), 60, 1,
                                          10080, 1, &ok);
    if (!ok || _ocupado)
        return;
    _definir_ocupado(true);
    txt_status->clear();
    motor::scheduler_stop.clear();
    _escrever_status(t("backup.agendado", {{"mins", mins}}));

    _juntar_execucoes();
    try {
        _th_agenda = std::thread([this, mins] { _thread_agenda(mins); });
    } catch (const std::system_error&) {
        const QString erro = core::log::texto_excecao_atual();
        core::log::exception(t("log.agenda_falhou", {{"erro", erro}}));
        _escrever_status(t("backup.agenda_falhou", {{"erro", erro}}));
        _definir_ocupado(false);
    }
}

void MainWindow::_thread_agenda(int mins) {
    SinaisBackup* s = sinais.get();
    try {
        motor::ProgressCb progresso_cb = [s](int feitos, int total) { emit s->progresso(feitos, total); };
        motor::StatusCb status_cb = [s](const QString& nome, const QString& ip, const QString& status) {
            emit s->status(nome, ip, status);
        };
        const std::chrono::milliseconds passo = ganchos.passo_espera;
        while (!motor::scheduler_stop.is_set()) {
            emit s->mensagem(t("backup.agenda_iniciando"));
            motor::resultados.clear();
            ganchos.backup_todos(progresso_cb, status_cb);
            if (motor::scheduler_stop.is_set())
                break;
            emit s->mensagem(t("backup.agenda_proximo", {{"mins", mins}}));
            // One step per second of the wait; Stop ends it at once.
            const long long passos = static_cast<long long>(mins) * 60;
            for (long long i = 0; i < passos; ++i)
                if (motor::scheduler_stop.wait(passo))
                    break;
        }
    } catch (...) {
        // A run that cannot start (a malformed setting) ends the schedule with its reason.
        const QString erro = core::log::texto_excecao_atual();
        try {
            core::log::exception(t("log.agenda_falhou", {{"erro", erro}}));
            emit s->mensagem(t("backup.agenda_falhou", {{"erro", erro}}));
        } catch (...) {
        }
    }
    emit s->agenda_fim();
}

void MainWindow::_on_agenda_fim() {
    _escrever_status(t("backup.agenda_parada"));
    _on_lote_fim();
}

void MainWindow::_parar() {
    motor::scheduler_stop.set();
    _escrever_status(t("backup.parando"));
}

}  // namespace ui::janela
