#include "fuzz/apoio.h"

#include <system_error>
#include <unistd.h>

namespace fuzz {

namespace {

struct Pasta {
    std::filesystem::path caminho;
    Pasta() {
        std::string modelo = (std::filesystem::temp_directory_path() / "quorvex-fuzz-XXXXXX").string();
        if (!mkdtemp(modelo.data()))
            falha("cannot create a temporary folder");
        caminho = modelo;
    }
    ~Pasta() {
        std::error_code ec;
        std::filesystem::remove_all(caminho, ec);
    }
};

}  // namespace

std::filesystem::path pasta_temporaria() {
    static Pasta p;
    return p.caminho;
}

}  // namespace fuzz
