// The language catalogues: the fuzzer's bytes as the fallback catalogue, and again as the
// chosen language's, then texts looked up and their placeholders filled.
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
        (void)i18n::t(chave);
        (void)i18n::t(chave, {{"caminho", "/usr/a"}, {"erro", "x"}, {"n", 3}, {"k", ""}});
    }
    // A catalogue is taken whole or refused whole: either every text is found under its key,
    // or every lookup gives the key back.
    const auto doc = nlohmann::json::parse(dados, dados + n, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return 0;
    int achados = 0, vazios = 0, vistos = 0;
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
        const QString obtido = i18n::t(chave);
        achados += obtido == esperado;
        vazios += obtido == chave;
    }
    if (achados != vistos && vazios != vistos)
        fuzz::falha("a catalogue taken in part");
    return 0;
}
