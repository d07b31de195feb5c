#pragma once
// What every dialog shares: column numbers of the two checkable trees, the scan labels that
// get a translated text, the heading, the separator line and the layout frame.
#include "core/i18n.h"

#include <QMessageBox>
#include <QString>

#include <array>

class QDialog;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QObject;
class QValidator;
class QVBoxLayout;

namespace ui::dialogs {

// Network scan results. The main window's backup tree has its own COL_NOME / COL_IP.
inline constexpr int COL_IP = 0;  // also carries the row's check box
inline constexpr int COL_NOME = 1;
inline constexpr int COL_P80 = 2;
inline constexpr int COL_P21 = 3;
inline constexpr int COL_CONF = 4;

// Robot list import tree.
inline constexpr int BLS_NOME = 0;  // area and robot names, with the check boxes
inline constexpr int BLS_IP = 1;
inline constexpr int BLS_SIT = 2;

// Raw scan labels that are shown translated; every other label is shown as it is.
struct RotuloScan {
    const char* bruto;
    const char* chave;
};
inline constexpr std::array<RotuloScan, 4> ROTULOS_SCAN{{
    {"aberta", core::i18n::N_("scan.v_aberta")},
    {"FTP ativo", core::i18n::N_("scan.v_ftp_ativo")},
    {"HTTP desconhecido", core::i18n::N_("scan.v_http_desconhecido")},
    {"porta 21", core::i18n::N_("scan.v_porta21")},
}};

// Address fields (robot editor, scan range): digits and points, at most 15 characters.
inline constexpr const char* PADRAO_IP = "[0-9.]{0,15}";

// Dialog heading: a label with the object name the style sheet draws as a heading.
QLabel* _titulo(const QString& texto, const QString& objeto = QStringLiteral("h1"));
// Text for one raw scan label: exact match only, no case folding, no trimming.
QString _rotulo_scan(const QString& valor);
// A 1-pixel horizontal rule in the theme's border colour; a new frame on every call.
QFrame* _separador();

// The dialogs' main layout: margins 16, 14, 16, 14 and the given spacing, set on `dialogo`.
QVBoxLayout* _layout_dialogo(QDialog* dialogo, int espacamento = 10);
// A validator for address fields (PADRAO_IP, whole text).
QValidator* _validador_ip(QObject* parent);
// Standard buttons read our catalogue's texts, not Qt's own translations.
void _rotular_botoes(QDialogButtonBox* caixa);
// Surrounding white space removed as the robot list reader does it (QString::trimmed keeps
// U+001C..U+001F).
QString _aparar(const QString& s);

// A message box whose text is shown as plain text: it may carry names, paths and errors.
void _caixa(QWidget* pai, QMessageBox::Icon icone, const QString& titulo, const QString& texto);

// Saves the configuration; a failure is logged and shown, and leaves the change in memory.
// True when saved.
bool _salvar_config_ou_avisar(QWidget* pai);

}  // namespace ui::dialogs
