// The language catalogues: the fuzzer's bytes as the fallback catalogue, and again as the
// chosen language's, then texts looked up and filled. A broken catalogue reads as empty; a
// lookup gives the catalogue's text or the key, and a fill never fails loudly.
#include "core/i18n.h"

#include <QStringList>

#include "fuzz/apoio.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>

namespace {

namespace i18n = core::i18n;

void gravar(const std::filesystem::path& p, const std::uint8_t* dados, std::size_t n) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(n));
    if (!f)
        fuzz::falha("cannot write the input file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    static const auto pasta = [] {
        const auto p = fuzz::pasta_temporaria() / "i18n";
        std::filesystem::create_directories(p);
        i18n::interno::definir_pasta_catalogos(p);
        return p;
    }();
    gravar(pasta / "pt_BR.json", dados, n);
    gravar(pasta / "en.json", dados, n);
    i18n::interno::reiniciar();
    if (i18n::carregar(QStringLiteral("en")) != QLatin1String("en"))
        fuzz::falha("a supported language not taken");
    // Keys and placeholder names as the program uses them, and a key the input may hold.
    const QString chaves[] = {QStringLiteral("log.falha_download"), QStringLiteral("app.titulo"),
                              QStringLiteral("k"), QStringLiteral("")};
    for (const QString& chave : chaves) {
        const QString simples = i18n::t(chave);
        const QString cheio = i18n::t(chave, {{"caminho", "/usr/a"}, {"erro", "x"}, {"n", 3}, {"k", ""}});
        if (simples.isNull() && !chave.isEmpty())
            fuzz::falha("a lookup without a text");
        (void)cheio;
    }
    // Every text of a readable catalogue is found under its key; anything else reads as the key.
    const auto doc = nlohmann::json::parse(dados, dados + n, nullptr, false);
    const bool bom = n >= 3 && dados[0] == 0xEF && dados[1] == 0xBB && dados[2] == 0xBF;
    if (bom || doc.is_discarded() || !doc.is_object())
        return 0;
    int vistos = 0;
    for (auto it = doc.begin(); it != doc.end() && vistos < 16; ++it, ++vistos) {
        const QString chave = QString::fromStdString(it.key());
        QString esperado = chave;
        if (it->is_string()) {
            esperado = QString::fromStdString(it->get<std::string>());
        } else if (it->is_array()) {
            QStringList linhas;
            bool ok = true;
            for (const auto& l : *it) {
                if (!l.is_string()) {
                    ok = false;
                    break;
                }
                linhas << QString::fromStdString(l.get<std::string>());
            }
            if (ok)
                esperado = linhas.join(QLatin1Char('\n'));
        }
        if (i18n::t(chave) != esperado)
            fuzz::falha("a catalogue text not found under its key");
    }
    return 0;
}
