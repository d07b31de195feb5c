#pragma once
// Settings: the common FTP login, the backup folder, the interface language, the update check
// at start and the backup limits. It edits the live configuration and saves it itself; the
// caller switches the language when the saved code changed.
#include "core/config.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace ui::dialogs {

class ConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfigDialog(QWidget* parent);

    QLineEdit* e_user = nullptr;
    QLineEdit* e_pass = nullptr;
    QLineEdit* e_destino = nullptr;
    QComboBox* cb_idioma = nullptr;
    QCheckBox* chk_atualizar = nullptr;
    QSpinBox* sp_copias = nullptr;
    QSpinBox* sp_timeout = nullptr;
    QSpinBox* sp_concorrente = nullptr;

    // A stored backup limit as a whole number, the way the settings read it: an integer as
    // it is, a fraction cut towards zero, a text of digits as its number, true/false as 1/0,
    // then brought into [minimo, maximo]. Anything else gives `padrao`.
    static int limite(const core::config::json* valor, int padrao, int minimo, int maximo);
    // Whether a stored value counts as true (false, zero, empty text, list or record, and
    // null count as false).
    static bool verdadeiro(const core::config::json& valor);

public slots:
    void _carregar();
    void _escolher_destino();
    void _salvar();
};

}  // namespace ui::dialogs
