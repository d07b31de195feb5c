// The Log tab: which lines the operator sees when new ones arrive, with the tab open or not.
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "tests/support/apoio.h"
#include "ui/janela.h"
#include "ui/tray.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

namespace cfg = core::config;
using ui::janela::MainWindow;

// Drives a main window through bursts of log lines and checks where the log view's scroll bar ends
// up. The fixture prepares configuration, logging and language before building the window, then
// stops its timer so that escrever decides when queued lines are drained. In the tests, a bar at
// its maximum means the view follows the newest line, and an unchanged value means the operator's
// place was kept.
class AbaLog : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;
    std::unique_ptr<MainWindow> j;

    void SetUp() override {
        {
            // The lock covers only the assignment: the inner scope releases it before the setup
            // calls below.
            auto trava = cfg::trava_dados();
            cfg::config() = apoio::config_de_teste(amb.raiz() / "backups", 20);
        }
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("pt_BR"));
        ui::tray::definir_verificacao_bandeja([] { return false; });
        j = std::make_unique<MainWindow>();
        j->_timer_log->stop();  // the test drains the queue itself
        j->show();
        QApplication::processEvents();
        apoio::drenar_log();
    }
    void TearDown() override {
        // The window goes first, while the tray check installed in SetUp is still in place.
        j.reset();
        ui::tray::definir_verificacao_bandeja({});
        apoio::drenar_log();
    }

    void escrever(int n, const QString& prefixo) {
        for (int i = 0; i < n; ++i)
            core::log::info(prefixo + QString::number(i));
        j->_drenar_log();
        QApplication::processEvents();
    }
    QScrollBar* barra() const { return j->txt_log->verticalScrollBar(); }
    int aba_log() const { return j->abas->indexOf(j->txt_log->parentWidget()); }
};

TEST_F(AbaLog, OpenedLaterItShowsTheNewestLines) {
    ASSERT_NE(j->abas->currentIndex(), aba_log());
    for (int vez = 0; vez < 3; ++vez)
        escrever(100, QStringLiteral("linha %1 ").arg(vez));
    j->abas->setCurrentIndex(aba_log());
    QApplication::processEvents();
    // Without overflow both value and maximum would be 0 and the next check would pass without
    // proving anything.
    ASSERT_GT(barra()->maximum(), 0);
    EXPECT_EQ(barra()->value(), barra()->maximum());
    // And it goes on following the newest line while open.
    escrever(50, QStringLiteral("mais "));
    EXPECT_EQ(barra()->value(), barra()->maximum());
}

TEST_F(AbaLog, ScrolledUpItStaysWhereTheOperatorLeftIt) {
    j->abas->setCurrentIndex(aba_log());
    escrever(300, QStringLiteral("linha "));
    ASSERT_GT(barra()->maximum(), 20);
    // 10 is below the maximum asserted above, so the bar is really away from the bottom.
    barra()->setValue(10);
    escrever(100, QStringLiteral("mais "));
    EXPECT_EQ(barra()->value(), 10);
    // Another tab and back: still there.
    j->abas->setCurrentIndex(0);
    // These lines arrive while the log tab is hidden.
    escrever(100, QStringLiteral("fora "));
    j->abas->setCurrentIndex(aba_log());
    QApplication::processEvents();
    EXPECT_EQ(barra()->value(), 10);
    // Back at the bottom, it follows again.
    barra()->setValue(barra()->maximum());
    escrever(100, QStringLiteral("fim "));
    EXPECT_EQ(barra()->value(), barra()->maximum());
}

}  // namespace
