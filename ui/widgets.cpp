// Shared tree behaviour and the program's pictures.
#include "ui/widgets.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

class LinhasDescartadas : public QObject {
public:
    LinhasDescartadas(QList<QTreeWidgetItem*> linhas, QObject* pai) : QObject(pai), linhas_(std::move(linhas)) {}
    ~LinhasDescartadas() override { qDeleteAll(linhas_); }

private:
    QList<QTreeWidgetItem*> linhas_;
};

}  // namespace

void esvaziar(QTreeWidget* arvore) {
    QList<QTreeWidgetItem*> linhas = arvore->invisibleRootItem()->takeChildren();
    if (!linhas.isEmpty()) (new LinhasDescartadas(std::move(linhas), arvore))->deleteLater();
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
    // One brush of each, shared by the columns: a batch paints every row at least twice.
    const QBrush pincel_fundo = fundo ? QBrush(QColor(*fundo)) : QBrush();
    const QBrush pincel_texto = texto ? QBrush(QColor(*texto)) : QBrush();
    for (int c = 0; c < colunas; ++c) {
        if (fundo)
            item->setBackground(c, pincel_fundo);
        else
            item->setData(c, Qt::BackgroundRole, QVariant());
        if (texto)
            item->setForeground(c, pincel_texto);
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

// ---- window sizes on the screen ----

namespace {

bool moldura_chega_depois();

// The frame the window manager draws around `w`, once it has framed it; nothing before.
QMargins moldura_de(const QWidget* w) {
    if (!w || !w->isVisible())
        return {};
    // The widget learns of a new frame only when it moves or is resized; its native window
    // reads it anew once the X window manager has told it.
    if (moldura_chega_depois() && w->windowHandle())
        return w->windowHandle()->frameMargins();
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// The window's frame, or before it has one the frame of its parent's window or of another
// framed window, or a title bar and thin borders. The sides and the bottom keep 4 screen
// pixels at least: Qt reports none for Wine's borders.
QMargins moldura(const QWidget* janela) {
    const int borda = static_cast<int>(std::ceil(4 / std::max<qreal>(janela->devicePixelRatioF(), 1.0)));
    auto com_bordas = [borda](QMargins m) {
        return QMargins(std::max(m.left(), borda), m.top(), std::max(m.right(), borda), std::max(m.bottom(), borda));
    };
    QMargins m = moldura_de(janela);
    if (m.isNull() && janela->parentWidget())
        m = moldura_de(janela->parentWidget()->window());
    if (m.isNull()) {
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            if (w != janela && !(m = moldura_de(w)).isNull())
                break;
        }
    }
    if (!m.isNull())
        return com_bordas(m);
    // Nothing framed yet: a title bar and thin borders, except where no frame is ever drawn.
    // X window managers draw them in screen pixels whatever the scale; Windows scales them.
    const QString plataforma = QGuiApplication::platformName();
    if (plataforma == QLatin1String("offscreen") || plataforma == QLatin1String("minimal"))
        return {};
    if (plataforma == QLatin1String("xcb"))
        return {borda, static_cast<int>(std::ceil(30 / std::max<qreal>(janela->devicePixelRatioF(), 1.0))), borda, borda};
    return {4, 30, 4, 4};
}

// An X window manager frames a window after it is mapped, sometimes in steps; elsewhere the
// system knows the frame when the window is made.
bool moldura_chega_depois() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QScreen* tela_de(const QWidget* janela) {
    QScreen* tela = janela->screen();
    return tela ? tela : QGuiApplication::primaryScreen();
}

// The screen's available area. At a fractional scale Qt rounds each of a window's edges to
// whole screen pixels on its own: one pixel is kept free on every side for that.
QRect livre_em(const QScreen* tela, const QWidget* janela) {
    const QRect livre = tela->availableGeometry();
    const qreal escala = janela->devicePixelRatioF();
    return escala == std::floor(escala) ? livre : livre.adjusted(1, 1, -1, -1);
}

// Its minimum is its content's at the content's smallest width, without a height for width of
// its own: on Windows Qt grows a window whose layout has one to that height at every resize,
// past the screen. Where the window is smaller, the content keeps its size and scrolls, in both
// directions. The area itself takes no focus: a Tab stop that shows nothing; the controls inside
// are scrolled into view as the focus reaches them, from their start. (Qt's ensureWidgetVisible
// centres a control wider than the view: a window whose tab bar had the focus opened scrolled
// to its middle, and a check box's tick went out of view while it had the focus.)
class RolagemSeFaltar : public QScrollArea {
public:
    RolagemSeFaltar() {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        setCornerWidget(new QWidget);  // between the two bars, the window's own background
        // Also when the focus comes from outside the area (Tab from a button below it), but not
        // when it comes with its window: a window opens, or comes back, as it was.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* antes, QWidget* agora) {
            if (antes && agora && antes->window() == agora->window())
                mostrar(agora);
        });
    }
    QSize minimumSizeHint() const override { return pedido(widget() ? widget()->minimumSizeHint() : QSize()); }
    QSize sizeHint() const override { return pedido(widget() ? widget()->sizeHint() : QSize()); }

    // A page of a tab widget inside shows from its start, tabs included, also after the focus
    // left the page hidden for a control further on.
    void seguir_abas() {
        for (QTabWidget* abas : widget()->findChildren<QTabWidget*>())
            connect(abas, &QTabWidget::currentChanged, this, [this, abas] {
                horizontalScrollBar()->setValue(0);
                mostrar(abas);
            });
    }

protected:
    // The content's new needs (a text in another language, a list grown higher) stop at the
    // viewport; the window's layout must hear of them.
    bool event(QEvent* evento) override {
        const bool tratado = QScrollArea::event(evento);
        if (evento->type() == QEvent::LayoutRequest)
            updateGeometry();
        return tratado;
    }

    // Tab and Backtab: QScrollArea's own step would centre the control.
    bool focusNextPrevChild(bool proximo) override {
        if (!QWidget::focusNextPrevChild(proximo))
            return false;
        mostrar(focusWidget());
        return true;
    }

private:
    QSize pedido(QSize s) const {
        if (widget() && widget()->hasHeightForWidth())
            s.setHeight(std::max(s.height(), widget()->heightForWidth(s.width())));
        const int borda = 2 * frameWidth();
        return s.expandedTo(QSize(0, 0)) + QSize(borda, borda);
    }

    // Brings `alvo`, and the label that names it, into view: the least scrolling that shows it
    // whole, or where it is larger than the view, its start (the left, or the right in a
    // right-to-left layout; the top).
    void mostrar(QWidget* alvo) {
        QWidget* conteudo = widget();
        if (!alvo || !conteudo || !conteudo->isAncestorOf(alvo))
            return;
        QRect r(alvo->mapTo(conteudo, QPoint(0, 0)), alvo->size());
        for (QLabel* rotulo : conteudo->findChildren<QLabel*>()) {
            const QRect com_rotulo = r | QRect(rotulo->mapTo(conteudo, QPoint(0, 0)), rotulo->size());
            if (rotulo->buddy() == alvo && rotulo->isVisible() && com_rotulo.width() <= viewport()->width() &&
                com_rotulo.height() <= viewport()->height())
                r = com_rotulo;
        }
        const bool rtl = conteudo->layoutDirection() == Qt::RightToLeft;
        // Right to left, the bar counts from the content's right edge.
        const int ini = rtl ? conteudo->width() - 1 - r.right() : r.left();
        faixa(horizontalScrollBar(), ini, r.width(), viewport()->width());
        faixa(verticalScrollBar(), r.top(), r.height(), viewport()->height());
    }

    // One direction: the control from `ini`, `tamanho` long, in a view `vista` long.
    static void faixa(QScrollBar* barra, int ini, int tamanho, int vista) {
        const int margem = std::clamp((vista - tamanho) / 2, 0, 8);
        int valor = barra->value();
        if (tamanho + 2 * margem <= vista) {
            if (ini + tamanho + margem > valor + vista)
                valor = ini + tamanho + margem - vista;
            if (ini - margem < valor)
                valor = ini - margem;
        } else if (ini - margem < valor || ini > valor + vista / 3) {
            // Larger than the view: its start near the view's, and the view is not moved just
            // to trim the room before it.
            valor = ini - margem;
        }
        // A few pixels from the content's edge: the edge, with the room the layout keeps there.
        constexpr int PERTO = 16;
        if (valor != barra->value()) {
            const bool cabe = tamanho + 2 * margem <= vista;
            if (valor - barra->minimum() <= PERTO &&
                (cabe ? ini + tamanho <= barra->minimum() + vista : ini <= barra->minimum() + vista / 3))
                valor = barra->minimum();
            else if (barra->maximum() - valor <= PERTO && ini >= barra->maximum())
                valor = barra->maximum();
        }
        barra->setValue(valor);
    }
};

}  // namespace

QScrollArea* rolagem_se_faltar_espaco(QWidget* conteudo) {
    auto* area = new RolagemSeFaltar;
    conteudo->setAutoFillBackground(false);
    area->setWidget(conteudo);
    area->seguir_abas();
    area->viewport()->setAutoFillBackground(false);
    return area;
}

QSize area_util(const QWidget* janela) {
    const QWidget* w = janela->window();
    QScreen* tela = tela_de(w);
    if (!tela)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QRect livre = livre_em(tela, w);
    const QMargins m = moldura(w);
    return {std::max(livre.width() - m.left() - m.right(), 1), std::max(livre.height() - m.top() - m.bottom(), 1)};
}

namespace {

// At a fractional scale of 150 % and more Qt tells the window manager a resize step of 2
// pixels, counted from the base size: with a base of 0 and an odd minimum, fluxbox rounds the
// window to a pixel below its minimum, and what the minimum was meant to fit no longer does
// (a scroll bar for nothing). Counted from the minimum itself, every step keeps to it. While
// the base size is still "none", Qt tells a base of -2 x -2, and fluxbox grew the window to
// 65534 x 65534.
void base_no_minimo(QWidget* janela) {
    janela->setBaseSize(janela->minimumSize());
    // The widget passes its base on only when it changes.
    if (QWindow* nativa = janela->windowHandle(); nativa && nativa->baseSize() != janela->minimumSize())
        nativa->setBaseSize(janela->minimumSize());
}

// Watches its window: every re-layout (a text or font that changed) recomputes the minimum.
class MinimoPeloLayout : public QObject {
public:
    MinimoPeloLayout(QWidget* janela, QSize piso) : QObject(janela), janela_(janela), piso_(piso) {
        janela->installEventFilter(this);
        ajustar();
    }

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto != janela_)
            return false;
        const QEvent::Type tipo = evento->type();
        // The window manager frames a window in steps, and on the way Qt can report a frame
        // thinner than the final one: the fit is done again whenever the frame has changed.
        if (tipo == QEvent::LayoutRequest || tipo == QEvent::Show ||
            ((tipo == QEvent::Move || tipo == QEvent::Resize) && moldura_chega_depois() &&
             moldura_de(janela_) != moldura_usada_))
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
        const QSize util = area_util(janela_);
        // Wrapped texts take the height they need at the width the window gets, which on a
        // narrow screen is less than the one asked.
        if (lay->hasHeightForWidth())
            m.setHeight(std::max(m.height(), lay->totalHeightForWidth(std::min(m.width(), util.width()))));
        m.setHeight(std::min(m.height(), janela_->maximumHeight()));
        // Where the screen is too short, the content scrolls: its scroll bar takes width that the
        // content must not lose, and the other way round.
        for (RolagemSeFaltar* area : janela_->findChildren<RolagemSeFaltar*>()) {
            if (area->window() != janela_)
                continue;  // a dialog of this window's
            if (m.height() > util.height())
                m.rwidth() += area->verticalScrollBar()->sizeHint().width();
            if (m.width() > util.width())
                m.rheight() += area->horizontalScrollBar()->sizeHint().height();
            break;
        }
        m = m.boundedTo(util);
        if (m != janela_->minimumSize())
            janela_->setMinimumSize(m);
        base_no_minimo(janela_);
        // Sized for a frame that turned out thinner: taller than the screen lets it be now.
        moldura_usada_ = moldura_de(janela_);
        if (moldura_chega_depois() && janela_->isVisible() &&
            !(janela_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
            (janela_->width() > util.width() || janela_->height() > util.height()))
            janela_->resize(janela_->size().boundedTo(util));
    }

    QWidget* janela_;
    QSize piso_;
    QMargins moldura_usada_;
};

// Sees every top-level window as it is shown. Under an X window manager it also sees a
// window's frame arrive or change (the window manager reparents the window and then tells the
// frame's size, without moving the window: that is how one that starts, or takes another's
// place, adopts the open windows) and the work area change (a taskbar that comes or grows).
class JanelasNaTela : public QObject, public QAbstractNativeEventFilter {
public:
    explicit JanelasNaTela(QObject* pai) : QObject(pai) {
        if (!moldura_chega_depois())
            return;
        qApp->installNativeEventFilter(this);
        for (QScreen* tela : QGuiApplication::screens())
            seguir(tela);
        connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* tela) { seguir(tela); });
    }
    ~JanelasNaTela() override {
        if (moldura_chega_depois())
            qApp->removeNativeEventFilter(this);
    }

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        const QEvent::Type tipo = evento->type();
        if (tipo == QEvent::Expose && objeto->isWindowType()) {
            exposta(static_cast<QWindow*>(objeto));
            return false;
        }
        if ((tipo != QEvent::Show && tipo != QEvent::Move && tipo != QEvent::Resize) || !objeto->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(objeto);
        if (!nossa(w))
            return false;
        if (tipo != QEvent::Show) {
            if (moldura_chega_depois())
                quando_quieto(w, false);
            return false;
        }
        if (w == mostrando_)
            return false;  // on its way to the window itself
        // A window is placed at the size its own show handling gives it: QMessageBox lays
        // itself out there, and a minimum that follows the layout is taken there too. The event
        // goes to the window first, and then the window is fitted and placed, before it is
        // mapped.
        QPointer<QWidget> guarda(w);
        QWidget* antes = mostrando_;
        mostrando_ = w;
        auto* caixa = qobject_cast<QMessageBox*>(w);
        if (caixa)
            botoes_em_coluna(caixa);
        QCoreApplication::sendEvent(w, evento);
        mostrando_ = antes;
        if (!guarda || !w->isVisible())
            return true;
        if (caixa)
            caber_caixa(caixa);
        caber(w);
        return true;
    }

    // X events reach this before Qt takes them in: the check comes later, when Qt has read the
    // new frame.
    bool nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr*) override {
        if (tipo != "xcb_generic_event_t" || !mensagem)
            return false;
        // The leading fields of xcb's ReparentNotify (21) and PropertyNotify (28) events: a
        // response type, a byte, a sequence number, then the window the event reports on.
        struct Cabeca {
            quint8 tipo_resposta;
            quint8 byte;
            quint16 sequencia;
            quint32 janela;
        };
        Cabeca c;
        std::memcpy(&c, mensagem, sizeof c);
        const int codigo = c.tipo_resposta & 0x7f;
        if (codigo != 21 && codigo != 28)
            return false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (nossa(w) && w->isVisible() && w->internalWinId() == c.janela) {
                quando_quieto(w, false);
                break;
            }
        }
        return false;
    }

private:
    QWidget* mostrando_ = nullptr;

    // The client's place a window was given before it was mapped, kept on its native window
    // until the window is on screen with its frame. Meanwhile Qt's own idea of the place is
    // not to be trusted: while openbox reparents a window Qt can read the position of a frame
    // not yet placed (the client 10 px above the screen), and a dialog brought back from there
    // landed in the screen's corner.
    static constexpr const char* PEDIDO = "quorvex_lugar_pedido";

    // On screen: a window the window manager put elsewhere than asked, before anyone could
    // move it, goes where it was placed.
    static void exposta(QWindow* nativa) {
        const QVariant pedido = nativa->property(PEDIDO);
        if (!pedido.isValid() || !nativa->isExposed())
            return;
        QWidget* w = QWidget::find(nativa->winId());
        if (!w || moldura_de(w).isNull())
            return;  // framed later: kept until then
        nativa->setProperty(PEDIDO, QVariant());
        if (!(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) &&
            w->geometry().topLeft() != pedido.toPoint())
            w->setGeometry(QRect(pedido.toPoint(), w->size()));
    }

    // QMessageBox takes up to the screen's whole width on a small screen, its frame not
    // counted, on a larger one at a high scale as little as the screen less 480 pixels, and
    // keeps its buttons on one row however wide they are. Buttons that do not fit the work
    // area side by side stand one above another; where its own size still passes the work area
    // or cuts its controls, its texts wrap to the width the area leaves.
    static void botoes_em_coluna(QMessageBox* caixa) {
        auto* botoes = caixa->findChild<QDialogButtonBox*>();
        QLayout* lay = caixa->layout();
        if (!botoes || !lay)
            return;
        const QMargins margens = lay->contentsMargins();
        if (botoes->sizeHint().width() + margens.left() + margens.right() > area_util(caixa).width())
            botoes->setOrientation(Qt::Vertical);
    }

    static void caber_caixa(QMessageBox* caixa) {
        QLayout* lay = caixa->layout();
        const QSize util = area_util(caixa);
        if (!lay)
            return;
        const QSize precisa = lay->totalMinimumSize();
        if (caixa->width() <= util.width() && caixa->height() <= util.height() && precisa.width() <= caixa->width() &&
            precisa.height() <= caixa->height())
            return;
        for (QLabel* rotulo : caixa->findChildren<QLabel*>()) {
            if (rotulo->text().isEmpty())
                continue;  // the icon
            rotulo->setWordWrap(true);
            QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
            politica.setHeightForWidth(true);
            rotulo->setSizePolicy(politica);
        }
        caixa->setMinimumSize(0, 0);
        caixa->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        lay->activate();
        const int largura = std::min(util.width(), std::max(caixa->width(), lay->totalMinimumSize().width()));
        const int altura = lay->hasHeightForWidth() ? lay->totalHeightForWidth(largura) : lay->totalMinimumSize().height();
        caixa->setFixedSize(largura, std::min(std::max(altura, lay->totalMinimumSize().height()), util.height()));
        // Its own sizing runs again at every re-layout and would undo this one, as it does
        // after its own.
        QCoreApplication::removePostedEvents(caixa, QEvent::LayoutRequest);
    }

    static bool nossa(const QWidget* w) {
        return w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
    }

    void seguir(QScreen* tela) {
        connect(tela, &QScreen::availableGeometryChanged, this, [tela] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (nossa(w) && w->isVisible() && tela_de(w) == tela)
                    quando_quieto(w, true);
        });
    }

    // The check of `w`, once its window manager has been quiet for a moment: one that adopts a
    // window sends a burst of events (reparent, frame, moves), and a place asked in the middle
    // of it was lost (icewm kept the window where it found it while Qt took it as moved).
    static void quando_quieto(QWidget* w, bool area_mudou) {
        static const char* const NOME = "quorvex_espera_moldura";
        static const char* const AREA = "quorvex_area_mudou";
        auto* espera = w->findChild<QTimer*>(QLatin1String(NOME), Qt::FindDirectChildrenOnly);
        if (!espera) {
            espera = new QTimer(w);
            espera->setObjectName(QLatin1String(NOME));
            espera->setSingleShot(true);
            espera->setInterval(200);
            QObject::connect(espera, &QTimer::timeout, w, [w, espera] {
                const bool area = espera->property(AREA).toBool();
                espera->setProperty(AREA, false);
                moldura_mudou(w, area);
            });
        }
        if (area_mudou)
            espera->setProperty(AREA, true);
        espera->start();
    }

    // A window is sized and placed when it shows, often for a frame the window manager has not
    // drawn yet or draws in steps, thinner on the way: once the frame is known or changes, or
    // the work area does, the window that no longer fits the work area is brought back inside.
    // A window the operator moves keeps its frame, and is left where it is put.
    static void moldura_mudou(QWidget* w, bool area_mudou) {
        static const char* const VISTA = "quorvex_moldura_vista";
        // Windows without a frame of the window manager's (the tray icon it embeds) are not its.
        if (w->windowFlags() & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint))
            return;
        const QMargins agora = moldura_de(w);
        if (agora.isNull())
            return;
        const bool pendente = pedido_pendente(w);
        const QVariant antes = w->property(VISTA);
        if (!area_mudou && !pendente && antes.isValid() && antes.value<QMargins>() == agora)
            return;
        w->setProperty(VISTA, QVariant::fromValue(agora));
        if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
            return;
        QScreen* tela = tela_de(w);
        if (!tela)
            return;
        const QRect antes_do_ajuste = w->geometry();
        const QSize maximo = area_util(w);
        // A minimum set for a larger work area would keep the window from coming back inside.
        if (w->minimumWidth() > maximo.width() || w->minimumHeight() > maximo.height()) {
            w->setMinimumSize(w->minimumSize().boundedTo(maximo));
            base_no_minimo(w);
        }
        if (w->width() > maximo.width() || w->height() > maximo.height())
            w->resize(w->size().boundedTo(maximo));
        const QRect livre = livre_em(tela, w);
        QWindow* nativa = w->windowHandle();
        const QVariant pedido = nativa ? nativa->property(PEDIDO) : QVariant();
        const QPoint cliente = pedido.isValid() ? pedido.toPoint() : w->geometry().topLeft();
        QRect quadro(cliente - QPoint(agora.left(), agora.top()), w->size().grownBy(agora));
        // The pixel kept free for rounding is no reason to move a window.
        if (!tela->availableGeometry().contains(quadro)) {
            quadro.moveLeft(std::max(livre.left(), std::min(quadro.left(), livre.right() + 1 - quadro.width())));
            quadro.moveTop(std::max(livre.top(), std::min(quadro.top(), livre.bottom() + 1 - quadro.height())));
        }
        const QPoint novo = quadro.topLeft() + QPoint(agora.left(), agora.top());
        bool mover = novo != cliente;
        if (pedido.isValid()) {
            // Framed after it came on screen: this is the last word on its place.
            const bool ultimo = nativa->isExposed();
            nativa->setProperty(PEDIDO, ultimo ? QVariant() : QVariant(novo));
            mover = mover || ultimo;
        }
        if (mover && novo != w->geometry().topLeft())
            w->setGeometry(QRect(novo, w->size()));
        if (w->geometry() != antes_do_ajuste)
            pedir(w);
    }

    // A place or size asked of the window manager may be granted after it has drawn another
    // frame, or be undone on its way there (fluxbox: a title bar a pixel off the top; icewm:
    // ten): for two seconds after the window was fitted, every move, resize or frame change of
    // it is checked again, not only a new frame.
    static constexpr const char* AJUSTADA_EM = "quorvex_ajustada_em";

    static void pedir(QWidget* w) { w->setProperty(AJUSTADA_EM, QDateTime::currentMSecsSinceEpoch()); }

    static bool pedido_pendente(const QWidget* w) {
        const QVariant em = w->property(AJUSTADA_EM);
        const qint64 idade = QDateTime::currentMSecsSinceEpoch() - em.toLongLong();
        return em.isValid() && idade >= 0 && idade <= 2000;
    }

    static void caber(QWidget* w) {
        const QSize maximo = area_util(w);
        const QSize minimo = w->minimumSize();
        if (minimo.width() > maximo.width())
            w->setMinimumWidth(maximo.width());
        if (minimo.height() > maximo.height())
            w->setMinimumHeight(maximo.height());
        base_no_minimo(w);
        if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return;
        if (w->width() > maximo.width() || w->height() > maximo.height())
            w->resize(w->size().boundedTo(maximo));
        // A dialog opens centred over its window. Qt would centre it itself, but with a guessed
        // frame and its client clamped to the screen's edge, so the title bar could land off
        // screen, and fluxbox then places such a window anew where it covers the least: at the
        // far edge of the screen.
        const QWidget* pai = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        const bool centrar = !w->testAttribute(Qt::WA_Moved) && w->windowType() == Qt::Dialog && pai && pai->isVisible();
        if (!centrar && !w->testAttribute(Qt::WA_Moved))
            return;  // placed by the window manager, which keeps a window that fits on screen
        QScreen* tela = tela_de(w);
        if (!tela)
            return;
        // Placed by us: the whole frame on screen.
        const QRect livre = livre_em(tela, w);
        const QMargins m = moldura(w);
        const QMargins propria = moldura_de(w);
        QRect quadro(QPoint(), w->size().grownBy(m));
        if (centrar)
            quadro.moveCenter(pai->frameGeometry().center());
        else
            quadro.moveTopLeft(propria.isNull() ? w->pos() : w->frameGeometry().topLeft());
        quadro.moveLeft(std::max(livre.left(), std::min(quadro.left(), livre.right() + 1 - quadro.width())));
        quadro.moveTop(std::max(livre.top(), std::min(quadro.top(), livre.bottom() + 1 - quadro.height())));
        // The client's place, which Qt and the window manager keep as given; a frame position
        // means nothing to a window that has none yet.
        const QPoint cliente =
            quadro.topLeft() + (propria.isNull() ? QPoint(m.left(), m.top()) : QPoint(propria.left(), propria.top()));
        if (centrar || cliente != w->geometry().topLeft())
            w->setGeometry(QRect(cliente, w->size()));
        // Dialogs only, and not a window the window manager does not frame (an icon the tray
        // embeds is moved by the tray).
        if (QWindow* nativa = w->windowHandle(); nativa && moldura_chega_depois() && w->windowType() == Qt::Dialog &&
                                                 !(w->windowFlags() & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)))
            nativa->setProperty(PEDIDO, cliente);
    }
};

// Follows the tree's font and style: the header's height and the rows' come from them.
class AlturaEmLinhas : public QObject {
public:
    AlturaEmLinhas(QTreeView* arvore, int linhas) : QObject(arvore), arvore_(arvore), linhas_(linhas) {
        arvore->installEventFilter(this);
        arvore->header()->installEventFilter(this);
        ajustar();
    }

    bool eventFilter(QObject*, QEvent* evento) override {
        switch (evento->type()) {
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::LayoutRequest:
        case QEvent::Resize:  // of the header, whose height follows its texts
            ajustar();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void ajustar() {
        arvore_->ensurePolished();
        const int linha = std::max(ALTURA_LINHA, arvore_->fontMetrics().height() + 8);
        const int cabecalho = arvore_->isHeaderHidden() ? 0 : arvore_->header()->sizeHint().height();
        const int altura = cabecalho + linhas_ * linha + 2 * arvore_->frameWidth();
        if (altura != arvore_->minimumHeight())
            arvore_->setMinimumHeight(altura);
    }

    QTreeView* arvore_;
    int linhas_;
};

}  // namespace

void altura_em_linhas(QTreeView* arvore, int linhas) { new AlturaEmLinhas(arvore, linhas); }

void texto_avisado_por_turno(QLabel* rotulo, const QString& texto) {
#if QT_CONFIG(accessibility)
    static const char* const PENDENTE = "quorvex_nome_pendente";
    if (!QAccessible::isActive()) {
        if (!rotulo->accessibleName().isEmpty())
            rotulo->setAccessibleName(QString());  // the name follows the text again
        rotulo->setText(texto);
        return;
    }
    // A label with an accessible name of its own sends no notice when its text changes: the name
    // takes the new text on the next turn, with one notice for all the changes of this one.
    if (rotulo->accessibleName().isEmpty())
        rotulo->setAccessibleName(rotulo->text());
    rotulo->setText(texto);
    if (!rotulo->property(PENDENTE).toBool()) {
        rotulo->setProperty(PENDENTE, true);
        QTimer::singleShot(0, rotulo, [rotulo] {
            rotulo->setProperty(PENDENTE, false);
            rotulo->setAccessibleName(rotulo->text());
        });
    }
#else
    rotulo->setText(texto);
#endif
}

void minimo_pelo_layout(QWidget* janela, QSize piso) { new MinimoPeloLayout(janela, piso); }

void manter_janelas_na_tela() {
    static bool instalado = false;
    if (instalado || !qApp)
        return;
    instalado = true;
    qApp->installEventFilter(new JanelasNaTela(qApp));
}

}  // namespace ui::widgets
