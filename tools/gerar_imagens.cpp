// Build step: the pictures the program ships that its own code draws. The maker's logo goes
// beside the program, where the window's header and the about box look for it; the arrows of
// the theme's spin and combo boxes go into a folder that the build compiles into the program.
// Usage: gerar_imagens LOGO.png ARROW_FOLDER
// Shapes only, no fonts and no clock: the same Qt draws the same bytes on every run.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

#include "ui/theme.h"

namespace {

QColor cor(std::string_view nome) {
    const std::string_view v = ui::theme::valor_cor(nome);
    return QColor(QString::fromLatin1(v.data(), static_cast<qsizetype>(v.size())));
}

// ---- the logo: a pendulum mark on a rounded square, then the name in stroked letters ----

constexpr double ALTURA = 140;     // canvas height
constexpr double CAPITAL = 80;     // letter height
constexpr double TRACO = 15;       // letter stroke
constexpr double ESPACO = 14;      // between letters
constexpr double INICIO = 168;     // left edge of the name

struct Letra {
    double largura;
    std::function<void(QPainterPath&, double)> tracos;  // centre lines; the letter box clips them
};

// Centre lines in letter units (0..largura by 0..CAPITAL, y downward); strokes that end on the
// box run past it so the clip cuts them square.
std::vector<Letra> letras() {
    const double m = TRACO / 2;
    const double H = CAPITAL;
    auto haste = [=](QPainterPath& p, double x) {
        p.moveTo(x, -1);
        p.lineTo(x, H + 1);
    };
    // The closed bowl of P and R (and D's, taller): top bar, half circle, bottom bar.
    auto bojo = [=](QPainterPath& p, double largura, double r) {
        const double cx = largura - m - r;
        p.moveTo(m, m);
        p.lineTo(cx, m);
        p.arcTo(QRectF(cx - r, m, 2 * r, 2 * r), 90, -180);
        p.lineTo(m, m + 2 * r);
    };
    return {
        {48, [=](QPainterPath& p, double w) { haste(p, m); bojo(p, w, 18); }},                      // P
        {42, [=](QPainterPath& p, double w) {                                                       // E
             haste(p, m);
             p.moveTo(m, m); p.lineTo(w + 1, m);
             p.moveTo(m, H / 2); p.lineTo(w - 5, H / 2);
             p.moveTo(m, H - m); p.lineTo(w + 1, H - m);
         }},
        {56, [=](QPainterPath& p, double w) {                                                       // N
             haste(p, m);
             haste(p, w - m);
             p.moveTo(m, -6); p.lineTo(w - m, H + 6);
         }},
        {54, [=](QPainterPath& p, double w) { haste(p, m); bojo(p, w, (H - TRACO) / 2); }},       // D
        {50, [=](QPainterPath& p, double w) {                                                       // R
             haste(p, m);
             bojo(p, w, 18);
             p.moveTo(w - m - 22, m + 36); p.lineTo(w + 2, H + 4);
         }},
        {60, [=](QPainterPath& p, double w) {                                                       // A
             p.moveTo(w / 2, -8); p.lineTo(-2, H + 8);
             p.moveTo(w / 2, -8); p.lineTo(w + 2, H + 8);
             p.moveTo(12, H * 0.64); p.lineTo(w - 12, H * 0.64);
         }},
        {40, [=](QPainterPath& p, double w) { haste(p, m); p.moveTo(m, H - m); p.lineTo(w + 1, H - m); }},  // L
    };
}

double largura_logo() {
    double x = INICIO;
    const auto ls = letras();
    for (std::size_t i = 0; i < ls.size(); ++i) x += ls[i].largura + (i + 1 < ls.size() ? ESPACO : 0);
    return std::ceil(x + 8);
}

QImage desenhar_logo() {
    QImage img(static_cast<int>(largura_logo()), static_cast<int>(ALTURA), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);

    // The mark: the brand gradient, a white pendulum swung to the right and its faint arc.
    const QRectF quadro(4, 4, ALTURA - 8, ALTURA - 8);
    QLinearGradient fundo(quadro.topLeft(), quadro.bottomRight());
    fundo.setColorAt(0, cor("marca_escura"));
    fundo.setColorAt(1, cor("marca"));
    p.setPen(Qt::NoPen);
    p.setBrush(fundo);
    p.drawRoundedRect(quadro, 28, 28);

    const QPointF pivo(70, 32);
    const double haste = 64;
    const double angulo = 22 * std::numbers::pi / 180;
    const QPointF peso(pivo.x() + haste * std::sin(angulo), pivo.y() + haste * std::cos(angulo));
    QColor arco_cor(Qt::white);
    arco_cor.setAlphaF(0.45);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(arco_cor, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(pivo.x() - haste, pivo.y() - haste, 2 * haste, 2 * haste), (270 - 34) * 16, 68 * 16);
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivo, peso);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(pivo, 8, 8);
    p.drawEllipse(peso, 17, 17);

    // The name, each letter clipped to its own box so stroke ends and joins come out square.
    double x = INICIO;
    const double topo = (ALTURA - CAPITAL) / 2;
    for (const Letra& l : letras()) {
        QPainterPath centro;
        l.tracos(centro, l.largura);
        QPainterPathStroker contorno;
        contorno.setWidth(TRACO);
        contorno.setCapStyle(Qt::FlatCap);
        contorno.setJoinStyle(Qt::MiterJoin);
        QPainterPath forma = contorno.createStroke(centro).simplified();
        QPainterPath caixa;
        caixa.addRect(0, 0, l.largura, CAPITAL);
        forma = forma.intersected(caixa);
        p.fillPath(QTransform::fromTranslate(x, topo).map(forma), cor("marca_escura"));
        x += l.largura + ESPACO;
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// ---- the arrows: a filled triangle, pointing up or down, at 1x and 2x ----

QImage desenhar_seta(bool para_cima, const QColor& c, int escala) {
    const int w = 9 * escala;
    const int h = 5 * escala;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath tri;
    if (para_cima) {
        tri.moveTo(w / 2.0, 0);
        tri.lineTo(w, h);
        tri.lineTo(0, h);
    } else {
        tri.moveTo(0, 0);
        tri.lineTo(w, 0);
        tri.lineTo(w / 2.0, h);
    }
    tri.closeSubpath();
    p.fillPath(tri, c);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

bool gravar(const QImage& img, const QString& caminho) {
    if (img.save(caminho, "PNG")) return true;
    std::fprintf(stderr, "gerar_imagens: cannot write %s\n", qPrintable(caminho));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // image writers are looked up through the application
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LOGO.png ARROW_FOLDER\n", argv[0]);
        return 2;
    }
    const QString logo = QString::fromLocal8Bit(argv[1]);
    const QDir setas(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(QFileInfo(logo).absolutePath()) || !QDir().mkpath(setas.absolutePath())) {
        std::fprintf(stderr, "gerar_imagens: cannot create the output folders\n");
        return 1;
    }
    bool ok = gravar(desenhar_logo(), logo);
    // Names as the theme's style sheet gives them; "_off" for a disabled box or an arrow at its limit.
    const struct {
        const char* nome;
        bool para_cima;
        const char* cor;
    } setas_tabela[] = {
        {"seta_cima", true, "texto_fraco"},
        {"seta_baixo", false, "texto_fraco"},
        {"seta_cima_off", true, "desabilitado"},
        {"seta_baixo_off", false, "desabilitado"},
    };
    for (const auto& s : setas_tabela) {
        ok = gravar(desenhar_seta(s.para_cima, cor(s.cor), 1), setas.filePath(QString::fromLatin1(s.nome) + ".png")) && ok;
        ok = gravar(desenhar_seta(s.para_cima, cor(s.cor), 2), setas.filePath(QString::fromLatin1(s.nome) + "@2x.png")) && ok;
    }
    return ok ? 0 : 1;
}
