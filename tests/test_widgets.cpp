// The checkable tree, the row delegate, row colours and the look-up of the icon and the logo,
// driven through real widgets under the offscreen platform.
#include "ui/widgets.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <algorithm>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/caminhos.h"
#include "core/config.h"
#include "core/icone.h"
#include "support/apoio.h"
#include "ui/theme.h"

namespace fs = std::filesystem;
using ui::widgets::ArvoreMarcavel;
using ui::widgets::DelegadoLinha;

namespace {

// A tree as the windows build it: three columns, the delegate, a parent row with one child.
struct Arvore {
    ArvoreMarcavel arvore;
    QTreeWidgetItem* area;
    QTreeWidgetItem* robo;
    QTreeWidgetItem* simples;  // not checkable

    Arvore() {
        arvore.setItemDelegate(new DelegadoLinha(&arvore));
        arvore.setColumnCount(3);
        arvore.setColumnWidth(0, 200);
        arvore.resize(500, 300);
        area = new QTreeWidgetItem(&arvore, {"Area", "", ""});
        robo = new QTreeWidgetItem(area, {"robo", "10.0.0.1", ""});
        robo->setFlags(robo->flags() | Qt::ItemIsUserCheckable);
        robo->setCheckState(0, Qt::Unchecked);
        simples = new QTreeWidgetItem(&arvore, {"simples", "10.0.0.2", ""});
        simples->setCheckState(0, Qt::Unchecked);  // a box is drawn, but the row is not checkable
        simples->setFlags(simples->flags() & ~Qt::ItemIsUserCheckable);
        arvore.expandAll();
        arvore.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&arvore));
    }

    QRect caixa(QTreeWidgetItem* it) {
        QStyleOptionViewItem o;
        o.initFrom(&arvore);
        o.rect = arvore.visualRect(arvore.indexFromItem(it, 0));
        o.features |= QStyleOptionViewItem::HasCheckIndicator;
        return arvore.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, &arvore);
    }
    QPoint ponto(QTreeWidgetItem* it, const std::string& onde) {
        if (onde == "caixa") return caixa(it).center();
        if (onde == "texto") return QPoint(caixa(it).right() + 30, caixa(it).center().y());
        if (onde == "outra") return arvore.visualRect(arvore.indexFromItem(it, 1)).center();
        if (onde == "vazio") return QPoint(50, arvore.viewport()->height() - 5);
        ADD_FAILURE() << onde;
        return {};
    }
    void clicar(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(arvore.viewport(), b, {}, p); }
};

}  // namespace

TEST(ArvoreMarcavel, ClickTable) {
    struct Caso {
        const char* onde;
        bool travada;
        Qt::MouseButton botao;
        Qt::CheckState antes;
        Qt::CheckState depois;
    };
    const Caso casos[] = {
        {"texto", false, Qt::LeftButton, Qt::Unchecked, Qt::Checked},
        {"texto", false, Qt::LeftButton, Qt::Checked, Qt::Unchecked},
        {"texto", false, Qt::LeftButton, Qt::PartiallyChecked, Qt::Checked},
        {"caixa", false, Qt::LeftButton, Qt::Unchecked, Qt::Checked},
        {"caixa", false, Qt::LeftButton, Qt::Checked, Qt::Unchecked},
        {"outra", false, Qt::LeftButton, Qt::Unchecked, Qt::Checked},
        {"texto", false, Qt::RightButton, Qt::Unchecked, Qt::Unchecked},
        {"texto", false, Qt::MiddleButton, Qt::Checked, Qt::Checked},
        {"texto", true, Qt::LeftButton, Qt::Unchecked, Qt::Unchecked},
        {"caixa", true, Qt::LeftButton, Qt::Unchecked, Qt::Unchecked},
        {"caixa", true, Qt::LeftButton, Qt::Checked, Qt::Checked},
        {"outra", true, Qt::LeftButton, Qt::Checked, Qt::Checked},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.onde) + (c.travada ? " locked" : " unlocked") + " button " +
                     std::to_string(c.botao) + " from " + std::to_string(c.antes));
        Arvore a;
        a.robo->setCheckState(0, c.antes);
        a.arvore.travada = c.travada;
        QSignalSpy mudou(&a.arvore, &QTreeWidget::itemChanged);
        a.clicar(a.ponto(a.robo, c.onde), c.botao);
        EXPECT_EQ(a.robo->checkState(0), c.depois);
        EXPECT_EQ(mudou.count(), c.antes == c.depois ? 0 : 1);  // one change per click, never two
        // The base handling runs after the toggle (a press on the box itself is taken by the delegate).
        if (c.botao == Qt::LeftButton && std::string(c.onde) != "caixa") {
            EXPECT_EQ(a.arvore.currentItem(), a.robo);
        }
    }
}

TEST(ArvoreMarcavel, RowsThatCannotBeTickedAndTheLockPerTree) {
    Arvore a;
    for (const char* onde : {"texto", "caixa", "outra"}) {
        a.clicar(a.ponto(a.simples, onde));
        EXPECT_EQ(a.simples->checkState(0), Qt::Unchecked) << onde;
    }
    a.clicar(a.ponto(a.robo, "vazio"));
    EXPECT_EQ(a.robo->checkState(0), Qt::Unchecked);

    // Locking one tree leaves another alone.
    Arvore b;
    a.arvore.travada = true;
    b.clicar(b.ponto(b.robo, "texto"));
    EXPECT_EQ(b.robo->checkState(0), Qt::Checked);
}

TEST(ArvoreMarcavel, LockedTreeRefusesKeysButStillExpands) {
    Arvore a;
    a.arvore.setCurrentItem(a.robo);
    a.arvore.setFocus();
    a.arvore.travada = true;
    QTest::keyClick(&a.arvore, Qt::Key_Space);
    EXPECT_EQ(a.robo->checkState(0), Qt::Unchecked);
    a.arvore.travada = false;
    QTest::keyClick(&a.arvore, Qt::Key_Space);
    EXPECT_EQ(a.robo->checkState(0), Qt::Checked);  // the key path does tick when unlocked

    a.arvore.travada = true;
    ASSERT_TRUE(a.area->isExpanded());
    const QRect r = a.arvore.visualItemRect(a.area);
    QTest::mouseClick(a.arvore.viewport(), Qt::LeftButton, {}, QPoint(r.left() - a.arvore.indentation() / 2, r.center().y()));
    EXPECT_FALSE(a.area->isExpanded());
}

TEST(DelegadoLinha, HeightAndRefusalWhileLocked) {
    Arvore a;
    auto* delegado = qobject_cast<DelegadoLinha*>(a.arvore.itemDelegate());
    ASSERT_NE(delegado, nullptr);
    QStyleOptionViewItem o;
    o.initFrom(&a.arvore);
    o.widget = &a.arvore;
    const QModelIndex i = a.arvore.indexFromItem(a.robo, 0);
    a.robo->setSizeHint(0, QSize(77, 20));
    EXPECT_EQ(delegado->sizeHint(o, i), QSize(77, 26));
    a.robo->setSizeHint(0, QSize(77, 30));
    EXPECT_EQ(delegado->sizeHint(o, i), QSize(77, 30));
    a.robo->setSizeHint(0, QSize());
    EXPECT_GE(a.arvore.visualItemRect(a.robo).height(), ui::widgets::ALTURA_LINHA);

    // A release on the box, handed to the delegate as Qt would.
    o.rect = a.arvore.visualRect(i);
    o.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QPointF p = a.caixa(a.robo).center();
    auto soltar = [&](DelegadoLinha* d) {
        QMouseEvent ev(QEvent::MouseButtonRelease, p, a.arvore.viewport()->mapToGlobal(p), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        return d->editorEvent(&ev, a.arvore.model(), o, i);
    };
    a.arvore.travada = true;
    EXPECT_FALSE(soltar(delegado));
    EXPECT_EQ(a.robo->checkState(0), Qt::Unchecked);
    a.arvore.travada = false;
    EXPECT_TRUE(soltar(delegado));
    EXPECT_EQ(a.robo->checkState(0), Qt::Checked);

    // Parents other than a checkable tree never lock.
    DelegadoLinha orfao;
    EXPECT_TRUE(soltar(&orfao));
    EXPECT_EQ(a.robo->checkState(0), Qt::Unchecked);

    QTreeWidget robos;  // the robots tab's plain tree
    robos.setItemDelegate(new DelegadoLinha(&robos));
    robos.resize(300, 200);
    auto* it = new QTreeWidgetItem(&robos, {"r"});
    it->setCheckState(0, Qt::Unchecked);
    robos.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&robos));
    QStyleOptionViewItem ro;
    ro.initFrom(&robos);
    ro.rect = robos.visualItemRect(it);
    ro.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect cx = robos.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &ro, &robos);
    QTest::mouseClick(robos.viewport(), Qt::LeftButton, {}, cx.center());
    EXPECT_EQ(it->checkState(0), Qt::Checked);
    EXPECT_GE(robos.visualItemRect(it).height(), ui::widgets::ALTURA_LINHA);
}

TEST(PintarLinha, SetsOrClearsBothRolesOfTheCoveredColumns) {
    QTreeWidget arvore;
    arvore.setColumnCount(4);
    auto* it = new QTreeWidgetItem(&arvore, {"a", "b", "c", "d"});
    auto pintada = [&](int c, const char* fundo, const char* texto) {
        const QVariant f = it->data(c, Qt::BackgroundRole), t = it->data(c, Qt::ForegroundRole);
        const bool ok_f = fundo ? f.value<QBrush>().color() == QColor(fundo) : !f.isValid();
        const bool ok_t = texto ? t.value<QBrush>().color() == QColor(texto) : !t.isValid();
        return ok_f && ok_t;
    };
    ui::widgets::pintar_linha(it, 4, "#112233", "#445566");
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(pintada(c, "#112233", "#445566")) << c;

    ui::widgets::pintar_linha(it, 0, std::nullopt, std::nullopt);
    EXPECT_TRUE(pintada(0, "#112233", "#445566"));

    ui::widgets::pintar_linha(it, 3, std::nullopt, std::nullopt);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(pintada(c, nullptr, nullptr)) << c;
    EXPECT_TRUE(pintada(3, "#112233", "#445566"));

    ui::widgets::pintar_linha(it, 4, ui::theme::CORES["ok_bg"]);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(pintada(c, "#E1F4E7", nullptr)) << c;
}

TEST(EstiloStatus, FourEntriesInOrder) {
    const std::vector<std::array<const char*, 3>> esperado{{"iniciado", "#E4F4FD", "#005090"},
                                                           {"concluido", "#E1F4E7", "#1B7F3B"},
                                                           {"incompleto", "#FDF2D5", "#8A6100"},
                                                           {"erro", "#FBE4E2", "#B3261E"}};
    ASSERT_EQ(ui::widgets::ESTILO_STATUS.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& e = ui::widgets::ESTILO_STATUS[i];
        EXPECT_STREQ(e.status, esperado[i][0]);
        EXPECT_STREQ(e.fundo, esperado[i][1]);
        EXPECT_STREQ(e.texto, esperado[i][2]);
        EXPECT_EQ(ui::widgets::estilo_status(e.status), &e);
    }
    for (const char* outro : {"", "Erro", "concluido ", "cancelado"})
        EXPECT_EQ(ui::widgets::estilo_status(outro), nullptr) << outro;
}

// ---- icon and logo ----

namespace {
struct Pastas : ::testing::Test {
    QTemporaryDir tmp;
    fs::path programa() const { return fs::path(tmp.path().toStdString()) / "programa"; }
    fs::path dados() const { return fs::path(tmp.path().toStdString()) / "dados"; }
    int pedidos_dados = 0;
    std::function<fs::path()> pasta_dados() {
        return [this] {
            ++pedidos_dados;
            fs::create_directories(dados());
            return dados();
        };
    }
    void SetUp() override { fs::create_directories(programa()); }
    static std::vector<int> lados(const QIcon& i) {
        std::vector<int> v;
        for (const QSize& s : i.availableSizes()) v.push_back(s.width());
        std::sort(v.begin(), v.end());
        return v;
    }
    static void png(const fs::path& p, int lado) {
        QImage img(lado, lado, QImage::Format_ARGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(core::caminhos::para_qstring(p), "PNG"));
    }
};
}  // namespace

TEST_F(Pastas, IconBesideTheProgramWinsAndNothingIsWritten) {
    core::icone::gerar_icone_robo(programa() / "robot.ico", {32});
    fs::create_directories(dados());
    core::icone::gerar_icone_robo(dados() / "robot.ico");
    const std::string antes = apoio::ler_arquivo(dados() / "robot.ico");
    const QIcon i = ui::widgets::icone_app_em(programa() / "robot.ico", pasta_dados());
    EXPECT_EQ(lados(i), std::vector<int>{32});
    EXPECT_EQ(pedidos_dados, 0);
    EXPECT_EQ(apoio::ler_arquivo(dados() / "robot.ico"), antes);
}

TEST_F(Pastas, MissingIconIsDrawnIntoTheDataFolderOnce) {
    const QIcon i = ui::widgets::icone_app_em(programa() / "robot.ico", pasta_dados());
    EXPECT_EQ(lados(i), (std::vector<int>{16, 32, 48}));
    EXPECT_FALSE(fs::exists(programa() / "robot.ico"));
    const auto escrito = apoio::ler_arquivo(dados() / "robot.ico");
    const auto esperado = core::icone::montar_ico(core::icone::TAMANHOS_PADRAO);
    EXPECT_EQ(escrito, std::string(esperado.begin(), esperado.end()));

    // A damaged file found there is used as it is, never rewritten.
    apoio::escrever_arquivo(dados() / "robot.ico", "damaged");
    ui::widgets::icone_app_em(programa() / "robot.ico", pasta_dados());
    EXPECT_EQ(apoio::ler_arquivo(dados() / "robot.ico"), "damaged");
}

TEST_F(Pastas, UnwritableDataFolderGivesAnEmptyIcon) {
    apoio::escrever_arquivo(dados(), "a file where the folder should be");
    const QIcon i = ui::widgets::icone_app_em(programa() / "robot.ico", [this] { return dados(); });
    EXPECT_TRUE(i.isNull());

    // A data folder that cannot be found or created is the caller's error.
    EXPECT_THROW(ui::widgets::icone_app_em(programa() / "robot.ico",
                                           []() -> fs::path { throw fs::filesystem_error("x", std::error_code()); }),
                 fs::filesystem_error);
}

TEST_F(Pastas, LogoLookUpOrder) {
    auto ao_lado = [this](const QString& n) { return programa() / n.toStdString(); };
    EXPECT_FALSE(ui::widgets::carregar_logo_em(ao_lado).has_value());

    png(programa() / "logopendral.png", 20);
    auto logo = ui::widgets::carregar_logo_em(ao_lado);
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->width(), 20);

    apoio::escrever_arquivo(programa() / "logo_pendral.png", "not a picture");
    logo = ui::widgets::carregar_logo_em(ao_lado);
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->width(), 20);

    png(programa() / "logo_pendral.png", 10);
    logo = ui::widgets::carregar_logo_em(ao_lado);
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->width(), 10);

    fs::remove(programa() / "logopendral.png");
    apoio::escrever_arquivo(programa() / "logo_pendral.png", "still not a picture");
    EXPECT_FALSE(ui::widgets::carregar_logo_em(ao_lado).has_value());
}

TEST(ProgramPictures, PublicLookUpsUseTheProgramAndDataFolders) {
    apoio::AmbienteTemp amb;
    const bool enviado = fs::exists(core::config::resource_path("robot.ico"));
    const QIcon i = ui::widgets::icone_app();
    EXPECT_FALSE(i.isNull());
    // Without a shipped icon, the data folder receives the drawn one.
    EXPECT_EQ(fs::exists(amb.dados() / "robot.ico"), !enviado);
}

TEST(ProgramPictures, TheDrawnLogoShipsBesideTheProgram) {
    const fs::path arquivo = core::config::resource_path("logo_pendral.png");
    ASSERT_TRUE(fs::exists(arquivo)) << arquivo;
    const std::optional<QPixmap> logo = ui::widgets::carregar_logo();
    ASSERT_TRUE(logo.has_value());
    // Wide, and big enough that neither the header (36 high) nor the about box (320 wide)
    // has to enlarge it.
    EXPECT_GT(logo->width(), 3 * logo->height());
    EXPECT_GE(logo->width(), 320);
    EXPECT_GE(logo->height(), 72);
    const QImage img = logo->toImage();
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);  // transparent: the header's white shows round it
    int marca = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == ui::theme::CORES.cor("marca_escura")) ++marca;
    EXPECT_GT(marca, 1000);  // the name, in the brand's dark blue

    // The generator draws the same bytes on every run. It is a build-machine program, absent
    // where only the program was cross-built.
    const fs::path gerador = apoio::pasta_bin().parent_path() / "tools" / "gerar_imagens";
    if (!fs::exists(gerador)) return;
    QTemporaryDir tmp;
    const std::string enviado = apoio::ler_arquivo(arquivo);
    for (int vez = 0; vez < 2; ++vez) {
        const QString saida = tmp.filePath(QStringLiteral("logo%1.png").arg(vez));
        QProcess p;
        p.start(core::caminhos::para_qstring(gerador), {saida, tmp.filePath(QStringLiteral("setas%1").arg(vez))});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(apoio::ler_arquivo(saida.toStdString()), enviado) << vez;
    }
}

// ---- windows on the screen ----

namespace {

// The offscreen screen (800 x 600) as windows see it; it draws no frame.
QRect livre() { return QGuiApplication::primaryScreen()->availableGeometry(); }

struct JanelasNaTela : ::testing::Test {
    static void SetUpTestSuite() { ui::widgets::manter_janelas_na_tela(); }
};

}  // namespace

TEST_F(JanelasNaTela, AWindowTooBigForTheScreenOpensWithinIt) {
    QDialog d;
    d.setMinimumSize(livre().width() + 200, livre().height() + 300);
    d.resize(livre().width() + 400, livre().height() + 400);
    d.move(livre().left() - 50, livre().top() - 40);
    d.show();
    EXPECT_TRUE(livre().contains(d.frameGeometry())) << d.frameGeometry().x() << "," << d.frameGeometry().y() << " "
                                                     << d.width() << "x" << d.height();
    EXPECT_LE(d.minimumWidth(), livre().width());
    EXPECT_LE(d.minimumHeight(), livre().height());
    // The native window never tells the window manager a base size of "none".
    ASSERT_NE(d.windowHandle(), nullptr);
    EXPECT_TRUE(d.windowHandle()->baseSize().isValid());
}

TEST_F(JanelasNaTela, AWindowThatFitsKeepsItsSizeAndPlace) {
    QDialog d;
    d.setMinimumSize(400, 300);
    d.resize(560, 480);
    d.move(livre().topLeft() + QPoint(20, 30));
    d.show();
    EXPECT_EQ(d.size(), QSize(560, 480));
    EXPECT_EQ(d.minimumSize(), QSize(400, 300));
    EXPECT_EQ(d.pos(), livre().topLeft() + QPoint(20, 30));
}

TEST_F(JanelasNaTela, TheLayoutMinimumStopsAtTheScreenAndTheScrollingPartGivesWay) {
    QDialog d;
    auto* lay = new QVBoxLayout(&d);
    auto* topo = new QLabel(QStringLiteral("topo"));
    lay->addWidget(topo);
    auto* conteudo = new QWidget;
    auto* lay_conteudo = new QVBoxLayout(conteudo);
    auto* alto = new QWidget;
    alto->setMinimumSize(300, livre().height() + 200);
    lay_conteudo->addWidget(alto);
    QScrollArea* rolagem = ui::widgets::rolagem_se_faltar_espaco(conteudo);
    lay->addWidget(rolagem, 1);
    auto* botao = new QPushButton(QStringLiteral("ok"));
    lay->addWidget(botao);
    // Where the room is there, the area asks what its content asks.
    EXPECT_GE(rolagem->minimumSizeHint().height(), livre().height() + 200);
    ui::widgets::minimo_pelo_layout(&d, QSize(200, 0));
    d.show();
    QApplication::processEvents();
    EXPECT_LE(d.minimumHeight(), livre().height());
    EXPECT_TRUE(livre().contains(d.frameGeometry()));
    // The heading and the buttons keep their height; the content scrolls.
    EXPECT_GE(botao->height(), botao->minimumSizeHint().height());
    EXPECT_TRUE(d.rect().contains(QRect(botao->mapTo(&d, QPoint(0, 0)), botao->size())));
    EXPECT_GE(topo->height(), topo->minimumSizeHint().height());
    EXPECT_TRUE(rolagem->verticalScrollBar()->isVisible());
}

TEST_F(JanelasNaTela, AWideContentScrollsSidewaysAndTheFocusBringsItsControlsIntoView) {
    QDialog d;
    auto* lay = new QVBoxLayout(&d);
    auto* conteudo = new QWidget;
    auto* linha = new QHBoxLayout(conteudo);
    std::vector<QPushButton*> botoes;
    for (int i = 0; i < 12; ++i) {
        botoes.push_back(new QPushButton(QStringLiteral("um botão largo %1").arg(i)));
        linha->addWidget(botoes.back());
    }
    QScrollArea* rolagem = ui::widgets::rolagem_se_faltar_espaco(conteudo);
    lay->addWidget(rolagem, 1);
    auto* ok = new QPushButton(QStringLiteral("ok"));
    lay->addWidget(ok);
    ASSERT_GT(conteudo->minimumSizeHint().width(), livre().width());
    ui::widgets::minimo_pelo_layout(&d, QSize(200, 0));
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_LE(d.minimumWidth(), livre().width());
    EXPECT_TRUE(livre().contains(d.frameGeometry()));
    // No button is pressed narrower than its text; the row scrolls instead.
    for (QPushButton* b : botoes)
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    EXPECT_TRUE(rolagem->horizontalScrollBar()->isVisible());

    // Round the Tab chain: every stop is a control, none the area around them, and a control
    // out of view is scrolled to as it takes the focus, from inside the area or from outside.
    ok->setFocus();
    std::vector<QWidget*> paradas;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        paradas.push_back(f);
        EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(f), nullptr) << f->metaObject()->className();
        if (f == ok)
            break;
        EXPECT_TRUE(rolagem->viewport()->rect().contains(
            QRect(f->mapTo(rolagem->viewport(), QPoint(0, 0)), f->size())))
            << qobject_cast<QPushButton*>(f)->text().toStdString();
    }
    EXPECT_EQ(paradas.size(), botoes.size() + 1);
    QTest::keyClick(ok, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), botoes.back());
    EXPECT_EQ(rolagem->horizontalScrollBar()->value(), rolagem->horizontalScrollBar()->maximum());
}
