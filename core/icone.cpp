// The robot icon: shapes, supersampled rasterising and the ICO/BMP packing.
// Built with -ffp-contract=off: the file's bytes depend on exact results at shape edges.
#include "core/icone.h"

#include "platform/arquivos.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

namespace core::icone {

namespace fs = std::filesystem;

namespace {

// Appends the low 16 bits, low byte first, the order ICO and BMP fields use, whatever the byte
// order of the machine: 32 becomes 20 00 in hexadecimal.
void u16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void u32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

// The arm's design grid, scaled into the canvas.
constexpr double K = 0.71875;  // 46/64
// Maps a coordinate of the 64-unit arm grid into canvas units 3 to 49, as 64 * K is 46: b(8) is
// 8.75. Lengths such as radii and line widths are multiplied by K alone, since the offset of 3
// belongs to positions.
constexpr double b(double v) { return 3 + v * K; }

// Runs before any drawing, so one bad size rejects the whole list. An empty list passes and gives
// an ICO of just the 6-byte header.
void validar(const std::vector<int>& tamanhos, bool permitir_256) {
    for (int t : tamanhos) {
        const int max = permitir_256 ? 256 : 255;
        if (t < 1 || t > max)
            throw std::invalid_argument("icon size out of range: " + std::to_string(t));
    }
}

}  // namespace

Teste _ret_arredondado(double x0, double y0, double x1, double y1, double r) {
    return [=](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        // Clamping finds the nearest point of the rectangle shrunk by r on each side; the sample
        // is inside when that point is within r. For the 64-unit background with r = 14, (1, 1)
        // clamps to (14, 14) and 169 + 169 exceeds 196, so the corner is cut, while (1, 32) gives
        // 169 and is inside. Needs r no larger than half of either side.
        const double cx = std::min(std::max(x, x0 + r), x1 - r);
        const double cy = std::min(std::max(y, y0 + r), y1 - r);
        const double ex = x - cx;
        const double ey = y - cy;
        return ex * ex + ey * ey <= r * r;
    };
}

Teste _circulo(double cx, double cy, double r) {
    return [=](double x, double y) {
        const double ex = x - cx;
        const double ey = y - cy;
        return ex * ex + ey * ey <= r * r;
    };
}

Teste _traco(double xa, double ya, double xb, double yb, double largura) {
    const double dx = xb - xa;
    const double dy = yb - ya;
    const double comp2 = dx * dx + dy * dy;
    const double meia = largura / 2;
    const double r2 = meia * meia;
    return [=](double x, double y) {
        // Position of the sample's projection along the segment, 0 at the first end and 1 at the
        // second. Clamping it measures beyond the ends from the end point itself, which rounds
        // them: on the arrow shaft from (47, 38) to (47, 53), width 4, the point (47, 55) gives 17
        // * 15 / 225, clamped to 1, and lies exactly on the edge.
        double t = ((x - xa) * dx + (y - ya) * dy) / comp2;
        t = std::max(0.0, std::min(1.0, t));
        const double px = xa + t * dx - x;
        const double py = ya + t * dy - y;
        return px * px + py * py <= r2;
    };
}

// The list runs from back to front, and _rasterizar relies on that order: background, arm, badge,
// arrow. The arm pieces overlap but share one colour, so their order among themselves has no
// effect.
std::vector<Forma> _formas() {
    const std::vector<Teste> braco{
        _ret_arredondado(b(8), b(52), b(36), b(58), 2 * K),
        _ret_arredondado(b(14), b(45), b(30), b(53), 2 * K),
        _traco(b(22), b(42), b(32), b(18), 8 * K),
        _traco(b(32), b(18), b(52), b(26), 7 * K),
        _traco(b(52), b(26), b(54), b(34), 5 * K),
        _circulo(b(22), b(42), 6.5 * K),
        _circulo(b(32), b(18), 6 * K),
    };
    const std::vector<Teste> seta{
        _traco(47, 38, 47, 53, 4),
        _traco(40.5, 46.5, 47, 53, 4),
        _traco(47, 53, 53.5, 46.5, 4),
    };
    std::vector<Forma> formas;
    formas.push_back({_ret_arredondado(0, 0, 64, 64, 14), AZUL});
    for (const auto& t : braco) formas.push_back({t, BRANCO});
    // The larger disc in the background colour covers part of the arm and leaves a 3-unit ring
    // around the badge, keeping the two apart.
    formas.push_back({_circulo(47, 47, 15.5), AZUL});
    formas.push_back({_circulo(47, 47, 12.5), CIANO});
    for (const auto& t : seta) formas.push_back({t, BRANCO});
    return formas;
}

Bytes _rasterizar(int tamanho, const std::vector<Forma>& formas, int amostras) {
    if (tamanho < 1 || amostras < 1) throw std::invalid_argument("bad raster size");
    const double passo = 64.0 / tamanho;
    const int n = amostras * amostras;
    const std::size_t linha = static_cast<std::size_t>(tamanho) * 4;
    Bytes saida(linha * static_cast<std::size_t>(tamanho));
    for (int py = 0; py < tamanho; ++py) {
        // Rows are stored bottom-up: the top row computed first goes last.
        std::uint8_t* destino = saida.data() + linha * static_cast<std::size_t>(tamanho - 1 - py);
        for (int px = 0; px < tamanho; ++px) {
            int soma_r = 0, soma_g = 0, soma_b = 0, a = 0;
            for (int sy = 0; sy < amostras; ++sy) {
                for (int sx = 0; sx < amostras; ++sx) {
                    // Samples sit at the centres of the sub-cells, never on a pixel border. At
                    // size 16 with 4 samples per side, the first is at 0.125 * 4 = 0.5 canvas
                    // units.
                    const double x = (px + (sx + 0.5) / amostras) * passo;
                    const double y = (py + (sy + 0.5) / amostras) * passo;
                    // Searches from the front shape back and stops at the first hit, so each
                    // sample counts once, with the colour that is visible there.
                    for (auto it = formas.rbegin(); it != formas.rend(); ++it) {
                        if (it->dentro(x, y)) {
                            soma_r += it->cor.r;
                            soma_g += it->cor.g;
                            soma_b += it->cor.b;
                            ++a;
                            break;
                        }
                    }
                }
            }
            std::uint8_t* p = destino + static_cast<std::size_t>(px) * 4;
            // Colour is averaged over the covered samples only, and coverage goes into alpha, so
            // edge pixels are not darkened by the empty part. With 8 of 16 samples covered, a blue
            // pixel keeps B = 144 and gets alpha 2040 / 16 = 127, rounded down. The test also
            // prevents a division by zero.
            if (a > 0) {
                p[0] = static_cast<std::uint8_t>(soma_b / a);
                p[1] = static_cast<std::uint8_t>(soma_g / a);
                p[2] = static_cast<std::uint8_t>(soma_r / a);
                p[3] = static_cast<std::uint8_t>((255 * a) / n);
            } else {
                p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
    }
    return saida;
}

Bytes _entrada_bmp(int tamanho, const Bytes& bgra) {
    // The mask has one bit per pixel, each row padded to 4 bytes: size 48 takes 8 bytes a row, 384
    // in all.
    const std::size_t mascara = static_cast<std::size_t>((tamanho + 31) / 32) * 4 * static_cast<std::size_t>(tamanho);
    Bytes e;
    e.reserve(40 + bgra.size() + mascara);
    u32(e, 40);                                   // biSize
    u32(e, static_cast<std::uint32_t>(tamanho));  // biWidth
    u32(e, static_cast<std::uint32_t>(2 * tamanho));  // biHeight: colour rows and mask rows
    u16(e, 1);                                    // biPlanes
    u16(e, 32);                                   // biBitCount
    u32(e, 0);                                    // biCompression
    u32(e, static_cast<std::uint32_t>(bgra.size()));  // biSizeImage, the mask not counted
    // The last four header fields are resolution and palette counts, zero because 32-bit pixels
    // use no palette.
    u32(e, 0);
    u32(e, 0);
    u32(e, 0);
    u32(e, 0);
    e.insert(e.end(), bgra.begin(), bgra.end());
    e.insert(e.end(), mascara, 0);
    return e;
}

Bytes montar_ico(const std::vector<int>& tamanhos, bool permitir_256) {
    validar(tamanhos, permitir_256);
    const auto formas = _formas();
    // Images are built first because the directory, which precedes them in the file, needs their
    // byte lengths.
    std::vector<Bytes> entradas;
    entradas.reserve(tamanhos.size());
    for (int t : tamanhos) entradas.push_back(_entrada_bmp(t, _rasterizar(t, formas)));

    Bytes ico;
    u16(ico, 0);
    u16(ico, 1);
    u16(ico, static_cast<unsigned>(tamanhos.size()));
    // Offsets count from the start of the file, past the 6-byte header and 16 bytes per directory
    // entry. For sizes 16, 32 and 48 the first image is at 54; it takes 40 + 1024 + 64 = 1128
    // bytes, so the second is at 1182.
    std::uint32_t deslocamento = static_cast<std::uint32_t>(6 + 16 * tamanhos.size());
    for (std::size_t i = 0; i < tamanhos.size(); ++i) {
        // 256 is written as 0, as the format allows.
        const auto lado = static_cast<std::uint8_t>(tamanhos[i] == 256 ? 0 : tamanhos[i]);
        ico.push_back(lado);
        ico.push_back(lado);
        ico.push_back(0);
        ico.push_back(0);
        u16(ico, 1);
        u16(ico, 32);
        u32(ico, static_cast<std::uint32_t>(entradas[i].size()));
        u32(ico, deslocamento);
        deslocamento += static_cast<std::uint32_t>(entradas[i].size());
    }
    // Must follow the directory's order with nothing in between, or the offsets written above
    // point to the wrong bytes.
    for (const auto& e : entradas) ico.insert(ico.end(), e.begin(), e.end());
    return ico;
}

void gravar_atomico(const fs::path& caminho, const Bytes& bytes) {
    // The explicit length keeps the many zero bytes of the file from ending the view early.
    plataforma::gravar_arquivo(caminho, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void gerar_icone_robo(const fs::path& caminho, const std::vector<int>& tamanhos) {
    // Every image is drawn before the disk is touched.
    gravar_atomico(caminho, montar_ico(tamanhos, false));
}

}  // namespace core::icone
