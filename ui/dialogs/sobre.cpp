/*
 * Builds the about box from top to bottom in its constructor: banner, heading with the version,
 * about text, optional status line and Close button. It keeps no state of its own, and the texts
 * are looked up once, in the language active at that moment.
 */
#include "ui/dialogs/sobre.h"

#include "core/i18n.h"
#include "core/versao.h"
#include "ui/dialogs/comum.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace ui::dialogs {

using core::i18n::t;

SobreDialog::SobreDialog(QWidget* parent, const QString& status) : QDialog(parent) {
    setWindowTitle(t("sobre.titulo"));
    setFixedWidth(460);

    auto* lay = new QVBoxLayout(this);
    // The outer layout has no margins so that the banner can touch the edges; banner and body each
    // bring their own.
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // Banner edge to edge; the style sheet colours it by its object name.
    auto* banner = new QFrame();
    banner->setObjectName(QStringLiteral("header"));
    auto* lay_banner = new QVBoxLayout(banner);
    lay_banner->setContentsMargins(20, 18, 20, 18);
    auto* lb_logo = new QLabel();
    lb_logo->setAlignment(Qt::AlignCenter);
    // Without a logo the label stays empty and the dialog still opens.
    if (const auto logo = widgets::carregar_logo())
        lb_logo->setPixmap(logo->scaledToWidth(320, Qt::SmoothTransformation));
    lay_banner->addWidget(lb_logo);
    lay->addWidget(banner);

    auto* corpo = new QWidget();
    auto* lay_corpo = new QVBoxLayout(corpo);
    lay_corpo->setContentsMargins(20, 16, 20, 16);
    lay_corpo->setSpacing(8);
    lay_corpo->addWidget(_titulo(QStringLiteral("Quorvex  v") + QString::fromUtf8(core::versao::VERSAO)));

    auto* texto = new QLabel(t("sobre.texto", {{"cor_acao", theme::CORES["acao"]},
                                              {"cor_fraca", theme::CORES["texto_fraco"]}}));
    texto->setTextFormat(Qt::AutoText);
    // Links in the about text open in the desktop's program without any slot here.
    texto->setOpenExternalLinks(true);
    texto->setWordWrap(true);
    lay_corpo->addWidget(texto);

    if (!status.isEmpty()) {
        lay_corpo->addWidget(_separador());
        auto* lb_status = new QLabel(status);
        lb_status->setTextFormat(Qt::PlainText);  // carries the backup folder as configured
        lb_status->setObjectName(QStringLiteral("legenda"));
        lb_status->setWordWrap(true);
        lay_corpo->addWidget(lb_status);
    }

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Close);
    _rotular_botoes(botoes);
    // Close has the reject role in Qt, so its click arrives as rejected() and not as accepted().
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay_corpo->addWidget(botoes);
    lay->addWidget(corpo);
    // The wrapped about text keeps all its lines at the fixed width.
    widgets::minimo_pelo_layout(this, QSize(460, 0));
}

}  // namespace ui::dialogs
