// FTP operations of the backup engine: login choice, listings, one file, a whole tree.
#include "core/ftp.h"

#include "core/backup.h"
#include "core/caminhos.h"
#include "core/config.h"
#include "core/ftp_interno.h"
#include "core/i18n.h"
#include "core/log.h"

#include "platform/pastas.h"
#include "platform/texto_erro.h"

#include <QDir>
#include <QStringList>

#include <system_error>

// Login used when the configuration lacks ftp_default_user / ftp_default_password: a build
// setting, so the value is not buried in the code.
#ifndef QUORVEX_FTP_USUARIO_RESERVA
#define QUORVEX_FTP_USUARIO_RESERVA "qolvend"
#endif
#ifndef QUORVEX_FTP_SENHA_RESERVA
#define QUORVEX_FTP_SENHA_RESERVA "wimbrek"
#endif

namespace core::ftp {

using core::i18n::t;

namespace {

// A controller's tree is a few levels deep; a server that nests folders without end must not
// exhaust the stack.
constexpr int MAX_PROFUNDIDADE = 100;

QStringList campos(const QString& linha) {
    QStringList r;
    qsizetype inicio = -1;
    for (qsizetype i = 0; i < linha.size();) {
        char32_t c = linha[i].unicode();
        qsizetype n = 1;
        if (linha[i].isHighSurrogate() && i + 1 < linha.size() && linha[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(linha[i], linha[i + 1]);
            n = 2;
        }
        if (interno::espaco(c)) {
            if (inicio >= 0)
                r.push_back(linha.mid(inicio, i - inicio));
            inicio = -1;
        } else if (inicio < 0) {
            inicio = i;
        }
        i += n;
    }
    if (inicio >= 0)
        r.push_back(linha.mid(inicio));
    return r;
}

// A size: ASCII digits, in groups of three after the first where a listing writes them with
// "," or "." between them ("5,148"); nullopt for anything else (a sign, a unit, a fraction) or
// beyond 18 digits.
std::optional<long long> numero(const QString& campo) {
    QChar separador;
    long long v = 0;
    int digitos = 0, grupo = 0;
    for (const QChar c : campo) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (++digitos > 18)
                return std::nullopt;
            v = v * 10 + (c.unicode() - u'0');
            ++grupo;
            continue;
        }
        // One separator throughout, after one to three digits at first, three ever after.
        if ((c != QLatin1Char(',') && c != QLatin1Char('.')) || (!separador.isNull() && c != separador))
            return std::nullopt;
        if (grupo == 0 || grupo > 3 || (!separador.isNull() && grupo != 3))
            return std::nullopt;
        separador = c;
        grupo = 0;
    }
    if (digitos == 0 || (!separador.isNull() && grupo != 3))
        return std::nullopt;
    return v;
}

// A Unix-style line's month field ("Jan" .. "Dec").
bool mes(const QString& campo) {
    static const QStringList meses = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
    return meses.contains(campo, Qt::CaseInsensitive);
}

// `pendentes`: entries held by the listings of the folders above, still being walked. A server
// that nests big listings must not multiply the bound of one listing by the depth.
// The top folder may stand already (the run folder); every one below is made new, since nothing
// copied may merge into what stands there: a name already taken (another letter case, a short
// alias, a file of that name) is NomeOcupado, one the local file system refuses NomeRecusado,
// and nothing was copied into it.
void baixar(Conexao& ftp, const QString& pasta_remota, const fs::path& pasta_local, const fs::path& raiz,
            int profundidade, std::size_t pendentes, Copia& copia) {
    if (profundidade > MAX_PROFUNDIDADE)
        throw Erro("remote folder tree too deep: " + interno::para_erro(pasta_remota.toStdString()));
    const auto itens = list_dir(ftp, pasta_remota);
    if (!itens) {
        log::warning(t("log.pasta_inexistente", {{"caminho", pasta_remota}}));
        if (profundidade > 0)
            ++copia.falhas;  // its parent's listing named it
        return;
    }
    if (pendentes + itens->size() > MAX_LINHAS_LISTAGEM)
        throw Erro("remote folder tree too large: " + interno::para_erro(pasta_remota.toStdString()));
    try {
        if (profundidade == 0)
            plataforma::pastas::criar_pastas(pasta_local);
        else if (!plataforma::pastas::criar_pasta(pasta_local))
            throw NomeOcupado(caminhos::para_qstring(pasta_local).toStdString());
    } catch (const plataforma::pastas::ErroNomeRecusado& e) {
        if (profundidade == 0)
            throw ErroConexao(e.what());
        throw NomeRecusado(plataforma::texto_erro(e.code()));
    } catch (const plataforma::ErroArquivo& e) {
        throw ErroConexao(e.what());  // a local file error ends the copy
    }
    for (const Entrada& e : *itens) {
        // A listing name becomes a local name: only one safe path component, never a way out.
        // A skipped one leaves the copy short of it, so the operator is told. A name only too
        // long for a local folder is not passed over here: the file system refuses it below.
        const fs::path caminho_loc = pasta_local / caminhos::para_path(e.name);
        if (!caminhos::nome_seguro_sem_limite(e.name) || !caminhos::dentro_de(raiz, caminho_loc)) {
            log::warning(t("log.nome_ignorado", {{"nome", interno::para_log(e.name)},
                                                 {"pasta", interno::para_log(pasta_remota)}}));
            ++copia.falhas;
            continue;
        }
        const QString caminho_rem = pasta_remota + QLatin1Char('/') + e.name;
        // Which names meet, and which it takes at all, is the local file system's to say
        // (Windows folds letter case and gives long names short aliases; a Windows-formatted or
        // exFAT disk refuses "CON.VAR" or "a|b.pdl"): such an entry is skipped, never written
        // over one copied before it, and the copy goes on.
        try {
            if (e.is_dir)
                baixar(ftp, caminho_rem, caminho_loc, raiz, profundidade + 1, pendentes + itens->size(), copia);
            else if (download_file(ftp, caminho_rem, caminho_loc, e.tamanho))
                ++copia.total;
            else
                ++copia.falhas;
        } catch (const NomeOcupado&) {
            log::warning(t("log.nome_colide", {{"nome", interno::para_log(e.name)},
                                               {"pasta", interno::para_log(pasta_remota)}}));
            ++copia.falhas;
        } catch (const NomeRecusado& r) {
            log::warning(t("log.nome_recusado", {{"nome", interno::para_log(e.name)},
                                                 {"pasta", interno::para_log(pasta_remota)},
                                                 {"erro", QString::fromStdString(r.what())}}));
            ++copia.falhas;
        }
    }
}

}  // namespace

namespace interno {

bool espaco(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace interno

std::pair<QString, QString> obter_credential(const core::backup::Robo& robot) {
    QString usuario = robot.user;
    QString senha = robot.password;
    if (usuario.isEmpty() || senha.isEmpty()) {
        auto trava = config::trava_dados();
        const auto& cfg = config::config();
        if (usuario.isEmpty())
            usuario = config::texto(cfg, "ftp_default_user", QStringLiteral(QUORVEX_FTP_USUARIO_RESERVA));
        if (senha.isEmpty())
            senha = config::texto(cfg, "ftp_default_password", QStringLiteral(QUORVEX_FTP_SENHA_RESERVA));
    }
    return {usuario, senha};
}

std::optional<Entrada> interpretar_linha(const QString& linha) {
    const QStringList f = campos(linha);
    if (f.isEmpty())
        return std::nullopt;
    Entrada e;
    QString tamanho;
    if (QStringLiteral("drwx-").contains(f[0].front())) {
        if (f.size() < 9)
            return std::nullopt;
        // A size written in groups split at blanks ("5 148") takes more than one field: only
        // where the month still follows the groups is the line read so, and its name after the
        // date as ever. Any other line keeps the fixed fields.
        qsizetype grupos = 0;
        if (f[4].size() <= 3 && numero(f[4])) {
            qsizetype i = 5;
            while (i < f.size() && f[i].size() == 3 && numero(f[i]))
                ++i;
            if (i > 5 && i < f.size() && mes(f[i]) && f.size() >= 9 + (i - 5))
                grupos = i - 5;
        }
        e.name = f.mid(8 + grupos).join(QLatin1Char(' '));
        e.is_dir = f[0].startsWith(QLatin1Char('d'));
        tamanho = f.mid(4, grupos + 1).join(QString());
    } else {
        if (f.size() < 4)
            return std::nullopt;
        e.name = f.mid(3).join(QLatin1Char(' '));
        e.is_dir = (f[2] == QLatin1String("<DIR>"));
        tamanho = f[2];
    }
    if (e.name == QLatin1String(".") || e.name == QLatin1String(".."))
        return std::nullopt;
    if (!e.is_dir)
        e.tamanho = numero(tamanho);
    return e;
}

std::optional<std::vector<Entrada>> list_dir(Conexao& ftp, const QString& path) {
    // Each line is parsed as it arrives: only the entries are held, never the lines. Parsing
    // has no effect of its own, so the result is the one of parsing after the last line.
    std::vector<Entrada> itens;
    try {
        ftp.sendcmd("TYPE A");
        ftp.retrlines("LIST " + path.toStdString(), [&](const QString& linha) {
            if (auto e = interpretar_linha(linha))
                itens.push_back(std::move(*e));
        });
    } catch (const ErroPermanente&) {
        return std::nullopt;
    }
    return itens;
}

void remover_parcial(const fs::path& loc_path) {
    // Only a file is removed; a folder of that name stays.
    try {
        const auto tipo = plataforma::pastas::tipo(loc_path);
        if (tipo == plataforma::pastas::Tipo::arquivo || tipo == plataforma::pastas::Tipo::link)
            plataforma::pastas::remover_arquivo(loc_path);
    } catch (...) {
    }
}

bool download_file(Conexao& ftp, const QString& rem_path, const fs::path& loc_path, std::optional<long long> tamanho) {
    // The bytes go to a file of a name of its own, which takes the real name only once the
    // transfer ended well: a copy cut short (a dead peer, a full disk, a killed program) never
    // leaves a truncated file under the controller's name.
    std::unique_ptr<plataforma::pastas::ArquivoNovo> arquivo;
    auto descartar = [&] {
        if (arquivo) {
            const fs::path tmp = arquivo->caminho();
            arquivo.reset();
            remover_parcial(tmp);
        }
    };
    auto falhou = [&](const std::string& texto) {
        log::warning(t("log.falha_download", {{"caminho", rem_path}, {"erro", QString::fromStdString(texto)}}));
        descartar();
    };
    // A local file error names the controller's file and where it was going, never the
    // temporary file the operator has never seen.
    auto local = [&](const std::error_code& ec) {
        return t("erro.arquivo_local", {{"erro", QString::fromStdString(plataforma::texto_erro(ec))},
                                        {"arquivo", interno::para_log(rem_path)},
                                        {"local", QDir::toNativeSeparators(caminhos::para_qstring(loc_path))}})
            .toStdString();
    };
    long long recebidos = 0;
    // A file that grew since its listing is whole; one that goes on far past it is not what
    // the listing named, and a peer that sends without end must not fill the disk.
    const std::optional<long long> limite =
        tamanho ? std::optional<long long>(*tamanho + std::max(*tamanho, MARGEM_MINIMA)) : std::nullopt;
    try {
        arquivo = std::make_unique<plataforma::pastas::ArquivoNovo>(loc_path.parent_path());
        ftp.voidcmd("TYPE I");
        ftp.retrbinary("RETR " + rem_path.toStdString(), [&](const char* dados, std::size_t n) {
            recebidos += static_cast<long long>(n);
            if (limite && recebidos > *limite)
                throw TransferenciaCortada(t("erro.ftp_alem_do_tamanho", {{"limite", *limite}, {"esperados", *tamanho}}).toStdString());
            arquivo->escrever(dados, n);
        });
        arquivo->fechar();
        // A data connection that closed early may still be answered 226: the byte count is
        // the only witness. A file that grew since the listing is whole.
        if (tamanho && recebidos < *tamanho) {
            log::warning(t("log.transferencia_curta",
                           {{"caminho", rem_path}, {"recebidos", recebidos}, {"esperados", *tamanho}}));
            descartar();
            return false;
        }
        try {
            plataforma::pastas::renomear(arquivo->caminho(), loc_path);  // never over what stands
        } catch (const plataforma::pastas::ErroExistente& e) {
            throw NomeOcupado(e.what());
        } catch (const plataforma::pastas::ErroNomeRecusado& e) {
            throw NomeRecusado(plataforma::texto_erro(e.code()));  // not the disk's failure: the copy goes on
        }
        arquivo.reset();
        return true;
    } catch (const NomeOcupado&) {
        descartar();
        throw;
    } catch (const NomeRecusado&) {
        descartar();
        throw;
    } catch (const ErroConexao& e) {
        falhou(e.what());
        throw;
    } catch (const fs::filesystem_error& e) {  // the local file: the copy ends
        const std::string texto = local(e.code());
        falhou(texto);
        throw ErroConexao(texto);
    } catch (const std::system_error& e) {  // other operating-system errors
        const std::string texto = plataforma::texto_erro(e.code());
        falhou(texto);
        throw ErroConexao(texto);
    } catch (const std::exception& e) {
        falhou(e.what());
        return false;
    }
}

Copia baixar_pasta(Conexao& ftp, const QString& pasta_remota, const fs::path& pasta_local) {
    Copia copia;
    baixar(ftp, pasta_remota, pasta_local, pasta_local, 0, 0, copia);
    return copia;
}

}  // namespace core::ftp
