// Self-update: the signed manifest check, the update check and the verified download, against a
// real HTTPS server on 127.0.0.1 whose test authority only this program trusts.
#include "core/atualizacao.h"
#include "core/atualizacao_http.h"
#include "core/atualizacao_interno.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/versao.h"
#include "platform/texto_erro.h"
#include "tests/support/apoio.h"
#include "tests/support/servidor_https.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

// Readable failures: GoogleTest prints a QString as its text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace atu = core::atualizacao;
using atu::ErroAtualizacao;
using atu::InfoAtualizacao;
using core::i18n::t;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Made in SetUpTestSuite and shared by the tests of a suite. Download inherits that function, so
// its suite gets a new key and a new server of its own.
std::unique_ptr<apoio::ChaveTeste> g_chave;
std::unique_ptr<apoio::ServidorHttps> g_servidor;

const std::string PASTA = "/downloads/quorvex/";

QString chave_hex() { return g_chave->publica_hex(); }

QByteArray assinar(const QByteArray& dados) { return g_chave->assinar(dados); }

// A manifest that passes every check as it stands, so a test can change one field and know that
// this field caused the result.
json manifesto_bom() {
    return json{{"app", "quorvex"},
                {"version", "9.1.0"},
                {"date", "2025-03-01"},
                {"notes", "## Novidades"},
                {"files", {{"portable", {{"name", "Quorvex-9.1.0.zip"}, {"size", 1234}, {"sha256", std::string(64, 'a')}}}}}};
}

// ordered_json keeps the insertion order, so dumping the same value twice gives the same bytes.
// publicar() and verificar_local() rely on this: they dump once for the data and once for the
// signature.
QByteArray bytes(const json& j) { return QByteArray::fromStdString(j.dump()); }

// The text of the ErroAtualizacao that f throws, or "(nothing)".
template <class F>
QString erro_de(F&& f) {
    // Only ErroAtualizacao is turned into text. Another exception type passes through and fails
    // the test, so a wrong type cannot be mistaken for the expected message.
    try {
        f();
    } catch (const ErroAtualizacao& e) {
        return e.texto();
    }
    return QStringLiteral("(nothing)");
}

// The full message for a malformed answer around `detalhe`. With an empty detail and trimmed, it
// serves as the prefix to compare when the detail's exact wording is left open.
QString resposta(const QString& detalhe) { return t("atu.erro_resposta", {{"erro", detalhe}}); }

// Runs f on a thread of its own, as the window and the dialog do; rethrows here.
template <class F>
void em_thread(F&& f) {
    std::exception_ptr erro;
    std::thread th([&] {
        try {
            f();
        } catch (...) {
            // An exception that leaves a thread function ends the whole program, so it is stored
            // here and thrown again after join(), on the test's own thread.
            erro = std::current_exception();
        }
    });
    th.join();
    if (erro)
        std::rethrow_exception(erro);
}

class Atualizacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_GE(sodium_init(), 0);
        g_chave = std::make_unique<apoio::ChaveTeste>();
        // Has to come before the first request; otherwise the server's certificate would be
        // refused.
        apoio::confiar_ca_de_teste();
        g_servidor = std::make_unique<apoio::ServidorHttps>();
        // Expected texts written out in English, such as "timed out", need this language; a test
        // that changes it has to set it back.
        core::i18n::carregar(QStringLiteral("en"));
    }
    // Stops the child process while the test program is still running normally. Left to the
    // global's destructor, this would happen only after main had returned.
    static void TearDownTestSuite() { g_servidor.reset(); }

    void SetUp() override {
        {
            // The lock covers only the replacement of the configuration and is released at the end
            // of this block, before setup_log() runs.
            auto trava = core::config::trava_dados();
            core::config::config() = core::config::json{{"log", {{"nivel", "INFO"}, {"arquivo", nullptr}}}};
        }
        core::log::setup_log();
        // The drained lines are thrown away, so that a test looking at the log finds only its own
        // messages.
        linhas_log();
        g_servidor->limpar_pedidos();
        // Without these two routes the server has no manifest to offer until a test publishes one.
        // Other routes stay from test to test, so a test must set each further route it depends
        // on.
        for (const char* r : {"latest.json", "latest.json.sig"})
            g_servidor->remover_rota(PASTA + r);
    }

    apoio::ServidorHttps& srv() { return *g_servidor; }

    // TIMEOUT is in seconds and the record wants milliseconds. Tests that provoke a stall pass a
    // shorter limit to finish quickly.
    atu::interno::Servidor servidor(int timeout_ms = atu::TIMEOUT * 1000) {
        return {g_servidor->url(PASTA), chave_hex(), timeout_ms};
    }

    // Takes the two files separately, so a test can publish a signature that does not belong to
    // the manifest or that is padded to a chosen size.
    void publicar(const QByteArray& manifesto, const QByteArray& assinatura) {
        srv().rota_corpo(PASTA + "latest.json", manifesto);
        srv().rota_corpo(PASTA + "latest.json.sig", assinatura);
    }
    void publicar(const json& m) { publicar(bytes(m), assinar(bytes(m))); }

    QStringList linhas_log() { return apoio::drenar_log(); }

    InfoAtualizacao verificar_local(const json& m) {
        return atu::interno::verificar_manifesto(bytes(m), assinar(bytes(m)), chave_hex(), "https://x/");
    }

    apoio::AmbienteTemp amb;
};

// ---------------------------------------------------------------- the manifest

TEST_F(Atualizacao, BuildSettingsGiveTheFixedForms) {
    // 33 printable ASCII characters and a closing NUL make the 34 bytes. The NUL counts as signed
    // data, so losing it would invalidate every signature.
    EXPECT_EQ(atu::CONTEXT().size(), 34);
    EXPECT_EQ(atu::CONTEXT().back(), '\0');
    for (int i = 0; i < 33; ++i)
        EXPECT_TRUE(atu::CONTEXT()[i] >= ' ' && atu::CONTEXT()[i] <= '~');
    EXPECT_TRUE(atu::BASE_URL().startsWith("https://"));
    EXPECT_TRUE(atu::BASE_URL().endsWith("/downloads/quorvex/"));
    EXPECT_TRUE(atu::URL_PAGINA().endsWith("/ferramentas/quorvex"));
    EXPECT_EQ(atu::USER_AGENT(), QStringLiteral("Quorvex/") + core::versao::VERSAO);
    EXPECT_EQ(atu::PUBLIC_KEY().size(), 64);
    // A signature made with the test key never passes the built-in one.
    const QByteArray m = bytes(manifesto_bom());
    EXPECT_EQ(erro_de([&] { atu::verificar_manifesto(m, assinar(m)); }), t("atu.erro_assinatura"));
}

TEST_F(Atualizacao, GoodManifestGivesTheRecord) {
    // Accepted variations: a leading "v", a version of two numbers, an uppercase hash and unknown
    // keys. The version is kept as written, while the hash comes back in lowercase. `installer`
    // has the wrong type on purpose, as only `portable` is read.
    json m = manifesto_bom();
    m["version"] = "v9.1";
    m["files"]["portable"]["sha256"] = std::string(64, 'A');
    m["extra"] = {{"qualquer", 1}};
    m["files"]["portable"]["extra"] = true;
    m["files"]["installer"] = "never looked at";
    const InfoAtualizacao info = verificar_local(m);
    EXPECT_EQ(info.versao, "v9.1");
    EXPECT_EQ(info.data, "2025-03-01");
    EXPECT_EQ(info.notas, "## Novidades");
    EXPECT_EQ(info.arquivo, "Quorvex-9.1.0.zip");
    EXPECT_EQ(info.url_download, "https://x/Quorvex-9.1.0.zip");
    EXPECT_EQ(info.url_pagina, atu::URL_PAGINA());
    EXPECT_EQ(info.tamanho, 1234);
    EXPECT_EQ(info.sha256, QString(64, 'a'));
}

TEST_F(Atualizacao, EmptyLikeNotesAndDateReadAsEmpty) {
    // Null, false, zero and empty values stand for "no text" in these two fields. Other values
    // that are not text, such as 5 or true, are refused, as RefusedFieldsGiveTheirDetail checks.
    for (const json& v : {json(nullptr), json(false), json(0), json(0.0), json(""), json::array(), json::object()}) {
        json m = manifesto_bom();
        m["notes"] = v;
        m["date"] = v;
        const InfoAtualizacao info = verificar_local(m);
        EXPECT_EQ(info.notas, "") << v.dump();
        EXPECT_EQ(info.data, "") << v.dump();
    }
    json m = manifesto_bom();
    m.erase("notes");
    m.erase("date");
    EXPECT_EQ(verificar_local(m).notas, "");
}

TEST_F(Atualizacao, RefusedFieldsGiveTheirDetail) {
    struct Caso {
        const char* ponteiro;  // JSON pointer of the field; "" replaces the whole manifest
        json valor;
        bool apagar;
        // The refused value is quoted in Python's notation: None for a missing field, True for a
        // boolean, and a line feed as a visible \n.
        QString detalhe;
    };
    // Several entries sit just beside a valid value. 1.0 is refused although it is whole, true
    // does not pass as 1, and a trailing line feed is refused, so the whole text has to match and
    // not just the part before a line end.
    const Caso casos[] = {
        {"", json::array({1}), false, "manifesto nao e um objeto"},
        {"/app", "outro", false, "manifesto de outro programa ('outro')"},
        {"/app", "Quorvex", false, "manifesto de outro programa ('Quorvex')"},
        {"/app", nullptr, true, "manifesto de outro programa (None)"},
        {"/version", "0.0.0", false, "versao '0.0.0'"},
        {"/version", "v0", false, "versao 'v0'"},
        {"/version", "1.2.3.4.5", false, "versao '1.2.3.4.5'"},
        {"/version", "9.1.0\n", false, "versao '9.1.0\\n'"},
        {"/version", "V9.1", false, "versao 'V9.1'"},
        {"/version", 9, false, "versao 9"},
        {"/version", nullptr, true, "versao None"},
        {"/files", "x", false, "files ausente"},
        {"/files", nullptr, true, "files ausente"},
        {"/files/portable", nullptr, true, "files.portable ausente"},
        {"/files/portable", json::array(), false, "files.portable ausente"},
        {"/files/portable/name", ".oculto", false, "nome de arquivo '.oculto'"},
        {"/files/portable/name", "a/b.zip", false, "nome de arquivo 'a/b.zip'"},
        {"/files/portable/name", "a b.zip", false, "nome de arquivo 'a b.zip'"},
        {"/files/portable/name", "a.zip\n", false, "nome de arquivo 'a.zip\\n'"},
        {"/files/portable/name", "pacote\xc3\xa9.zip", false, "nome de arquivo 'pacote\xc3\xa9.zip'"},
        {"/files/portable/name", "", false, "nome de arquivo ''"},
        {"/files/portable/name", 5, false, "nome de arquivo 5"},
        {"/files/portable/size", 0, false, "tamanho 0"},
        {"/files/portable/size", -3, false, "tamanho -3"},
        {"/files/portable/size", "12", false, "tamanho '12'"},
        {"/files/portable/size", 1.5, false, "tamanho 1.5"},
        {"/files/portable/size", 1.0, false, "tamanho 1.0"},
        {"/files/portable/size", true, false, "tamanho True"},
        {"/files/portable/size", nullptr, true, "tamanho None"},
        {"/files/portable/sha256", std::string(63, 'a'), false, "sha256 '" + QString(63, 'a') + "'"},
        {"/files/portable/sha256", std::string(63, 'a') + "g", false, "sha256 '" + QString(63, 'a') + "g'"},
        {"/files/portable/sha256", std::string(64, 'a') + "\n", false, "sha256 '" + QString(64, 'a') + "\\n'"},
        {"/notes", 5, false, "notes/date"},
        {"/date", json::array({"2025"}), false, "notes/date"},
        {"/notes", true, false, "notes/date"},
    };
    for (const auto& c : casos) {
        // Starting again from the good manifest for each case keeps one case's damage out of the
        // next.
        json m = manifesto_bom();
        // For "/files/portable/name" the parent is "/files/portable" and the last part "name", so
        // erasing removes just that key. The empty pointer means the whole document and has no
        // parent, which is why it is handled first.
        const json::json_pointer p(c.ponteiro);
        if (std::string(c.ponteiro).empty())
            m = c.valor;
        else if (c.apagar)
            m[p.parent_pointer()].erase(p.back());
        else
            m[p] = c.valor;
        EXPECT_EQ(erro_de([&] { verificar_local(m); }), resposta(c.detalhe)) << c.ponteiro << " " << c.valor.dump();
    }
}

TEST_F(Atualizacao, SignatureFileFormAndSignedBytes) {
    const QByteArray m = bytes(manifesto_bom());
    const QByteArray sig = assinar(m);
    // Gives the refusal's text, or "(nothing)" when the pair is accepted.
    auto checar = [&](const QByteArray& dados, const QByteArray& assinatura) {
        return erro_de([&] { atu::interno::verificar_manifesto(dados, assinatura, chave_hex(), "https://x/"); });
    };
    const QString nada = QStringLiteral("(nothing)"), ruim = t("atu.erro_assinatura");
    EXPECT_EQ(checar(m, sig), nada);
    EXPECT_EQ(checar(m, sig + "\n"), nada);
    EXPECT_EQ(checar(m, sig + "\r\n"), nada);
    // White space around the signature is ignored, while the cases below show that the same
    // characters inside it are not.
    EXPECT_EQ(checar(m, " \t\v\f" + sig + " \n\n"), nada);
    EXPECT_EQ(checar(m, sig.left(40) + "\n" + sig.mid(40)), ruim) << "broken over two lines";
    // The text is 88 characters long and ends in "==". Cutting two leaves no padding and cutting
    // one leaves a single "=", and both are refused even though the signature's data characters
    // are all still there.
    EXPECT_EQ(checar(m, sig.left(sig.size() - 2)), ruim) << "padding missing";
    EXPECT_EQ(checar(m, sig.left(sig.size() - 1)), ruim) << "padding short";
    EXPECT_EQ(checar(m, sig + "=="), ruim) << "padding doubled";
    EXPECT_EQ(checar(m, "-" + sig.mid(1)), ruim) << "URL-safe alphabet";
    // Two characters are replaced by the two bytes of one accented letter, so the length stays 88
    // and only the alphabet is wrong.
    EXPECT_EQ(checar(m, sig.left(10) + "\xc3\xa9" + sig.mid(12)), ruim) << "non-ASCII inside";
    EXPECT_EQ(checar(m, ""), ruim);
    // 63 bytes encode to 84 characters without padding. The Base64 is valid, so it is the decoded
    // length that has to be checked.
    EXPECT_EQ(checar(m, QByteArray::fromBase64(sig).left(63).toBase64()), ruim) << "63-byte signature";
    // Any change of the signed bytes, white space included.
    EXPECT_EQ(checar(m + "\n", sig), ruim);
    // The JSON means the same with a space after each colon, but the signature covers bytes and
    // not meaning.
    EXPECT_EQ(checar(QByteArray(m).replace(":", ": "), sig), ruim);
    EXPECT_EQ(checar(m.left(m.size() - 1), sig), ruim);
    // Another key.
    unsigned char pk2[32], sk2[64];
    crypto_sign_keypair(pk2, sk2);
    EXPECT_EQ(erro_de([&] {
                  atu::interno::verificar_manifesto(m, sig, QString::fromLatin1(QByteArray(reinterpret_cast<char*>(pk2), 32).toHex()),
                                                    "https://x/");
              }),
              ruim);
    // An override key that is no hex text is the caller's fault, not an update failure.
    EXPECT_THROW(atu::interno::verificar_manifesto(m, sig, "zz", "https://x/"), std::invalid_argument);
}

TEST_F(Atualizacao, NothingIsParsedBeforeTheSignatureHolds) {
    // The data is wrong in three ways: it starts with a byte order mark, is not JSON and is not
    // UTF-8. Getting the signature message and none of the others shows that the signature is
    // checked first.
    const QByteArray lixo = "\xEF\xBB\xBF{nao e json\xff";
    EXPECT_EQ(erro_de([&] { atu::interno::verificar_manifesto(lixo, assinar("outra coisa"), chave_hex(), "https://x/"); }),
              t("atu.erro_assinatura"));
}

TEST_F(Atualizacao, SignedButNotUtf8OrNotJsonIsRefusedWithTheReadersDescription) {
    // Signs whatever it is given, so the signature holds and the refusal has to come from reading
    // the contents.
    auto checar = [&](const QByteArray& dados) {
        return erro_de([&] { atu::interno::verificar_manifesto(dados, assinar(dados), chave_hex(), "https://x/"); });
    };
    const QByteArray bom = "\xEF\xBB\xBF" + bytes(manifesto_bom());
    EXPECT_EQ(checar(bom), resposta("Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"));
    // Positions count bytes from 0. The text before the bad byte is 14 bytes long, so 0xff is at
    // position 14; in the cases below, seven bytes come first, which gives position 7.
    EXPECT_EQ(checar("{\"app\": \"quorv\xff\"}"),
              resposta("'utf-8' codec can't decode byte 0xff in position 14: invalid start byte"));
    EXPECT_EQ(checar("{\"a\": \"\xc0\xaf\"}"), resposta("'utf-8' codec can't decode byte 0xc0 in position 7: invalid start byte"));
    // These three bytes would encode a surrogate, which UTF-8 forbids. The first byte could begin
    // a valid sequence, so the complaint is about the one that follows it.
    EXPECT_EQ(checar("{\"a\": \"\xed\xa0\x80\"}"),
              resposta("'utf-8' codec can't decode byte 0xed in position 7: invalid continuation byte"));
    // The sequence needs three bytes and the data ends after two, so the message names the range
    // 7-8 and not a single position.
    EXPECT_EQ(checar("{\"a\": \"\xe2\x82"), resposta("'utf-8' codec can't decode bytes in position 7-8: unexpected end of data"));
    // These are valid UTF-8, so they reach the JSON parser. Its wording belongs to the library,
    // and only the prefix and the words "parse error" are compared.
    for (const QByteArray& s : {QByteArray("{\"app\": "), QByteArray("{} {}"), QByteArray(""), QByteArray("{'app': 1}")}) {
        const QString e = checar(s);
        EXPECT_TRUE(e.startsWith(resposta("").trimmed())) << e.toStdString();
        EXPECT_TRUE(e.contains("parse error")) << e.toStdString();
    }
}

TEST_F(Atualizacao, SignedManifestMustBeOneBoundedValue) {
    // A good manifest followed by a NUL and more, nested too deep in an ignored key, or with a
    // number that cannot be kept: refused as malformed, the detail quoting none of it.
    const QByteArray bom = bytes(manifesto_bom());
    QByteArray fundo = bom;
    // Cutting the closing brace lets one more key be added to an otherwise good object. The 100000
    // nested arrays sit under a key that the reader does not use, yet they still have to be
    // refused.
    fundo.chop(1);
    fundo += ", \"x\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    QByteArray numero = bom;
    numero.chop(1);
    // The exponent is 400 followed by a thousand zeros, far beyond what a double can hold.
    numero += ", \"x\": 1e400" + QByteArray(1000, '0') + "}";
    // The explicit length keeps the leading NUL. Built from the plain literal, the suffix would
    // end at that NUL and be empty, leaving the good manifest unchanged.
    const QByteArray casos[] = {bom + QByteArray("\0 {\"junk\": [", 13), bom + " {}", fundo, numero};
    for (const QByteArray& dados : casos) {
        const QString e = erro_de([&] { atu::interno::verificar_manifesto(dados, assinar(dados), chave_hex(), "https://x/"); });
        EXPECT_TRUE(e.startsWith(resposta("").trimmed())) << e.toStdString();
        EXPECT_FALSE(e.contains("junk") || e.contains("1e400") || e.contains("[[")) << e.toStdString();
        // The inputs run to 200000 brackets, so the bound shows that the message does not carry
        // the input along.
        EXPECT_LT(e.size(), 400) << e.toStdString();
    }
}

TEST_F(Atualizacao, StrictBase64) {
    using atu::interno::base64_estrito;
    // Empty text is valid and decodes to no bytes, which is different from the nullopt of a
    // refusal.
    EXPECT_EQ(base64_estrito(""), QByteArray(""));
    EXPECT_EQ(base64_estrito("Zg=="), QByteArray("f"));
    EXPECT_EQ(base64_estrito("Zm8="), QByteArray("fo"));
    EXPECT_EQ(base64_estrito("Zm9v"), QByteArray("foo"));
    EXPECT_EQ(base64_estrito("+/+/"), QByteArray::fromBase64("+/+/"));
    // Among these, "Z===" holds only 6 bits, too few for one byte, and "Zg==Zm9v" has padding in
    // the middle. "Zm9v\n" is refused too, so white space around a signature has to be removed
    // before this function is called.
    for (const char* ruim : {"Zg", "Zg=", "Z===", "====", "Zg==Zm9v", "Zm9v\n", "Zm 9v", "Zg=a", "-_==", "Zm9v====", "Zm9\xc3\xa9"})
        EXPECT_FALSE(base64_estrito(ruim).has_value()) << ruim;
}

// ---------------------------------------------------------------- the check over HTTPS

TEST_F(Atualizacao, NewerVersionIsFoundWithTheUpdateHeaders) {
    json m = manifesto_bom();
    m["version"] = "v2.4.10";
    publicar(m);
    std::optional<InfoAtualizacao> info;
    em_thread([&] { info = atu::interno::verificar(servidor()); });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->versao, "v2.4.10");
    // The address is the server's base plus the name in the manifest. Version v2.4.10 with a file
    // named 9.1.0 shows that the name is not built from the version.
    EXPECT_EQ(info->url_download, srv().url(PASTA + "Quorvex-9.1.0.zip"));
    // The comparison is exact: the manifest is asked for first, then its signature, and nothing
    // else.
    EXPECT_EQ(srv().caminhos_pedidos(), (std::vector<std::string>{PASTA + "latest.json", PASTA + "latest.json.sig"}));
    for (const auto& p : srv().pedidos()) {
        const auto& h = p["headers"];
        EXPECT_EQ(h.value("User-Agent", ""), "Quorvex/" + std::string(core::versao::VERSAO));
        EXPECT_EQ(h.value("Cache-Control", ""), "no-cache");
        // "identity" asks for the body without compression, so that the bytes received are the
        // ones that were signed.
        EXPECT_EQ(h.value("Accept-Encoding", ""), "identity");
    }
    const QString esperado = t("log.atu_disponivel", {{"tag", "v2.4.10"}, {"atual", core::versao::VERSAO}});
    EXPECT_TRUE(linhas_log().join('\n').contains(esperado));
}

TEST_F(Atualizacao, SameOrOlderVersionGivesNone) {
    // None of these may count as newer than the built-in version, while v2.4.10 in the test before
    // has to. Both lists depend on core::versao::VERSAO and need another look when it changes.
    for (const char* v : {"2.4.1", "v2.4", "2.4.1.9", "1.99.99", "v2.4.1"}) {
        json m = manifesto_bom();
        m["version"] = v;
        publicar(m);
        std::optional<InfoAtualizacao> info;
        em_thread([&] { info = atu::interno::verificar(servidor()); });
        EXPECT_FALSE(info.has_value()) << v;
        // linhas_log() also empties the log, so each turn of the loop sees only the line of its
        // own check.
        EXPECT_TRUE(linhas_log().join('\n').contains(t("log.atu_atual", {{"versao", core::versao::VERSAO}}))) << v;
        // consultar gives the record whatever the version.
        EXPECT_EQ(atu::interno::consultar(servidor()).versao, QString(v));
    }
}

TEST_F(Atualizacao, MissingOrFailingFilesOnTheServer) {
    const json m = manifesto_bom();
    // No manifest: nothing published, and the signature is not asked for.
    srv().rota_corpo(PASTA + "latest.json.sig", assinar(bytes(m)));
    EXPECT_THROW(atu::interno::consultar(servidor()), atu::SemVersaoPublicada);
    EXPECT_EQ(srv().caminhos_pedidos(), std::vector<std::string>{PASTA + "latest.json"});

    srv().rota_corpo(PASTA + "latest.json", bytes(m));
    // A manifest without its signature counts as nothing published, the same as no manifest at
    // all.
    srv().remover_rota(PASTA + "latest.json.sig");
    EXPECT_THROW(atu::interno::consultar(servidor()), atu::SemVersaoPublicada);
    // Reads the exception's text. EXPECT_THROW above already fails the test if nothing is thrown,
    // so this block needs no check for that.
    try {
        atu::interno::consultar(servidor());
    } catch (const atu::SemVersaoPublicada& e) {
        EXPECT_EQ(e.texto(), t("atu.erro_sem_release"));
    }

    const QString http500 = t("atu.erro_http", {{"codigo", 500}});
    // Status 500 is reported as an HTTP error with its code and is kept apart from a missing file,
    // which means that no version is published.
    srv().rota_corpo(PASTA + "latest.json.sig", "falhou", 500);
    EXPECT_EQ(erro_de([&] { atu::interno::consultar(servidor()); }), http500);
    srv().rota_corpo(PASTA + "latest.json", "falhou", 500);
    EXPECT_EQ(erro_de([&] { atu::interno::consultar(servidor()); }), http500);
}

TEST_F(Atualizacao, SizeCapsAreExactAndEnforcedWhileReading) {
    json m = manifesto_bom();
    m["notes"] = "";
    // The size with empty notes. Each "x" needs no escaping and adds exactly one byte, so
    // LIMITE_MANIFESTO - base of them bring the manifest right up to the limit.
    const qsizetype base = bytes(m).size();
    m["notes"] = std::string(static_cast<size_t>(atu::LIMITE_MANIFESTO - base), 'x');
    const QByteArray no_limite = bytes(m);
    ASSERT_EQ(no_limite.size(), atu::LIMITE_MANIFESTO);
    QByteArray sig = assinar(no_limite);
    // The 88 characters are filled up to 1024 with 936 line feeds. These are trimmed before
    // decoding, so a signature file at the limit still verifies.
    sig += QByteArray(atu::LIMITE_ASSINATURA - sig.size(), '\n');
    publicar(no_limite, sig);
    EXPECT_EQ(atu::interno::consultar(servidor()).notas.size(), atu::LIMITE_MANIFESTO - base);

    const QString grande = resposta("resposta grande demais");
    // The extra space would have been trimmed as well, so this refusal comes from the size alone.
    publicar(no_limite, sig + " ");
    EXPECT_EQ(erro_de([&] { atu::interno::consultar(servidor()); }), grande) << "signature of 1025 bytes";

    m["notes"] = std::string(static_cast<size_t>(atu::LIMITE_MANIFESTO - base + 1), 'x');
    // The longer manifest gets a valid signature of its own, which leaves the one byte too many as
    // the only reason to refuse it.
    publicar(m);
    EXPECT_EQ(erro_de([&] { atu::interno::consultar(servidor()); }), grande) << "manifest of 262145 bytes";

    // A huge answer is cut off at the cap, not read to its end (the server would hold on).
    QByteArray enorme(4 * 1024 * 1024, 'x');
    srv().rota(PASTA + "latest.json", {{"status", 200}, {"parar", true}}, &enorme);
    // With a 3-second limit, a reader that waited for the end of this answer would report a
    // time-out. The size message shows that it stopped at the limit.
    EXPECT_EQ(erro_de([&] { atu::interno::consultar(servidor(3000)); }), grande);
}

TEST_F(Atualizacao, RedirectsOnlyOverHttpsAndCapped) {
    const json m = manifesto_bom();
    srv().rota_corpo(PASTA + "real.json", bytes(m));
    // The manifest's redirect gives only a path, while the signature's gives a full https address.
    // Both forms have to be followed.
    srv().rota(PASTA + "latest.json", {{"status", 302}, {"local", PASTA + "real.json"}});
    srv().rota(PASTA + "latest.json.sig", {{"status", 301}, {"local", srv().url("/outro/latest.json.sig").toStdString()}});
    srv().rota_corpo("/outro/latest.json.sig", assinar(bytes(m)));
    auto s = servidor();
    EXPECT_EQ(atu::interno::consultar(s).versao, "9.1.0");

    // Down to plain HTTP: refused before any connection is made there.
    QString inseguro = srv().url("/x");
    // Host, port and path stay as they are and only the scheme changes, so plain HTTP is the sole
    // reason for the refusal.
    inseguro.replace("https://", "http://");
    srv().rota(PASTA + "latest.json", {{"status", 302}, {"local", inseguro.toStdString()}});
    EXPECT_EQ(erro_de([&] { atu::interno::consultar(s); }),
              t("atu.erro_conexao", {{"erro", "Insecure redirect refused"}}));

    // A loop ends at the cap.
    srv().limpar_pedidos();
    srv().rota(PASTA + "latest.json", {{"status", 302}, {"local", PASTA + "latest.json"}});
    const QString e = erro_de([&] { atu::interno::consultar(s); });
    EXPECT_TRUE(e.startsWith(t("atu.erro_conexao", {{"erro", ""}}))) << e.toStdString();
    // Under Wine the Schannel back end sends a request again on a new connection when the
    // server closes the first one early: up to two requests per hop there.
    const size_t por_salto = apoio::sob_wine() ? 2 : 1;
    // The first request plus MAX_REDIRECIONAMENTOS followed redirects give the + 1. The bound is
    // an upper one, as the exact count may differ between TLS back ends.
    EXPECT_LE(srv().pedidos().size(), por_salto * static_cast<size_t>(atu::http::MAX_REDIRECIONAMENTOS + 1));
}

TEST_F(Atualizacao, ConnectionFailuresAreConnectionErrors) {
    const json m = manifesto_bom();
    const QString prefixo = t("atu.erro_conexao", {{"erro", ""}});
    // The message has to go on after the fixed prefix, so a connection error without a reason
    // fails the test.
    auto e_conexao = [&](const QString& e) { return e.startsWith(prefixo) && e.size() > prefixo.size(); };

    for (auto tipo : {apoio::ServidorHttps::Certificado::CaDesconhecida, apoio::ServidorHttps::Certificado::NomeErrado}) {
        apoio::ServidorHttps outro(tipo);
        outro.rota_corpo(PASTA + "latest.json", bytes(m));
        outro.rota_corpo(PASTA + "latest.json.sig", assinar(bytes(m)));
        atu::interno::Servidor s{outro.url(PASTA), chave_hex(), atu::TIMEOUT * 1000};
        const QString e = erro_de([&] { atu::interno::consultar(s); });
        EXPECT_TRUE(e_conexao(e)) << e.toStdString();
        // The certificate is refused during the TLS handshake, before any HTTP request is sent, so
        // the server's log stays empty.
        EXPECT_TRUE(outro.pedidos().empty()) << "no request after a refused certificate";
    }

    // Nobody listening.
    QString fechado;
    {
        // Starting a server and destroying it gives a port that was in use a moment ago and now
        // has no listener. Only the address outlives the block.
        apoio::ServidorHttps breve;
        fechado = breve.url(PASTA);
    }
    EXPECT_TRUE(e_conexao(erro_de([&] { atu::interno::consultar({fechado, chave_hex(), 5000}); })));

    // A stall after part of the answer: the time-out, told apart from other aborts.
    const QByteArray corpo = bytes(m);
    // Ten bytes arrive and then nothing more, while the connection stays open. The 1500 ms limit
    // keeps the test short.
    srv().rota(PASTA + "latest.json", {{"status", 200}, {"enviar", 10}, {"parar", true}}, &corpo);
    EXPECT_EQ(erro_de([&] { atu::interno::consultar(servidor(1500)); }), t("atu.erro_conexao", {{"erro", "timed out"}}));

    // The connection closes before the announced length.
    srv().rota(PASTA + "latest.json", {{"status", 200}, {"enviar", 10}, {"comprimento", corpo.size()}}, &corpo);
    EXPECT_TRUE(e_conexao(erro_de([&] { atu::interno::consultar(servidor()); })));
}

// The details the program writes itself follow the interface language like the rest of the
// message; Qt's own texts keep Qt's translation.
TEST_F(Atualizacao, DetalhesPropriosNoIdiomaDaInterface) {
    core::i18n::carregar(QStringLiteral("zh_CN"));
    // The destructor brings English back even when an exception ends the test early; otherwise the
    // tests after it would compare against Chinese texts.
    struct Restaurar {
        ~Restaurar() { core::i18n::carregar(QStringLiteral("en")); }
    } restaurar;
    // Looks for at least one character from U+4E00 to U+9FFF, the main block of Chinese
    // characters. A key that fell back to English or Portuguese text has none.
    auto chines = [](const QString& s) {
        return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    };
    const json m = manifesto_bom();
    QString inseguro = srv().url("/x");
    inseguro.replace("https://", "http://");
    srv().rota(PASTA + "latest.json", {{"status", 302}, {"local", inseguro.toStdString()}});
    const QString redirecionamento = t("atu.det_redirecionamento_inseguro");
    EXPECT_TRUE(chines(redirecionamento)) << redirecionamento.toStdString();
    EXPECT_EQ(erro_de([&] { atu::interno::consultar(servidor()); }), t("atu.erro_conexao", {{"erro", redirecionamento}}));

    const QByteArray corpo = bytes(m);
    srv().rota(PASTA + "latest.json", {{"status", 200}, {"enviar", 10}, {"parar", true}}, &corpo);
    const QString tempo = t("atu.det_tempo_esgotado");
    EXPECT_TRUE(chines(tempo)) << tempo.toStdString();
    EXPECT_EQ(erro_de([&] { atu::interno::consultar(servidor(1500)); }), t("atu.erro_conexao", {{"erro", tempo}}));
    // No request here leads to this message, so only its translation is checked.
    EXPECT_TRUE(chines(t("atu.det_sem_resposta")));
}

// ---------------------------------------------------------------- the download

class Download : public Atualizacao {
protected:
    void SetUp() override {
        Atualizacao::SetUp();
        ASSERT_TRUE(dir.isValid());
        pasta = fs::path(dir.path().toStdString());
        // Three full blocks and a shorter rest, so both the repeated read and the last partial one
        // are exercised.
        pacote = QByteArray(3 * static_cast<int>(atu::BLOCO) + 12345, '\0');
        for (auto& c : pacote)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        // The record is filled by hand, so these tests reach the download without a manifest or a
        // signature. Size and hash describe `pacote`, whatever body the server is later told to
        // send.
        info.versao = "9.1.0";
        info.arquivo = "Quorvex-9.1.0.zip";
        info.tamanho = pacote.size();
        info.sha256 = QString::fromLatin1(QCryptographicHash::hash(pacote, QCryptographicHash::Sha256).toHex());
        servir(pacote);
    }
    void servir(const QByteArray& corpo, json extra = json::object()) {
        // Status 200 applies unless the caller's `extra` already names another, such as 404.
        extra["status"] = extra.value("status", 200);
        srv().rota(PASTA + info.arquivo.toStdString(), extra, &corpo);
    }
    // Reads `info` and `pasta` at the time of the call, so a test can change either member first
    // and then call baixar() or falha().
    fs::path baixar(const atu::Progresso& p = {}, const atu::Cancelar& c = {}, int timeout_ms = atu::TIMEOUT * 1000) {
        return atu::interno::baixar(servidor(timeout_ms), info, pasta, p, c);
    }
    QString falha(const atu::Progresso& p = {}, const atu::Cancelar& c = {}, int timeout_ms = atu::TIMEOUT * 1000) {
        return erro_de([&] { baixar(p, c, timeout_ms); });
    }
    fs::path destino() const { return pasta / info.arquivo.toStdString(); }
    // The name used while data is still arriving. The file should be gone after success, failure
    // or cancellation alike.
    fs::path parcial() const { return pasta / (info.arquivo.toStdString() + ".part"); }
    // symlink_status looks at the entry itself, so a link whose target is missing still counts as
    // present. A plain exists() would follow the link and answer no.
    bool existe(const fs::path& p) const { return fs::exists(fs::symlink_status(p)); }

    QTemporaryDir dir;
    fs::path pasta;
    QByteArray pacote;
    InfoAtualizacao info;
};

TEST_F(Download, WholePackageGetsItsNameWithProgress) {
    std::vector<std::pair<std::int64_t, std::int64_t>> chamadas;
    int perguntas = 0;
    fs::path r;
    em_thread([&] {
        r = baixar([&](std::int64_t a, std::int64_t b) { chamadas.emplace_back(a, b); },
                   [&] {
                       ++perguntas;
                       return false;
                   });
    });
    EXPECT_EQ(r, destino());
    EXPECT_EQ(QByteArray::fromStdString(apoio::ler_arquivo(destino())), pacote);
    EXPECT_FALSE(existe(parcial()));
    ASSERT_FALSE(chamadas.empty());
    // The last report has to be the full size out of the full size, so that a progress bar reaches
    // its end.
    EXPECT_EQ(chamadas.back(), std::make_pair(info.tamanho, info.tamanho));
    for (size_t i = 1; i < chamadas.size(); ++i) {
        // Strictly rising counts mean no repeated report and none for an empty read; the next line
        // bounds each step to one block.
        EXPECT_GT(chamadas[i].first, chamadas[i - 1].first);
        EXPECT_LE(chamadas[i].first - chamadas[i - 1].first, atu::BLOCO);
    }
    // The question comes before the first report and once more than there are reports: four blocks
    // would give four reports and five questions.
    EXPECT_EQ(perguntas, static_cast<int>(chamadas.size()) + 1);
    const QString log = linhas_log().join('\n');
    EXPECT_TRUE(log.contains(t("log.atu_baixada", {{"versao", "9.1.0"},
                                                   {"destino", QDir::toNativeSeparators(QString::fromStdString(destino().string()))},
                                                   {"tamanho", static_cast<long long>(pacote.size())},
                                                   {"sha", info.sha256}})))
        << log.toStdString();
    EXPECT_EQ(srv().pedidos().back()["headers"].value("Accept-Encoding", ""), "identity");

    // Without callbacks, and over an older file and a stale temporary file.
    apoio::escrever_arquivo(destino(), "versao antiga");
    // The leftover must neither be appended to nor leave a tail behind. Either would change the
    // length and the hash of the new file.
    apoio::escrever_arquivo(parcial(), std::string(500000, 'z'));
    EXPECT_EQ(baixar(), destino());
    EXPECT_EQ(QByteArray::fromStdString(apoio::ler_arquivo(destino())), pacote);
    EXPECT_FALSE(existe(parcial()));
}

TEST_F(Download, FromTheCheckToTheFile) {
    json m = manifesto_bom();
    // The hash is published in uppercase. baixar() refuses uppercase in a record, so this passes
    // only because the manifest check has turned it into lowercase.
    m["files"]["portable"] = {{"name", info.arquivo.toStdString()}, {"size", pacote.size()}, {"sha256", info.sha256.toUpper().toStdString()}};
    publicar(m);
    fs::path r;
    em_thread([&] {
        const auto achado = atu::interno::verificar(servidor());
        ASSERT_TRUE(achado.has_value());
        r = atu::interno::baixar(servidor(), *achado, pasta, {}, {});
    });
    EXPECT_EQ(QByteArray::fromStdString(apoio::ler_arquivo(r)), pacote);
}

TEST_F(Download, BadBodiesAreRefusedAndLeaveTheOldFileWhole) {
    QByteArray trocado = pacote;
    // Flips a single bit and keeps the length, so only the hash can tell this body from the good
    // one.
    trocado[70000] = static_cast<char>(trocado[70000] ^ 0x20);
    struct Caso {
        const char* nome;
        QByteArray corpo;
        json extra;
        QString erro;  // empty: any "atu.erro_download"
    };
    // Too long, too short and altered each have a message of their own. In the last case the
    // reason comes from the network layer, so only the fixed start of the message is compared.
    const Caso casos[] = {
        {"one byte too many", pacote + "x", json::object(), t("atu.erro_maior")},
        {"far too many", pacote + QByteArray(300000, 'x'), json::object(), t("atu.erro_maior")},
        {"one byte short", pacote.left(pacote.size() - 1), json::object(), t("atu.erro_incompleto")},
        {"empty body", QByteArray(), json::object(), t("atu.erro_incompleto")},
        {"one byte changed", trocado, json::object(), t("atu.erro_sha")},
        {"not found", "nada", {{"status", 404}}, t("atu.erro_http", {{"codigo", 404}})},
        {"server error", "nada", {{"status", 503}}, t("atu.erro_http", {{"codigo", 503}})},
        {"connection closed early", pacote, {{"enviar", 100000}}, QString()},
    };
    for (const auto& c : casos) {
        // Written again for each case, so that the check below shows the old file surviving this
        // very failure. The new data may take the final name only after size and hash have passed.
        apoio::escrever_arquivo(destino(), "versao boa");
        servir(c.corpo, c.extra);
        const QString e = falha();
        if (c.erro.isEmpty())
            EXPECT_TRUE(e.startsWith(t("atu.erro_download", {{"erro", ""}}))) << c.nome << ": " << e.toStdString();
        else
            EXPECT_EQ(e, c.erro) << c.nome;
        EXPECT_FALSE(existe(parcial())) << c.nome;
        EXPECT_EQ(apoio::ler_arquivo(destino()), "versao boa") << c.nome;
    }
}

TEST_F(Download, StallEndsInATimeOut) {
    // 100000 bytes arrive before the silence, so the time-out strikes with part of the package
    // already received and something to clean up.
    servir(pacote, {{"enviar", 100000}, {"parar", true}});
    EXPECT_EQ(falha({}, {}, 1500), t("atu.erro_download", {{"erro", "timed out"}}));
    EXPECT_FALSE(existe(parcial()));
    EXPECT_FALSE(existe(destino()));

    // In the interface language, the detail too.
    core::i18n::carregar(QStringLiteral("zh_CN"));
    const QString e = falha({}, {}, 1500);
    // t() uses the language loaded at the moment, so the expected text has to be built before
    // English is loaded again.
    const QString chines = t("atu.erro_download", {{"erro", t("atu.det_tempo_esgotado")}});
    core::i18n::carregar(QStringLiteral("en"));
    EXPECT_EQ(e, chines);
    EXPECT_FALSE(e.contains(QLatin1String("timed out"))) << e.toStdString();
}

TEST_F(Download, CancelBetweenBlocks) {
    int progresso = 0;
    // Cancelling at the first question ends the download before any progress is reported.
    EXPECT_THROW(baixar([&](std::int64_t, std::int64_t) { ++progresso; }, [] { return true; }), atu::Cancelado);
    EXPECT_EQ(progresso, 0);
    EXPECT_FALSE(existe(parcial()));

    int perguntas = 0;
    // The first question is answered no and the second yes, so the download is under way when it
    // is cancelled and the temporary file has to be removed.
    EXPECT_THROW(baixar({}, [&] { return ++perguntas > 1; }), atu::Cancelado);
    EXPECT_FALSE(existe(parcial()));
    EXPECT_FALSE(existe(destino()));
}

TEST_F(Download, CallbackThatThrowsIsAnUpdateFailure) {
    // The callback's runtime_error does not reach the caller as such. It arrives as an
    // ErroAtualizacao with the original text as its detail.
    const QString e = falha([](std::int64_t, std::int64_t) { throw std::runtime_error("falha no aviso"); });
    EXPECT_EQ(e, t("atu.erro_download", {{"erro", "falha no aviso"}}));
    EXPECT_FALSE(existe(parcial()));
}

TEST_F(Download, RecordIsCheckedBeforeAnyRequest) {
    struct Caso {
        QString arquivo;
        std::int64_t tamanho;
        QString sha;
    };
    const QString sha = QString(64, 'a');
    // Each record has one wrong field: an uppercase or short hash, a size of zero or below, or a
    // name that is empty, hidden, leads out of the folder, holds a line feed or cannot be a file
    // name. 300 characters exceed the usual Linux limit of 255 bytes, and CON is a reserved device
    // name on Windows.
    const Caso casos[] = {
        {"Quorvex.zip", 10, sha.toUpper()}, {"Quorvex.zip", 0, sha},     {"", 10, sha},
        {"../x.zip", 10, sha},              {".x", 10, sha},             {apoio::sob_wine() ? QString("CON") : QString(300, 'x'), 10, sha},
        {"x.zip", 10, sha.left(63)},        {"x.zip\n", 10, sha},        {"x.zip", -5, sha},
    };
    for (const auto& c : casos) {
        InfoAtualizacao i;
        i.arquivo = c.arquivo;
        i.tamanho = c.tamanho;
        i.sha256 = c.sha;
        // The message names the file whichever field is wrong, so a size of 0 gives "arquivo
        // 'Quorvex.zip'". The name is quoted as it is, without the escapes used for manifest
        // values.
        EXPECT_EQ(erro_de([&] { atu::interno::baixar(servidor(), i, pasta, {}, {}); }),
                  resposta("arquivo '" + c.arquivo + "'"))
            << c.arquivo.toStdString();
    }
    // Checked once after the loop, so it covers all the cases: no request was sent and no file was
    // created.
    EXPECT_TRUE(srv().pedidos().empty());
    EXPECT_TRUE(fs::is_empty(pasta));
}

TEST_F(Download, FolderProblems) {
    const QString download = t("atu.erro_download", {{"erro", ""}});
    // A folder that does not exist.
    const fs::path original = pasta;
    pasta = original / "nao-existe";
    EXPECT_TRUE(falha().startsWith(download));
    pasta = original;

    // A folder where the temporary file would go, and one where the final file would go.
    fs::create_directory(parcial());
    EXPECT_TRUE(falha().startsWith(download));
    // The obstacle is left in place: a failed download must not remove a folder that it did not
    // create.
    EXPECT_TRUE(fs::is_directory(parcial()));
    fs::remove(parcial());
    // Here the temporary file can be written in full and only the final rename fails, so its
    // removal after that step is tested as well.
    fs::create_directory(destino());
    // The system's reason for the refused rename, as the system gives it (not the text of
    // another error, nor in the ANSI code page).
    apoio::escrever_arquivo(pasta / "ensaio", "x");
    std::error_code ec;
    // A trial rename of the same kind collects the system's own error, since code and wording
    // differ between platforms.
    fs::rename(pasta / "ensaio", destino(), ec);
    ASSERT_TRUE(ec);
    fs::remove(pasta / "ensaio");
    EXPECT_EQ(falha(), t("atu.erro_download", {{"erro", QString::fromStdString(plataforma::texto_erro(ec))}}));
    EXPECT_FALSE(existe(parcial()));
    EXPECT_TRUE(fs::is_directory(destino()));
}

TEST_F(Download, PlantedLinkIsNeverFollowed) {
    SOMENTE_LINUX("Wine cannot create symbolic links");
    const fs::path alvo = pasta / "alvo.txt";
    apoio::escrever_arquivo(alvo, "nao mexer");
    // The link sits where the temporary file goes. Opening it for writing in the ordinary way
    // would overwrite alvo.txt with the package.
    fs::create_symlink(alvo, parcial());
    EXPECT_EQ(baixar(), destino());
    EXPECT_EQ(apoio::ler_arquivo(alvo), "nao mexer");
    EXPECT_EQ(QByteArray::fromStdString(apoio::ler_arquivo(destino())), pacote);

    fs::create_symlink(alvo, parcial());
    // One byte too many makes the download fail, so this time the clean-up meets the link's name.
    // It has to remove that entry and leave the target's contents alone.
    servir(pacote + "x");
    EXPECT_EQ(falha(), t("atu.erro_maior"));
    EXPECT_EQ(apoio::ler_arquivo(alvo), "nao mexer");
    EXPECT_FALSE(existe(parcial()));
}

TEST_F(Download, FolderWithoutWritePermission) {
    SOMENTE_LINUX("folder permission bits");
#ifndef _WIN32
    // Root is not held back by permission bits, so the download would succeed and there would be
    // no error to compare.
    if (geteuid() == 0)
        GTEST_SKIP() << "as root every folder is writable";
    // Read and execute let the folder be listed and entered, but no file can be created in it.
    fs::permissions(pasta, fs::perms::owner_read | fs::perms::owner_exec);
    const QString e = falha();
    // The permissions come back before the check, so that the temporary folder can be deleted
    // whatever the result.
    fs::permissions(pasta, fs::perms::owner_all);
    EXPECT_EQ(e, t("atu.erro_permissao", {{"pasta", QDir::toNativeSeparators(QString::fromStdString(pasta.string()))}}));
#endif
}

}  // namespace
