// Slots of the main window whose behaviour is added later: robot list editing, robot list
// files, the network scan, the settings dialog, the update check and the about box. Each one
// is wired to its button or menu entry already and does nothing visible yet.
#include "ui/janela.h"

namespace ui::janela {

void MainWindow::_importar_bls() {}

void MainWindow::_exportar_bls() {}

void MainWindow::_verificar_atualizacoes(bool manual) { Q_UNUSED(manual); }

void MainWindow::_on_atualizacao(const InfoOpcional& info, const QString& erro, bool manual, bool grave) {
    Q_UNUSED(info);
    Q_UNUSED(erro);
    Q_UNUSED(manual);
    Q_UNUSED(grave);
    _verificando_atualizacao = false;
}

void MainWindow::_oferecer_atualizacao(const core::atualizacao::InfoAtualizacao& info) {
    Q_UNUSED(info);
    _atualizacao_pendente.reset();
}

}  // namespace ui::janela
