#pragma once
// Self-update: the signed manifest on the update server, the update check and the verified
// download of the package. Every function runs on the calling thread (never the interface
// thread: they block on the network) and keeps no state between calls.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace core::atualizacao {

inline constexpr const char* SLUG = "quorvex";
inline constexpr const char* MANIFESTO = "latest.json";
inline constexpr int TIMEOUT = 15;                  // seconds, per connection and per read
inline constexpr std::int64_t BLOCO = 65536;        // bytes per read of the package
inline constexpr std::int64_t LIMITE_MANIFESTO = 262144;
inline constexpr std::int64_t LIMITE_ASSINATURA = 1024;
inline constexpr const char* COMANDO_APT = "sudo apt update && sudo apt upgrade";

// Fixed at build time (host, signing context and key are build settings).
const QString& BASE_URL();    // "https://<host>/downloads/quorvex/"
const QString& URL_PAGINA();  // "https://<host>/ferramentas/quorvex"
const QByteArray& CONTEXT();  // signing context: printable ASCII, then one zero byte
const QString& PUBLIC_KEY();  // 64 lower-case hex digits
const QString& USER_AGENT();  // "Quorvex/" + VERSAO

// A published version, as the signed manifest describes it.
struct InfoAtualizacao {
    QString versao;        // as written in the manifest, an initial "v" included
    QString data;          // may be empty
    QString notas;         // Markdown, may be empty
    QString url_download;  // BASE_URL() + arquivo
    QString arquivo;       // package file name, also the local file name
    QString url_pagina;    // URL_PAGINA()
    std::int64_t tamanho = 0;
    QString sha256;        // 64 lower-case hex digits
};

// Any failure of the check or the download; the text is already translated.
class ErroAtualizacao : public std::runtime_error {
public:
    explicit ErroAtualizacao(const QString& texto);
    QString texto() const { return texto_; }
private:
    QString texto_;
};

// The server answered 404 for the manifest or its signature: no version is published.
class SemVersaoPublicada : public ErroAtualizacao {
public:
    using ErroAtualizacao::ErroAtualizacao;
};

// The download was cancelled through the caller's callback. Not an ErroAtualizacao; no text.
class Cancelado : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelado"; }
};

// Checks the signature of `dados` (the manifest bytes as received) against `assinatura`
// (the signature file's bytes), then the manifest's fields. `chave_publica`, when not empty,
// is a hex key used instead of PUBLIC_KEY(). Throws ErroAtualizacao.
InfoAtualizacao verificar_manifesto(const QByteArray& dados, const QByteArray& assinatura,
                                    const QString& chave_publica = QString());

// Fetches and verifies the published manifest, whatever its version.
// Throws SemVersaoPublicada or ErroAtualizacao.
InfoAtualizacao consultar();

// The update check: the record when the published version is newer than VERSAO, else none.
// Throws SemVersaoPublicada or ErroAtualizacao.
std::optional<InfoAtualizacao> verificar();

// (bytes received so far, expected total); called on the downloading thread after each block.
using Progresso = std::function<void(std::int64_t, std::int64_t)>;
// True when the download is to stop; called on the downloading thread before each block.
using Cancelar = std::function<bool()>;

// Downloads the package of `info` into the folder `pasta` through "<name>.part" and gives it
// its name only once size and SHA-256 match. Returns the final path. Nothing downloaded is
// run or opened. Throws ErroAtualizacao or Cancelado.
std::filesystem::path baixar(const InfoAtualizacao& info, const std::filesystem::path& pasta,
                             const Progresso& progresso = {}, const Cancelar& cancelar = {});

// Deletes a file, ignoring every error (a missing file included).
void apagar(const std::filesystem::path& caminho);

}  // namespace core::atualizacao
