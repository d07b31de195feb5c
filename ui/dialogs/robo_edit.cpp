#include "ui/dialogs/robo_edit.h"

#include "core/caminhos.h"
#include "core/i18n.h"
#include "ui/dialogs/comum.h"
#include "ui/widgets.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace ui::dialogs {

using core::i18n::t;

RoboEditDialog::RoboEditDialog(QWidget* parent, const QString& titulo, const core::config::json& robo)
    : QDialog(parent) {
    setWindowTitle(titulo);
    setMinimumWidth(400);

    // A record given but empty (or not a record at all) is a new robot.
    const core::config::json vazio = core::config::json::object();
    const core::config::json& rec = (robo.is_object() && !robo.empty()) ? robo : vazio;

    auto* lay = _layout_dialogo(this);
    lay->addWidget(_titulo(titulo));

    auto* form = new QFormLayout();
    form->setSpacing(8);
    e_nome = new QLineEdit(core::config::texto(rec, "name"));
    e_ip = new QLineEdit(core::config::texto(rec, "ip"));
    // The validator only filters what is typed or pasted; the stored text is shown as it is.
    e_ip->setValidator(_validador_ip(e_ip));
    e_user = new QLineEdit(core::config::texto(rec, "user"));
    _senha_original = core::config::texto(rec, "password");
    e_pass = new QLineEdit(_senha_original);
    e_pass->setEchoMode(QLineEdit::Password);
    form->addRow(t("robo.nome"), e_nome);
    form->addRow(t("robo.ip"), e_ip);
    form->addRow(t("robo.usuario"), e_user);
    form->addRow(t("robo.senha"), e_pass);
    lay->addLayout(form);

    auto* dica = new QLabel(t("robo.dica_credenciais"));
    dica->setObjectName(QStringLiteral("legenda"));
    dica->setWordWrap(true);
    lay->addWidget(dica);

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    _rotular_botoes(botoes);
    connect(botoes, &QDialogButtonBox::accepted, this, &RoboEditDialog::_confirmar);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(botoes);
    widgets::minimo_pelo_layout(this, QSize(400, 0));

    e_nome->setFocus();
}

void RoboEditDialog::_confirmar() {
    const QString n = _aparar(e_nome->text());
    const QString i = _aparar(e_ip->text());
    const QString u = _aparar(e_user->text());
    const QString digitada = e_pass->text();

    if (n.isEmpty() || i.isEmpty()) {
        _caixa(this, QMessageBox::Warning, t("comum.aviso"), t("robo.obrigatorios"));
        return;
    }
    // The name becomes the robot's backup folder name.
    if (!core::caminhos::nome_seguro(n)) {
        // The typed name is shown as it is, markup included.
        _caixa(this, QMessageBox::Warning, t("comum.aviso"), t("robo.nome_invalido", {{"nome", n}}));
        return;
    }
    nome = n;
    ip = i;
    usuario = u;
    if (digitada == _senha_original)
        senha.reset();
    else
        senha = _aparar(digitada);
    accept();
}

}  // namespace ui::dialogs
