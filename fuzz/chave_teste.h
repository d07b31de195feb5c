#pragma once
// The manifest targets' signing key: fixed, so the generated seeds carry valid signatures.
// Never a key of any real server.
#include <QByteArray>
#include <QString>
#include <sodium.h>

namespace fuzz {

struct ChaveTeste {
    unsigned char publica[crypto_sign_PUBLICKEYBYTES];
    unsigned char secreta[crypto_sign_SECRETKEYBYTES];
    QString hex;
    ChaveTeste() {
        unsigned char semente[crypto_sign_SEEDBYTES];
        for (unsigned i = 0; i < sizeof semente; ++i)
            semente[i] = static_cast<unsigned char>(0x51 + 7 * i);
        if (sodium_init() < 0 || crypto_sign_seed_keypair(publica, secreta, semente) != 0)
            std::abort();
        hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(publica), sizeof publica).toHex());
    }
    QByteArray assinar(const QByteArray& mensagem) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(mensagem.constData()),
                             static_cast<unsigned long long>(mensagem.size()), secreta);
        return QByteArray(reinterpret_cast<const char*>(sig), sizeof sig);
    }
};

inline const ChaveTeste& chave_teste() {
    static const ChaveTeste c;
    return c;
}

}  // namespace fuzz
