// The update manifest check from its first step: the signature file's text (white space,
// strict Base64), the Ed25519 check of the manifest bytes under a fixed test key, then the
// fields. Input: the signature file's bytes, a zero byte, the manifest's bytes. The seeds hold
// valid signatures, so mutations of the manifest's side reach the field checks until they
// break the signature. Each decoded signature is also checked against libsodium.
#include "core/atualizacao.h"
#include "core/atualizacao_interno.h"
#include "core/ed25519_verify.h"

#include "fuzz/apoio.h"
#include "fuzz/chave_teste.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bruto, std::size_t n) {
    const auto& chave = fuzz::chave_teste();
    const char* d = reinterpret_cast<const char*>(bruto);
    const void* zero = std::memchr(d, 0, n);
    const std::size_t corte = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - d) : n;
    const QByteArray assinatura(d, static_cast<qsizetype>(corte));
    const QByteArray manifesto = corte < n ? QByteArray(d + corte + 1, static_cast<qsizetype>(n - corte - 1))
                                           : QByteArray();

    // The same verdict as libsodium for every signature the Base64 step lets through. The rules
    // differ only where a point of small order satisfies the equation, which no input can
    // bring about under this key.
    if (const auto sig = core::atualizacao::interno::base64_estrito(assinatura.trimmed())) {
        const QByteArray mensagem = core::atualizacao::CONTEXT() + manifesto;
        const QByteArray pk(reinterpret_cast<const char*>(chave.publica), sizeof chave.publica);
        const bool nosso = core::ed25519_verify::verify(pk, mensagem, *sig);
        const bool sodio = sig->size() == crypto_sign_BYTES &&
                           crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->constData()),
                                                       reinterpret_cast<const unsigned char*>(mensagem.constData()),
                                                       static_cast<unsigned long long>(mensagem.size()),
                                                       chave.publica) == 0;
        if (nosso != sodio)
            fuzz::falha("the signature check and libsodium disagree");
    }

    try {
        const auto info = core::atualizacao::verificar_manifesto(manifesto, assinatura, chave.hex);
        if (info.tamanho <= 0 || info.sha256.size() != 64 || info.arquivo.isEmpty() ||
            !info.url_download.endsWith(info.arquivo))
            fuzz::falha("an accepted manifest with an unusable package record");
    } catch (const core::atualizacao::ErroAtualizacao&) {
    }
    return 0;
}
