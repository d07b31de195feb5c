// config.json at start: the fuzzer's bytes as the file in a scratch data folder (through
// APPDATA, as the store finds it), then the load. A load either gives a configuration or
// fails with the store's own error naming the file; a configuration saved and loaded again
// is the same.
#include "core/config.h"
#include "platform/segredo.h"

#include "fuzz/apoio.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

namespace config = core::config;

std::filesystem::path preparar() {
    const auto raiz = fuzz::pasta_temporaria();
    setenv("APPDATA", (raiz / "appdata").c_str(), 1);
    unsetenv("PENDRAL_PACOTE");
    plataforma::configurar_chave(raiz / "chave", false);
    return config::caminho_config();
}

// False when the store refused the file the way it promises to.
bool carregar(const std::filesystem::path& caminho) {
    try {
        config::carregar_config();
        return true;
    } catch (const config::ErroConfig& e) {
        const std::string m = e.what();
        if (m.find(caminho.string()) == std::string::npos || m.size() > caminho.string().size() + 300)
            fuzz::falha("an invalid-file message that does not name the file, or a long one: " + m.substr(0, 300));
    } catch (const std::filesystem::filesystem_error&) {
    } catch (const std::exception& e) {
        fuzz::falha(std::string("the load let another error through: ") + std::string(e.what()).substr(0, 300));
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    static const auto caminho = preparar();
    {
        std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(n));
        if (!f)
            fuzz::falha("cannot write the input file");
    }
    if (!carregar(caminho))
        return 0;
    config::json antes;
    {
        auto trava = config::trava_dados();
        antes = config::config();
    }
    if (!antes.is_object())
        fuzz::falha("a loaded configuration that is not an object");
    try {
        config::salvar_config();
    } catch (const std::exception& e) {
        fuzz::falha(std::string("a loaded configuration cannot be saved: ") + std::string(e.what()).substr(0, 300));
    }
    if (!carregar(caminho))
        fuzz::falha("a saved configuration does not load");
    auto trava = config::trava_dados();
    if (config::config() != antes)
        fuzz::falha("a configuration changed on its way through the file");
    return 0;
}
