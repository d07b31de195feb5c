/*
 * Runs a local TLS server as a child process and steers it through files in a temporary folder.
 * The constructor has openssl make a certificate, writes the route table, starts the Python script
 * and waits for a "PORTA <n>" announcement, and url() is of use only after that. Each route change
 * rewrites rotas.json, and pedidos() reads the requests back from pedidos.log. One static folder
 * holds the authority that confiar_ca_de_teste() trusts and that signs the server certificates,
 * except for CaDesconhecida. ChaveTeste is separate from the server and signs manifests with a
 * libsodium key pair.
 */
#include "tests/support/servidor_https.h"

#include "tests/support/apoio.h"
#include "tests/support/nativo.h"

#include "core/atualizacao.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QRandomGenerator>

#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#endif

namespace apoio {

ChaveTeste::ChaveTeste() {
    // sodium_init() gives 1 when the library was already started, so only a negative result is a
    // failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium did not start");
    crypto_sign_keypair(pk, sk);
}

// The 32 key bytes become 64 lowercase hex digits, the form in which the tests hand the key to
// verificar_manifesto.
QString ChaveTeste::publica_hex() const {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), 32).toHex());
}

QByteArray ChaveTeste::assinar(const QByteArray& dados) const {
    // The context ends in a NUL byte that is part of the signed message. QByteArray concatenates
    // by size, so the NUL stays between context and data; going through a C string would drop it
    // and change the signature.
    const QByteArray msg = core::atualizacao::CONTEXT() + dados;
    unsigned char sig[64];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.constData()),
                         static_cast<unsigned long long>(msg.size()), sk);
    // 64 bytes encode to 88 Base64 characters, the last two being "==".
    return QByteArray(reinterpret_cast<const char*>(sig), 64).toBase64();
}
namespace {

// The command runs with `pasta` as its working directory, so plain names such as "srv.key" are
// read and written there. A non-zero exit code throws with the command's own output in the
// message.
void openssl(const QStringList& args, const QString& pasta) {
    std::vector<std::string> a;
    for (const QString& x : args)
        a.push_back(x.toStdString());
    const ResultadoNativo r = executar_nativo("/usr/bin/openssl", a, std::filesystem::path(pasta.toStdWString()));
    if (r.rc != 0)
        throw std::runtime_error("openssl failed: " + args.join(' ').toStdString() + "\n" + r.saida);
}

// A file of ours as openssl, a Linux program, names it.
QString nativo(const QString& p) { return QString::fromStdString(caminho_nativo(std::filesystem::path(p.toStdWString()))); }

// A self-signed authority "<nome>.pem" / "<nome>.key" in `pasta`.
void fazer_ca(const QString& pasta, const QString& nome) {
    // -nodes leaves the private key unencrypted, so openssl does not stop to ask for a passphrase.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", nome + ".key", "-out", nome + ".pem", "-days", "2", "-subj",
             // A name of its own: Windows picks an issuer by name among the trusted ones.
             "/CN=Quorvex test authority " + nome + " " + QString::number(QRandomGenerator::global()->generate64(), 16),
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
            pasta);
}

// A server certificate "srv.pem" / "srv.key" in `pasta`, signed by the authority `ca` there.
void fazer_certificado(const QString& pasta, const QString& ca, const QString& nomes) {
    QFile ext(pasta + "/ext.cnf");
    if (!ext.open(QIODevice::WriteOnly))
        throw std::runtime_error("ext.cnf");
    ext.write(("subjectAltName=" + nomes + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n").toUtf8());
    // Closing flushes the text to disk before the openssl process reads it.
    ext.close();
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             "srv.key", "-out", "srv.csr", "-subj", "/CN=quorvex-test-server"},
            pasta);
    // `ca` is an absolute path without extension and goes through nativo(); the other names are
    // relative to `pasta` and need no translation.
    openssl({"x509", "-req", "-in", "srv.csr", "-CA", nativo(ca + ".pem"), "-CAkey", nativo(ca + ".key"), "-CAcreateserial",
             "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf"},
            pasta);
}

// The trusted authority, made once per test program.
QTemporaryDir& pasta_ca() {
    static QTemporaryDir d;
    // `d` is declared first, so the folder exists when this initializer runs. If fazer_ca throws,
    // the static stays uninitialized and the next call tries again. The folder is deleted at
    // program exit.
    static const bool feito = [] {
        fazer_ca(d.path(), "ca");
        return true;
    }();
    (void)feito;
    return d;
}

}  // namespace

void confiar_ca_de_teste() {
    auto conf = QSslConfiguration::defaultConfiguration();
    // fromPath reports an unreadable file as an empty list, not as an exception, hence the check
    // below.
    const auto certs = QSslCertificate::fromPath(pasta_ca().path() + "/ca.pem");
    if (certs.isEmpty())
        throw std::runtime_error("test authority unreadable");
    conf.addCaCertificates(certs);
    // Only connections made after this call use the new default, so it has to run before the first
    // request.
    QSslConfiguration::setDefaultConfiguration(conf);
#ifdef _WIN32
    // Schannel checks the chain against the system's stores only: the authority goes into the
    // user's root store of the run's throw-away prefix.
    HCERTSTORE raiz = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!raiz)
        throw std::runtime_error("no user root store");
    const QByteArray der = certs.first().toDer();
    const BOOL ok = CertAddEncodedCertificateToStore(raiz, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.constData()),
                                                     static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    // The store is closed before `ok` is looked at, so the throw below does not leak the handle.
    CertCloseStore(raiz, 0);
    if (!ok)
        throw std::runtime_error("the test authority could not be trusted");
#endif
}

ServidorHttps::ServidorHttps(Certificado certificado) {
    const QString p = pasta_.path();
    QString ca = pasta_ca().path() + "/ca";
    // This second authority lives in the server's own folder and is not added to the trusted ones,
    // so the chain check fails.
    if (certificado == Certificado::CaDesconhecida) {
        fazer_ca(p, "outra");
        ca = p + "/outra";
    }
    fazer_certificado(p, ca,
                      certificado == Certificado::NomeErrado ? QStringLiteral("DNS:outro.invalid")
                                                             : QStringLiteral("DNS:localhost,IP:127.0.0.1"));
    gravar_rotas();
    const QString script = QString::fromStdString((pasta_peers() / "servidor_https.py").string());
    if constexpr (sob_wine()) {
        iniciar_sob_wine();
        return;
    }
    processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processo_.start(QString::fromUtf8(PYTHON), {script, p, p + "/srv.pem", p + "/srv.key"});
    if (!processo_.waitForStarted(10000))
        throw std::runtime_error("fixture server did not start");
    QByteArray linha;
    // The announcement may arrive in pieces, so output is collected up to a line end or until 20
    // seconds pass without any. "PORTA 40123" gives 40123; any other text leaves porta_ at 0 and
    // throws below.
    while (!linha.contains('\n') && processo_.waitForReadyRead(20000))
        linha += processo_.readAllStandardOutput();
    if (linha.startsWith("PORTA "))
        porta_ = linha.mid(6).trimmed().toInt();
    if (porta_ <= 0)
        throw std::runtime_error("fixture server gave no port");
}

// Under Wine the server announces its port in "porta" and lives while "vida" exists.
void ServidorHttps::iniciar_sob_wine() {
    const std::filesystem::path p(pasta_.path().toStdWString());
    // "vida" has to exist before the launch, since the server runs only as long as it is there.
    escrever_arquivo(p / "vida", "");
    const std::string n = caminho_nativo(p);
    lancar_nativo(PYTHON, {caminho_nativo(pasta_peers() / "servidor_https.py"), n, n + "/srv.pem", n + "/srv.key", "--arquivos"},
                  p / "erros");
    std::string linha;
    // An empty "porta" file counts as not yet written, so the wait goes on until there is text in
    // it.
    esperar_ate(20000, [&] {
        linha = std::filesystem::exists(p / "porta") ? ler_arquivo(p / "porta") : std::string();
        return !linha.empty();
    });
    if (linha.rfind("PORTA ", 0) == 0)
        porta_ = std::stoi(linha.substr(6));
    if (porta_ <= 0)
        throw std::runtime_error("fixture server gave no port: " + ler_arquivo(p / "erros"));
}

ServidorHttps::~ServidorHttps() {
    if constexpr (sob_wine()) {
        const std::filesystem::path p(pasta_.path().toStdWString());
        std::error_code ec;
        // Removing "vida" tells the server to stop. The error_code overload keeps the destructor
        // from throwing, and the wait for "porta" to vanish comes before pasta_ deletes the
        // folder.
        std::filesystem::remove(p / "vida", ec);
        esperar_ate(10000, [&] { return !std::filesystem::exists(p / "porta"); });
        return;
    }
    if (processo_.state() != QProcess::NotRunning) {
        // The end of its input asks the child to finish; it is killed only if it is still running
        // after 10 seconds.
        processo_.closeWriteChannel();
        if (!processo_.waitForFinished(10000)) {
            processo_.kill();
            processo_.waitForFinished(5000);
        }
    }
}

QString ServidorHttps::url(const std::string& caminho) const {
    return QStringLiteral("https://127.0.0.1:%1").arg(porta_) + QString::fromStdString(caminho);
}

void ServidorHttps::rota(const std::string& caminho, nlohmann::json comportamento, const QByteArray* corpo) {
    if (corpo) {
        // Each body gets a new file name (corpo1, corpo2, ...), so a replaced route does not
        // overwrite a file that an earlier answer may still be reading.
        const std::string nome = "corpo" + std::to_string(++corpos_);
        QFile f(pasta_.path() + "/" + QString::fromStdString(nome));
        if (!f.open(QIODevice::WriteOnly) || f.write(*corpo) != corpo->size())
            throw std::runtime_error("body file");
        f.close();
        comportamento["corpo"] = nome;
    }
    rotas_[caminho] = std::move(comportamento);
    gravar_rotas();
}

void ServidorHttps::rota_corpo(const std::string& caminho, const QByteArray& corpo, int status) {
    rota(caminho, {{"status", status}}, &corpo);
}

void ServidorHttps::remover_rota(const std::string& caminho) {
    // Erasing a path that has no route changes nothing, so callers need not check first.
    rotas_.erase(caminho);
    gravar_rotas();
}

// Whole file replaced at once, so the server never reads half of it.
void ServidorHttps::gravar_rotas() {
    QSaveFile f(pasta_.path() + "/rotas.json");
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("rotas.json");
    f.write(QByteArray::fromStdString(rotas_.dump()));
    if (!f.commit())
        throw std::runtime_error("rotas.json");
}

std::vector<nlohmann::json> ServidorHttps::pedidos() const {
    std::vector<nlohmann::json> r;
    // When there is no log yet the stream fails to open, the loop does not run and the result is
    // empty.
    std::ifstream f((pasta_.path() + "/pedidos.log").toStdString());
    for (std::string linha; std::getline(f, linha);)
        if (!linha.empty())
            r.push_back(nlohmann::json::parse(linha));
    return r;
}

std::vector<std::string> ServidorHttps::caminhos_pedidos() const {
    std::vector<std::string> r;
    for (const auto& p : pedidos())
        r.push_back(p["path"].get<std::string>());
    return r;
}

void ServidorHttps::limpar_pedidos() { QFile::remove(pasta_.path() + "/pedidos.log"); }

}  // namespace apoio
