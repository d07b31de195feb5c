#pragma once
// A real HTTPS server on 127.0.0.1 for the update tests (tests/peers/servidor_https.py), with a
// certificate made at test time by the openssl command line. Only the test program that calls
// confiar_ca_de_teste() trusts its authority.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace apoio {

// Adds the test authority to Qt's default TLS configuration of this process.
void confiar_ca_de_teste();

// A signing key made for one test program, signing the way the update server signs.
struct ChaveTeste {
    unsigned char pk[32];
    unsigned char sk[64];
    ChaveTeste();  // a new random key pair
    QString publica_hex() const;
    // Base64 of the signature of the signing context followed by `dados`.
    QByteArray assinar(const QByteArray& dados) const;
};

class ServidorHttps {
public:
    enum class Certificado {
        Confiavel,       // signed by the trusted test authority, for localhost and 127.0.0.1
        CaDesconhecida,  // signed by an authority nobody trusts
        NomeErrado,      // trusted authority, but for another host name only
    };
    explicit ServidorHttps(Certificado certificado = Certificado::Confiavel);
    ~ServidorHttps();
    ServidorHttps(const ServidorHttps&) = delete;
    ServidorHttps& operator=(const ServidorHttps&) = delete;

    bool ativo() const { return porta_ > 0; }
    QString url(const std::string& caminho) const;  // "https://127.0.0.1:<port>" + caminho
    // Behaviour of one path (see the server script); the body file is written first when given.
    void rota(const std::string& caminho, nlohmann::json comportamento, const QByteArray* corpo = nullptr);
    void rota_corpo(const std::string& caminho, const QByteArray& corpo, int status = 200);
    void remover_rota(const std::string& caminho);
    std::vector<nlohmann::json> pedidos() const;  // {"path", "headers"} in order of arrival
    std::vector<std::string> caminhos_pedidos() const;
    void limpar_pedidos();

private:
    void gravar_rotas();
    void iniciar_sob_wine();
    QTemporaryDir pasta_;
    QProcess processo_;
    int porta_ = 0;
    int corpos_ = 0;
    nlohmann::json rotas_ = nlohmann::json::object();
};

}  // namespace apoio
