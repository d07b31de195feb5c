// The run folder of one backup: reserved, written, concluded or left partial.
#include "core/execucao.h"

#include "core/caminhos.h"
#include "core/nomes_execucao.h"
#include "core/pastas_em_uso.h"
#include "platform/pastas.h"

#include <algorithm>
#include <stdexcept>

namespace core::backup {

namespace fs = std::filesystem;
namespace pastas = plataforma::pastas;
using core::caminhos::para_path;
using core::caminhos::para_qstring;

namespace {

// The highest "_N" that a run folder of this second already has in the robot folder (1 for
// the plain name, 0 for none), whatever form it has (partial, with gaps, being removed): a new
// run must sort after all of them.
int maior_indice(const fs::path& pasta_robo, const QString& base) {
    int maior = 0;
    for (const pastas::Item& item : pastas::listar(pasta_robo)) {
        QString nome = para_qstring(item.nome);
        if (!nome.startsWith(base))
            continue;
        nome = nome.mid(base.size());
        const qsizetype ponto = nome.indexOf(QLatin1Char('.'));
        if (ponto >= 0)
            nome.truncate(ponto);
        if (nome.isEmpty())
            maior = std::max(maior, 1);
        else if (nome.size() == 3 && nome[0] == QLatin1Char('_') && nome[1].isDigit() && nome[2].isDigit())
            maior = std::max(maior, nome.mid(1).toInt());
    }
    return maior;
}

// Creates the run folder exclusively under its partial name. When a run of the same robot
// folder took the same second, "_02", "_03", ... follow (sorting after the plain name and
// before the next second).
fs::path reservar_execucao(RegistroExecucao& registro, const fs::path& pasta_robo, const QString& base) {
    for (int tentativa = 0;; ++tentativa) {
        try {
            pastas::criar_pastas(pasta_robo);
            for (int i = maior_indice(pasta_robo, base) + 1; i <= 99; ++i) {
                const QString nome =
                    (i == 1 ? base : base + QStringLiteral("_%1").arg(i, 2, 10, QLatin1Char('0'))) +
                    QLatin1String(SUFIXO_PARCIAL);
                const fs::path p = pasta_robo / para_path(nome);
                // Reserved before it exists: a pruning that lists it meanwhile leaves it alone.
                registro.reservar_nome(nome);
                bool criada = false;
                try {
                    criada = pastas::criar_pasta(p);
                } catch (...) {
                    registro.liberar_nome(nome);
                    throw;
                }
                if (criada)
                    return p;
                registro.liberar_nome(nome);
            }
            throw std::runtime_error("no free run folder name [" +
                                     para_qstring(pasta_robo / para_path(base)).toStdString() + "]");
        } catch (const plataforma::ErroArquivo&) {
            // Another run may have removed an empty area or robot folder in between.
            if (tentativa >= 2 || pastas::tipo(pasta_robo) == pastas::Tipo::pasta)
                throw;
        }
    }
}

// True when `pasta` holds nothing but folders, at any depth: no file was copied into it.
bool sem_arquivos(const fs::path& pasta) {
    try {
        for (const pastas::Item& i : pastas::listar(pasta))
            if (i.tipo != pastas::Tipo::pasta || !sem_arquivos(pasta / i.nome))
                return false;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

PastaExecucao::PastaExecucao(RegistroExecucao& registro, const fs::path& pasta_area, const fs::path& pasta_robo,
                             const QString& base)
    : registro_(registro), area_(pasta_area), robo_(pasta_robo) {
    area_nova_ = pastas::tipo(pasta_area) == pastas::Tipo::nada;
    robo_nova_ = area_nova_ || pastas::tipo(pasta_robo) == pastas::Tipo::nada;
    pasta_ = reservar_execucao(registro, pasta_robo, base);
    try {
        descarga_ = std::make_unique<pastas::Descarga>(pasta_);
    } catch (...) {
        pastas::remover_pasta_vazia(pasta_);
        throw;
    }
}

const fs::path& PastaExecucao::concluir(long long falhas) {
    if (!nome_de_execucao_parcial(para_qstring(pasta_.filename())) || sem_arquivos(pasta_))
        return pasta_;
    const QString nome = para_qstring(pasta_.filename());
    QString final = nome.chopped(static_cast<qsizetype>(qstrlen(SUFIXO_PARCIAL)));
    if (falhas > 0)
        final += QLatin1String(SUFIXO_LACUNAS);
    const fs::path destino = pasta_.parent_path() / para_path(final);
    // The name vouches for the files: their data reach the disk before it does, and the
    // rename itself after them.
    descarga_->concluir();
    // The partial name stays reserved too: a pruning may have listed the folder under it.
    registro_.reservar_nome(final);
    try {
        pastas::renomear(pasta_, destino);
    } catch (...) {
        registro_.liberar_nome(final);
        throw;
    }
    pasta_ = destino;
    try {
        pastas::sincronizar_pasta(pasta_.parent_path());
    } catch (const plataforma::ErroArquivo&) {
        // The data are safe; a rename lost in a power cut leaves the partial name, never a
        // final name over missing data.
    }
    return pasta_;
}

PastaExecucao::~PastaExecucao() {
    try {
        descarga_.reset();  // every file closed before anything goes
        if (sem_arquivos(pasta_))
            pastas::remover_tudo(pasta_);
        // Another run still working in the robot folder keeps it, and so does a pruning in it.
        if (robo_nova_)
            se_so_desta_execucao(robo_, [&] {
                if (pastas::remover_pasta_vazia(robo_) && area_nova_)
                    pastas::remover_pasta_vazia(area_);
            });
    } catch (...) {
    }
}

}  // namespace core::backup
