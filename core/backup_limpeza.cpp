// Pruning of old copies: each robot folder keeps its newest max_copies run folders.
#include "core/backup.h"

#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/pastas.h"

#include <QList>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

namespace core::backup {

namespace fs = std::filesystem;
using core::caminhos::para_path;
using core::caminhos::para_qstring;
using core::i18n::t;
using json = nlohmann::ordered_json;

namespace interno {
std::function<void(const fs::path&)> antes_de_remover;
}  // namespace interno

namespace {

namespace pastas = plataforma::pastas;

// Name order: code points; letter case ignored on Windows.
QList<uint> chave_ordem(const fs::path& p) {
    QString s = para_qstring(p.filename());
#ifdef _WIN32
    s = s.toLower();
#endif
    return s.toUcs4();
}

// The real folders directly in `pasta`, in ascending name order. A link is never taken for
// a folder, whatever it points to.
std::vector<fs::path> subpastas(const fs::path& pasta) {
    std::vector<std::pair<QList<uint>, fs::path>> itens;
    for (const pastas::Item& e : pastas::listar(pasta)) {
        if (e.tipo != pastas::Tipo::pasta)
            continue;
        fs::path p = pasta / e.nome;
        itens.emplace_back(chave_ordem(p), std::move(p));
    }
    std::sort(itens.begin(), itens.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> r;
    r.reserve(itens.size());
    for (auto& i : itens)
        r.push_back(std::move(i.second));
    return r;
}

long long ler_max_copias() {
    auto trava = core::config::trava_dados();
    const json& backup = core::config::config().at("backup");  // required
    long long v = backup.is_object() ? core::config::inteiro(backup, "max_copies", 10) : 10;
    // A hand-edited 0 or negative value would delete every copy: keep at least one.
    return std::max<long long>(v, 1);
}

// The first failure of a pruning; the others are logged as they come.
struct Falhas {
    std::optional<ErroLimpeza> primeira;
    void anotar(const fs::path& pasta, const std::exception& e) {
        const QString erro = QString::fromUtf8(e.what());
        core::log::error(t("log.limpeza_pasta_falhou", {{"caminho", para_qstring(pasta)}, {"erro", erro}}));
        if (!primeira)
            primeira.emplace(para_qstring(pasta), erro);
    }
};

// Removes `p`, told as `nome` (the run folder it was). A folder found gone was not removed
// here: that is no removal to report.
void remover(const fs::path& p, const fs::path& nome, Falhas& falhas) {
    try {
        if (interno::antes_de_remover)
            interno::antes_de_remover(p);
        if (pastas::tipo(p) != pastas::Tipo::pasta)
            throw std::runtime_error(t("erro.pasta_sumiu").toStdString());
        pastas::remover_tudo(p);  // a link inside goes, never what it points to
        core::log::info(t("log.removido", {{"caminho", para_qstring(nome)}}));
    } catch (const std::exception& e) {
        falhas.anotar(p, e);
    }
}

void limpar_robo(const fs::path& robo_p, std::size_t n_manter, Falhas& falhas) {
    // No rename moves this folder (and no other pruning works in it) until this one is done.
    ExclusividadeLimpeza exclusiva(robo_p);
    // Renamed after its controller between the walk's listing and now: its runs are no longer
    // under this name.
    if (pastas::tipo(robo_p) != pastas::Tipo::pasta)
        return;
    // A folder a running copy writes into is no copy yet: neither counted (it must not push a
    // whole one out) nor touched. Its run reserves every name it gives the folder before the
    // folder has it and keeps them until it ends, so a folder listed here that was reserved
    // before or after the listing is a running one's; no run can start writing into a folder
    // that exists unreserved.
    std::set<QString> em_escrita = nomes_em_escrita(robo_p);
    std::vector<fs::path> listadas = subpastas(robo_p);
    em_escrita.merge(nomes_em_escrita(robo_p));
    std::vector<fs::path> backups;
    for (fs::path& p : listadas) {
        const QString nome = para_qstring(p.filename());
        if (nome_removendo(nome))
            remover(p, p, falhas);
        else if (forma_de_execucao(nome) != FormaExecucao::nenhuma && !em_escrita.count(chave_nome(nome)))
            backups.push_back(std::move(p));  // only folders named as the backup names its runs
    }
    if (backups.size() <= n_manter)
        return;
    std::reverse(backups.begin(), backups.end());  // newest first
    // Failed, cut-short, incomplete runs and runs with gaps after the last whole copy must not
    // push it out: a file that failed in the newer runs may be there alone. Where no copy is
    // whole, the newest complete one stays. Either stays beyond the limit when it has to.
    auto com_startup = [](const fs::path& p) { return pastas::tipo(p / "STARTUP.cod") == pastas::Tipo::arquivo; };
    auto inteira = [&](const fs::path& p) {
        return forma_de_execucao(para_qstring(p.filename())) == FormaExecucao::inteira && com_startup(p);
    };
    auto completa = [&](const fs::path& p) {
        const FormaExecucao f = forma_de_execucao(para_qstring(p.filename()));
        return (f == FormaExecucao::inteira || f == FormaExecucao::lacunas) && com_startup(p);
    };
    const auto limite = backups.begin() + static_cast<std::ptrdiff_t>(n_manter);
    if (std::none_of(backups.begin(), limite, inteira)) {
        const auto boa = std::find_if(limite, backups.end(), inteira);
        if (boa != backups.end()) {
            core::log::info(t("log.mantida_inteira", {{"caminho", para_qstring(*boa)}}));
            backups.erase(boa);
        } else if (std::none_of(backups.begin(), limite, completa)) {
            const auto completa_p = std::find_if(limite, backups.end(), completa);
            if (completa_p != backups.end()) {
                core::log::info(t("log.mantida_completa", {{"caminho", para_qstring(*completa_p)}}));
                backups.erase(completa_p);
            }
        }
    }
    for (std::size_t i = n_manter; i < backups.size(); ++i) {
        const fs::path& p = backups[i];
        const fs::path fora = p.parent_path() / para_path(para_qstring(p.filename()) + QLatin1String(SUFIXO_REMOVENDO));
        // Listed as a folder, but a link by now: no run folder, and a rename would go through it.
        if (pastas::tipo(p) != pastas::Tipo::pasta)
            continue;
        try {
            // Out of the run-folder form first; a folder that cannot even be renamed (a file in
            // it held open) stays whole.
            pastas::renomear(p, fora);
        } catch (const std::exception& e) {
            falhas.anotar(p, e);
            continue;
        }
        remover(fora, p, falhas);
    }
}

}  // namespace

void limpar_backups() {
    const long long max_copias = ler_max_copias();
    const fs::path destino = core::config::caminho_backups();

    if (pastas::tipo(destino) == pastas::Tipo::nada) {
        core::log::info(t("log.pasta_backup_inexistente"));
        return;
    }

    core::log::info(t("log.limpando", {{"maximo", max_copias}}));

    // One folder that cannot be read or removed must not keep every other robot's from being
    // pruned: the work goes on, and the first failure is reported at the end.
    Falhas falhas;
    const auto n_manter = static_cast<std::size_t>(max_copias);
    std::vector<fs::path> areas;
    try {
        areas = subpastas(destino);
    } catch (const std::exception& e) {
        falhas.anotar(destino, e);
    }
    for (const fs::path& area_p : areas) {
        std::vector<fs::path> robos;
        try {
            robos = subpastas(area_p);
        } catch (const std::exception& e) {
            falhas.anotar(area_p, e);
            continue;
        }
        for (const fs::path& robo_p : robos) {
            try {
                limpar_robo(robo_p, n_manter, falhas);
            } catch (const std::exception& e) {
                falhas.anotar(robo_p, e);
            }
        }
    }

    if (falhas.primeira)
        throw *falhas.primeira;
    core::log::info(t("log.limpeza_concluida"));
}

}  // namespace core::backup
