// The settings menu entry: the settings dialog and what the window does once it has saved.
#include "ui/janela.h"

#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/configuracoes.h"

#include <optional>

namespace ui::janela {

using core::config::json;
using core::i18n::t;

void MainWindow::_abrir_config() {
    std::optional<json> anterior;  // none: the key was absent
    {
        auto trava = core::config::trava_dados();
        if (const json* v = core::config::membro(core::config::config(), "idioma"))
            anterior = *v;
    }

    ui::dialogs::ConfigDialog dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;  // the dialog wrote nothing

    _atualizar_barra_status();
    core::log::info(t("log.config_salva"));

    QString novo;
    bool mudou = false;
    {
        auto trava = core::config::trava_dados();
        json& cfg = core::config::config();
        const json* atual = core::config::membro(cfg, "idioma");
        mudou = atual && (!anterior || *atual != *anterior);
        if (mudou) {
            novo = core::config::qtexto(*atual);
            // The switch does nothing for the code already configured, so the old one goes
            // back first (in memory only; the switch saves the new one again).
            if (anterior)
                cfg["idioma"] = *anterior;
            else
                cfg.erase("idioma");
        }
    }
    if (mudou)
        _aplicar_idioma(novo);
}

}  // namespace ui::janela
