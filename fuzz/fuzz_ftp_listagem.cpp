// A listing as the data connection delivers it: the byte stream cut into lines (in blocks of
// sizes the input chooses, so line ends fall across block edges), each line checked as text
// and read as a listing entry, and each entry's name put through the safe-name rule as the
// tree copy does.
#include "core/caminhos.h"
#include "core/ftp.h"
#include "core/ftp_interno.h"

#include "fuzz/apoio.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using core::ftp::interno::Divisor;

struct Corte {
    std::vector<std::string> linhas;
    bool recusado = false;
};

Corte cortar(const char* dados, std::size_t n, std::size_t bloco) {
    Corte r;
    Divisor d;
    try {
        for (std::size_t i = 0; i < n; i += bloco)
            d.adicionar(dados + i, std::min(bloco, n - i), r.linhas);
        d.terminar(r.linhas);
    } catch (const core::ftp::ErroResposta&) {
        r.recusado = true;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bruto, std::size_t n) {
    if (n == 0)
        return 0;
    const std::size_t bloco = 1 + bruto[0] % 17;
    const char* dados = reinterpret_cast<const char*>(bruto + 1);
    --n;

    const Corte inteiro = cortar(dados, n, n ? n : 1);
    const Corte blocos = cortar(dados, n, bloco);
    if (inteiro.recusado != blocos.recusado || inteiro.linhas != blocos.linhas)
        fuzz::falha("the lines depend on where the blocks of the stream end");
    if (inteiro.recusado)
        return 0;

    const fs::path raiz = fs::path("/raiz") / "copia";
    for (const std::string& b : inteiro.linhas) {
        if (b.find_first_of("\r\n") != std::string::npos)
            fuzz::falha("a line holds a line end");
        QString linha;
        try {
            linha = core::ftp::interno::validar_linha(b);
        } catch (const core::ftp::ErroResposta&) {
            return 0;  // the whole listing is refused
        }
        const auto e = core::ftp::interpretar_linha(linha);
        if (!e)
            continue;
        if (e->name.isEmpty() || e->name == QLatin1String(".") || e->name == QLatin1String(".."))
            fuzz::falha("an entry without a usable name");
        if (!core::caminhos::nome_seguro(e->name))
            continue;
        const fs::path p = core::caminhos::para_path(e->name);
        if (p.has_parent_path() || p.filename() != p || p.is_absolute())
            fuzz::falha("a safe name is not one path component");
        if (!core::caminhos::dentro_de(raiz, raiz / p) || (raiz / p).parent_path() != raiz)
            fuzz::falha("a safe name leaves its folder");
    }
    return 0;
}
