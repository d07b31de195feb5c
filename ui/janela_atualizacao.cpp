// Update check from the main window: the check thread, its report and the offer of a newer
// version in the update dialog.
#include "ui/janela.h"

#include "core/i18n.h"
#include "core/log.h"
#include "core/versao.h"
#include "ui/dialogs/atualizacao.h"

#include <QMessageBox>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include <system_error>

namespace ui::janela {

namespace atu = core::atualizacao;
using core::i18n::t;

void MainWindow::_verificar_atualizacoes(bool manual) {
    if (_verificando_atualizacao) {
        if (manual)
            _caixa(QMessageBox::Information, t("atu.menu"), t("atu.ja_verificando"));
        return;
    }
    _verificando_atualizacao = true;
    if (manual)
        statusBar()->showMessage(t("atu.verificando"));

    // The previous check has sent its report (the flag is cleared only by it): it is ending.
    if (_th_atualizacao.joinable())
        _th_atualizacao.join();

    std::function<InfoOpcional()> verificar = verificar_atualizacao;
    if (!verificar)
        verificar = [] { return atu::verificar(); };

    auto tarefa = [this, manual, verificar] {
        InfoOpcional info;
        QString erro;
        bool grave = true;
        try {
            info = verificar();
        } catch (const atu::SemVersaoPublicada& e) {
            erro = e.texto();
            grave = false;
        } catch (const atu::ErroAtualizacao& e) {
            erro = e.texto();
        } catch (...) {
            // Any other failure is still reported, or the flag would block every later check.
            info.reset();
            erro = t("atu.erro_inesperado", {{"erro", core::log::texto_excecao_atual()}});
        }
        if (!erro.isEmpty())
            info.reset();
        emit _atualizacao_pronta(info, erro, manual, grave);
    };

    try {
        _th_atualizacao = ui::ThreadQt(tarefa);
    } catch (const std::system_error&) {
        _on_atualizacao(std::nullopt, t("atu.erro_inesperado", {{"erro", core::log::texto_excecao_atual()}}), manual,
                        true);
    }
}

void MainWindow::_on_atualizacao(const InfoOpcional& info, const QString& erro, bool manual, bool grave) {
    _verificando_atualizacao = false;
    if (manual)
        _atualizar_barra_status();

    if (!erro.isEmpty() && !grave) {
        core::log::info(erro);
        if (manual)
            _caixa(QMessageBox::Information, t("atu.menu"), erro);
        return;
    }
    if (!erro.isEmpty()) {
        core::log::warning(t("log.atu_falhou", {{"erro", erro}}));
        if (manual)
            _caixa(QMessageBox::Warning, t("atu.menu"), erro);
        return;
    }
    if (!info) {
        if (manual)
            _caixa(QMessageBox::Information, t("atu.menu"),
                   t("atu.ja_atual", {{"versao", QString::fromUtf8(core::versao::VERSAO)}}));
        return;
    }
    if (!manual && (_ocupado || !isVisible())) {
        // Offered when the window is next restored from the tray while idle.
        _atualizacao_pendente = *info;
        if (_tray && ganchos.balao)
            ganchos.balao(_tray, QStringLiteral("Quorvex"), t("atu.tray_disponivel", {{"versao", info->versao}}),
                          _icone, 5000);
        return;
    }
    _oferecer_atualizacao(*info);
}

void MainWindow::_oferecer_atualizacao(const atu::InfoAtualizacao& info) {
    _atualizacao_pendente.reset();
    try {
        // Kept as a hidden child until the window goes, as every dialog of the window.
        auto* dialogo = new ui::dialogs::AtualizacaoDialog(this, info);
        dialogo->exec();
    } catch (...) {
        core::log::exception(t("log.atu_falhou", {{"erro", core::log::texto_excecao_atual()}}));
    }
}

}  // namespace ui::janela
