// The robot list reader over a file of the fuzzer's bytes (encoding guess, line splitting,
// markers, areas, robot lines), then the writer over what it read: the written text must read
// back with every robot address.
#include "core/bls.h"
#include "core/endereco.h"

#include "fuzz/apoio.h"

#include <cstdint>
#include <fstream>
#include <set>

namespace {

std::set<QString> enderecos(const core::bls::Leitura& l) {
    std::set<QString> r;
    for (const auto& a : l.areas) {
        if (a.robots.empty())
            fuzz::falha("an area without robots in a reader's result");
        for (const auto& robo : a.robots) {
            if (!core::endereco::ip_valido(robo.ip) || robo.name.isEmpty())
                fuzz::falha("a robot without a name or a valid address");
            r.insert(robo.ip);
        }
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    static const auto caminho = fuzz::pasta_temporaria() / "lista.bls";
    {
        std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(n));
        if (!f)
            fuzz::falha("cannot write the input file");
    }
    core::bls::Leitura lida;
    try {
        lida = core::bls::ler_bls(caminho);
    } catch (const core::bls::BlsInvalido&) {
        return 0;
    }
    const auto antes = enderecos(lida);
    const core::bls::Gerado g = core::bls::gerar_bls(core::bls::para_json(lida.areas));
    core::bls::Leitura relida;
    try {
        relida = core::bls::parsear_bls(g.texto);
    } catch (const core::bls::BlsInvalido&) {
        fuzz::falha("a written list does not read back");
    }
    if (enderecos(relida) != antes)
        fuzz::falha("a written list reads back with other robots");
    return 0;
}
