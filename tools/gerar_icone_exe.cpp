// Build step: the executable's icon, drawn by the same code as the window's robot.ico, in the
// sizes the Windows shell asks for. Usage: gerar_icone_exe OUTPUT.ico
#include <cstdio>
#include <exception>
#include <filesystem>

#include "core/icone.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path saida(argv[1]);
        if (saida.has_parent_path()) std::filesystem::create_directories(saida.parent_path());
        // 256 is stored as 0 in the directory, as the format allows.
        core::icone::gravar_atomico(saida, core::icone::montar_ico({16, 20, 24, 32, 40, 48, 64, 128, 256}, true));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gerar_icone_exe: %s\n", e.what());
        return 1;
    }
    return 0;
}
