// The robot icon file: exact bytes, pixels at known places, atomic replacement, read back by Qt.
#include "core/icone.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "support/apoio.h"

namespace fs = std::filesystem;
using core::icone::Bytes;

namespace {

std::uint32_t le32(const Bytes& b, std::size_t o) {
    return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<std::uint32_t>(b[o + 3]) << 24);
}
unsigned le16(const Bytes& b, std::size_t o) { return b[o] | (b[o + 1] << 8); }

Bytes ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

Bytes fatia(const Bytes& b, std::size_t o, std::size_t n) { return Bytes(b.begin() + o, b.begin() + o + n); }

// Pixel (column, row counted from the top) of a bottom-up BGRA buffer.
std::array<int, 4> pixel(const Bytes& bgra, int tamanho, int coluna, int linha_topo) {
    const std::size_t o = (static_cast<std::size_t>(tamanho - 1 - linha_topo) * tamanho + coluna) * 4;
    return {bgra[o], bgra[o + 1], bgra[o + 2], bgra[o + 3]};
}

struct IconeArquivo : ::testing::Test {
    QTemporaryDir dir;
    fs::path caminho() const { return fs::path(dir.path().toStdString()) / "robot.ico"; }
};

}  // namespace

TEST_F(IconeArquivo, DefaultFileLayoutIsExact) {
    core::icone::gerar_icone_robo(caminho());
    const Bytes f = ler(caminho());
    ASSERT_EQ(f.size(), 15086u);
    EXPECT_EQ(fatia(f, 0, 6), (Bytes{0x00, 0x00, 0x01, 0x00, 0x03, 0x00}));
    EXPECT_EQ(fatia(f, 6, 16), (Bytes{0x10, 0x10, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x68, 0x04, 0x00, 0x00,
                                      0x36, 0x00, 0x00, 0x00}));
    const std::array<std::array<std::uint32_t, 3>, 3> esperado{{{16, 1128, 54}, {32, 4264, 1182}, {48, 9640, 5446}}};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t d = 6 + 16 * i;
        SCOPED_TRACE(esperado[i][0]);
        EXPECT_EQ(f[d], esperado[i][0]);
        EXPECT_EQ(f[d + 1], esperado[i][0]);
        EXPECT_EQ(f[d + 2], 0);
        EXPECT_EQ(f[d + 3], 0);
        EXPECT_EQ(le16(f, d + 4), 1u);
        EXPECT_EQ(le16(f, d + 6), 32u);
        EXPECT_EQ(le32(f, d + 8), esperado[i][1]);
        EXPECT_EQ(le32(f, d + 12), esperado[i][2]);

        // Image entry: BITMAPINFOHEADER, pixels, all-zero mask (4 bytes per row up to 32 px, 8 at 48).
        const std::size_t o = esperado[i][2];
        const std::uint32_t t = esperado[i][0];
        EXPECT_EQ(le32(f, o), 40u);
        EXPECT_EQ(le32(f, o + 4), t);
        EXPECT_EQ(le32(f, o + 8), 2 * t);
        EXPECT_EQ(le16(f, o + 12), 1u);
        EXPECT_EQ(le16(f, o + 14), 32u);
        EXPECT_EQ(le32(f, o + 16), 0u);
        EXPECT_EQ(le32(f, o + 20), t * t * 4);
        for (std::size_t k = 24; k < 40; ++k) EXPECT_EQ(f[o + k], 0) << k;
        const std::size_t mascara = ((t + 31) / 32) * 4 * t;
        EXPECT_EQ(40 + t * t * 4 + mascara, esperado[i][1]);
        for (std::size_t k = o + 40 + t * t * 4; k < o + esperado[i][1]; ++k) ASSERT_EQ(f[k], 0) << k;
        // Corner pixels are fully transparent; the buffer starts with the bottom-left one.
        const Bytes px = fatia(f, o + 40, t * t * 4);
        for (auto [c, l] : {std::pair{0, 0}, {static_cast<int>(t) - 1, 0}, {0, static_cast<int>(t) - 1},
                            {static_cast<int>(t) - 1, static_cast<int>(t) - 1}})
            EXPECT_EQ(pixel(px, t, c, l), (std::array<int, 4>{0, 0, 0, 0}));
    }
    EXPECT_EQ(fatia(f, 54, 24), (Bytes{0x28, 0, 0, 0, 0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x01, 0, 0x20, 0, 0, 0, 0, 0,
                                       0x00, 0x04, 0, 0}));
    // Same call, same bytes.
    EXPECT_EQ(f, core::icone::montar_ico(core::icone::TAMANHOS_PADRAO));
}

TEST(Icone, SixteenPixelImageAtNamedPlaces) {
    const Bytes px = core::icone::_rasterizar(16, core::icone::_formas());
    ASSERT_EQ(px.size(), 1024u);
    std::map<int, int> por_alfa;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        ++por_alfa[px[i + 3]];
        if (px[i + 3] != 255 && px[i + 3] != 0) {
            // A partly covered pixel only ever touches the tile.
            EXPECT_EQ(px[i], 144);
            EXPECT_EQ(px[i + 1], 80);
            EXPECT_EQ(px[i + 2], 0);
        }
        if (px[i + 3] == 0) {
            EXPECT_EQ(px[i] | px[i + 1] | px[i + 2], 0);
        }
    }
    EXPECT_EQ(por_alfa, (std::map<int, int>{{0, 4}, {79, 8}, {223, 8}, {255, 236}}));
    EXPECT_EQ(pixel(px, 16, 1, 0), (std::array<int, 4>{144, 80, 0, 79}));
    EXPECT_EQ(pixel(px, 16, 2, 10), (std::array<int, 4>{220, 200, 175, 255}));
    EXPECT_EQ(pixel(px, 16, 11, 8), (std::array<int, 4>{168, 104, 0, 255}));
}

TEST(Icone, InsideTestsIncludeEdgesAndTopShapeWins) {
    EXPECT_TRUE(core::icone::_circulo(0, 0, 2)(2, 0));
    EXPECT_FALSE(core::icone::_circulo(0, 0, 2)(2.0001, 0));
    const auto ret = core::icone::_ret_arredondado(0, 0, 10, 10, 2);
    EXPECT_TRUE(ret(0, 5));
    EXPECT_TRUE(ret(10, 10 - 2));
    EXPECT_FALSE(ret(0.1, 0.1));  // outside the rounded corner
    EXPECT_FALSE(ret(-0.0001, 5));
    const auto tr = core::icone::_traco(0, 0, 10, 0, 4);
    EXPECT_TRUE(tr(5, 2));
    EXPECT_TRUE(tr(12, 0));  // round end
    EXPECT_FALSE(tr(12.1, 0));
    EXPECT_FALSE(tr(5, 2.001));

    // Two overlapping shapes: only the top one's colour counts; no shape gives a zero pixel.
    const std::vector<core::icone::Forma> formas{{core::icone::_ret_arredondado(0, 0, 64, 64, 1), {255, 0, 0}},
                                                 {core::icone::_ret_arredondado(0, 0, 32, 64, 1), {0, 0, 255}}};
    const Bytes px = core::icone::_rasterizar(2, formas);
    EXPECT_EQ(pixel(px, 2, 0, 0)[0], 255);  // blue only, not mixed with red
    EXPECT_EQ(pixel(px, 2, 0, 0)[2], 0);
    const Bytes vazio = core::icone::_rasterizar(2, {});
    EXPECT_EQ(vazio, Bytes(16, 0));
}

TEST_F(IconeArquivo, OneSizeFileAndReplacement) {
    apoio::escrever_arquivo(caminho(), std::string(20000, 'x'));
    core::icone::gerar_icone_robo(caminho(), {32});
    const Bytes f = ler(caminho());
    ASSERT_EQ(f.size(), 4286u);  // an older, longer file is replaced whole
    EXPECT_EQ(le16(f, 4), 1u);
    EXPECT_EQ(le32(f, 6 + 12), 22u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(caminho().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(IconeArquivo, BadSizesAndFailedWritesLeaveTheDiskAlone) {
    apoio::escrever_arquivo(caminho(), "old");
    for (const std::vector<int>& t : {std::vector<int>{0}, {256}, {-1}, {16, 300}}) {
        EXPECT_THROW(core::icone::gerar_icone_robo(caminho(), t), std::invalid_argument);
        EXPECT_EQ(apoio::ler_arquivo(caminho()), "old");
    }
    EXPECT_THROW(core::icone::montar_ico({257}, true), std::invalid_argument);

    // Missing folder: an I/O error, nothing created.
    const fs::path sem_pasta = caminho().parent_path() / "nao_existe" / "robot.ico";
    EXPECT_THROW(core::icone::gerar_icone_robo(sem_pasta), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(sem_pasta.parent_path()));

    // A folder where the file should go (root ignores permissions): the rename fails, the folder
    // stays, and no temporary file is left.
    const fs::path pasta = caminho().parent_path() / "pasta.ico";
    fs::create_directory(pasta);
    EXPECT_THROW(core::icone::gerar_icone_robo(pasta), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(pasta));
    EXPECT_EQ(std::distance(fs::directory_iterator(caminho().parent_path()), fs::directory_iterator()), 2);
}

TEST_F(IconeArquivo, QtReadsThreeImagesBack) {
    core::icone::gerar_icone_robo(caminho());
    QImageReader leitor(QString::fromStdString(caminho().string()));
    ASSERT_TRUE(leitor.canRead()) << leitor.errorString().toStdString();
    EXPECT_EQ(leitor.imageCount(), 3);
    std::vector<int> lados;
    for (int i = 0; i < leitor.imageCount(); ++i) {
        ASSERT_TRUE(leitor.jumpToImage(i));
        const QImage img = leitor.read();
        ASSERT_FALSE(img.isNull());
        lados.push_back(img.width());
        EXPECT_EQ(img.height(), img.width());
        EXPECT_TRUE(img.hasAlphaChannel());
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
        EXPECT_EQ(img.pixel(img.width() / 2, 1), qRgba(0, 80, 144, 255));  // the tile, top edge
    }
    EXPECT_EQ(lados, (std::vector<int>{16, 32, 48}));
}

TEST(Icone, ExecutableIconHasNineSizesWith256AsZero) {
    const std::vector<int> tamanhos{16, 20, 24, 32, 40, 48, 64, 128, 256};
    const Bytes f = core::icone::montar_ico(tamanhos, true);
    ASSERT_EQ(le16(f, 4), 9u);
    const auto formas = core::icone::_formas();
    for (std::size_t i = 0; i < tamanhos.size(); ++i) {
        const std::size_t d = 6 + 16 * i;
        const int t = tamanhos[i];
        EXPECT_EQ(f[d], t == 256 ? 0 : t);
        EXPECT_EQ(f[d + 1], t == 256 ? 0 : t);
        // Each entry is the same drawing code's image at that size.
        const Bytes esperado = core::icone::_entrada_bmp(t, core::icone::_rasterizar(t, formas));
        EXPECT_EQ(le32(f, d + 8), esperado.size());
        EXPECT_EQ(fatia(f, le32(f, d + 12), esperado.size()), esperado);
    }
    QByteArray dados(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size()));
    QBuffer buf(&dados);
    QImageReader leitor(&buf, "ico");
    EXPECT_EQ(leitor.imageCount(), 9);
}
