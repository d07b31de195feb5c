#pragma once
// The program's icon drawn from fixed shapes, 4 x 4 samples per pixel, written as an ICO file
// of 32-bit images with alpha. Same call, same bytes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace core::icone {

struct Rgb {
    int r, g, b;
};
inline constexpr Rgb AZUL{0, 80, 144};
inline constexpr Rgb CIANO{0, 176, 240};
inline constexpr Rgb BRANCO{255, 255, 255};

using Bytes = std::vector<std::uint8_t>;
// Inside test of a shape at a canvas point (64 x 64 units, y downward); edges are inside.
using Teste = std::function<bool(double x, double y)>;
struct Forma {
    Teste dentro;
    Rgb cor;
};

inline const std::vector<int> TAMANHOS_PADRAO{16, 32, 48};

// Draws the icon at each size (1 to 255, in the given order) and writes the ICO file at
// `caminho` through a temporary file in the same folder renamed over it, so a failure leaves
// any old file whole. Throws std::invalid_argument for a bad size (before touching the disk)
// and std::filesystem::filesystem_error when the file cannot be written.
void gerar_icone_robo(const std::filesystem::path& caminho, const std::vector<int>& tamanhos = TAMANHOS_PADRAO);

// The whole ICO file as bytes. With `permitir_256` a size of 256 is allowed and written as
// width/height byte 0, as the format allows (the executable's icon); without it sizes stop at 255.
Bytes montar_ico(const std::vector<int>& tamanhos, bool permitir_256 = false);

// Writes `bytes` at `caminho` through a temporary file in the same folder and a rename.
// Throws std::filesystem::filesystem_error.
void gravar_atomico(const std::filesystem::path& caminho, const Bytes& bytes);

std::vector<Forma> _formas();
// B, G, R, A pixels, bottom row first.
Bytes _rasterizar(int tamanho, const std::vector<Forma>& formas, int amostras = 4);
// BITMAPINFOHEADER + pixels + all-zero AND mask.
Bytes _entrada_bmp(int tamanho, const Bytes& bgra);
Teste _ret_arredondado(double x0, double y0, double x1, double y1, double r);
Teste _circulo(double cx, double cy, double r);
Teste _traco(double xa, double ya, double xb, double yb, double largura);

}  // namespace core::icone
