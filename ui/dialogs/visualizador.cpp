/*
 * Shows a rich text with a heading and decides what a clicked link does. Each click goes to one
 * handler, which either scrolls within the text or passes the address to the opener given by the
 * caller.
 */
#include "ui/dialogs/visualizador.h"

#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/comum.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <exception>

namespace ui::dialogs {

using core::i18n::t;

TextoDialog::TextoDialog(QWidget* parent, const QString& titulo, const QString& html,
                         AbridorLink abrir_link)
    : QDialog(parent) {
    setWindowTitle(titulo);
    resize(560, 480);

    auto* lay = _layout_dialogo(this);
    lay->addWidget(_titulo(titulo));

    if (!abrir_link)
        abrir_link = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    auto* txt = new QTextBrowser();
    // Outside links go to the desktop's program; the browser itself never navigates, so the
    // text stays in place. A link to an anchor of this text scrolls to it.
    txt->setOpenExternalLinks(false);
    // With this off, a click only emits anchorClicked and the handler below decides.
    txt->setOpenLinks(false);
    // The opener is captured by value, since the parameter is gone once the constructor returns.
    connect(txt, &QTextBrowser::anchorClicked, this, [txt, abrir_link](const QUrl& url) {
        try {
            // "#uso" has only a fragment and scrolls; "pagina.html#uso" has a path and goes to the
            // opener.
            if (url.isRelative() && url.path().isEmpty() && url.hasFragment())
                txt->scrollToAnchor(url.fragment());
            else
                abrir_link(url);
        } catch (const std::exception& e) {
            // User info and query are cut from the logged address, as they can carry credentials.
            core::log::exception(t("log.link_falhou",
                                   {{"url", url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)},
                                    {"erro", QString::fromUtf8(e.what())}}));
        }
    });
    txt->setHtml(html);
    lay->addWidget(txt, 1);

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Close);
    _rotular_botoes(botoes);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(botoes);
}

}  // namespace ui::dialogs
