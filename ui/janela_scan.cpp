// The Robots tab's network scan command.
#include "ui/janela.h"

#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/scan.h"

namespace ui::janela {

using core::i18n::t;

void MainWindow::_abrir_scan() {
    // One operation at a time: no scan while a backup runs, and nothing is said.
    if (_ocupado)
        return;
    try {
        // A new dialog for each opening, a child of the window. Closing it only asks a running
        // scan to stop, so it stays, hidden, until that scan has reported its end, then goes.
        auto* dlg = new ui::dialogs::ScanDialog(this, [this] { _apos_mudanca_cadastro(); });
        dlg->on_sem_gravar = [this] {
            _recarregar_arvore_robos();
            _recarregar_arvore_backup();
        };
        dlg->exec();
        dlg->_descartar_quando_livre();
    } catch (...) {
        core::log::exception(t("log.scan_erro", {{"erro", core::log::texto_excecao_atual()}}));
    }
}

}  // namespace ui::janela
