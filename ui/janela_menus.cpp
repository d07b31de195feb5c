// Menus, the language switch at run time and the re-translation of the whole window.
#include "ui/janela.h"

#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/visualizador.h"
#include "ui/theme.h"
#include "ui/traducao_qt.h"
#include "ui/widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>

#include <exception>

namespace ui::janela {

using core::config::json;
using core::i18n::t;

namespace {

// Qt shows a hovered menu entry's status tip as the bar's message, and its empty tip clears
// the bar: the counts the window wrote would be gone until it rewrites them. Empty tips are
// dropped, and the message a real tip covered comes back when the tip ends.
class FiltroDicas : public QObject {
public:
    explicit FiltroDicas(QMainWindow* janela) : QObject(janela), janela_(janela) {}

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto != janela_ || evento->type() != QEvent::StatusTip)
            return false;
        QStatusBar* barra = janela_->statusBar();
        const QString dica = static_cast<QStatusTipEvent*>(evento)->tip();
        if (dica.isEmpty()) {
            // Put back only when nothing else was written while the tip showed.
            if (coberta_ && barra->currentMessage() == dica_)
                barra->showMessage(*coberta_);
            coberta_.reset();
            return true;
        }
        if (!coberta_)
            coberta_ = barra->currentMessage();
        dica_ = dica;
        barra->showMessage(dica);
        return true;
    }

private:
    QMainWindow* janela_;
    std::optional<QString> coberta_;
    QString dica_;
};

}  // namespace

QString _instrucoes() { return t("instrucoes.html", {{"cor", ui::theme::CORES["marca_escura"]}}); }

void MainWindow::_montar_menu() {
    installEventFilter(new FiltroDicas(this));
    _menu_ajustes = menuBar()->addMenu(t("menu.ajustes"));

    _acao_cfg = new QAction(t("menu.configuracoes"), this);
    connect(_acao_cfg, &QAction::triggered, this, [this] { _abrir_config(); });
    _menu_ajustes->addAction(_acao_cfg);

    _menu_idioma = _menu_ajustes->addMenu(t("menu.idioma"));
    _grupo_idioma = new QActionGroup(this);
    _grupo_idioma->setExclusive(true);
    _acoes_idioma.clear();
    for (const core::i18n::Idioma& idioma : core::i18n::IDIOMAS) {
        const QString codigo = QString::fromUtf8(idioma.codigo);
        auto* acao = new QAction(QString::fromUtf8(idioma.nome), this);
        acao->setCheckable(true);
        acao->setData(codigo);
        connect(acao, &QAction::triggered, this, [this, codigo] { _aplicar_idioma(codigo); });
        _grupo_idioma->addAction(acao);
        _menu_idioma->addAction(acao);
        _acoes_idioma[codigo] = acao;
    }
    _marcar_idioma_atual();

    _menu_ajustes->addSeparator();
    _acao_sair = new QAction(t("menu.sair"), this);
    connect(_acao_sair, &QAction::triggered, this, [this] { sair_completo(); });
    _menu_ajustes->addAction(_acao_sair);

    _menu_ajuda = menuBar()->addMenu(t("menu.ajuda"));
    _acao_inst = new QAction(t("menu.instrucoes"), this);
    connect(_acao_inst, &QAction::triggered, this, [this] {
        auto* dlg = new ui::dialogs::TextoDialog(this, t("instrucoes.titulo"), _instrucoes());
        dlg->exec();
        dlg->deleteLater();
    });
    _menu_ajuda->addAction(_acao_inst);
    _acao_atu = new QAction(t("menu.verificar_atualizacoes"), this);
    connect(_acao_atu, &QAction::triggered, this, [this] { _verificar_atualizacoes(true); });
    _menu_ajuda->addAction(_acao_atu);
    _menu_ajuda->addSeparator();
    _acao_sobre = new QAction(t("menu.sobre"), this);
    connect(_acao_sobre, &QAction::triggered, this, [this] { _mostrar_sobre(); });
    _menu_ajuda->addAction(_acao_sobre);
}

void MainWindow::_marcar_idioma_atual() {
    QString atual;
    {
        auto trava = core::config::trava_dados();
        atual = core::config::texto(core::config::config(), "idioma");
    }
    if (auto it = _acoes_idioma.find(atual); it != _acoes_idioma.end())
        it->second->setChecked(true);
}

void MainWindow::_aplicar_idioma(const QString& codigo) {
    std::optional<json> anterior;  // none: the key was absent
    {
        auto trava = core::config::trava_dados();
        json& cfg = core::config::config();
        if (core::config::texto(cfg, "idioma") == codigo && core::config::membro(cfg, "idioma"))
            return;
        if (const json* v = core::config::membro(cfg, "idioma"))
            anterior = *v;
        cfg["idioma"] = codigo.toStdString();
    }
    try {
        core::config::salvar_config();
    } catch (...) {
        const QString erro = core::log::texto_excecao_atual();
        // Back to the language in force, in memory and in the menu; nothing was loaded yet.
        {
            auto trava = core::config::trava_dados();
            json& cfg = core::config::config();
            if (anterior)
                cfg["idioma"] = *anterior;
            else
                cfg.erase("idioma");
        }
        if (auto it = _acoes_idioma.find(codigo); it != _acoes_idioma.end())
            it->second->setChecked(false);
        _marcar_idioma_atual();
        core::log::error(t("log.salvar_config_falhou", {{"erro", erro}}));
        _caixa(QMessageBox::Critical, t("comum.erro"), t("comum.erro_salvar_idioma", {{"erro", erro}}));
        return;
    }
    ui::traducao_qt::aplicar(core::i18n::carregar(codigo));
    core::log::info(t("log.idioma_alterado", {{"idioma", core::i18n::nome_do_idioma(codigo)}}));
    _marcar_idioma_atual();
    _retraduzir();
}

void MainWindow::_retraduzir() {
    setWindowTitle(t("app.titulo"));
    lb_subtitulo->setText(t("app.subtitulo"));
    _menu_ajustes->setTitle(t("menu.ajustes"));
    _acao_cfg->setText(t("menu.configuracoes"));
    _menu_idioma->setTitle(t("menu.idioma"));
    _acao_sair->setText(t("menu.sair"));
    _menu_ajuda->setTitle(t("menu.ajuda"));
    _acao_inst->setText(t("menu.instrucoes"));
    _acao_atu->setText(t("menu.verificar_atualizacoes"));
    _acao_sobre->setText(t("menu.sobre"));

    abas->setTabText(0, t("aba.backup"));
    abas->setTabText(1, t("aba.robos"));
    abas->setTabText(2, t("aba.log"));

    lb_h1_backup->setText(t("backup.titulo"));
    arvore_backup->setHeaderLabels({t("backup.col_nome"), t("backup.col_ip"), t("backup.col_status")});
    arvore_backup->headerItem()->setTextAlignment(COL_IP, Qt::AlignCenter);
    arvore_backup->headerItem()->setTextAlignment(COL_STATUS, Qt::AlignCenter);
    lb_painel_status->setText(t("backup.painel_status"));
    btn_marcar_todos->setText(t("backup.marcar_todos"));
    btn_limpar_selecao->setText(t("backup.limpar_selecao"));
    btn_limpar_backups->setText(t("backup.limpar_antigos"));
    btn_agendar->setText(t("backup.agendar"));
    btn_parar->setText(t("backup.parar"));
    btn_iniciar->setText(t("backup.iniciar"));
    _atualizar_selecao();
    for (const auto& [ip, status] : _status_por_ip)
        if (auto it = _itens_por_ip.find(ip); it != _itens_por_ip.end())
            _pintar_status(it->second, status);

    lb_h1_robos->setText(t("robos.titulo"));
    btn_refresh->setText(t("robos.atualizar"));
    arvore_robos->setHeaderLabels({t("robos.col_nome"), t("robos.col_ip")});
    btn_nova_area->setText(t("robos.nova_area"));
    btn_novo_robo->setText(t("robos.novo_robo"));
    btn_editar->setText(t("robos.editar"));
    btn_remover->setText(t("robos.remover"));
    btn_bls->setText(t("robos.importar_bls"));
    btn_bls->setToolTip(t("robos.importar_bls_dica"));
    btn_exportar_bls->setText(t("robos.exportar_bls"));
    btn_exportar_bls->setToolTip(t("robos.exportar_bls_dica"));
    btn_scan->setText(t("robos.scan"));

    lb_h1_log->setText(t("log_ui.titulo"));
    btn_limpar_log->setText(t("log_ui.limpar"));

    if (_tray) {
        _tray->setToolTip(t("tray.tooltip"));
        if (QMenu* menu = _tray->contextMenu()) {
            const QList<QAction*> acoes = menu->actions();
            if (acoes.size() == 3) {
                acoes[0]->setText(t("tray.abrir"));
                acoes[2]->setText(t("tray.sair"));
            }
        }
    }
    _atualizar_barra_status();
}

}  // namespace ui::janela
