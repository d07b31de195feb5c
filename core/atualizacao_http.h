#pragma once
// HTTPS requests of the self-update (internal to core/atualizacao*): Qt Network driven by a local
// event loop on the calling thread, so the caller reads the answer as a stream, block by block.
#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;

namespace core::atualizacao::http {

inline constexpr int MAX_REDIRECIONAMENTOS = 5;

// The final answer's status lies outside 200..299.
struct ErroHttp {
    int codigo;
};
// No answer, TLS refused, time-out, broken transfer, refused redirect: `descricao` is the cause.
struct ErroConexao {
    QString descricao;
};

class Resposta;

// One per check or download; lives on the calling thread and outlives its answers.
class Cliente {
public:
    explicit Cliente(int timeout_ms);
    ~Cliente();
    // GET with the update headers. Returns once the final answer's headers (or first bytes) are in.
    // Throws ErroHttp or ErroConexao.
    std::unique_ptr<Resposta> abrir(const QString& url);
private:
    QNetworkAccessManager nam_;
    int timeout_ms_;
};

class Resposta {
public:
    Resposta(QNetworkAccessManager& nam, const QUrl& url, int timeout_ms);
    ~Resposta();
    Resposta(const Resposta&) = delete;
    Resposta& operator=(const Resposta&) = delete;
    // Up to `maximo` bytes; empty at the end of the data. Throws ErroConexao.
    QByteArray ler(qint64 maximo);
    // Stops the transfer (nothing more is read).
    void fechar();
private:
    void esperar(const std::function<bool()>& pronto);
    bool cabecalhos_finais() const;
    QEventLoop loop_;
    QTimer relogio_;
    QNetworkReply* reply_ = nullptr;
    int timeout_ms_;
    bool expirou_ = false;
    bool redirecionamento_recusado_ = false;
};

}  // namespace core::atualizacao::http
