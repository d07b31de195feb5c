// The update manifest's field checks: the fuzzer's bytes are signed with the test key, so
// every input passes the signature and reaches the UTF-8, JSON and field rules.
#include "core/atualizacao.h"
#include "core/atualizacao_interno.h"

#include "fuzz/apoio.h"
#include "fuzz/chave_teste.h"

#include <nlohmann/json.hpp>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bruto, std::size_t n) {
    const auto& chave = fuzz::chave_teste();
    const QByteArray manifesto(reinterpret_cast<const char*>(bruto), static_cast<qsizetype>(n));
    const QByteArray assinatura = chave.assinar(core::atualizacao::CONTEXT() + manifesto).toBase64() + '\n';
    core::atualizacao::InfoAtualizacao info;
    try {
        info = core::atualizacao::verificar_manifesto(manifesto, assinatura, chave.hex);
    } catch (const core::atualizacao::ErroAtualizacao& e) {
        if (e.texto().isEmpty())
            fuzz::falha("a refusal without a text");
        return 0;
    }
    namespace interno = core::atualizacao::interno;
    if (!interno::re_nome().match(info.arquivo).hasMatch() || !interno::re_hex64().match(info.sha256).hasMatch() ||
        info.tamanho <= 0 || info.versao.isEmpty() ||
        info.url_download != core::atualizacao::BASE_URL() + info.arquivo)
        fuzz::falha("an accepted manifest with an unusable package record");
    // Whatever was accepted is one JSON object of this program.
    const auto m = nlohmann::json::parse(manifesto.constData(), manifesto.constData() + manifesto.size(), nullptr, false);
    if (m.is_discarded() || !m.is_object() || !m.contains("app") || m["app"] != core::atualizacao::SLUG)
        fuzz::falha("a manifest accepted that is not this program's JSON object");
    return 0;
}
