// Tray, the close question and the full exit.
#include "ui/janela.h"

#include "core/ftp.h"
#include "core/i18n.h"
#include "core/log.h"
#include "ui/tray.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

namespace ui::janela {

using core::i18n::t;

namespace {

// Runs `mostrar` once the notification area has given the new icon its place. On X, Qt draws
// the balloon itself at the icon's place, which is the screen's corner until the tray has
// embedded the icon; Windows places its balloons at the icon by itself. Bounded, for a tray
// that never embeds it.
void quando_posicionado(QSystemTrayIcon* tray, std::function<void()> mostrar) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QSystemTrayIcon::isSystemTrayAvailable()) {
        mostrar();
        return;
    }
    auto* relogio = new QTimer(tray);
    relogio->setInterval(50);
    auto restantes = std::make_shared<int>(40);
    QObject::connect(relogio, &QTimer::timeout, tray,
                     [relogio, tray, restantes, antes = tray->geometry(), mostrar = std::move(mostrar)] {
                         const QRect lugar = tray->geometry();
                         if ((lugar == antes || lugar.isEmpty()) && --*restantes > 0)
                             return;
                         relogio->stop();
                         relogio->deleteLater();
                         try {  // a timer's slot: nothing may reach the event loop
                             mostrar();
                         } catch (...) {
                             core::log::exception(t("log.erro_bandeja"));
                         }
                     });
    relogio->start();
}

}  // namespace

void MainWindow::closeEvent(QCloseEvent* event) {
    if (_saindo) {
        event->accept();
        return;
    }
    QMessageBox caixa(this);
    caixa.setWindowTitle(t("fechar.titulo"));
    caixa.setIcon(QMessageBox::Question);
    caixa.setText(t("fechar.pergunta"));
    if (_ocupado)
        caixa.setInformativeText(t("fechar.ocupado"));
    QPushButton* minimizar = caixa.addButton(t("fechar.minimizar"), QMessageBox::AcceptRole);
    QPushButton* fechar = caixa.addButton(t("fechar.fechar"), QMessageBox::DestructiveRole);
    QPushButton* cancelar = caixa.addButton(t("comum.cancelar"), QMessageBox::RejectRole);
    caixa.setDefaultButton(minimizar);
    caixa.setEscapeButton(cancelar);  // Escape and the title bar's close choose it
    caixa.exec();

    QAbstractButton* resposta = caixa.clickedButton();
    if (resposta == minimizar) {
        event->ignore();
        _minimizar_para_bandeja();
    } else if (resposta == fechar) {
        sair_completo();
        event->accept();
    } else {
        event->ignore();
    }
}

bool MainWindow::_minimizar_para_bandeja() {
    if (!_tray) {
        _tray = ui::tray::criar_tray(this, _icone);
        if (!_tray) {
            _caixa(QMessageBox::Warning, t("tray.indisponivel_titulo"), t("tray.indisponivel"));
            return false;
        }
        // Made, shown and announced once; later hides only hide the window.
        _tray->show();
        if (ganchos.balao) {
            QSystemTrayIcon* tray = _tray;
            quando_posicionado(tray, [this, tray] {
                if (_tray == tray && ganchos.balao)
                    ganchos.balao(tray, QStringLiteral("Quorvex"), t("tray.minimizado"), _icone, 3000);
            });
        }
    }
    hide();
    return true;
}

void MainWindow::restaurar_da_bandeja() {
    showNormal();
    raise();
    activateWindow();
    if (_atualizacao_pendente && !_ocupado) {
        // A double click on the tray icon restores twice before the first offer runs; only
        // the offer that still finds the update held opens the dialog.
        QTimer::singleShot(0, this, [this] {
            if (!_atualizacao_pendente)
                return;
            const core::atualizacao::InfoAtualizacao info = *_atualizacao_pendente;
            _oferecer_atualizacao(info);
        });
    }
}

void MainWindow::_encerrar_trabalho() {
    _saindo = true;
    core::backup::scheduler_stop.set();
    // A controller that trickles bytes never lets its copy end: running transfers are cut,
    // and their runs stay partial.
    core::ftp::cortar_conexoes();
    _timer_log->stop();
    if (_tray) {
        _tray->hide();
        _tray->deleteLater();
        _tray = nullptr;
    }
}

void MainWindow::sair_completo() {
    _encerrar_trabalho();
    if (ganchos.encerrar)
        ganchos.encerrar();
}

}  // namespace ui::janela
