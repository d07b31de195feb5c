// Shared tree behaviour and the program's pictures.
#include "ui/widgets.h"

#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

#include "core/caminhos.h"
#include "core/config.h"
#include "core/icone.h"

namespace ui::widgets {

namespace fs = std::filesystem;

// ---- row delegate ----

DelegadoLinha::DelegadoLinha(QObject* parent) : QStyledItemDelegate(parent) {}

QSize DelegadoLinha::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (s.height() < ALTURA_LINHA) s.setHeight(ALTURA_LINHA);
    return s;
}

bool DelegadoLinha::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    // Qt changes a tick through this call; a locked tree refuses it outright.
    if (auto* arvore = qobject_cast<ArvoreMarcavel*>(parent()); arvore && arvore->travada) return false;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- checkable tree ----

ArvoreMarcavel::ArvoreMarcavel(QWidget* parent) : QTreeWidget(parent) {}

void ArvoreMarcavel::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    // A coloured row stays coloured under its indentation and expand arrow.
    const QVariant fundo = index.data(Qt::BackgroundRole);
    if (fundo.isValid()) painter->fillRect(rect, fundo.value<QBrush>());
    QTreeWidget::drawBranches(painter, rect, index);
}

void ArvoreMarcavel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !travada) {
        const QPoint ponto = event->position().toPoint();
        if (QTreeWidgetItem* item = itemAt(ponto)) {
            // A press on the box itself is left to the delegate, so a tick changes once per click.
            if ((item->flags() & Qt::ItemIsUserCheckable) && !_sobre_indicador(ponto))
                item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    }
    QTreeWidget::mousePressEvent(event);
}

bool ArvoreMarcavel::_sobre_indicador(const QPoint& ponto) const {
    const QModelIndex index = indexAt(ponto);
    if (!index.isValid()) return false;
    const QModelIndex col0 = index.siblingAtColumn(0);
    QStyleOptionViewItem opcao;
    opcao.initFrom(this);
    opcao.rect = visualRect(col0);
    opcao.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect caixa = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opcao, this);
    return caixa.isValid() && caixa.contains(ponto);
}

// ---- status colours ----

const EstiloStatus* estilo_status(const QString& status) {
    for (const EstiloStatus& e : ESTILO_STATUS)
        if (status == QLatin1StringView(e.status)) return &e;
    return nullptr;
}

void pintar_linha(QTreeWidgetItem* item, int colunas, const std::optional<QString>& fundo,
                  const std::optional<QString>& texto) {
    if (!item) return;
    for (int c = 0; c < colunas; ++c) {
        if (fundo)
            item->setBackground(c, QBrush(QColor(*fundo)));
        else
            item->setData(c, Qt::BackgroundRole, QVariant());
        if (texto)
            item->setForeground(c, QBrush(QColor(*texto)));
        else
            item->setData(c, Qt::ForegroundRole, QVariant());
    }
}

// ---- pictures ----

QIcon icone_app_em(const fs::path& icone_ao_lado, const std::function<fs::path()>& pasta_dados) {
    std::error_code ec;
    fs::path caminho = icone_ao_lado;
    if (!fs::exists(caminho, ec)) {
        caminho = pasta_dados() / "robot.ico";  // errors finding or creating the folder reach the caller
        if (!fs::exists(caminho, ec)) {
            try {
                core::icone::gerar_icone_robo(caminho);
            } catch (const fs::filesystem_error&) {
                return QIcon();
            }
        }
    }
    return QIcon(core::caminhos::para_qstring(caminho));
}

QIcon icone_app() {
    return icone_app_em(core::config::resource_path(QStringLiteral("robot.ico")),
                        [] { return core::config::dir_dados(); });
}

std::optional<QPixmap> carregar_logo_em(const std::function<fs::path(const QString&)>& ao_lado) {
    for (const char* nome : {"logo_pendral.png", "logopendral.png"}) {
        const fs::path p = ao_lado(QString::fromLatin1(nome));
        std::error_code ec;
        if (!fs::exists(p, ec)) continue;
        QPixmap pix(core::caminhos::para_qstring(p));
        if (!pix.isNull()) return pix;
    }
    return std::nullopt;
}

std::optional<QPixmap> carregar_logo() {
    return carregar_logo_em([](const QString& nome) { return core::config::resource_path(nome); });
}

// ---- smallest window size ----

namespace {

// Watches its window: every re-layout (a text or font that changed) recomputes the minimum.
class MinimoPeloLayout : public QObject {
public:
    MinimoPeloLayout(QWidget* janela, QSize piso) : QObject(janela), janela_(janela), piso_(piso) {
        janela->installEventFilter(this);
        ajustar();
    }

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == janela_ && (evento->type() == QEvent::LayoutRequest || evento->type() == QEvent::Show))
            ajustar();
        return false;
    }

private:
    void ajustar() {
        QLayout* lay = janela_->layout();
        if (!lay)
            return;
        // A hidden page (another tab) does not lay itself out again by itself, and its inner
        // rows would keep the sizes of the texts they had before. Child windows (the dialogs
        // kept after they closed) are their own business.
        for (QWidget* w : janela_->findChildren<QWidget*>())
            if (w->isHidden() && w->layout() && w->window() == janela_)
                w->layout()->activate();
        QSize m = lay->totalMinimumSize().expandedTo(piso_);
        m.setWidth(std::min(m.width(), janela_->maximumWidth()));  // a fixed width stays fixed
        if (lay->hasHeightForWidth())
            m.setHeight(std::max(m.height(), lay->totalHeightForWidth(m.width())));
        m.setHeight(std::min(m.height(), janela_->maximumHeight()));
        janela_->setMinimumSize(m);
    }

    QWidget* janela_;
    QSize piso_;
};

}  // namespace

void minimo_pelo_layout(QWidget* janela, QSize piso) { new MinimoPeloLayout(janela, piso); }

}  // namespace ui::widgets
