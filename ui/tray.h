#pragma once
// The main window's icon in the desktop's notification area.
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>

namespace ui::tray {

// Whether the desktop has a system tray; tests may inject an answer (an empty function
// restores QSystemTrayIcon::isSystemTrayAvailable).
void definir_verificacao_bandeja(std::function<bool()> verificacao);
bool bandeja_disponivel();

// The tray icon of `janela` (its Qt parent, as is the menu's), not shown, or nullptr when the
// desktop has no tray (then nothing is created). Menu: "tray.abrir" -> restaurar, separator,
// "tray.sair" -> sair; a click or double click on the icon calls restaurar.
QSystemTrayIcon* criar_tray(QWidget* janela, const QIcon& icone, std::function<void()> restaurar,
                            std::function<void()> sair);

// For a window with restaurar_da_bandeja() and sair_completo(): criar_tray(this, _icone).
template <class Janela>
QSystemTrayIcon* criar_tray(Janela* janela, const QIcon& icone) {
    return criar_tray(static_cast<QWidget*>(janela), icone, [janela] { janela->restaurar_da_bandeja(); },
                      [janela] { janela->sair_completo(); });
}

}  // namespace ui::tray
