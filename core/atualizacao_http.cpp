#include "core/atualizacao_http.h"

#include "core/atualizacao.h"
#include "core/i18n.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace core::atualizacao::http {

Cliente::Cliente(int timeout_ms) : timeout_ms_(timeout_ms) {}
Cliente::~Cliente() = default;

std::unique_ptr<Resposta> Cliente::abrir(const QString& url) {
    return std::make_unique<Resposta>(nam_, QUrl(url), timeout_ms_);
}

Resposta::Resposta(QNetworkAccessManager& nam, const QUrl& url, int timeout_ms) : timeout_ms_(timeout_ms) {
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, USER_AGENT());
    req.setRawHeader("Cache-Control", "no-cache");
    // Qt would ask for compressed bodies and inflate them silently; the bytes that are signed,
    // counted and hashed must be the bytes sent.
    req.setRawHeader("Accept-Encoding", "identity");
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    req.setMaximumRedirectsAllowed(MAX_REDIRECIONAMENTOS);

    relogio_.setSingleShot(true);
    QObject::connect(&relogio_, &QTimer::timeout, &loop_, [this] {
        expirou_ = true;
        loop_.quit();
    });

    reply_ = nam.get(req);
    reply_->setReadBufferSize(BLOCO * 4);
    QObject::connect(reply_, &QNetworkReply::readyRead, &loop_, &QEventLoop::quit);
    QObject::connect(reply_, &QNetworkReply::finished, &loop_, &QEventLoop::quit);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, &loop_, &QEventLoop::quit);
    // Only HTTPS onwards: never to plain HTTP or another scheme.
    QObject::connect(reply_, &QNetworkReply::redirected, &loop_, [this](const QUrl& alvo) {
        if (reply_->url().resolved(alvo).scheme() == QLatin1String("https")) {
            emit reply_->redirectAllowed();
        } else {
            redirecionamento_recusado_ = true;
            reply_->abort();
        }
    });

    esperar([this] { return cabecalhos_finais() || reply_->bytesAvailable() > 0; });
    if (redirecionamento_recusado_)
        throw ErroConexao{core::i18n::t("atu.det_redirecionamento_inseguro")};
    // Redirects that end nowhere (too many, unusable target) leave no meaningful status.
    switch (reply_->error()) {
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
        throw ErroConexao{reply_->errorString()};
    default:
        break;
    }
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int codigo = status.isValid() ? status.toInt() : 0;
    if (codigo >= 200 && codigo <= 299)
        return;  // a failure later in the body shows at the read that meets it
    if (codigo >= 300) {
        fechar();
        throw ErroHttp{codigo};
    }
    if (reply_->error() != QNetworkReply::NoError)
        throw ErroConexao{reply_->errorString()};
    fechar();
    throw ErroConexao{core::i18n::t("atu.det_sem_resposta")};
}

Resposta::~Resposta() {
    if (reply_) {
        QObject::disconnect(reply_, nullptr, &loop_, nullptr);
        if (!reply_->isFinished())
            reply_->abort();
        delete reply_;
    }
}

bool Resposta::cabecalhos_finais() const {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    // A redirect that Qt is about to follow is no final answer (its target attribute is not
    // set yet when its headers are announced).
    const int codigo = status.toInt();
    if (codigo < 200)
        return false;  // interim (Qt also shows a placeholder 100 between redirect hops)
    const bool segue = (codigo == 301 || codigo == 302 || codigo == 303 || codigo == 305 || codigo == 307 ||
                        codigo == 308) &&
                       reply_->hasRawHeader("Location");
    return !segue;
}

// Runs the event loop until `pronto` holds or the transfer ends; TIMEOUT without any news from
// the transfer aborts it. Our own flag tells the time-out from other aborts, since Qt reports
// every abort the same way.
void Resposta::esperar(const std::function<bool()>& pronto) {
    while (!pronto() && !reply_->isFinished()) {
        relogio_.start(timeout_ms_);
        loop_.exec();
        relogio_.stop();
        if (expirou_) {
            reply_->abort();
            throw ErroConexao{core::i18n::t("atu.det_tempo_esgotado")};
        }
    }
}

QByteArray Resposta::ler(qint64 maximo) {
    esperar([this] { return reply_->bytesAvailable() > 0; });
    const qint64 disponivel = reply_->bytesAvailable();
    if (disponivel > 0)
        return reply_->read(std::min(maximo, disponivel));
    if (reply_->error() != QNetworkReply::NoError)
        throw ErroConexao{reply_->errorString()};
    return {};
}

void Resposta::fechar() {
    if (reply_ && !reply_->isFinished())
        reply_->abort();
}

}  // namespace core::atualizacao::http
