// Build step for the Linux package: the desktop icon as PNG files, drawn by the same code as
// robot.ico and the executable's icon. Usage: gerar_icone_png SIZE OUTPUT.png [SIZE OUTPUT.png ...]
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "core/icone.h"

namespace {

core::icone::Bytes png(int tamanho, const std::vector<core::icone::Forma>& formas) {
    const core::icone::Bytes bgra = core::icone::_rasterizar(tamanho, formas);
    // The rasteriser gives straight-alpha B, G, R, A bytes, which is ARGB32 on a little-endian
    // machine, bottom row first.
    QImage imagem(tamanho, tamanho, QImage::Format_ARGB32);
    for (int linha = 0; linha < tamanho; ++linha) {
        const auto* origem = bgra.data() + static_cast<std::size_t>(tamanho - 1 - linha) * tamanho * 4;
        auto* destino = reinterpret_cast<QRgb*>(imagem.scanLine(linha));
        for (int x = 0; x < tamanho; ++x) {
            const auto* p = origem + static_cast<std::size_t>(x) * 4;
            destino[x] = qRgba(p[2], p[1], p[0], p[3]);
        }
    }
    QByteArray dados;
    QBuffer buffer(&dados);
    buffer.open(QIODevice::WriteOnly);
    if (!imagem.save(&buffer, "PNG", 0))
        throw std::runtime_error("cannot encode a PNG of " + std::to_string(tamanho) + " pixels");
    return core::icone::Bytes(dados.begin(), dados.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: %s SIZE OUTPUT.png [SIZE OUTPUT.png ...]\n", argv[0]);
        return 2;
    }
    try {
        const auto formas = core::icone::_formas();
        for (int i = 1; i < argc; i += 2) {
            std::size_t fim = 0;
            const int tamanho = std::stoi(argv[i], &fim);
            if (argv[i][fim] != '\0' || tamanho < 1 || tamanho > 1024)
                throw std::invalid_argument(std::string("bad icon size: ") + argv[i]);
            const std::filesystem::path saida(argv[i + 1]);
            if (saida.has_parent_path()) std::filesystem::create_directories(saida.parent_path());
            core::icone::gravar_atomico(saida, png(tamanho, formas));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gerar_icone_png: %s\n", e.what());
        return 1;
    }
    return 0;
}
