// The windows under a real window manager (fluxbox on Xvfb; some cases under openbox or icewm
// with its taskbar) at 100 to 200 % on small, large and portrait screens: each window and dialog
// opens inside the screen's work area with its title bar on screen, at the sizes the windows ask
// for where they fit and never below the minimum it told the window manager, a dialog or message
// box centred over the main window at the size it shows with, and a dialog closes with Escape.
// Where the screen is too small, the main window's tabs and the dialogs scroll: in every language
// asked, no control is drawn smaller than it needs or over another, no wrapped text loses a line,
// both lists show four rows at least on screen (the header gives way where the window is short),
// also with the handle between the backup list and its status panel dragged to either end, the
// window and a tab chosen show the start of their content, and a control that takes the focus is
// in view from its start. The first tray balloon waits until the notification area has placed the
// icon. A window manager that starts while the main window is open (none before, or fluxbox ended
// first), and a work area that shrinks later, leave the window inside the work area. With a
// screen reader listening, the progress count is told to it once a turn. Window sizes are read
// from the X server (xwininfo, xprop), not from Qt. The offscreen platform cannot show any of this.
// QUORVEX_CAPTURAS=folder keeps a picture of each screen.
#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "tests/support/apoio.h"
#include "ui/dialogs/atualizacao.h"
#include "ui/dialogs/configuracoes.h"
#include "ui/dialogs/importar.h"
#include "ui/dialogs/robo_edit.h"
#include "ui/dialogs/scan.h"
#include "ui/dialogs/sobre.h"
#include "ui/dialogs/visualizador.h"
#include "ui/janela.h"
#include "ui/theme.h"
#include "ui/tray.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace cfg = core::config;
using core::i18n::t;
using json = nlohmann::ordered_json;

// ---- the child: the windows, measured on the display it is given ----

QString executar(const QString& programa, const QStringList& args) {
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

std::vector<int> numeros(const QString& texto) {
    std::vector<int> v;
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("-?[0-9]+")).globalMatch(texto))
        v.push_back(m.captured().toInt());
    return v;
}

// A window as the X server and the window manager have it, in physical pixels.
struct Medida {
    QRect cliente;
    QMargins moldura;  // from _NET_FRAME_EXTENTS
    bool visivel = false;
    bool operator==(const Medida& o) const {
        return cliente == o.cliente && moldura == o.moldura && visivel == o.visivel;
    }
};

Medida medir(WId id) {
    Medida m;
    const QString info = executar(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    auto valor = [&](const char* rotulo) {
        const QRegularExpressionMatch c =
            QRegularExpression(QString::fromLatin1(rotulo) + QStringLiteral(":\\s*(-?[0-9]+)")).match(info);
        return c.hasMatch() ? c.captured(1).toInt() : 0;
    };
    m.cliente = QRect(valor("Absolute upper-left X"), valor("Absolute upper-left Y"), valor("Width"), valor("Height"));
    m.visivel = info.contains(QStringLiteral("IsViewable"));
    const std::vector<int> f = numeros(
        executar(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_FRAME_EXTENTS")})
            .section(QLatin1Char('='), 1));
    if (f.size() == 4)
        m.moldura = QMargins(f[0], f[2], f[1], f[3]);
    return m;
}

// The window manager's work area (the screen less its toolbar), physical pixels.
QRect area_de_trabalho() {
    const std::vector<int> v =
        numeros(executar(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")})
                    .section(QLatin1Char('='), 1));
    return v.size() >= 4 ? QRect(v[0], v[1], v[2], v[3]) : QRect();
}

// Waits until the window is mapped, framed and has kept its geometry for a few polls.
Medida assentada(QWidget* w) {
    Medida anterior;
    int iguais = 0;
    for (int i = 0; i < 100 && iguais < 4; ++i) {
        QTest::qWait(100);
        const Medida m = medir(w->winId());
        iguais = (m.visivel && !m.moldura.isNull() && m == anterior) ? iguais + 1 : 0;
        anterior = m;
    }
    return anterior;
}

// The size a window asks for (its initial size or its smallest), in device-independent pixels;
// 0 where it asks nothing.
struct Pedido {
    const char* nome;
    QSize tamanho;
    bool primeira = false;
};

void conferir(QWidget* w, const Pedido& pedido, double fator) {
    SCOPED_TRACE(pedido.nome);
    const QRect area = area_de_trabalho();
    ASSERT_TRUE(area.isValid());
    const Medida m = assentada(w);
    ASSERT_TRUE(m.visivel);
    const QRect com_moldura = m.cliente.marginsAdded(m.moldura);
    std::printf("%s at %.2f: %dx%d at %d,%d (frame %d,%d,%d,%d), work area %dx%d at %d,%d\n", pedido.nome, fator,
                m.cliente.width(), m.cliente.height(), m.cliente.x(), m.cliente.y(), m.moldura.left(),
                m.moldura.top(), m.moldura.right(), m.moldura.bottom(), area.width(), area.height(), area.x(),
                area.y());
    // Inside the work area, title bar included; a window manager that grew it would be far out.
    EXPECT_TRUE(area.contains(com_moldura)) << com_moldura.x() << "," << com_moldura.y() << " "
                                             << com_moldura.width() << "x" << com_moldura.height();
    EXPECT_GE(com_moldura.top(), area.top());
    // The asked size wherever it fits, and never tiny: a pixel of rounding either way, the 4
    // screen pixels kept for each border Qt may not know of (whole window pixels, so up to 2
    // more at a scale), and for the first window the frame guessed before the window manager
    // had drawn one.
    const int livre_l = area.width() - m.moldura.left() - m.moldura.right();
    const int livre_a = area.height() - m.moldura.top() - m.moldura.bottom();
    const int borda = fator == std::floor(fator) ? 10 : 14;
    auto esperado = [&](int pedido_px, int livre) {
        return std::min(static_cast<int>(std::floor(pedido_px * fator)), livre) - borda - (pedido.primeira ? 12 : 0);
    };
    EXPECT_GE(m.cliente.width(), std::max(esperado(pedido.tamanho.width(), livre_l), 200));
    EXPECT_GE(m.cliente.height(), std::max(esperado(pedido.tamanho.height(), livre_a), 100));
}

// The smallest client size the window manager was told, physical pixels.
QSize minimo_dito(WId id) {
    const QString dicas =
        executar(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_NORMAL_HINTS")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("minimum size: ([0-9]+) by ([0-9]+)")).match(dicas);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

// A dialog that the screen has room for opens at its minimum at least, with no scroll bar where
// its content fits, and centred over the main window as far as the work area lets it.
void conferir_tamanho_e_lugar(QWidget* d, const Medida& principal, const char* nome) {
    SCOPED_TRACE(nome);
    const Medida m = medir(d->winId());
    const QSize minimo = minimo_dito(d->winId());
    std::printf("%s: %dx%d, told minimum %dx%d\n", nome, m.cliente.width(), m.cliente.height(), minimo.width(),
                minimo.height());
    EXPECT_GE(m.cliente.width(), minimo.width());
    EXPECT_GE(m.cliente.height(), minimo.height());
    const bool coube = d->layout() && d->layout()->totalMinimumSize().width() <= d->minimumWidth() &&
                       d->layout()->totalMinimumSize().height() <= d->minimumHeight();
    if (coube) {
        for (QScrollArea* area : d->findChildren<QScrollArea*>()) {
            EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "a scroll bar with room to spare";
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "a scroll bar with room to spare";
        }
    }
    const QRect trabalho = area_de_trabalho();
    const QRect quadro = m.cliente.marginsAdded(m.moldura);
    const QRect pai = principal.cliente.marginsAdded(principal.moldura);
    auto centrado = [](int centro, int tamanho, int ini, int fim) {
        return std::max(ini, std::min(centro - tamanho / 2, fim - tamanho));
    };
    const int x = centrado(pai.center().x(), quadro.width(), trabalho.left(), trabalho.right() + 1);
    const int y = centrado(pai.center().y(), quadro.height(), trabalho.top(), trabalho.bottom() + 1);
    EXPECT_LE(std::abs(quadro.x() - x), 8) << "frame at x " << quadro.x() << ", centred over the window at " << x;
    EXPECT_LE(std::abs(quadro.y() - y), 8) << "frame at y " << quadro.y() << ", centred over the window at " << y;
}

// A picture of the whole screen for a look by eye, when QUORVEX_CAPTURAS names a folder.
void capturar(const QString& nome) {
    const QString pasta = qEnvironmentVariable("QUORVEX_CAPTURAS");
    if (pasta.isEmpty())
        return;
    QDir().mkpath(pasta);
    executar(QStringLiteral("import"),
             {QStringLiteral("-window"), QStringLiteral("root"),
              QDir(pasta).filePath(qEnvironmentVariable("QUORVEX_CASO") + QLatin1Char('-') + nome + QStringLiteral(".png"))});
}

QString descrever(const QWidget* w) {
    QString texto;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        texto = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        texto = l->text();
    return QStringLiteral("%1 \"%2\" %3x%4 at %5,%6")
        .arg(QString::fromLatin1(w->metaObject()->className()), texto)
        .arg(w->width())
        .arg(w->height())
        .arg(w->x())
        .arg(w->y());
}

// Every control that a layout of `janela` places is drawn at least as large as it needs, and no
// two of them under one parent overlap.
void conferir_controles(QWidget* janela, const QString& onde) {
    SCOPED_TRACE(onde.toStdString());
    // Per parent widget, the widgets its layouts place, with the smallest size their layout item
    // allows (an explicit minimum, else the widget's own minimum hint).
    std::map<QWidget*, std::vector<std::pair<QWidget*, QSize>>> por_pai;
    for (QLayout* lay : janela->findChildren<QLayout*>()) {
        if (!lay->parentWidget() || !lay->parentWidget()->isVisible() || lay->parentWidget()->window() != janela)
            continue;
        for (int i = 0; i < lay->count(); ++i)
            if (QWidget* w = lay->itemAt(i)->widget(); w && w->isVisible())
                por_pai[lay->parentWidget()].emplace_back(w, lay->itemAt(i)->minimumSize());
    }
    int vistos = 0;
    for (const auto& [pai, filhos] : por_pai) {
        for (std::size_t i = 0; i < filhos.size(); ++i) {
            QWidget* w = filhos[i].first;
            QSize preciso;
            if (qobject_cast<QAbstractButton*>(w))
                preciso = w->sizeHint();
            else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                     qobject_cast<QLabel*>(w))
                preciso = filhos[i].second;
            if (preciso.isValid()) {
                ++vistos;
                EXPECT_GE(w->width(), preciso.width()) << descrever(w).toStdString() << " needs " << preciso.width();
                EXPECT_GE(w->height(), preciso.height()) << descrever(w).toStdString() << " needs " << preciso.height();
            }
            // A wrapped text keeps all its lines at the width it was given.
            if (auto* rotulo = qobject_cast<QLabel*>(w); rotulo && rotulo->wordWrap() && !rotulo->text().isEmpty()) {
                EXPECT_GE(w->height(), rotulo->heightForWidth(w->width()))
                    << descrever(w).toStdString() << " needs " << rotulo->heightForWidth(w->width());
            }
            for (std::size_t k = i + 1; k < filhos.size(); ++k)
                EXPECT_FALSE(w->geometry().intersects(filhos[k].first->geometry()))
                    << descrever(w).toStdString() << " overlaps " << descrever(filhos[k].first).toStdString();
        }
    }
    EXPECT_GT(vistos, 3);
}

// Rows of `arvore` wholly inside its viewport.
int linhas_visiveis(QTreeWidget* arvore) {
    int n = 0;
    for (QTreeWidgetItemIterator it(arvore); *it; ++it)
        if (arvore->viewport()->rect().contains(arvore->visualItemRect(*it)))
            ++n;
    return n;
}

// The focus back where the window opens with it.
void barra_com_foco(ui::janela::MainWindow& j) {
    j.abas->tabBar()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

// Rows of `arvore` whose whole height is on screen: inside its viewport and inside the window's
// scrolled view (where the window scrolls sideways, a row may still be cut at a side).
int linhas_na_tela(QTreeWidget* arvore) {
    int topo = arvore->viewport()->mapToGlobal(QPoint(0, 0)).y();
    int fim = topo + arvore->viewport()->height();
    for (QWidget* w = arvore->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            const int y = area->viewport()->mapToGlobal(QPoint(0, 0)).y();
            topo = std::max(topo, y);
            fim = std::min(fim, y + area->viewport()->height());
        }
    int n = 0;
    for (QTreeWidgetItemIterator it(arvore); *it; ++it) {
        const QRect r = arvore->visualItemRect(*it);
        const int y = arvore->viewport()->mapToGlobal(r.topLeft()).y();
        if (!r.isEmpty() && y >= topo && y + r.height() <= fim)
            ++n;
    }
    return n;
}

// Lets a window take in a change of language or tab: layouts, then the window manager.
void assentar(QWidget* w) {
    QTest::qWait(200);
    assentada(w);
}

// The start of `w` (its top-left corner; `w` whole, or the first half of the view where it is
// larger) lies inside the viewport of `area`.
bool inicio_a_vista(QScrollArea* area, QWidget* w) {
    const QWidget* vp = area->viewport();
    const QSize vista = vp->size();
    const QSize parte(w->width() <= vista.width() ? w->width() : vista.width() / 2,
                      w->height() <= vista.height() ? w->height() : vista.height() / 2);
    return vp->rect().contains(QRect(w->mapTo(vp, QPoint(0, 0)), parte));
}

// In every scroll area of `janela`, each control that takes the focus is in view from its start
// while it has it: its label, its tick box, the tab bar's first tab.
void conferir_foco(QWidget* janela, const QString& onde) {
    SCOPED_TRACE(onde.toStdString());
    int vistos = 0;
    for (QScrollArea* area : janela->findChildren<QScrollArea*>()) {
        if (area->window() != janela || !area->isVisible() || !area->widget() || qobject_cast<QAbstractItemView*>(area))
            continue;
        std::vector<QWidget*> controles;
        for (QWidget* w : area->widget()->findChildren<QWidget*>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                controles.push_back(w);
        // Round them all, and once more to the first: the one that had the focus when the window
        // opened takes it anew from the last.
        for (std::size_t i = 0; i <= controles.size() && !controles.empty(); ++i) {
            QWidget* w = controles[i % controles.size()];
            const bool tinha = QApplication::focusWidget() == w;
            w->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            if (tinha || QApplication::focusWidget() != w)
                continue;
            ++vistos;
            const QPoint p = w->mapTo(area->viewport(), QPoint(0, 0));
            EXPECT_TRUE(inicio_a_vista(area, w)) << descrever(w).toStdString() << " at " << p.x() << "," << p.y()
                                                 << " in a view of " << area->viewport()->width() << "x"
                                                 << area->viewport()->height();
        }
    }
    std::printf("%s: %d controls brought into view\n", qPrintable(onde), vistos);
}

// Clicks on the X display at `ponto` of `w` (Qt's pixels: the display's are `fator` times them).
void clicar(QWidget* w, QPoint ponto, double fator) {
    const QPoint g = w->mapToGlobal(ponto);
    executar(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(std::lround(g.x() * fator)),
              QString::number(std::lround(g.y() * fator)), QStringLiteral("click"), QStringLiteral("1")});
}

// A message box or dialog shown over the main window: placed at its own size, centred over
// the window, wholly in the work area, its controls and texts whole.
void conferir_caixa(QWidget* caixa, const Medida& principal, const char* nome) {
    SCOPED_TRACE(nome);
    const Medida m = assentada(caixa);
    const QRect quadro = m.cliente.marginsAdded(m.moldura);
    std::printf("%s: frame %dx%d at %d,%d\n", nome, quadro.width(), quadro.height(), quadro.x(), quadro.y());
    EXPECT_TRUE(area_de_trabalho().contains(quadro))
        << "frame " << quadro.width() << "x" << quadro.height() << " at " << quadro.x() << "," << quadro.y();
    conferir_tamanho_e_lugar(caixa, principal, nome);
    conferir_controles(caixa, QString::fromLatin1(nome));
}

// Runs `abrir`, which opens a modal box; once the box is up, `conferir` looks at it and the box is
// rejected. True when a box came.
bool ao_abrir_caixa(QWidget* janela, const std::function<void(QWidget*)>& conferir, const std::function<void()>& abrir) {
    bool veio = false;
    QTimer::singleShot(0, janela, [&] {
        QWidget* caixa = nullptr;
        (void)QTest::qWaitFor([&] { return (caixa = QApplication::activeModalWidget()) != nullptr; }, 5000);
        ASSERT_NE(caixa, nullptr);
        veio = true;
        conferir(caixa);
        static_cast<QDialog*>(caixa)->reject();
    });
    abrir();
    return veio;
}

// The main window's close question, asked as the window's close button asks it; answered with
// its Escape button.
void pergunta_de_fechar(ui::janela::MainWindow& j, bool ocupado, const QString& idioma) {
    const QByteArray nome_ = (idioma + (ocupado ? QStringLiteral("-close-busy") : QStringLiteral("-close"))).toUtf8();
    const char* nome = nome_.constData();
    const Medida principal = medir(j.winId());
    j._ocupado = ocupado;
    const bool perguntou = ao_abrir_caixa(&j, [&](QWidget* caixa) {
        conferir_caixa(caixa, principal, nome);
        capturar(QString::fromLatin1(nome));
    }, [&] { j.close(); });
    j._ocupado = false;
    EXPECT_TRUE(perguntou) << nome;
    EXPECT_TRUE(j.isVisible()) << nome;
}

// The configuration of the windows seen here: one area of eight robots, in `idioma`.
void preparar(apoio::AmbienteTemp& amb, const QString& idioma) {
    {
        auto trava = cfg::trava_dados();
        cfg::config() = apoio::config_de_teste(amb.raiz() / "backups", 20);
        json robos = json::array();
        for (int i = 1; i <= 8; ++i)
            robos.push_back({{"name", QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                             {"ip", QStringLiteral("127.0.0.%1").arg(i + 1).toStdString()},
                             {"user", ""},
                             {"password", ""}});
        cfg::config()["areas"] = json::array({{{"name", "Linha de Solda Carroceria"}, {"robots", robos}}});
        cfg::config()["idioma"] = idioma.toStdString();
    }
    core::log::setup_log();
    core::i18n::carregar(idioma);
    ui::theme::aplicar(*qApp);
}

// A program of the test's own, stopped at the end.
struct Processo {
    QProcess p;
    ~Processo() { parar(); }
    void parar() {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            if (!p.waitForFinished(3000)) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    }
};

QString xprop(const QProcessEnvironment& env, const QStringList& args) {
    QProcess x;
    x.setProcessEnvironment(env);
    x.start(QStringLiteral("xprop"), args);
    return x.waitForFinished(5000) ? QString::fromLocal8Bit(x.readAllStandardOutput()) : QString();
}

// The name of the window manager that holds the display of `env` (_NET_SUPPORTING_WM_CHECK).
QString gerenciador_ativo(const QProcessEnvironment& env) {
    const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("# (0x[0-9a-f]+)"))
                                           .match(xprop(env, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}));
    if (!id.hasMatch())
        return {};
    return xprop(env, {QStringLiteral("-id"), id.captured(1), QStringLiteral("_NET_WM_NAME")}).section(u'=', 1).trimmed();
}

// Starts `programa` (fluxbox or icewm, with their toolbars) on the display of `env` and waits
// until it holds the display and has published its work area.
bool iniciar_gerenciador(Processo& wm, const QString& programa, const QProcessEnvironment& env, QByteArray& saida) {
    if (programa == QLatin1String("fluxbox")) {
        // No wallpaper: its setter would open a message window.
        QDir(env.value(QStringLiteral("HOME"))).mkpath(QStringLiteral(".fluxbox"));
        QFile overlay(QDir(env.value(QStringLiteral("HOME"))).filePath(QStringLiteral(".fluxbox/overlay")));
        if (!overlay.open(QIODevice::WriteOnly) || overlay.write("background: none\n") < 0)
            return false;
    }
    wm.p.setProcessEnvironment(env);
    wm.p.setProcessChannelMode(QProcess::MergedChannels);
    auto pronto = [&] {
        return gerenciador_ativo(env).contains(programa, Qt::CaseInsensitive) &&
               xprop(env, {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}).contains(QStringLiteral("= "));
    };
    // On a loaded machine fluxbox's first start (it writes its configuration) can take long or
    // end early: one more start before giving up.
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        wm.parar();
        wm.p.start(programa, {});
        if (!wm.p.waitForStarted(5000))
            return false;
        const bool ok = QTest::qWaitFor(pronto, 30000);
        saida += wm.p.readAll();
        if (ok)
            return true;
    }
    return false;
}

TEST(EscalaFilho, DISABLED_JanelasNaTela) {
    const double fator = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    const QStringList idiomas = qEnvironmentVariable("QUORVEX_IDIOMAS", QStringLiteral("pt_BR")).split(u',');
    apoio::AmbienteTemp amb;
    preparar(amb, idiomas.front());

    ui::janela::MainWindow j;
    j.show();
    conferir(&j, {"main window", QSize(880, 680), true}, fator);
    // It opens at the start of its content, whatever has the focus.
    auto* rolagem = qobject_cast<QScrollArea*>(j.centralWidget());
    ASSERT_NE(rolagem, nullptr);
    std::printf("opened scrolled to %d,%d of %d,%d, focus on %s\n", rolagem->horizontalScrollBar()->value(),
                rolagem->verticalScrollBar()->value(), rolagem->horizontalScrollBar()->maximum(),
                rolagem->verticalScrollBar()->maximum(),
                QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    EXPECT_EQ(rolagem->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(rolagem->verticalScrollBar()->value(), 0);

    // Both tabs and the scan dialog in every language asked: controls whole, the lists at four
    // rows at least, the dialog inside the work area.
    for (const QString& idioma : idiomas) {
        SCOPED_TRACE(idioma.toStdString());
        if (idioma != idiomas.front()) {
            j._aplicar_idioma(idioma);
            assentar(&j);
        }
        for (int aba : {1, 0}) {
            // A tab chosen with the mouse shows from the start of its content: its list from
            // the names on.
            QTabBar* barra = j.abas->tabBar();
            if (j.abas->currentIndex() != aba) {
                // The operator scrolls up to the tabs first; the focus is on a control of the
                // page, further on.
                rolagem->verticalScrollBar()->setValue(0);
                rolagem->horizontalScrollBar()->setValue(0);
                QCoreApplication::processEvents();
                clicar(barra, barra->tabRect(aba).center(), fator);
                EXPECT_TRUE(QTest::qWaitFor([&] { return j.abas->currentIndex() == aba; }, 3000))
                    << "a click on tab " << aba << " missed it";
                j.abas->setCurrentIndex(aba);
            }
            assentar(&j);
            QTreeWidget* arvore = aba == 0 ? static_cast<QTreeWidget*>(j.arvore_backup) : j.arvore_robos;
            // Scrolled, if at all, no further than the room before the tabs.
            EXPECT_LE(rolagem->horizontalScrollBar()->value(), 16)
                << "tab " << aba << ", focus on "
                << (QApplication::focusWidget() ? descrever(QApplication::focusWidget()).toStdString() : "nothing");
            const int x_lista = arvore->mapTo(rolagem->viewport(), QPoint(0, 0)).x();
            EXPECT_TRUE(x_lista >= 0 && x_lista < rolagem->viewport()->width() / 2)
                << "tab " << aba << ": the list starts at " << x_lista;
            EXPECT_TRUE(rolagem->viewport()->rect().contains(barra->mapTo(rolagem->viewport(), QPoint(0, 0))))
                << "tab " << aba << ": the tab bar out of view";
            capturar(idioma + QStringLiteral("-aba%1").arg(aba));
            conferir_controles(&j, QStringLiteral("main window, tab %1").arg(aba));
            const int linhas = linhas_visiveis(arvore);
            const int na_tela = linhas_na_tela(arvore);
            std::printf("%s tab %d: %d rows, %d on screen\n", qPrintable(idioma), aba, linhas, na_tela);
            EXPECT_GE(linhas, 4) << "tab " << aba;
            conferir_foco(&j, QStringLiteral("main window, tab %1").arg(aba));
            EXPECT_GE(na_tela, 4) << "tab " << aba;
        }
        barra_com_foco(j);
        const Medida principal = medir(j.winId());
        std::unique_ptr<QDialog> scan(new ui::dialogs::ScanDialog(&j));
        scan->setWindowModality(Qt::ApplicationModal);
        scan->show();
        conferir(scan.get(), {"scan", QSize(760, 500)}, fator);
        conferir_controles(scan.get(), QStringLiteral("scan"));
        conferir_foco(scan.get(), QStringLiteral("scan"));
        capturar(idioma + QStringLiteral("-scan"));
        scan->reject();
        // The dialogs whose texts wrap or scroll, in each language.
        const std::vector<std::pair<Pedido, std::function<QDialog*()>>> por_idioma = {
            {{"settings", QSize(520, 0)}, [&] { return new ui::dialogs::ConfigDialog(&j); }},
            {{"import", QSize(680, 520)},
             [&] {
                 return new ui::dialogs::ImportarBlsDialog(
                     &j,
                     {core::bls::Area{QStringLiteral("Linha de Solda Carroceria"),
                                      {{QStringLiteral("R02 Soldagem lateral"), QStringLiteral("127.0.0.3")},
                                       {QStringLiteral("R09"), QStringLiteral("127.0.0.10")}}}},
                     QStringLiteral("lista.bls"));
             }},
            {{"about", QSize(460, 0)},
             [&] {
                 // With the state line the Help menu gives it.
                 return new ui::dialogs::SobreDialog(
                     &j, t("sobre.estado", {{"estado", t("sobre.ocioso")},
                                            {"areas", 1LL},
                                            {"robos", 8LL},
                                            {"destino", QString::fromStdString((amb.raiz() / "backups").string())}}));
             }},
        };
        for (const auto& [pedido, criar] : por_idioma) {
            std::unique_ptr<QDialog> d(criar());
            d->setWindowModality(Qt::ApplicationModal);
            d->show();
            conferir(d.get(), pedido, fator);
            conferir_caixa(d.get(), principal, pedido.nome);
            capturar(idioma + QLatin1Char('-') + QString::fromLatin1(pedido.nome));
            // It opens at the start of its content.
            for (QScrollArea* area : d->findChildren<QScrollArea*>()) {
                if (qobject_cast<QAbstractItemView*>(area))
                    continue;
                EXPECT_EQ(area->horizontalScrollBar()->value(), 0) << pedido.nome;
                EXPECT_EQ(area->verticalScrollBar()->value(), 0) << pedido.nome;
            }
            conferir_foco(d.get(), QString::fromLatin1(pedido.nome));
            if (auto* importar = qobject_cast<ui::dialogs::ImportarBlsDialog*>(d.get())) {
                // The names column shows an area's name beside its tick.
                QTreeWidget* arvore = importar->tree;
                const int nome = arvore->header()->sectionSize(0);
                const int preciso = arvore->indentation() + arvore->fontMetrics().horizontalAdvance(QStringLiteral("Linha de Solda")) + 24;
                EXPECT_GE(nome, preciso) << "names column " << nome << " px";
            }
            d->reject();
        }
        pergunta_de_fechar(j, false, idioma);
        pergunta_de_fechar(j, true, idioma);
    }
    j.abas->setCurrentIndex(0);
    assentar(&j);

    // The handle between the backup list and the status panel dragged as far as it goes, up and
    // then down: neither collapses, the list keeps its rows and the panel its text.
    auto* divisor = qobject_cast<QSplitter*>(j.arvore_backup->parentWidget());
    ASSERT_NE(divisor, nullptr);
    const QList<int> tamanhos = divisor->sizes();
    QSplitterHandle* puxador = divisor->handle(1);
    for (const int ate : {-2000, 2000}) {
        const QPoint meio = puxador->rect().center();
        QTest::mousePress(puxador, Qt::LeftButton, {}, meio);
        for (int passo = 1; passo <= 10; ++passo)
            QTest::mouseMove(puxador, meio + QPoint(0, ate * passo / 10));
        QTest::mouseRelease(puxador, Qt::LeftButton, {}, meio + QPoint(0, ate));
        assentar(&j);
        capturar(QStringLiteral("divisor%1").arg(ate < 0 ? QStringLiteral("-acima") : QStringLiteral("-abaixo")));
        const QList<int> agora = divisor->sizes();
        std::printf("splitter dragged %s: %d / %d px, %d rows\n", ate < 0 ? "up" : "down", agora[0], agora[1],
                    linhas_visiveis(j.arvore_backup));
        EXPECT_GE(agora[0], j.arvore_backup->minimumHeight());
        EXPECT_GE(linhas_visiveis(j.arvore_backup), 4);
        EXPECT_GE(agora[1], divisor->widget(1)->minimumSizeHint().height());
    }
    divisor->setSizes(tamanhos);

    core::atualizacao::InfoAtualizacao info;
    info.versao = QStringLiteral("9.1.0");
    info.notas = QStringLiteral("## Novidades\n\n- mais rápido");
    const json robo = {{"name", "R01"}, {"ip", "127.0.0.2"}, {"user", "u"}, {"password", "p"}};
    const std::vector<std::pair<Pedido, std::function<QDialog*()>>> dialogos = {
        {{"new robot", QSize(400, 0)}, [&] { return new ui::dialogs::RoboEditDialog(&j, t("robos.novo_robo")); }},
        {{"edit robot", QSize(400, 0)}, [&] { return new ui::dialogs::RoboEditDialog(&j, t("robos.editar"), robo); }},
        {{"settings", QSize(520, 0)}, [&] { return new ui::dialogs::ConfigDialog(&j); }},
        {{"scan", QSize(760, 500)}, [&] { return new ui::dialogs::ScanDialog(&j); }},
        {{"import", QSize(680, 520)},
         [&] {
             return new ui::dialogs::ImportarBlsDialog(
                 &j, {core::bls::Area{QStringLiteral("Pintura"), {{QStringLiteral("R02"), QStringLiteral("127.0.0.3")}}}},
                 QStringLiteral("lista.bls"));
         }},
        {{"text", QSize(560, 480)}, [&] { return new ui::dialogs::TextoDialog(&j, t("instrucoes.titulo"), QStringLiteral("<p>texto</p>")); }},
        {{"update", QSize(520, 0)}, [&] { return new ui::dialogs::AtualizacaoDialog(&j, info); }},
        {{"about", QSize(460, 0)}, [&] { return new ui::dialogs::SobreDialog(&j); }},
    };
    const Medida principal = medir(j.winId());
    for (const auto& [pedido, criar] : dialogos) {
        std::unique_ptr<QDialog> d(criar());
        d->setWindowModality(Qt::ApplicationModal);  // as exec() runs them
        d->show();
        conferir(d.get(), pedido, fator);
        conferir_tamanho_e_lugar(d.get(), principal, pedido.nome);
        capturar(QString::fromLatin1(pedido.nome));
        // Escape, typed on the X display, closes it.
        executar(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                             QString::number(d->winId()), QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d->isVisible(); }, 5000)) << pedido.nome << ": Escape";
    }

    // The schedule question, as the Schedule button opens it.
    const bool perguntou = ao_abrir_caixa(&j, [&](QWidget* caixa) {
        assentada(caixa);
        conferir_tamanho_e_lugar(caixa, principal, "schedule");
        capturar(QStringLiteral("schedule"));
    }, [&] { j._agendar(); });
    EXPECT_TRUE(perguntou);

    // The first hide to the tray: the balloon comes once fluxbox's tray has placed the icon
    // (openbox has no notification area; icewm's is not what this checks).
    if (qEnvironmentVariable("QUORVEX_GERENCIADOR") != QLatin1String("fluxbox")) {
        j.ganchos.encerrar = [] {};
        j.sair_completo();
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    std::optional<QRect> lugar;
    j.ganchos.balao = [&](QSystemTrayIcon* tray, const QString&, const QString&, const QIcon&, int) {
        lugar = tray->geometry();
    };
    ASSERT_TRUE(j._minimizar_para_bandeja());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lugar.has_value(); }, 5000));
    std::printf("tray icon at the balloon: %dx%d at %d,%d\n", lugar->width(), lugar->height(), lugar->x(), lugar->y());
    EXPECT_FALSE(lugar->isEmpty());
    EXPECT_TRUE(j.screen()->geometry().contains(lugar->center())) << "screen " << j.screen()->geometry().width() << "x" << j.screen()->geometry().height();
    EXPECT_NE(lugar->topLeft(), QPoint(0, 0));
    j.ganchos.encerrar = [] {};
    j.sair_completo();
}

// The main window opened with no window manager, or under fluxbox, and then icewm takes the
// display (fluxbox ended first, as a desktop session replaces its window manager): the window is
// brought inside icewm's work area, title bar and all, clear of its taskbar.
TEST(EscalaFilho, DISABLED_GerenciadorChegaDepois) {
    const double fator = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    const QString antes = qEnvironmentVariable("QUORVEX_GERENCIADOR");
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    apoio::AmbienteTemp amb;
    preparar(amb, QStringLiteral("pt_BR"));
    Processo primeiro;
    QByteArray saida;
    if (!antes.isEmpty()) {
        ASSERT_TRUE(iniciar_gerenciador(primeiro, antes, env, saida)) << saida.toStdString();
    }

    ui::janela::MainWindow j;
    j.show();
    if (antes.isEmpty()) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));
        QTest::qWait(500);
    } else {
        conferir(&j, {"main window", QSize(880, 680), true}, fator);
    }
    capturar(QStringLiteral("antes"));

    primeiro.parar();
    Processo icewm;
    ASSERT_TRUE(iniciar_gerenciador(icewm, QStringLiteral("icewm"), env, saida)) << saida.toStdString();
    conferir(&j, {"main window", QSize(880, 680), true}, fator);
    capturar(QStringLiteral("icewm"));

    // A panel that comes later takes 60 pixels at the top of every desktop: the window makes
    // way, though its frame stays as it was.
    const QRect area = area_de_trabalho().adjusted(0, 60, 0, 0);
    QStringList valores;
    for (int mesa = 0; mesa < 4; ++mesa)
        for (int v : {area.x(), area.y(), area.width(), area.height()})
            valores << QString::number(v);
    executar(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_WORKAREA"),
                                       QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WORKAREA"),
                                       valores.join(QStringLiteral(", "))});
    ASSERT_EQ(area_de_trabalho(), area);
    conferir(&j, {"main window", QSize(880, 680), true}, fator);
    capturar(QStringLiteral("painel"));
}

// With assistive tools listening (Qt publishing its accessibility tree, the xcb platform), a
// count that a long batch moves thousands of times in one turn is told to them once that turn,
// with its last value; the label shows each value at once. Offscreen Qt has no accessibility.
TEST(EscalaFilho, DISABLED_ProgressoAvisaLeitoresUmaVezPorTurno) {
    apoio::AmbienteTemp amb;
    preparar(amb, QStringLiteral("pt_BR"));
    ui::janela::MainWindow j;
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));
    // A screen reader on this session bus starts the accessibility bus; Qt's bridge comes up
    // once that bus is there.
    Processo leitor;
    leitor.p.setProcessChannelMode(QProcess::MergedChannels);
    leitor.p.start(QString::fromLatin1(apoio::PYTHON),
                   {core::caminhos::para_qstring(apoio::pasta_peers() / "leitor_de_tela.py")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return leitor.p.canReadLine() && leitor.p.readLine().startsWith("pronto"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
    static QObject* rotulo = nullptr;
    static int avisos = 0;
    rotulo = j.lb_progresso;
    avisos = 0;
    const QAccessible::UpdateHandler anterior = QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
        if (e->object() == rotulo && e->type() == QAccessible::NameChanged)
            ++avisos;
    });
    for (int turno = 1; turno <= 2; ++turno) {
        for (int i = 1; i <= 1000; ++i) {
            j._on_progresso(i, 1000 * turno);
            ASSERT_EQ(j.lb_progresso->text(), QString::number(i) + QLatin1Char('/') + QString::number(1000 * turno));
        }
        QCoreApplication::processEvents();
        std::printf("turn %d: %d notices\n", turno, avisos);
        EXPECT_LE(avisos, 2 * turno) << "turn " << turno;
        QAccessibleInterface* ia = QAccessible::queryAccessibleInterface(j.lb_progresso);
        ASSERT_NE(ia, nullptr);
        EXPECT_EQ(ia->text(QAccessible::Name), QStringLiteral("1000/") + QString::number(1000 * turno));
    }
    QAccessible::installUpdateHandler(anterior);
}

// ---- the parent: a display with a window manager for each case, the child on it ----

struct Caso {
    const char* nome;
    double fator;
    QSize tela;
    const char* idiomas = "pt_BR";  // the languages the main window and the scan dialog are seen in
    const char* gerenciador = "fluxbox";  // the window manager: fluxbox, openbox or icewm
    bool acessivel = false;  // Qt publishes its accessibility tree
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class Escala : public ::testing::TestWithParam<Caso> {};

#ifndef _WIN32
// The lock file of display `n` names process `pid`: the display is really ours. Sockets in
// /tmp/.X11-unix are shared by every network namespace, so a display number in use elsewhere
// could be taken over, or take ours.
bool dono_do_display(int n, qint64 pid) {
    QFile f(QStringLiteral("/tmp/.X%1-lock").arg(n));
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().toLongLong() == pid;
}

// An X server of the test's own, of the given size, on a display number no other job uses and
// that it really holds; -1 when none could be had.
int abrir_xvfb(Processo& xvfb, QSize tamanho) {
    const QString tela = QStringLiteral("%1x%2x24").arg(tamanho.width()).arg(tamanho.height());
    for (int tentativa = 0; tentativa < 30; ++tentativa) {
        const int n = 300 + static_cast<int>((getpid() * 7 + tentativa * 131) % 3000);
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        xvfb.p.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                              tela, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb.p.waitForStarted(5000))
            continue;
        const bool pronto = QTest::qWaitFor(
            [&] {
                return xvfb.p.state() != QProcess::Running ||
                       (dono_do_display(n, xvfb.p.processId()) && QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)));
            },
            10000);
        if (pronto && xvfb.p.state() == QProcess::Running && dono_do_display(n, xvfb.p.processId())) {
            QProcess dpy;
            dpy.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), QStringLiteral(":%1").arg(n)});
            if (dpy.waitForFinished(10000) &&
                QString::fromLocal8Bit(dpy.readAllStandardOutput())
                    .contains(QStringLiteral("dimensions:    %1x%2 pixels").arg(tamanho.width()).arg(tamanho.height())))
                return n;
        }
        if (xvfb.p.state() == QProcess::Running)
            xvfb.p.kill(), xvfb.p.waitForFinished(3000);
    }
    return -1;
}

// The child: this program, on the display of `env`, at the case's factor, running `filtro`.
// Gives its output; `ok` says whether it ended passing its one test.
QString rodar_filho(QProcessEnvironment env, const Caso& caso, const char* filtro, bool& ok) {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(caso.fator));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
    env.insert(QStringLiteral("QUORVEX_IDIOMAS"), QString::fromLatin1(caso.idiomas));
    env.insert(QStringLiteral("QUORVEX_CASO"), QString::fromLatin1(caso.nome));
    env.insert(QStringLiteral("QUORVEX_GERENCIADOR"), QString::fromLatin1(caso.gerenciador));
    if (caso.acessivel)
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    QProcess filho;
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=") + QString::fromLatin1(filtro)};
    // Qt publishes to the accessibility bus, which a session bus of the child's own starts.
    if (caso.acessivel)
        args.prepend(QStringLiteral("--"));
    filho.start(caso.acessivel ? QStringLiteral("dbus-run-session") : args.takeFirst(), args);
    if (!filho.waitForFinished(180000)) {
        filho.kill();
        filho.waitForFinished(5000);
    }
    const QString saida = QString::fromLocal8Bit(filho.readAll());
    ok = filho.exitStatus() == QProcess::NormalExit && filho.exitCode() == 0 &&
         saida.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return saida;
}

// A display of the case's size with no window manager yet, for the child to run `filtro` on.
void rodar_no_display(const Caso& caso, const char* filtro, bool com_gerenciador) {
    for (const char* programa : {"Xvfb", "fluxbox", "icewm", "xwininfo", "xprop", "xdotool", "xdpyinfo", "dbus-run-session"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(programa)).isEmpty())
            << programa << " is missing: scripts/setup installs it";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    Processo xvfb;
    const int display = abrir_xvfb(xvfb, caso.tela);
    ASSERT_GE(display, 0) << "no free X display";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.insert(QStringLiteral("HOME"), tmp.path());
    Processo wm;
    if (com_gerenciador) {
        QByteArray saida_wm;
        ASSERT_TRUE(iniciar_gerenciador(wm, QString::fromLatin1(caso.gerenciador), env, saida_wm))
            << caso.gerenciador << " did not start: " << saida_wm.toStdString();
    }
    bool ok = false;
    const QString saida = rodar_filho(env, caso, filtro, ok);
    std::printf("%s", saida.toLocal8Bit().constData());
    EXPECT_TRUE(dono_do_display(display, xvfb.p.processId())) << "another X server took display " << display;
    EXPECT_TRUE(ok);
}
#endif

TEST_P(Escala, JanelasCabemNaTelaComGerenciador) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows: the display scales are checked under Wine by scripts/windows-window-check";
#else
    rodar_no_display(GetParam(), "EscalaFilho.DISABLED_JanelasNaTela", true);
#endif
}

// A window manager that comes while the window is open, at 100 % and at a scale.
class TrocaDeGerenciador : public ::testing::TestWithParam<Caso> {};

TEST_P(TrocaDeGerenciador, JanelaVoltaParaAAreaDeTrabalho) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows: the system frames a window when it is made";
#else
    rodar_no_display(GetParam(), "EscalaFilho.DISABLED_GerenciadorChegaDepois", false);
#endif
}

INSTANTIATE_TEST_SUITE_P(Gerenciadores, TrocaDeGerenciador,
                         ::testing::Values(Caso{"nenhum_f100_1280x720", 1.0, {1280, 720}, "pt_BR", ""},
                                           Caso{"fluxbox_f100_1280x720", 1.0, {1280, 720}, "pt_BR", "fluxbox"},
                                           Caso{"nenhum_f150_1366x768", 1.5, {1366, 768}, "pt_BR", ""},
                                           Caso{"fluxbox_f150_1366x768", 1.5, {1366, 768}, "pt_BR", "fluxbox"}),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

TEST(Acessibilidade, ProgressoAvisaLeitoresUmaVezPorTurno) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows: the notices go to UI Automation, not measured here";
#else
    rodar_no_display(Caso{"leitor", 1.0, {1366, 768}, "pt_BR", "fluxbox", true},
                     "EscalaFilho.DISABLED_ProgressoAvisaLeitoresUmaVezPorTurno", true);
#endif
}

// Screens of laptops and small monitors at the scales sites use, each language where the
// texts are long enough to matter.
constexpr const char* TODOS = "pt_BR,en,zh_CN,es";
INSTANTIATE_TEST_SUITE_P(Fatores, Escala,
                         ::testing::Values(Caso{"f100_1366x768", 1.0, {1366, 768}},
                                           Caso{"f125_1366x768", 1.25, {1366, 768}},
                                           Caso{"f125_1024x768", 1.25, {1024, 768}},
                                           Caso{"f150_1366x768", 1.5, {1366, 768}, TODOS},
                                           Caso{"f150_1920x1080", 1.5, {1920, 1080}},
                                           Caso{"f150_1024x768", 1.5, {1024, 768}, TODOS},
                                           Caso{"f150_1280x720", 1.5, {1280, 720}},
                                           Caso{"f175_1024x768", 1.75, {1024, 768}, TODOS},
                                           Caso{"f175_1280x720", 1.75, {1280, 720}, TODOS},
                                           Caso{"f175_1366x768", 1.75, {1366, 768}, TODOS},
                                           Caso{"f175_1920x1080", 1.75, {1920, 1080}},
                                           Caso{"f200_1024x768", 2.0, {1024, 768}, TODOS},
                                           Caso{"f200_1280x720", 2.0, {1280, 720}, TODOS},
                                           Caso{"f200_1280x720_icewm", 2.0, {1280, 720}, TODOS, "icewm"},
                                           Caso{"f150_1024x768_icewm", 1.5, {1024, 768}, TODOS, "icewm"},
                                           Caso{"f200_1366x768", 2.0, {1366, 768}},
                                           Caso{"f200_1920x1080", 2.0, {1920, 1080}},
                                           Caso{"f200_2560x1440", 2.0, {2560, 1440}},
                                           Caso{"f175_768x1024", 1.75, {768, 1024}, TODOS},
                                           Caso{"f200_768x1024", 2.0, {768, 1024}, TODOS},
                                           Caso{"openbox_f150_1024x768", 1.5, {1024, 768}, "es", "openbox"},
                                           Caso{"openbox_f200_768x1024", 2.0, {768, 1024}, TODOS, "openbox"},
                                           Caso{"icewm_f200_1024x768", 2.0, {1024, 768}, "en,es", "icewm"}),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

}  // namespace
