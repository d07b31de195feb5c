// The verified download of the update package.
#include "core/atualizacao.h"

#include "core/atualizacao_http.h"
#include "core/atualizacao_interno.h"
#include "core/caminhos.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/arquivos.h"
#include "platform/texto_erro.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>

#include <optional>
#include <system_error>

namespace core::atualizacao {

namespace fs = std::filesystem;
using core::caminhos::para_path;
using core::caminhos::para_qstring;
using core::i18n::t;

namespace {

bool e_permissao(const std::error_code& ec) {
#ifdef _WIN32
    if (ec.category() == std::system_category() && ec.value() == 5)  // ERROR_ACCESS_DENIED
        return true;
#endif
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// The system's reason, in UTF-8 (ec.message() is in the ANSI code page on Windows).
QString descricao(const std::error_code& ec) { return QString::fromStdString(plataforma::texto_erro(ec)); }

bool nome_valido(const QString& nome) {
    // The name becomes a file name: also none that the system reserves (CON, NUL, ...).
    return interno::re_nome().match(nome).hasMatch() && core::caminhos::nome_seguro(nome) &&
           core::caminhos::nome_seguro(nome + QStringLiteral(".part"));
}

}  // namespace

void apagar(const fs::path& caminho) {
    std::error_code ec;
    const auto estado = fs::symlink_status(caminho, ec);
    if (ec || !fs::exists(estado) || fs::is_directory(estado))
        return;
    fs::remove(caminho, ec);
}

namespace interno {

fs::path baixar(const Servidor& servidor, const InfoAtualizacao& info, const fs::path& pasta,
                const Progresso& progresso, const Cancelar& cancelar) {
    const QString nome = info.arquivo;
    const std::int64_t total = info.tamanho > 0 ? info.tamanho : 0;
    const QString esperado = info.sha256;
    if (!nome_valido(nome) || total <= 0 || !re_hex64().match(esperado).hasMatch())
        throw ErroAtualizacao(t("atu.erro_resposta", {{"erro", QStringLiteral("arquivo '") + nome + QLatin1Char('\'')}}));

    const fs::path destino = pasta / para_path(nome);
    // The bytes go to "<name>.part" beside it (a stale one from an interrupted run, or anything
    // planted under that name, is removed first and never written through), which takes the
    // final name, replacing an older file, only once size and digest match the manifest. Every
    // failure removes it.
    plataforma::GravacaoSegura::Opcoes opcoes;
    opcoes.temporario = para_path(nome + QStringLiteral(".part"));
    QCryptographicHash resumo(QCryptographicHash::Sha256);
    std::int64_t baixado = 0;
    QString sha;
    std::optional<plataforma::GravacaoSegura> arquivo;

    try {
        {
            http::Cliente cliente(servidor.timeout_ms);
            // The request first: a refused one leaves no temporary file.
            auto resposta = cliente.abrir(servidor.base_url + nome);
            arquivo.emplace(destino, opcoes);
            for (;;) {
                if (cancelar && cancelar())
                    throw Cancelado();
                const QByteArray bloco = resposta->ler(BLOCO);
                if (bloco.isEmpty())
                    break;
                baixado += bloco.size();
                if (baixado > total)
                    throw ErroAtualizacao(t("atu.erro_maior"));
                arquivo->escrever(bloco.constData(), static_cast<std::size_t>(bloco.size()));
                resumo.addData(bloco);
                if (progresso)
                    progresso(baixado, total);
            }
            resposta->fechar();
        }
        if (baixado < total)
            throw ErroAtualizacao(t("atu.erro_incompleto"));
        sha = QString::fromLatin1(resumo.result().toHex());
        if (sha != esperado)
            throw ErroAtualizacao(t("atu.erro_sha"));
        try {
            arquivo->concluir();  // one step, replacing an older file of that name
        } catch (const fs::filesystem_error& e) {
            throw ErroAtualizacao(t("atu.erro_download", {{"erro", descricao(e.code())}}));
        }
    } catch (const Cancelado&) {
        throw;
    } catch (const ErroAtualizacao&) {
        throw;
    } catch (const fs::filesystem_error& e) {  // our own file: created or written
        if (e_permissao(e.code()))
            throw ErroAtualizacao(t("atu.erro_permissao",
                                    {{"pasta", QDir::toNativeSeparators(para_qstring(destino.parent_path()))}}));
        throw ErroAtualizacao(t("atu.erro_download", {{"erro", descricao(e.code())}}));
    } catch (const http::ErroHttp& e) {
        throw ErroAtualizacao(t("atu.erro_http", {{"codigo", e.codigo}}));
    } catch (const http::ErroConexao& e) {
        throw ErroAtualizacao(t("atu.erro_download", {{"erro", e.descricao}}));
    } catch (const std::exception& e) {
        // A callback that threw, or memory: still an update failure for the caller.
        throw ErroAtualizacao(t("atu.erro_download", {{"erro", QString::fromUtf8(e.what())}}));
    } catch (...) {
        throw ErroAtualizacao(t("atu.erro_download", {{"erro", QStringLiteral("?")}}));
    }
    core::log::info(t("log.atu_baixada", {{"versao", info.versao.isEmpty() ? QStringLiteral("?") : info.versao},
                                          {"destino", QDir::toNativeSeparators(para_qstring(destino))},
                                          {"tamanho", static_cast<long long>(baixado)},
                                          {"sha", sha}}));
    return destino;
}

}  // namespace interno

fs::path baixar(const InfoAtualizacao& info, const fs::path& pasta, const Progresso& progresso,
                const Cancelar& cancelar) {
    return interno::baixar(interno::Servidor{}, info, pasta, progresso, cancelar);
}

}  // namespace core::atualizacao
