// The verified download of the update package.
#include "core/atualizacao.h"

#include "core/atualizacao_http.h"
#include "core/atualizacao_interno.h"
#include "core/caminhos.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/texto_erro.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <system_error>

namespace core::atualizacao {

namespace fs = std::filesystem;
using core::caminhos::para_path;
using core::caminhos::para_qstring;
using core::i18n::t;

namespace {

// Failures of our own file handling, sorted the way the caller reports them.
struct ErroPermissao {};
struct ErroArquivo {
    QString descricao;
};

bool e_permissao(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// The system's reason, in UTF-8 (ec.message() is in the ANSI code page on Windows).
QString descricao(const std::error_code& ec) { return QString::fromStdString(plataforma::texto_erro(ec)); }

// Creates `parcial` new and empty. A stale file from an interrupted run (or anything planted under
// that name, a link included) is removed first, never followed; the creation itself is exclusive,
// so nothing that appears meanwhile is written through.
void criar_parcial(const fs::path& parcial, QFile& arquivo) {
    std::error_code ec;
    const auto estado = fs::symlink_status(parcial, ec);
    if (!ec && fs::exists(estado)) {
        if (fs::is_directory(estado))
            throw ErroArquivo{descricao(std::make_error_code(std::errc::is_a_directory))};
        fs::remove(parcial, ec);
        if (ec) {
            if (e_permissao(ec))
                throw ErroPermissao{};
            throw ErroArquivo{descricao(ec)};
        }
    }
    arquivo.setFileName(para_qstring(parcial));
    if (arquivo.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    const QFileInfo pasta(para_qstring(parcial.parent_path()));
    if (pasta.isDir() && !pasta.isWritable())
        throw ErroPermissao{};
    throw ErroArquivo{arquivo.errorString()};
}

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
    const fs::path parcial = pasta / para_path(nome + QStringLiteral(".part"));
    QCryptographicHash resumo(QCryptographicHash::Sha256);
    std::int64_t baixado = 0;

    {
        QFile arquivo;
        try {
            http::Cliente cliente(servidor.timeout_ms);
            // The request first: a refused one leaves no temporary file.
            auto resposta = cliente.abrir(servidor.base_url + nome);
            criar_parcial(parcial, arquivo);
            for (;;) {
                if (cancelar && cancelar())
                    throw Cancelado();
                const QByteArray bloco = resposta->ler(BLOCO);
                if (bloco.isEmpty())
                    break;
                baixado += bloco.size();
                if (baixado > total)
                    throw ErroAtualizacao(t("atu.erro_maior"));
                if (arquivo.write(bloco) != bloco.size())
                    throw ErroArquivo{arquivo.errorString()};
                resumo.addData(bloco);
                if (progresso)
                    progresso(baixado, total);
            }
            resposta->fechar();
            if (!arquivo.flush())
                throw ErroArquivo{arquivo.errorString()};
            arquivo.close();
        } catch (const Cancelado&) {
            arquivo.close();
            apagar(parcial);
            throw;
        } catch (const ErroAtualizacao&) {
            arquivo.close();
            apagar(parcial);
            throw;
        } catch (const ErroPermissao&) {
            arquivo.close();
            apagar(parcial);
            throw ErroAtualizacao(t("atu.erro_permissao",
                                    {{"pasta", QDir::toNativeSeparators(para_qstring(destino.parent_path()))}}));
        } catch (const http::ErroHttp& e) {
            arquivo.close();
            apagar(parcial);
            throw ErroAtualizacao(t("atu.erro_http", {{"codigo", e.codigo}}));
        } catch (const http::ErroConexao& e) {
            arquivo.close();
            apagar(parcial);
            throw ErroAtualizacao(t("atu.erro_download", {{"erro", e.descricao}}));
        } catch (const ErroArquivo& e) {
            arquivo.close();
            apagar(parcial);
            throw ErroAtualizacao(t("atu.erro_download", {{"erro", e.descricao}}));
        } catch (const std::exception& e) {
            // A callback that threw, or memory: still an update failure for the caller.
            arquivo.close();
            apagar(parcial);
            throw ErroAtualizacao(t("atu.erro_download", {{"erro", QString::fromUtf8(e.what())}}));
        } catch (...) {
            arquivo.close();
            apagar(parcial);
            throw ErroAtualizacao(t("atu.erro_download", {{"erro", QStringLiteral("?")}}));
        }
    }

    if (baixado < total) {
        apagar(parcial);
        throw ErroAtualizacao(t("atu.erro_incompleto"));
    }
    const QString sha = QString::fromLatin1(resumo.result().toHex());
    if (sha != esperado) {
        apagar(parcial);
        throw ErroAtualizacao(t("atu.erro_sha"));
    }
    std::error_code ec;
    fs::rename(parcial, destino, ec);  // one step, replacing an older file of that name
    if (ec) {
        apagar(parcial);
        throw ErroAtualizacao(t("atu.erro_download", {{"erro", descricao(ec)}}));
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
