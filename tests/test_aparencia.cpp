// What the operator reads at the smallest size of each window, in every language: no button,
// label or tab shows less than its text. With QUORVEX_CAPTURAS naming a folder, the windows
// are also saved there as PNG pictures, one per window, tab and language.
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "tests/support/apoio.h"
#include "ui/dialogs/configuracoes.h"
#include "ui/dialogs/robo_edit.h"
#include "ui/dialogs/sobre.h"
#include "ui/janela.h"
#include "ui/theme.h"
#include "ui/tray.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
namespace cfg = core::config;
using core::i18n::t;
using json = nlohmann::ordered_json;
using ui::janela::MainWindow;

namespace {

// The windows are measured on a 1920 x 1080 screen, where every minimum fits: on the offscreen
// platform's own 800 x 600 a window stops at the screen, narrower than the Spanish texts need.
// Set before the shared main makes the application; the path is relative, as a drive letter's
// colon would end the platform's argument. One file per process: the tests of this program run
// side by side, and one that truncates a shared file breaks another's read of it.
struct TelaGrande {
    std::string nome = "aparencia_tela_" + std::to_string(QCoreApplication::applicationPid()) + ".json";
    TelaGrande() {
        if (FILE* f = std::fopen(nome.c_str(), "w")) {
            std::fputs("{\"screens\": [{\"name\": \"tela\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080,"
                       " \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                       f);
            std::fclose(f);
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + nome.c_str());
        }
    }
    ~TelaGrande() { std::remove(nome.c_str()); }
} tela_grande;

QString nome_de(const QWidget* w) {
    QString texto;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        texto = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        texto = l->pixmap().isNull() ? l->text() : QStringLiteral("<picture>");
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + texto + QLatin1Char('"');
}

QString medidas(const QSize& tem, const QSize& pede) {
    return QStringLiteral(" %1x%2 < %3x%4").arg(tem.width()).arg(tem.height()).arg(pede.width()).arg(pede.height());
}

// Every visible button, label or tab of `janela` that is smaller than its text needs or that
// reaches outside the window, one line each.
QStringList cortados(QWidget* janela) {
    QStringList saida;
    const QRect area = janela->rect();
    for (QWidget* w : janela->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != janela)
            continue;
        const bool botao = qobject_cast<QAbstractButton*>(w) != nullptr;
        auto* rotulo = qobject_cast<QLabel*>(w);
        if (auto* barra = qobject_cast<QTabBar*>(w)) {
            // A bar narrower than its tabs elides their titles or scrolls them.
            if (barra->width() < barra->sizeHint().width())
                saida << QStringLiteral("tab bar") + medidas(barra->size(), barra->sizeHint());
            continue;
        }
        if (!botao && !rotulo)
            continue;
        if (rotulo && rotulo->text().isEmpty() && rotulo->pixmap().isNull())
            continue;
        const QSize tem = w->size();
        QSize pede = w->sizeHint();
        if (rotulo && rotulo->wordWrap())
            pede = QSize(0, rotulo->heightForWidth(tem.width()));  // it may wrap, but all its lines show
        if (tem.width() < pede.width() || tem.height() < pede.height())
            saida << nome_de(w) + medidas(tem, pede);
        const QRect em_janela(w->mapTo(janela, QPoint(0, 0)), tem);
        if (!area.contains(em_janela))
            saida << nome_de(w) + QStringLiteral(" reaches outside the window");
    }
    return saida;
}

void capturar(QWidget* janela, const QString& nome) {
    const QByteArray pasta = qgetenv("QUORVEX_CAPTURAS");
    if (pasta.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(pasta));
    const QString arquivo = QDir(QString::fromLocal8Bit(pasta)).filePath(nome + QStringLiteral(".png"));
    EXPECT_TRUE(janela->grab().save(arquivo)) << arquivo.toStdString();
}

// Lets the layouts of `janela` settle. A re-layout climbs one widget level per pass over the
// posted events (a request posted while they are sent waits for the next pass), and Windows'
// event dispatcher makes one pass per processEvents call: a text changed deep in a tab reaches
// the window's minimum only after as many calls as the tab is deep.
void assentar(QWidget* janela) {
    int niveis = 0;
    for (QWidget* w : janela->findChildren<QWidget*>()) {
        int n = 0;
        for (QWidget* p = w; p && p != janela; p = p->parentWidget())
            ++n;
        niveis = std::max(niveis, n);
    }
    for (int i = 0; i < niveis + 3; ++i)
        QApplication::processEvents();
}

// Shows `janela` at its smallest size and lets the layouts settle.
void no_minimo(QWidget* janela) {
    janela->show();
    assentar(janela);
    janela->resize(janela->minimumSize());
    assentar(janela);
}

class Aparencia : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::theme::aplicar(*qApp); }

    apoio::AmbienteTemp amb;

    void SetUp() override {
        {
            auto trava = cfg::trava_dados();
            cfg::config() = apoio::config_de_teste(amb.raiz() / "uma pasta de cópias bem comprida", 20);
            cfg::config()["areas"] = json::array(
                {{{"name", "Carroceria"},
                  {"robots", {{{"name", "R01"}, {"ip", "10.0.0.1"}, {"user", ""}, {"password", ""}}}}}});
            cfg::config()["idioma"] = "pt_BR";
        }
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("pt_BR"));
        ui::tray::definir_verificacao_bandeja([] { return false; });
    }
    void TearDown() override {
        ui::tray::definir_verificacao_bandeja({});
        core::i18n::carregar(QStringLiteral("pt_BR"));
        apoio::drenar_log();
    }
};

TEST_F(Aparencia, MainWindowAtItsMinimumClipsNothingInAnyLanguage) {
    MainWindow j;
    no_minimo(&j);
    const QSize minimo_pt = j.minimumSize();
    for (const core::i18n::Idioma& idioma : core::i18n::IDIOMAS) {
        const QString codigo = QString::fromUtf8(idioma.codigo);
        j._aplicar_idioma(codigo);  // the live switch, as the menu does it
        ASSERT_EQ(core::i18n::idioma_atual(), codigo);
        no_minimo(&j);
        SCOPED_TRACE(codigo.toStdString());
        EXPECT_GE(j.minimumWidth(), 720);
        EXPECT_GE(j.minimumHeight(), 560);
        EXPECT_EQ(j.size(), j.minimumSize());
        std::printf("minimum %s: %dx%d\n", idioma.codigo, j.minimumWidth(), j.minimumHeight());
        for (int aba = 0; aba < j.abas->count(); ++aba) {
            j.abas->setCurrentIndex(aba);
            QApplication::processEvents();
            const QStringList ruins = cortados(&j);
            EXPECT_TRUE(ruins.isEmpty()) << "tab " << aba << ":\n  " << ruins.join(QStringLiteral("\n  ")).toStdString();
            capturar(&j, QStringLiteral("janela_%1_aba%2").arg(codigo).arg(aba));
        }
        j.abas->setCurrentIndex(0);
    }
    // Back in the first language the window may shrink again to what it needed then.
    j._aplicar_idioma(QStringLiteral("pt_BR"));
    no_minimo(&j);
    EXPECT_EQ(j.minimumSize(), minimo_pt);
}

TEST_F(Aparencia, DialogsAtTheirMinimumClipNothingInAnyLanguage) {
    for (const core::i18n::Idioma& idioma : core::i18n::IDIOMAS) {
        const QString codigo = QString::fromUtf8(idioma.codigo);
        core::i18n::carregar(codigo);
        SCOPED_TRACE(codigo.toStdString());
        const QString estado = t("sobre.estado", {{"estado", t("sobre.ocioso")},
                                                  {"areas", 1},
                                                  {"robos", 1},
                                                  {"destino", QStringLiteral("C:\\Quorvex\\cópias de segurança")}});
        std::unique_ptr<QDialog> dialogos[] = {
            std::make_unique<ui::dialogs::RoboEditDialog>(nullptr, t("robos.novo_robo")),
            std::make_unique<ui::dialogs::ConfigDialog>(nullptr),
            std::make_unique<ui::dialogs::SobreDialog>(nullptr, estado),
        };
        const char* nomes[] = {"editor", "configuracoes", "sobre"};
        for (std::size_t i = 0; i < std::size(dialogos); ++i) {
            QDialog* d = dialogos[i].get();
            no_minimo(d);
            std::printf("minimum %s %s: %dx%d\n", nomes[i], idioma.codigo, d->minimumWidth(), d->minimumHeight());
            const QStringList ruins = cortados(d);
            EXPECT_TRUE(ruins.isEmpty()) << nomes[i] << ":\n  " << ruins.join(QStringLiteral("\n  ")).toStdString();
            capturar(d, QStringLiteral("%1_%2").arg(QString::fromLatin1(nomes[i]), codigo));
            d->hide();
        }
    }
}

// Pixels of `r` in `img` that are not the header's white.
int nao_brancos(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) != QColor(Qt::white)) ++n;
    return n;
}

TEST_F(Aparencia, LogoShowsOnTheHeaderAndTheAboutBanner) {
    MainWindow j;
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));
    auto* header = j.findChild<QFrame*>(QStringLiteral("header"));
    ASSERT_NE(header, nullptr);
    auto* logo = header->findChild<QLabel*>(QStringLiteral("header_logo"));
    ASSERT_NE(logo, nullptr);
    ASSERT_FALSE(logo->pixmap().isNull());
    EXPECT_EQ(logo->pixmap().height(), 36);
    const QImage img = header->grab().toImage();
    const QRect onde = logo->geometry();
    EXPECT_GT(nao_brancos(img, onde), onde.width() * onde.height() / 8);
    // Right-aligned on the header, clear of its bottom border.
    EXPECT_GT(onde.left(), header->width() / 2);
    EXPECT_LT(onde.bottom(), header->height() - 2);

    ui::dialogs::SobreDialog sobre(nullptr, QString());
    sobre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sobre));
    auto* banner = sobre.findChild<QFrame*>(QStringLiteral("header"));
    ASSERT_NE(banner, nullptr);
    auto* figura = banner->findChild<QLabel*>();
    ASSERT_NE(figura, nullptr);
    ASSERT_FALSE(figura->pixmap().isNull());
    EXPECT_EQ(figura->pixmap().width(), 320);
    const QImage img2 = banner->grab().toImage();
    const QRect r2 = figura->geometry();
    EXPECT_GT(nao_brancos(img2, r2), figura->pixmap().width() * figura->pixmap().height() / 8);
}

}  // namespace
