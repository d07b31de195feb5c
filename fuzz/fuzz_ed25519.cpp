// The Ed25519 check against libsodium. The input's first byte picks the mode:
//  - even: a key pair from the input's seed signs the input's message; the check must accept
//    it, then again after the input's byte changes to key, signature or message;
//  - odd: key, signature and message come straight from the input.
// Both must agree with libsodium, except that this check does not refuse points of small
// order (libsodium does): there only an acceptance by us alone is allowed.
#include "core/ed25519_verify.h"

#include "fuzz/apoio.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The canonical encodings of the eight points of small order (the non-canonical ones are
// refused by both).
bool ordem_pequena(const std::uint8_t* p) {
    static const char* const HEX[] = {
        "0100000000000000000000000000000000000000000000000000000000000000",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0000000000000000000000000000000000000000000000000000000000000080",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
    };
    static const auto lista = [] {
        std::vector<std::array<std::uint8_t, 32>> r;
        for (const char* h : HEX) {
            std::array<std::uint8_t, 32> b{};
            for (int i = 0; i < 32; ++i) {
                unsigned v = 0;
                std::sscanf(h + 2 * i, "%2x", &v);
                b[i] = static_cast<std::uint8_t>(v);
            }
            r.push_back(b);
        }
        return r;
    }();
    return std::any_of(lista.begin(), lista.end(),
                       [&](const auto& b) { return std::memcmp(b.data(), p, 32) == 0; });
}

QByteArray qb(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

bool nosso(const Bytes& pk, const Bytes& sig, const Bytes& msg) {
    return core::ed25519_verify::verify(qb(pk), qb(msg), qb(sig));
}

void comparar(const Bytes& pk, const Bytes& sig, const Bytes& msg) {
    const bool a = nosso(pk, sig, msg);
    const bool b = pk.size() == crypto_sign_PUBLICKEYBYTES && sig.size() == crypto_sign_BYTES &&
                   crypto_sign_verify_detached(sig.data(), msg.data(), msg.size(), pk.data()) == 0;
    if (a == b)
        return;
    if (b)
        fuzz::falha("libsodium accepts a signature that the check refuses");
    if (!ordem_pequena(pk.data()) && !ordem_pequena(sig.data()))
        fuzz::falha("the check accepts a signature that libsodium refuses, without a point of small order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    static const bool iniciado = sodium_init() >= 0;
    if (!iniciado)
        fuzz::falha("libsodium did not start");
    FuzzedDataProvider fdp(dados, n);
    const bool cru = fdp.ConsumeIntegral<std::uint8_t>() & 1;
    if (cru) {
        // Wrong lengths are refused, never read past.
        const Bytes pk = fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange<std::size_t>(0, 33));
        const Bytes sig = fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange<std::size_t>(0, 65));
        const Bytes msg = fdp.ConsumeRemainingBytes<std::uint8_t>();
        if (pk.size() != 32 || sig.size() != 64) {
            if (nosso(pk, sig, msg))
                fuzz::falha("a key or signature of the wrong length accepted");
            return 0;
        }
        comparar(pk, sig, msg);
        return 0;
    }

    Bytes semente = fdp.ConsumeBytes<std::uint8_t>(crypto_sign_SEEDBYTES);
    semente.resize(crypto_sign_SEEDBYTES);
    Bytes msg = fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange<std::size_t>(0, 512));
    Bytes pk(crypto_sign_PUBLICKEYBYTES), sk(crypto_sign_SECRETKEYBYTES), sig(crypto_sign_BYTES);
    crypto_sign_seed_keypair(pk.data(), sk.data(), semente.data());
    crypto_sign_detached(sig.data(), nullptr, msg.data(), msg.size(), sk.data());
    if (!nosso(pk, sig, msg))
        fuzz::falha("a valid signature refused");
    bool mudou = false;
    while (fdp.remaining_bytes() >= 3) {
        const auto onde = fdp.ConsumeIntegral<std::uint16_t>();
        const auto x = fdp.ConsumeIntegral<std::uint8_t>();
        const std::size_t total = pk.size() + sig.size() + msg.size();
        const std::size_t i = onde % total;
        std::uint8_t& b = i < 32 ? pk[i] : i < 96 ? sig[i - 32] : msg[i - 96];
        b ^= x;
        mudou = mudou || x != 0;
    }
    if (mudou)
        comparar(pk, sig, msg);
    return 0;
}
