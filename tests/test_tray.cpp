// The tray icon: nothing without a tray, and with one (injected: offscreen has none) its menu,
// its texts and which activations bring the window back.
#include "ui/tray.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/i18n.h"

namespace {

// Stands in for the main window: the two callbacks the tray calls.
struct Janela : QWidget {
    // Counters, not flags, so that a callback run twice for one click shows up as 2.
    int restaurada = 0;
    int saiu = 0;
    void restaurar_da_bandeja() { ++restaurada; }
    void sair_completo() { ++saiu; }
};

struct Bandeja : ::testing::Test {
    // The replaced check outlives a single test. An empty function brings the real one back, so no
    // test inherits another's forced answer.
    void TearDown() override { ui::tray::definir_verificacao_bandeja({}); }
};

}  // namespace

TEST_F(Bandeja, NoTrayCreatesNothing) {
    Janela j;
    ui::tray::definir_verificacao_bandeja([] { return false; });
    EXPECT_EQ(ui::tray::criar_tray(&j, QIcon()), nullptr);
    // A null return alone would not show a menu or icon left behind as a child of the window.
    EXPECT_TRUE(j.findChildren<QObject*>().isEmpty());

    // The offscreen platform has no tray either: the real check answers no.
    ui::tray::definir_verificacao_bandeja({});
    EXPECT_FALSE(ui::tray::bandeja_disponivel());
    EXPECT_EQ(ui::tray::criar_tray(&j, QIcon()), nullptr);
    EXPECT_TRUE(j.findChildren<QObject*>().isEmpty());
}

TEST_F(Bandeja, IconMenuAndActivations) {
    // Loaded before the tray is created, because the English literals below are compared with
    // texts set at creation.
    core::i18n::carregar(QStringLiteral("en"));
    Janela j;
    ui::tray::definir_verificacao_bandeja([] { return true; });
    QPixmap pix(16, 16);
    pix.fill(Qt::blue);
    const QIcon icone(pix);
    // With no callbacks passed, the menu and the activations must end in j's own two methods,
    // which the counters confirm.
    QSystemTrayIcon* tray = ui::tray::criar_tray(&j, icone);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->parent(), &j);
    EXPECT_FALSE(tray->isVisible());  // the window shows it
    // QIcon has no equality operator; equal cache keys mean both share the same icon data.
    EXPECT_EQ(tray->icon().cacheKey(), icone.cacheKey());
    EXPECT_EQ(tray->toolTip(), core::i18n::t("tray.tooltip"));
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Quorvex — Robot backup"));

    QMenu* menu = tray->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent(), &j);
    const auto acoes = menu->actions();
    ASSERT_EQ(acoes.size(), 3);
    EXPECT_EQ(acoes[0]->text(), QStringLiteral("Open Quorvex"));
    EXPECT_TRUE(acoes[1]->isSeparator());
    EXPECT_EQ(acoes[2]->text(), QStringLiteral("Exit"));

    acoes[0]->trigger();
    EXPECT_EQ(j.restaurada, 1);
    EXPECT_EQ(j.saiu, 0);
    // Triggering the separator must move neither counter: after it and Exit, restaurada is still 1
    // and saiu is 1.
    acoes[1]->trigger();
    acoes[2]->trigger();
    EXPECT_EQ(j.restaurada, 1);
    EXPECT_EQ(j.saiu, 1);

    // Each activation reason is paired with the number of restores it must cause.
    const std::pair<QSystemTrayIcon::ActivationReason, int> motivos[] = {
        {QSystemTrayIcon::Trigger, 1},     {QSystemTrayIcon::DoubleClick, 1}, {QSystemTrayIcon::Context, 0},
        {QSystemTrayIcon::MiddleClick, 0}, {QSystemTrayIcon::Unknown, 0},
    };
    for (const auto& [motivo, vezes] : motivos) {
        // Compared as a difference because the menu already raised the counter to 1; Trigger takes
        // it to 2, DoubleClick to 3, and the rest leave it there.
        const int antes = j.restaurada;
        emit tray->activated(motivo);
        EXPECT_EQ(j.restaurada - antes, vezes) << motivo;
    }
    EXPECT_EQ(j.saiu, 1);
    // TearDown resets only the tray check, so the language is set back here.
    core::i18n::carregar(QStringLiteral("pt_BR"));
}

TEST_F(Bandeja, TextsOfTheLanguageAtCreationAndOwnedByTheWindow) {
    core::i18n::carregar(QStringLiteral("es"));
    ui::tray::definir_verificacao_bandeja([] { return true; });
    // QPointer turns null when its object is destroyed, so both can be examined after the window
    // is gone.
    QPointer<QSystemTrayIcon> tray;
    QPointer<QMenu> menu;
    {
        Janela j;
        int restaurada = 0;
        // Callbacks given explicitly are used for the clicks; the exit one throws on purpose.
        tray = ui::tray::criar_tray(&j, QIcon(), [&] { ++restaurada; }, [] { throw std::runtime_error("boom"); });
        ASSERT_NE(tray, nullptr);
        menu = tray->contextMenu();
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Abrir Quorvex"));
        EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("Salir"));
        // A failing callback is logged, not thrown back into the event loop.
        EXPECT_NO_THROW(menu->actions()[2]->trigger());
        // Sent after the failed exit, this also shows that the tray still responds.
        emit tray->activated(QSystemTrayIcon::Trigger);
        EXPECT_EQ(restaurada, 1);
    }
    // Leaving the block destroyed j, and Qt deletes children with their parent.
    EXPECT_TRUE(tray.isNull());
    EXPECT_TRUE(menu.isNull());
    core::i18n::carregar(QStringLiteral("pt_BR"));
}
