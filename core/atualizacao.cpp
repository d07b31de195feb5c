/*
 * Fetches a signed version manifest, checks it and turns it into an InfoAtualizacao record.
 * verificar and consultar hand a default Servidor to their namesakes in interno, where buscar
 * downloads the manifest and then its signature under a size limit. Both byte arrays go to
 * verificar_manifesto, which checks the signature first, then the encoding, the JSON and each
 * field it uses. A field that breaks a rule ends in recusar, so a record is returned only when all
 * of them pass. verificar adds the comparison with the running version.
 */
#include "core/atualizacao.h"

#include "core/atualizacao_http.h"
#include "core/atualizacao_interno.h"
#include "core/ed25519_verify.h"
#include "core/i18n.h"
#include "core/json_limite.h"
#include "core/log.h"
#include "core/versao.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace core::atualizacao {

using core::i18n::t;
using json = nlohmann::ordered_json;

// The signing context is 33 printable characters and a zero byte (the literal's own).
static_assert(sizeof(QUORVEX_UPDATE_CONTEXT) == 34, "QUORVEX_UPDATE_CONTEXT must be 33 characters");
// sizeof counts the literal's terminating zero, hence 65 for 64 digits. Only the length is checked
// here; whether the characters are hex digits is checked by de_hex when the key is used.
static_assert(sizeof(QUORVEX_UPDATE_PUBKEY) == 65, "QUORVEX_UPDATE_PUBKEY must be 64 hex digits");

const QString& BASE_URL() {
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid. The trailing slash matters: file names are appended to this text directly.
    static const QString s = QStringLiteral("https://") + QStringLiteral(QUORVEX_UPDATE_HOST) +
                             QStringLiteral("/downloads/") + QLatin1String(SLUG) + QLatin1Char('/');
    return s;
}

const QString& URL_PAGINA() {
    static const QString s = QStringLiteral("https://") + QStringLiteral(QUORVEX_UPDATE_HOST) +
                             QStringLiteral("/ferramentas/") + QLatin1String(SLUG);
    return s;
}

const QByteArray& CONTEXT() {
    // The explicit size keeps the literal's terminating zero, giving 34 bytes. Without it
    // QByteArray would stop at that zero, and the bytes passed to the signature check would
    // differ.
    static const QByteArray c(QUORVEX_UPDATE_CONTEXT, sizeof(QUORVEX_UPDATE_CONTEXT));
    return c;
}

const QString& PUBLIC_KEY() {
    static const QString k = QStringLiteral(QUORVEX_UPDATE_PUBKEY).toLower();
    return k;
}

const QString& USER_AGENT() {
    static const QString s = QStringLiteral("Quorvex/") + QLatin1String(core::versao::VERSAO);
    return s;
}

// The base class holds the text as UTF-8 for what(), while texto_ keeps the QString so that
// texto() needs no conversion back.
ErroAtualizacao::ErroAtualizacao(const QString& texto)
    : std::runtime_error(texto.toStdString()), texto_(texto) {}

namespace {

using interno::re_hex64;
using interno::re_nome;

// \d is any decimal digit here, as a version may be written with other scripts' digits.
const QRegularExpression& re_versao() {
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("v?\\d+(\\.\\d+){0,3}")),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Being noreturn, a call ends the check, so the code after a failed test can use the pointer just
// tested without a second guard.
[[noreturn]] void recusar(const QString& detalhe) {
    throw ErroAtualizacao(t("atu.erro_resposta", {{"erro", detalhe}}));
}

// A value written out for a detail text: texts in single quotes, whole numbers in decimal.
QString literal_texto(const QString& s) {
    QString r = QStringLiteral("'");
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // The backslash is escaped as well as the quote, so a written-out "\n" in the value can be
        // told from a real line break.
        if (u == '\\' || u == '\'') {
            r += QLatin1Char('\\');
            r += c;
        } else if (u == '\n') {
            r += QStringLiteral("\\n");
        } else if (u == '\r') {
            r += QStringLiteral("\\r");
        } else if (u == '\t') {
            r += QStringLiteral("\\t");
        } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            // Two hex digits padded with zero: the character 0x1b becomes \x1b and 0x07 becomes
            // \x07. Control characters from the manifest thus don't reach the message raw.
            r += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        } else if (u == 0x2028 || u == 0x2029) {
            r += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
        } else {
            r += c;
        }
    }
    return r + QLatin1Char('\'');
}

QString literal(const json* v) {
    // A null pointer stands for an absent member, so callers can pass the result of membro
    // unchecked; absent and JSON null read the same in the message.
    if (!v || v->is_null())
        return QStringLiteral("None");
    if (v->is_boolean())
        return v->get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    if (v->is_string())
        return literal_texto(QString::fromStdString(v->get<std::string>()));
    // The replace handler substitutes invalid UTF-8 instead of throwing, so building an error text
    // does not itself fail on bad bytes.
    return QString::fromStdString(v->dump(-1, ' ', false, json::error_handler_t::replace));
}

const json* membro(const json& obj, const char* chave) {
    // The pointer returned refers into obj and is valid only while that document lives. A
    // non-object gives null, just as a missing key does.
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(chave);
    return it == obj.end() ? nullptr : &*it;
}

// The value must already be known to be a string; get throws a JSON type error on other types.
QString texto_json(const json& v) { return QString::fromStdString(v.get<std::string>()); }

// Absent, null, false, zero, "" and empty containers read as empty text.
bool vazio(const json* v) {
    if (!v || v->is_null())
        return true;
    if (v->is_boolean())
        return !v->get<bool>();
    if (v->is_number())
        return v->get<double>() == 0.0;
    if (v->is_string())
        return v->get_ref<const std::string&>().empty();
    if (v->is_array() || v->is_object())
        return v->empty();
    return false;
}

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF); the description of
// the first fault, or empty.
QString erro_utf8(const QByteArray& b) {
    const auto n = b.size();
    auto byte = [&](qsizetype i) { return static_cast<unsigned char>(b[i]); };
    // fim is exclusive. With i = 10 and fim = 12 the text names positions 10-11; a span of one
    // byte names the byte's value instead.
    auto msg = [&](qsizetype i, qsizetype fim, const char* motivo) {
        if (fim - i <= 1)
            return QStringLiteral("'utf-8' codec can't decode byte 0x%1 in position %2: %3")
                .arg(byte(i), 2, 16, QLatin1Char('0'))
                .arg(i)
                .arg(QLatin1String(motivo));
        return QStringLiteral("'utf-8' codec can't decode bytes in position %1-%2: %3")
            .arg(i)
            .arg(fim - 1)
            .arg(QLatin1String(motivo));
    };
    for (qsizetype i = 0; i < n;) {
        const unsigned c = byte(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int tam;
        // Only the second byte has a range that depends on the first. After E0 a low second byte
        // would be an overlong form, after ED a high one would be a surrogate (ED A0 80 is
        // U+D800), after F0 a low one is overlong, and after F4 a high one passes U+10FFFF.
        unsigned min2 = 0x80, max2 = 0xbf;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII; they fall
        // through to the invalid start byte, as do stray continuation bytes and F5 upwards.
        if (c >= 0xc2 && c <= 0xdf) {
            tam = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            tam = 3;
            if (c == 0xe0)
                min2 = 0xa0;
            if (c == 0xed)
                max2 = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            tam = 4;
            if (c == 0xf0)
                min2 = 0x90;
            if (c == 0xf4)
                max2 = 0x8f;
        } else {
            return msg(i, i + 1, "invalid start byte");
        }
        for (int k = 1; k < tam; ++k) {
            // Tested before the byte is read, which keeps the index in bounds when the data ends
            // inside a sequence.
            if (i + k >= n)
                return msg(i, n, "unexpected end of data");
            const unsigned d = byte(i + k);
            const bool ok = k == 1 ? (d >= min2 && d <= max2) : (d >= 0x80 && d <= 0xbf);
            if (!ok)
                return msg(i, i + 1, "invalid continuation byte");
        }
        i += tam;
    }
    return {};
}

// The package entry after its checks: tamanho is above zero and sha256 is in lower case.
struct Arquivo {
    QString nome;
    std::int64_t tamanho;
    QString sha256;
};

Arquivo arquivo_de(const json* bruto) {
    if (!bruto || !bruto->is_object())
        recusar(QStringLiteral("files.portable ausente"));
    const json* nome = membro(*bruto, "name");
    // The pattern admits no slash and no leading dot, so the name can't carry a path when it is
    // joined to the base URL or, later, to the download folder.
    if (!nome || !nome->is_string() || !re_nome().match(texto_json(*nome)).hasMatch())
        recusar(QStringLiteral("nome de arquivo ") + literal(nome));
    const json* tamanho = membro(*bruto, "size");
    std::int64_t bytes = 0;
    // Unsigned is tested first because is_number_integer is also true for unsigned values.
    // Anything that doesn't fit leaves bytes at 0 and is refused below: 9223372036854775808 is one
    // above the int64 maximum, and a fraction such as 12.5 matches neither branch.
    if (tamanho && tamanho->is_number_unsigned()) {
        const auto u = tamanho->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            bytes = static_cast<std::int64_t>(u);
    } else if (tamanho && tamanho->is_number_integer()) {
        bytes = tamanho->get<std::int64_t>();
    }
    if (bytes <= 0)
        recusar(QStringLiteral("tamanho ") + literal(tamanho));
    const json* sha = membro(*bruto, "sha256");
    // Lower-cased before matching, since re_hex64 accepts only lower case and the download
    // compares this text with a lower-case digest.
    const QString sha_min = sha && sha->is_string() ? texto_json(*sha).toLower() : QString();
    if (!sha || !sha->is_string() || !re_hex64().match(sha_min).hasMatch())
        recusar(QStringLiteral("sha256 ") + literal(sha));
    return {texto_json(*nome), bytes, sha_min};
}

QByteArray de_hex(const QString& texto) {
    // The text is checked as whole pairs of digits first because fromHex skips invalid characters,
    // which would turn a mistyped key into a different, shorter one.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("(?:[0-9A-Fa-f]{2})*")));
    if (!re.match(texto).hasMatch())
        throw std::invalid_argument("public key is not hexadecimal text");
    return QByteArray::fromHex(texto.toLatin1());
}

QByteArray buscar(http::Cliente& cliente, const QString& url, std::int64_t limite) {
    QByteArray dados;
    try {
        auto resposta = cliente.abrir(url);
        // Reads at most one byte past the limit, enough to tell "exactly full" from "too large".
        // With a limit of 1024, a 1024-byte answer leads to one more request for 1 byte, which
        // comes back empty; a longer one stops at 1025 and is refused after the loop.
        while (dados.size() <= limite) {
            const QByteArray bloco = resposta->ler(limite + 1 - dados.size());
            if (bloco.isEmpty())
                break;
            dados += bloco;
        }
        resposta->fechar();
    } catch (const http::ErroHttp& e) {
        // ErroHttp and ErroConexao are plain structs, not std::exception types, so they are
        // translated here. Only 404 becomes SemVersaoPublicada, which callers can still catch as
        // ErroAtualizacao.
        if (e.codigo == 404)
            throw SemVersaoPublicada(t("atu.erro_sem_release"));
        throw ErroAtualizacao(t("atu.erro_http", {{"codigo", e.codigo}}));
    } catch (const http::ErroConexao& e) {
        throw ErroAtualizacao(t("atu.erro_conexao", {{"erro", e.descricao}}));
    }
    if (dados.size() > limite)
        recusar(QStringLiteral("resposta grande demais"));
    return dados;
}

}  // namespace

namespace interno {

// One compiled copy per thread: a QRegularExpression is reentrant, not thread-safe.
const QRegularExpression& re_nome() {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]*")));
    return re;
}

const QRegularExpression& re_hex64() {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return re;
}

std::optional<QByteArray> base64_estrito(const QByteArray& texto) {
    if (texto.size() % 4 != 0)
        return std::nullopt;
    // Only the last one or two characters may be "=". In "Q===" the padding is 2, so the loop
    // still meets the "=" at index 1 and refuses the text.
    qsizetype preenchimento = 0;
    if (texto.endsWith("=="))
        preenchimento = 2;
    else if (texto.endsWith('='))
        preenchimento = 1;
    for (qsizetype i = 0; i < texto.size() - preenchimento; ++i) {
        const char c = texto[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '/';
        if (!ok)
            return std::nullopt;
    }
    auto r = QByteArray::fromBase64Encoding(texto, QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return *r;
}

InfoAtualizacao verificar_manifesto(const QByteArray& dados, const QByteArray& assinatura,
                                    const QString& chave_publica, const QString& base_url) {
    // 1. The signature file: ASCII white space around strict Base64.
    static const QByteArray BRANCOS(" \t\n\r\v\f", 6);
    // ini and fim bound a half-open range that shrinks from both ends; a file of white space alone
    // ends with ini == fim and yields an empty text.
    qsizetype ini = 0, fim = assinatura.size();
    while (ini < fim && BRANCOS.contains(assinatura[ini]))
        ++ini;
    while (fim > ini && BRANCOS.contains(assinatura[fim - 1]))
        --fim;
    const auto sig = base64_estrito(assinatura.mid(ini, fim - ini));
    if (!sig)
        throw ErroAtualizacao(t("atu.erro_assinatura"));

    // 2-3. Nothing of the manifest is read before its bytes, exactly as received, verify.
    const QByteArray chave = de_hex(chave_publica.isEmpty() ? PUBLIC_KEY() : chave_publica);
    // The signature covers the context followed by the manifest, so the same prefix, zero byte
    // included, must be used when signing. Changing even white space in the manifest makes this
    // fail.
    if (!core::ed25519_verify::verify(chave, CONTEXT() + dados, *sig))
        throw ErroAtualizacao(t("atu.erro_assinatura"));

    // 4.1 Strict UTF-8, a byte-order mark refused, then JSON.
    if (const QString e = erro_utf8(dados); !e.isEmpty())
        recusar(e);
    // The mark is itself valid UTF-8 and passes erro_utf8, so it needs a test of its own.
    if (dados.startsWith("\xEF\xBB\xBF"))
        recusar(QStringLiteral("Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"));
    core::json_limite::Falha falha;
    std::optional<json> lido =
        core::json_limite::analisar(std::string_view(dados.constData(), static_cast<std::size_t>(dados.size())), &falha);
    if (!lido)
        recusar(QString::fromStdString(falha.descricao));
    // The pointers that membro returns below point into this document, so lido must stay alive and
    // unchanged until the record is filled.
    const json& m = *lido;

    if (!m.is_object())
        recusar(QStringLiteral("manifesto nao e um objeto"));
    const json* app = membro(m, "app");
    if (!app || !app->is_string() || app->get<std::string>() != SLUG)
        recusar(QStringLiteral("manifesto de outro programa (") + literal(app) + QLatin1Char(')'));
    const json* versao = membro(m, "version");
    // The pattern runs first so that tupla is given only text already known to have the form of a
    // version.
    bool versao_ok = versao && versao->is_string() && re_versao().match(texto_json(*versao)).hasMatch();
    if (versao_ok) {
        const core::versao::Tupla zero{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
        versao_ok = core::versao::comparar(core::versao::tupla(texto_json(*versao)), zero) > 0;
    }
    if (!versao_ok)
        recusar(QStringLiteral("versao ") + literal(versao));
    const json* files = membro(m, "files");
    if (!files || !files->is_object())
        recusar(QStringLiteral("files ausente"));
    const Arquivo arq = arquivo_de(membro(*files, "portable"));

    // Index 0 is the notes and index 1 the date, in step with chaves; the record below relies on
    // that order.
    QString textos[2];
    const char* chaves[2] = {"notes", "date"};
    for (int i = 0; i < 2; ++i) {
        const json* v = membro(m, chaves[i]);
        if (vazio(v))
            continue;
        // v can't be null here, as vazio is true for an absent member. A date of 0 therefore
        // counts as empty, while 5 is refused.
        if (!v->is_string())
            recusar(QStringLiteral("notes/date"));
        textos[i] = texto_json(*v);
    }

    InfoAtualizacao info;
    info.versao = texto_json(*versao);
    info.data = textos[1];
    info.notas = textos[0];
    // Plain concatenation: base_url has to end in "/".
    info.url_download = base_url + arq.nome;
    info.arquivo = arq.nome;
    info.url_pagina = URL_PAGINA();
    info.tamanho = arq.tamanho;
    info.sha256 = arq.sha256;
    return info;
}

InfoAtualizacao consultar(const Servidor& servidor) {
    // One client serves both requests and has to outlive the answers that buscar opens and
    // destroys.
    http::Cliente cliente(servidor.timeout_ms);
    const QString url = servidor.base_url + QLatin1String(MANIFESTO);
    const QByteArray dados = buscar(cliente, url, LIMITE_MANIFESTO);
    // The signature's address is the manifest's plus ".sig". Both files are fetched before either
    // is examined, and a 404 on either one means no published version.
    const QByteArray assinatura = buscar(cliente, url + QStringLiteral(".sig"), LIMITE_ASSINATURA);
    return verificar_manifesto(dados, assinatura, servidor.chave_publica, servidor.base_url);
}

std::optional<InfoAtualizacao> verificar(const Servidor& servidor) {
    InfoAtualizacao info = consultar(servidor);
    // An equal or older published version is a normal result, logged and returned as none;
    // failures leave consultar as exceptions and are not caught here.
    if (!core::versao::mais_nova(info.versao)) {
        core::log::info(t("log.atu_atual", {{"versao", core::versao::VERSAO}}));
        return std::nullopt;
    }
    core::log::info(t("log.atu_disponivel", {{"tag", info.versao}, {"atual", core::versao::VERSAO}}));
    return info;
}

}  // namespace interno

InfoAtualizacao verificar_manifesto(const QByteArray& dados, const QByteArray& assinatura,
                                    const QString& chave_publica) {
    return interno::verificar_manifesto(dados, assinatura, chave_publica, BASE_URL());
}

// A default Servidor takes the build's base URL, an empty key, which selects PUBLIC_KEY(), and a
// time-out of 15 * 1000 = 15000 ms.
InfoAtualizacao consultar() { return interno::consultar(interno::Servidor{}); }

std::optional<InfoAtualizacao> verificar() { return interno::verificar(interno::Servidor{}); }

}  // namespace core::atualizacao
