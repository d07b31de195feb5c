// Log tab: the lines of the program log, drained from the log queue every 150 ms.
#include "ui/janela.h"

#include "core/i18n.h"
#include "core/log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace ui::janela {

using core::i18n::t;

QWidget* MainWindow::_montar_aba_log() {
    auto* pagina = new QWidget;
    auto* lay = new QVBoxLayout(pagina);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->setSpacing(8);

    auto* topo = new QHBoxLayout;
    lb_h1_log = _h1(t("log_ui.titulo"));
    topo->addWidget(lb_h1_log);
    topo->addStretch(1);
    btn_limpar_log = new QPushButton(t("log_ui.limpar"));
    topo->addWidget(btn_limpar_log);
    lay->addLayout(topo);

    txt_log = new QPlainTextEdit;
    txt_log->setReadOnly(true);
    txt_log->setMaximumBlockCount(5000);
    txt_log->setPlainText(t("app.titulo"));
    connect(btn_limpar_log, &QPushButton::clicked, txt_log, &QPlainTextEdit::clear);
    lay->addWidget(txt_log, 1);
    return pagina;
}

void MainWindow::_drenar_log() {
    // Everything waiting now, in one append: the widget work stays one step per tick.
    QStringList linhas;
    core::log::LogQueue& fila = core::log::log_q();
    while (std::optional<QString> linha = fila.get_nowait())
        linhas.append(std::move(*linha));
    if (!linhas.isEmpty())
        txt_log->appendPlainText(linhas.join(QLatin1Char('\n')));
}

}  // namespace ui::janela
