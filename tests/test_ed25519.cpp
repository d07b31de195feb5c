// Ed25519 verification: RFC 8032 vectors, single-bit changes, lengths, the encodings that decoding
// must refuse or accept, and a cross-check against libsodium on honestly generated keys.
#include "core/ed25519_verify.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <string>
#include <vector>

using core::ed25519_verify::verify;

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

class Ed25519 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

struct Vetor {
    const char* chave;
    const char* mensagem;
    const char* assinatura;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Vetor VETORES[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

QByteArray virar_bit(QByteArray b, int i) {
    b[i / 8] = static_cast<char>(b[i / 8] ^ (1 << (i % 8)));
    return b;
}

// Little-endian encoding of a field value y below 2^255, with the sign bit as given.
QByteArray y_codificado(const QByteArray& y_le, bool sinal) {
    QByteArray b = y_le;
    b[31] = static_cast<char>((static_cast<unsigned char>(b[31]) & 0x7f) | (sinal ? 0x80 : 0));
    return b;
}

QByteArray pequeno(unsigned v) {
    QByteArray b(32, '\0');
    b[0] = static_cast<char>(v & 0xff);
    b[1] = static_cast<char>((v >> 8) & 0xff);
    return b;
}

// p + k for small k (p = 2^255 - 19), little-endian.
QByteArray p_mais(unsigned k) {
    QByteArray b(32, '\xff');
    b[31] = '\x7f';
    b[0] = static_cast<char>(0xed + k);
    return b;
}

const QByteArray NEUTRO = pequeno(1);  // y = 1, x = 0: the neutral element

// [s]B, s given little-endian (reduced mod L by libsodium).
QByteArray vezes_base(const QByteArray& s) {
    QByteArray r(32, '\0');
    EXPECT_EQ(crypto_scalarmult_ed25519_base_noclamp(reinterpret_cast<unsigned char*>(r.data()),
                                                     reinterpret_cast<const unsigned char*>(s.constData())),
              0);
    return r;
}

QByteArray escalar_aleatorio() {
    QByteArray s(32, '\0');
    crypto_core_ed25519_scalar_random(reinterpret_cast<unsigned char*>(s.data()));
    return s;
}

// L - 1 and L, little-endian, taken from libsodium.
QByteArray l_menos_1() {
    QByteArray um = pequeno(1), r(32, '\0');
    crypto_core_ed25519_scalar_negate(reinterpret_cast<unsigned char*>(r.data()),
                                      reinterpret_cast<const unsigned char*>(um.constData()));
    return r;
}

QByteArray mais_um(QByteArray x) {
    for (int i = 0; i < x.size(); ++i) {
        x[i] = static_cast<char>(static_cast<unsigned char>(x[i]) + 1);
        if (x[i] != '\0')
            break;
    }
    return x;
}

// SHA-512(R || A || M) mod L.
QByteArray h_de(const QByteArray& r, const QByteArray& a, const QByteArray& m) {
    QByteArray d = QCryptographicHash::hash(r + a + m, QCryptographicHash::Sha512), out(32, '\0');
    crypto_core_ed25519_scalar_reduce(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(d.constData()));
    return out;
}

}  // namespace

TEST_F(Ed25519, RfcVectorsAndEverySingleBitChange) {
    for (const auto& v : VETORES) {
        const QByteArray a = hex(v.chave), m = hex(v.mensagem), s = hex(v.assinatura);
        EXPECT_TRUE(verify(a, m, s)) << v.chave;
        for (int i = 0; i < m.size() * 8; ++i)
            EXPECT_FALSE(verify(a, virar_bit(m, i), s)) << "message bit " << i;
        for (int i = 0; i < 512; ++i)  // R, then S
            EXPECT_FALSE(verify(a, m, virar_bit(s, i))) << "signature bit " << i;
        for (int i = 0; i < 256; ++i)
            EXPECT_FALSE(verify(virar_bit(a, i), m, s)) << "key bit " << i;
        EXPECT_FALSE(verify(a, m + QByteArray(1, '\0'), s));
    }
}

TEST_F(Ed25519, WrongLengthsGiveFalse) {
    const QByteArray a = hex(VETORES[1].chave), m = hex(VETORES[1].mensagem), s = hex(VETORES[1].assinatura);
    EXPECT_FALSE(verify(a.left(31), m, s));
    EXPECT_FALSE(verify(a + QByteArray(1, '\0'), m, s));
    EXPECT_FALSE(verify(a, m, s.left(63)));
    EXPECT_FALSE(verify(a, m, s + QByteArray(1, '\0')));
    EXPECT_FALSE(verify(QByteArray(), m, QByteArray()));
}

// With A the neutral element, [h]A vanishes, so (R = [s]B, S = s) verifies for any message:
// the outcome then depends only on how A and R are decoded.
TEST_F(Ed25519, NeutralKeyDecodesAndTakesPartInTheEquation) {
    const QByteArray s = escalar_aleatorio(), r = vezes_base(s);
    EXPECT_TRUE(verify(NEUTRO, "qualquer", r + s));
    EXPECT_TRUE(verify(NEUTRO, "", r + s));
    EXPECT_FALSE(verify(NEUTRO, "qualquer", r + mais_um(s)));
    // libsodium refuses this key (small order); the cofactorless rule does not.
    EXPECT_NE(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>((r + s).constData()),
                                          reinterpret_cast<const unsigned char*>("qualquer"), 8,
                                          reinterpret_cast<const unsigned char*>(NEUTRO.constData())),
              0);
}

TEST_F(Ed25519, NonCanonicalAndUndecodableEncodingsAreRefused) {
    const QByteArray s = escalar_aleatorio(), r = vezes_base(s);
    struct Caso {
        const char* nome;
        QByteArray chave;
    };
    const Caso casos[] = {
        {"y = p + 1 (y - p would be the neutral element)", p_mais(1)},
        {"y = p", p_mais(0)},
        {"y = 2^255 - 1", p_mais(18)},
        {"y = 1 with the sign bit (x = 0, sign 1)", y_codificado(NEUTRO, true)},
        {"y = p - 1 with the sign bit", y_codificado(p_mais(0).replace(0, 1, QByteArray(1, '\xec')), true)},
        {"y = 2: no square root, sign 0", pequeno(2)},
        {"y = 2: no square root, sign 1", y_codificado(pequeno(2), true)},
    };
    for (const auto& c : casos)
        EXPECT_FALSE(verify(c.chave, "m", r + s)) << c.nome;

    // The same refusals apply to R: with A and R neutral and S = 0 the equation holds.
    const QByteArray zero(32, '\0');
    EXPECT_TRUE(verify(NEUTRO, "m", NEUTRO + zero));
    EXPECT_FALSE(verify(NEUTRO, "m", p_mais(1) + zero)) << "R with y = p + 1";
    EXPECT_FALSE(verify(NEUTRO, "m", y_codificado(NEUTRO, true) + zero)) << "R = (0, 1) with the sign bit";
}

// y = p - 1 gives x = 0: the point (0, -1) of order 2, accepted with the sign bit clear.
TEST_F(Ed25519, OrderTwoKeyIsAccepted) {
    QByteArray menos_um = p_mais(0);
    menos_um[0] = '\xec';
    bool visto = false;
    for (int tentativa = 0; tentativa < 64 && !visto; ++tentativa) {
        const QByteArray s = escalar_aleatorio(), r = vezes_base(s);
        // [h](0, -1) is the neutral element exactly when h is even.
        if (static_cast<unsigned char>(h_de(r, menos_um, "m")[0]) & 1) {
            EXPECT_FALSE(verify(menos_um, "m", r + s));
            continue;
        }
        EXPECT_TRUE(verify(menos_um, "m", r + s));
        visto = true;
    }
    EXPECT_TRUE(visto);
}

TEST_F(Ed25519, SMustBeBelowL) {
    const QByteArray lm1 = l_menos_1(), l = mais_um(lm1);
    // [L-1]B = -B; with A neutral the equation holds, and L-1 passes the range test.
    EXPECT_TRUE(verify(NEUTRO, "m", vezes_base(lm1) + lm1));
    // [L]B is the neutral element, so the equation would hold for S = L with R neutral.
    EXPECT_FALSE(verify(NEUTRO, "m", NEUTRO + l));
    EXPECT_FALSE(verify(NEUTRO, "m", vezes_base(pequeno(1)) + mais_um(l)));
    EXPECT_FALSE(verify(NEUTRO, "m", NEUTRO + QByteArray(32, '\xff')));
}

// A neutral R with a real key: [S]B = [h]A holds for S = h*a. libsodium refuses a small-order R.
TEST_F(Ed25519, SmallOrderRWithRealKeyTakesPartInTheEquation) {
    unsigned char pk[32], sk[64];
    crypto_sign_keypair(pk, sk);
    const QByteArray a(reinterpret_cast<const char*>(pk), 32);
    QByteArray expandido = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(sk), 32),
                                                    QCryptographicHash::Sha512);
    expandido[0] = static_cast<char>(expandido[0] & 248);
    expandido[31] = static_cast<char>((expandido[31] & 127) | 64);
    QByteArray a_esc(64, '\0'), escalar(32, '\0'), s(32, '\0');
    a_esc.replace(0, 32, expandido.left(32));
    crypto_core_ed25519_scalar_reduce(reinterpret_cast<unsigned char*>(escalar.data()),
                                      reinterpret_cast<const unsigned char*>(a_esc.constData()));
    const QByteArray h = h_de(NEUTRO, a, "mensagem");
    crypto_core_ed25519_scalar_mul(reinterpret_cast<unsigned char*>(s.data()),
                                   reinterpret_cast<const unsigned char*>(h.constData()),
                                   reinterpret_cast<const unsigned char*>(escalar.constData()));
    EXPECT_TRUE(verify(a, "mensagem", NEUTRO + s));
    EXPECT_FALSE(verify(a, "mensagem!", NEUTRO + s));
}

TEST_F(Ed25519, AgreesWithLibsodiumOnHonestKeys) {
    std::mt19937 gerador(20240611);
    std::uniform_int_distribution<int> tamanho(0, 300), byte(0, 255);
    for (int i = 0; i < 300; ++i) {
        unsigned char pk[32], sk[64], sig[64];
        crypto_sign_keypair(pk, sk);
        std::vector<unsigned char> m(static_cast<size_t>(tamanho(gerador)));
        for (auto& c : m)
            c = static_cast<unsigned char>(byte(gerador));
        crypto_sign_detached(sig, nullptr, m.data(), m.size(), sk);
        const QByteArray a(reinterpret_cast<const char*>(pk), 32);
        const QByteArray msg(reinterpret_cast<const char*>(m.data()), static_cast<qsizetype>(m.size()));
        QByteArray s(reinterpret_cast<const char*>(sig), 64);
        EXPECT_TRUE(verify(a, msg, s)) << "round " << i;

        // One random byte changed in the signature or the message: both must agree.
        const int pos = byte(gerador) % (64 + std::max<int>(1, static_cast<int>(m.size())));
        QByteArray s2 = s, msg2 = msg;
        if (pos < 64)
            s2[pos] = static_cast<char>(s2[pos] ^ (1 + byte(gerador) % 255));
        else if (!msg2.isEmpty())
            msg2[(pos - 64) % msg2.size()] = static_cast<char>(msg2[(pos - 64) % msg2.size()] ^ 0x01);
        else
            msg2 = "x";
        const bool sodio = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(s2.constData()),
                                                       reinterpret_cast<const unsigned char*>(msg2.constData()),
                                                       static_cast<unsigned long long>(msg2.size()), pk) == 0;
        EXPECT_EQ(verify(a, msg2, s2), sodio) << "round " << i;
        EXPECT_FALSE(sodio);
    }
}
