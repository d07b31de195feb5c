// Pruning of old copies: each robot folder keeps its newest max_copies run folders.
#include "core/backup.h"

#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"

#include <QList>

#include <algorithm>
#include <filesystem>

namespace core::backup {

namespace fs = std::filesystem;
using core::caminhos::para_qstring;
using core::i18n::t;
using json = nlohmann::ordered_json;

namespace {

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
    for (const fs::directory_entry& e : fs::directory_iterator(pasta)) {
        if (e.is_symlink() || !e.is_directory())
            continue;
        itens.emplace_back(chave_ordem(e.path()), e.path());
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

}  // namespace

void limpar_backups() {
    const long long max_copias = ler_max_copias();
    const fs::path destino = core::config::caminho_backups();

    if (!fs::exists(destino)) {
        core::log::info(t("log.pasta_backup_inexistente"));
        return;
    }

    core::log::info(t("log.limpando", {{"maximo", max_copias}}));

    for (const fs::path& area_p : subpastas(destino)) {
        for (const fs::path& robo_p : subpastas(area_p)) {
            // Only folders named as the backup names its runs are counted and removed.
            std::vector<fs::path> backups;
            for (fs::path& p : subpastas(robo_p))
                if (nome_de_execucao(para_qstring(p.filename())))
                    backups.push_back(std::move(p));
            if (static_cast<long long>(backups.size()) <= max_copias)
                continue;
            std::reverse(backups.begin(), backups.end());  // newest first
            const auto n_manter = static_cast<std::size_t>(max_copias);
            // Failed or incomplete runs after the last good copy must not push it out: the
            // newest complete copy stays, beyond the limit when it has to.
            auto completa = [](const fs::path& p) {
                std::error_code ec;
                return fs::is_regular_file(p / "STARTUP.cod", ec);
            };
            if (std::none_of(backups.begin(), backups.begin() + n_manter, completa)) {
                const auto boa = std::find_if(backups.begin() + n_manter, backups.end(), completa);
                if (boa != backups.end()) {
                    core::log::info(t("log.mantida_completa", {{"caminho", para_qstring(*boa)}}));
                    backups.erase(boa);
                }
            }
            for (std::size_t i = n_manter; i < backups.size(); ++i) {
                // remove_all removes a link inside a run folder, never what it points to.
                fs::remove_all(backups[i]);
                core::log::info(t("log.removido", {{"caminho", para_qstring(backups[i])}}));
            }
        }
    }

    core::log::info(t("log.limpeza_concluida"));
}

}  // namespace core::backup
