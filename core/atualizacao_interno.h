#pragma once
// Internal overloads of the self-update, for the tests: the same code with another server and
// key. The program calls only the functions of core/atualizacao.h, which use the build settings.
#include "core/atualizacao.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace core::atualizacao::interno {

struct Servidor {
    QString base_url = BASE_URL();     // folder of manifest, signature and package, ends in "/"
    QString chave_publica;             // hex; empty: PUBLIC_KEY()
    int timeout_ms = TIMEOUT * 1000;
};

InfoAtualizacao verificar_manifesto(const QByteArray& dados, const QByteArray& assinatura,
                                    const QString& chave_publica, const QString& base_url);
InfoAtualizacao consultar(const Servidor& servidor);
std::optional<InfoAtualizacao> verificar(const Servidor& servidor);
std::filesystem::path baixar(const Servidor& servidor, const InfoAtualizacao& info,
                             const std::filesystem::path& pasta, const Progresso& progresso,
                             const Cancelar& cancelar);

// Whole-text patterns of the package file name and of a lower-case SHA-256 digest.
const QRegularExpression& re_nome();
const QRegularExpression& re_hex64();

// Standard-alphabet Base64 with "=" padding exactly as needed; none on any other character.
std::optional<QByteArray> base64_estrito(const QByteArray& texto);

}  // namespace core::atualizacao::interno
