#include "core/ed25519_verify.h"

#include <QCryptographicHash>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

// Field elements mod p = 2^255 - 19 are 16 signed limbs of 16 bits in int64 (no 128-bit type is
// needed, so MSVC builds it too). Limbs may leave their range between operations; `carry` brings
// them back and `empacotar` gives the canonical value 0..p-1. Negative intermediate values are
// fine: every reduction ends at the representative in 0..p-1.

namespace core::ed25519_verify {
namespace {

using Bytes32 = std::array<std::uint8_t, 32>;

struct Fe {
    std::int64_t v[16] = {};
};

struct Ponto {
    Fe X, Y, Z, T;
};

Fe fe_int(std::uint32_t n) {
    Fe r;
    r.v[0] = n & 0xffff;
    r.v[1] = n >> 16;
    return r;
}

void carry(Fe& o) {
    for (int i = 0; i < 16; ++i) {
        const std::int64_t c = o.v[i] >> 16;  // floor division (arithmetic shift in C++20)
        o.v[i] -= c * 65536;
        if (i < 15)
            o.v[i + 1] += c;
        else
            o.v[0] += 38 * c;  // 2^256 = 38 (mod p)
    }
}

Fe soma(const Fe& a, const Fe& b) {
    Fe r;
    for (int i = 0; i < 16; ++i)
        r.v[i] = a.v[i] + b.v[i];
    return r;
}

Fe sub(const Fe& a, const Fe& b) {
    Fe r;
    for (int i = 0; i < 16; ++i)
        r.v[i] = a.v[i] - b.v[i];
    return r;
}

Fe mul(const Fe& a, const Fe& b) {
    std::int64_t t[31] = {};
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            t[i + j] += a.v[i] * b.v[j];
    for (int i = 0; i < 15; ++i)
        t[i] += 38 * t[i + 16];
    Fe r;
    for (int i = 0; i < 16; ++i)
        r.v[i] = t[i];
    carry(r);
    carry(r);
    return r;
}

// r = q when escolher is 1, else unchanged.
void selecionar(Fe& r, const Fe& q, int escolher) {
    const std::int64_t m = -static_cast<std::int64_t>(escolher);
    for (int i = 0; i < 16; ++i)
        r.v[i] ^= m & (r.v[i] ^ q.v[i]);
}

// Canonical little-endian bytes of the value in 0..p-1.
Bytes32 empacotar(const Fe& n) {
    Fe t = n;
    carry(t);
    carry(t);
    carry(t);
    for (int k = 0; k < 2; ++k) {
        Fe m;
        m.v[0] = t.v[0] - 0xffed;
        for (int i = 1; i < 15; ++i) {
            m.v[i] = t.v[i] - 0xffff - ((m.v[i - 1] >> 16) & 1);
            m.v[i - 1] &= 0xffff;
        }
        m.v[15] = t.v[15] - 0x7fff - ((m.v[14] >> 16) & 1);
        const int emprestimo = static_cast<int>((m.v[15] >> 16) & 1);
        m.v[14] &= 0xffff;
        selecionar(t, m, 1 - emprestimo);
    }
    Bytes32 o;
    for (int i = 0; i < 16; ++i) {
        o[2 * i] = static_cast<std::uint8_t>(t.v[i] & 0xff);
        o[2 * i + 1] = static_cast<std::uint8_t>((t.v[i] >> 8) & 0xff);
    }
    return o;
}

// The 255 low bits of 32 little-endian bytes (bit 255 is dropped).
Fe desempacotar(const std::uint8_t* b) {
    Fe r;
    for (int i = 0; i < 16; ++i)
        r.v[i] = b[2 * i] | (static_cast<std::int64_t>(b[2 * i + 1]) << 8);
    r.v[15] &= 0x7fff;
    return r;
}

bool igual_fe(const Fe& a, const Fe& b) { return empacotar(a) == empacotar(b); }
bool zero_fe(const Fe& a) { return empacotar(a) == Bytes32{}; }
int paridade(const Fe& a) { return empacotar(a)[0] & 1; }

bool bit(const Bytes32& e, int i) { return (e[i >> 3] >> (i & 7)) & 1; }

// a^e mod p, square-and-multiply from the top bit.
Fe potencia(const Fe& a, const Bytes32& e) {
    Fe r = fe_int(1);
    for (int i = 255; i >= 0; --i) {
        r = mul(r, r);
        if (bit(e, i))
            r = mul(r, a);
    }
    return r;
}

// ---- small helpers on 256-bit little-endian integers, for the constants ----

void sub_pequeno(Bytes32& x, unsigned n) {
    unsigned emprestimo = n;
    for (auto& b : x) {
        const int v = static_cast<int>(b) - static_cast<int>(emprestimo);
        b = static_cast<std::uint8_t>(v & 0xff);
        emprestimo = v < 0 ? 1 : 0;
    }
}

void soma_pequeno(Bytes32& x, unsigned n) {
    unsigned vai = n;
    for (auto& b : x) {
        const unsigned v = b + vai;
        b = static_cast<std::uint8_t>(v & 0xff);
        vai = v >> 8;
    }
}

void desloca_direita(Bytes32& x, int n) {
    for (int i = 0; i < 32; ++i) {
        const unsigned alto = i + 1 < 32 ? x[i + 1] : 0;
        x[i] = static_cast<std::uint8_t>(((x[i] >> n) | (alto << (8 - n))) & 0xff);
    }
}

// Decimal digits to a 256-bit little-endian integer.
Bytes32 de_decimal(const char* d) {
    Bytes32 x{};
    for (; *d; ++d) {
        unsigned vai = static_cast<unsigned>(*d - '0');
        for (auto& b : x) {
            const unsigned v = b * 10u + vai;
            b = static_cast<std::uint8_t>(v & 0xff);
            vai = v >> 8;
        }
    }
    return x;
}

// <0, 0, >0 as a <, ==, > b.
int comparar(const std::uint8_t* a, const std::uint8_t* b) {
    for (int i = 31; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

struct Constantes {
    Bytes32 P{};            // p
    Bytes32 L{};            // order of the base point
    Bytes32 exp_inverso{};  // p - 2
    Bytes32 exp_raiz{};     // (p + 3) / 8
    Bytes32 exp_m1{};       // (p - 1) / 4
    Fe D, D2, SQRT_M1, GY, GX;
    Ponto G;
};

Fe inverso(const Constantes& k, const Fe& a) { return potencia(a, k.exp_inverso); }

// x for y with the given sign (RFC 8032, 5.1.3, steps 2-4), or none.
std::optional<Fe> recover_x(const Constantes& k, const Fe& y, int sinal) {
    const Fe y2 = mul(y, y);
    const Fe u = mul(sub(y2, fe_int(1)), inverso(k, soma(mul(k.D, y2), fe_int(1))));
    if (zero_fe(u)) {
        if (sinal)
            return std::nullopt;  // x = 0 with the sign bit set is not canonical
        return Fe{};
    }
    Fe x = potencia(u, k.exp_raiz);
    if (!igual_fe(mul(x, x), u))
        x = mul(x, k.SQRT_M1);
    if (!igual_fe(mul(x, x), u))
        return std::nullopt;  // u has no square root
    if (paridade(x) != sinal)
        x = sub(Fe{}, x);
    return x;
}

Constantes calcular() {
    Constantes k;
    k.P.fill(0xff);
    k.P[0] = 0xed;
    k.P[31] = 0x7f;
    k.L = de_decimal("27742317777372353535851937790883648493");
    k.L[31] |= 0x10;  // + 2^252
    k.exp_inverso = k.P;
    sub_pequeno(k.exp_inverso, 2);
    k.exp_raiz = k.P;
    soma_pequeno(k.exp_raiz, 3);
    desloca_direita(k.exp_raiz, 3);
    k.exp_m1 = k.P;
    sub_pequeno(k.exp_m1, 1);
    desloca_direita(k.exp_m1, 2);

    k.D = mul(sub(Fe{}, fe_int(121665)), inverso(k, fe_int(121666)));
    k.D2 = soma(k.D, k.D);
    carry(k.D2);
    k.SQRT_M1 = potencia(fe_int(2), k.exp_m1);
    k.GY = mul(fe_int(4), inverso(k, fe_int(5)));
    k.GX = *recover_x(k, k.GY, 0);
    k.G = {k.GX, k.GY, fe_int(1), mul(k.GX, k.GY)};
    return k;
}

const Constantes K = calcular();

std::optional<Ponto> decompress(const std::uint8_t* dados) {
    const int sinal = dados[31] >> 7;
    Bytes32 y_bytes;
    std::memcpy(y_bytes.data(), dados, 32);
    y_bytes[31] &= 0x7f;
    if (comparar(y_bytes.data(), K.P.data()) >= 0)
        return std::nullopt;  // non-canonical y
    const Fe y = desempacotar(y_bytes.data());
    const auto x = recover_x(K, y, sinal);
    if (!x)
        return std::nullopt;
    return Ponto{*x, y, fe_int(1), mul(*x, y)};
}

// RFC 8032, 5.1.4; complete, so it doubles as well.
Ponto add(const Ponto& a, const Ponto& b) {
    const Fe A = mul(sub(a.Y, a.X), sub(b.Y, b.X));
    const Fe B = mul(soma(a.Y, a.X), soma(b.Y, b.X));
    const Fe C = mul(mul(a.T, b.T), K.D2);
    Fe D = mul(a.Z, b.Z);
    D = soma(D, D);
    const Fe E = sub(B, A), F = sub(D, C), G = soma(D, C), H = soma(B, A);
    return {mul(E, F), mul(G, H), mul(F, G), mul(E, H)};
}

// Double-and-add from the lowest bit; only public scalars come here.
Ponto scalar_mul(const Bytes32& s, Ponto pt) {
    Ponto q{Fe{}, fe_int(1), fe_int(1), Fe{}};
    int topo = 255;
    while (topo >= 0 && !bit(s, topo))
        --topo;
    for (int i = 0; i <= topo; ++i) {
        if (bit(s, i))
            q = add(q, pt);
        pt = add(pt, pt);
    }
    return q;
}

bool equal(const Ponto& a, const Ponto& b) {
    if (!zero_fe(sub(mul(a.X, b.Z), mul(b.X, a.Z))))
        return false;
    return zero_fe(sub(mul(a.Y, b.Z), mul(b.Y, a.Z)));
}

// A 512-bit little-endian integer reduced mod L, one bit at a time.
Bytes32 reduzir_mod_l(const QByteArray& h) {
    // r < L < 2^253 always, so 2r + 1 fits in nine 32-bit limbs.
    std::uint32_t r[9] = {};
    std::uint32_t l[9] = {};
    for (int i = 0; i < 8; ++i)
        l[i] = K.L[4 * i] | (K.L[4 * i + 1] << 8) | (K.L[4 * i + 2] << 16) |
               (static_cast<std::uint32_t>(K.L[4 * i + 3]) << 24);
    for (int i = 511; i >= 0; --i) {
        const std::uint32_t b = (static_cast<std::uint8_t>(h[i >> 3]) >> (i & 7)) & 1;
        std::uint32_t vai = b;
        for (auto& limb : r) {
            const std::uint32_t novo = (limb << 1) | vai;
            vai = limb >> 31;
            limb = novo;
        }
        bool maior_igual = true;
        for (int j = 8; j >= 0; --j)
            if (r[j] != l[j]) {
                maior_igual = r[j] > l[j];
                break;
            }
        if (maior_igual) {
            std::int64_t emprestimo = 0;
            for (int j = 0; j < 9; ++j) {
                std::int64_t v = static_cast<std::int64_t>(r[j]) - l[j] - emprestimo;
                emprestimo = v < 0 ? 1 : 0;
                r[j] = static_cast<std::uint32_t>(v & 0xffffffff);
            }
        }
    }
    Bytes32 o;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            o[4 * i + j] = static_cast<std::uint8_t>((r[i] >> (8 * j)) & 0xff);
    return o;
}

}  // namespace

bool verify(const QByteArray& public_key, const QByteArray& message, const QByteArray& signature) noexcept {
    try {
        if (public_key.size() != 32 || signature.size() != 64)
            return false;
        const auto* pk = reinterpret_cast<const std::uint8_t*>(public_key.constData());
        const auto* sig = reinterpret_cast<const std::uint8_t*>(signature.constData());
        const auto A = decompress(pk);
        if (!A)
            return false;
        const auto R = decompress(sig);
        if (!R)
            return false;
        Bytes32 S;
        std::memcpy(S.data(), sig + 32, 32);
        if (comparar(S.data(), K.L.data()) >= 0)
            return false;
        QCryptographicHash sha(QCryptographicHash::Sha512);
        sha.addData(QByteArrayView(signature.constData(), 32));
        sha.addData(public_key);
        sha.addData(message);
        const QByteArray digest = sha.result();
        if (digest.size() != 64)
            return false;
        const Bytes32 h = reduzir_mod_l(digest);
        return equal(scalar_mul(S, K.G), add(*R, scalar_mul(h, *A)));
    } catch (...) {
        return false;
    }
}

}  // namespace core::ed25519_verify
