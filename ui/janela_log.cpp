// Log tab: the lines of the program log, drained from the log queue every 150 ms.
#include "ui/janela.h"

#include "core/i18n.h"
#include "core/log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::janela {

using core::i18n::t;

namespace {

// Keeps the view on the newest line unless the operator has scrolled up. Qt follows the bottom
// only in a visible view, and a hidden tab loses its scroll range: the tab opened on the
// oldest lines.
class SeguirUltimaLinha : public QObject {
public:
    explicit SeguirUltimaLinha(QPlainTextEdit* texto) : QObject(texto), texto_(texto) {
        QScrollBar* barra = texto->verticalScrollBar();
        connect(barra, &QScrollBar::valueChanged, this, [this] { lembrar(); });
        connect(barra, &QScrollBar::rangeChanged, this, [this] { recolocar(); });
        texto->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == texto_ && evento->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { recolocar(); });  // once the shown view has its size
        return false;
    }

private:
    // Only what the operator sees counts: a hidden view's range and value mean nothing.
    void lembrar() {
        if (ajustando_ || !texto_->isVisible())
            return;
        const QScrollBar* barra = texto_->verticalScrollBar();
        seguindo_ = barra->value() >= barra->maximum();
        posicao_ = barra->value();
    }

    void recolocar() {
        if (ajustando_ || !texto_->isVisible())
            return;
        QScrollBar* barra = texto_->verticalScrollBar();
        ajustando_ = true;
        barra->setValue(seguindo_ ? barra->maximum() : std::min(posicao_, barra->maximum()));
        ajustando_ = false;
    }

    QPlainTextEdit* texto_;
    bool seguindo_ = true;
    int posicao_ = 0;
    bool ajustando_ = false;
};

}  // namespace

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
    new SeguirUltimaLinha(txt_log);
    return pagina;
}

void MainWindow::_drenar_log() {
    // What is waiting now, in one append, but at most LINHAS_POR_VEZ: the view lays out each line,
    // and a batch of a whole plant logs tens of thousands between two ticks. A longer queue is
    // taken on at every turn of the event loop until it is empty, then at the usual pace again.
    constexpr int LINHAS_POR_VEZ = 500;
    QStringList linhas;
    core::log::LogQueue& fila = core::log::log_q();
    while (linhas.size() < LINHAS_POR_VEZ) {
        std::optional<QString> linha = fila.get_nowait();
        if (!linha)
            break;
        linhas.append(std::move(*linha));
    }
    if (_timer_log && _timer_log->isActive())
        _timer_log->setInterval(linhas.size() < LINHAS_POR_VEZ ? INTERVALO_LOG_MS : 0);
    if (!linhas.isEmpty())
        txt_log->appendPlainText(linhas.join(QLatin1Char('\n')));
}

}  // namespace ui::janela
