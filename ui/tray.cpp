// The notification-area icon. The window creates it lazily on its first hide to the tray and
// owns it (Qt parent), together with its menu.
#include "ui/tray.h"

#include <QAction>
#include <QMenu>

#include <utility>

#include "core/i18n.h"
#include "core/log.h"

namespace ui::tray {

namespace {
std::function<bool()>& verificacao() {
    static std::function<bool()> f;
    return f;
}

// These run as Qt slots: nothing may be thrown back into the event loop.
std::function<void()> protegido(std::function<void()> f) {
    return [f = std::move(f)] {
        try {
            if (f) f();
        } catch (...) {
            core::log::exception(core::i18n::t("log.erro_bandeja"));
        }
    };
}
}  // namespace

void definir_verificacao_bandeja(std::function<bool()> f) { verificacao() = std::move(f); }

bool bandeja_disponivel() {
    if (const auto& f = verificacao()) return f();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon* criar_tray(QWidget* janela, const QIcon& icone, std::function<void()> restaurar,
                            std::function<void()> sair) {
    if (!bandeja_disponivel()) return nullptr;
    using core::i18n::t;
    restaurar = protegido(std::move(restaurar));
    sair = protegido(std::move(sair));

    auto* icone_bandeja = new QSystemTrayIcon(icone, janela);
    icone_bandeja->setToolTip(t("tray.tooltip"));

    // Exactly three actions in this order: the window's re-translation relies on it.
    auto* menu = new QMenu(janela);
    menu->addAction(t("tray.abrir"), janela, restaurar);
    menu->addSeparator();
    menu->addAction(t("tray.sair"), janela, std::move(sair));
    icone_bandeja->setContextMenu(menu);

    QObject::connect(icone_bandeja, &QSystemTrayIcon::activated, janela,
                     [restaurar = std::move(restaurar)](QSystemTrayIcon::ActivationReason motivo) {
                         if (motivo == QSystemTrayIcon::Trigger || motivo == QSystemTrayIcon::DoubleClick)
                             restaurar();
                     });
    return icone_bandeja;
}

}  // namespace ui::tray
