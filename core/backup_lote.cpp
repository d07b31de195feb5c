// Batches of robots on a pool of workers, the stop event between robots, and the entry points.
#include "core/backup.h"

#include "core/config.h"
#include "core/ftp.h"
#include "core/i18n.h"
#include "core/log.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

namespace core::backup {

using core::i18n::t;
using json = nlohmann::ordered_json;

namespace {

// An `exception_ptr` cannot be inspected directly, so it is rethrown here to reach its text;
// exceptions of other types get a fixed one.
QString texto_do_erro(const std::exception_ptr& ep) {
    try {
        std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

// A missing or malformed "backup" mapping also gives 3. The value is not limited here:
// `executar_lote` refuses anything below 1.
long long n_workers() {
    auto trava = core::config::trava_dados();
    const json* backup = core::config::membro(core::config::config(), "backup");
    if (!backup || !backup->is_object())
        return 3;
    return core::config::inteiro(*backup, "max_concurrent", 3);
}

namespace interno {

void executar_lote(const std::vector<ItemLote>& robos, const ProgressCb& progress_cb,
                   const StatusCb& status_cb, const MapaPortas& portas) {
    // An empty batch returns before the pool size is read, so it neither throws for a bad limit
    // nor calls `progress_cb`.
    const int total = static_cast<int>(robos.size());
    if (total == 0)
        return;
    // Read once, so a change of the configuration during the batch does not resize the pool.
    const long long n = n_workers();
    if (n < 1)
        throw std::invalid_argument("backup.max_concurrent must be at least 1");

    // Held during the callback as well, so progress calls never overlap and their counts rise one
    // by one.
    std::mutex lock;  // guards done and the per-robot progress calls
    int done = 0;

    std::mutex fila_mutex;  // guards proximo and cancelado
    std::size_t proximo = 0;
    bool cancelado = false;

    // An exception that left a pool thread would end the whole process, so each step in here
    // catches its own.
    auto worker = [&](const ItemLote& item) noexcept {
        const QString& area_nome = item.first;
        const Robo& robo = item.second;
        bool contar = true;
        try {
            // The public entry points pass an empty map, which gives every robot the default port.
            auto p = portas.find(robo.ip);
            backup_robo(area_nome, robo, status_cb,
                        p == portas.end() ? core::ftp::PORTA_PADRAO : p->second);
        } catch (...) {
            // Only thrown errors arrive here, such as a record with `defeito` set; a plain false
            // from `backup_robo` has already been reported and recorded there.
            const QString erro = texto_do_erro(std::current_exception());
            try {
                core::log::exception(t("log.backup_interrompido",
                                       {{"nome", robo.name}, {"ip", robo.ip}, {"erro", erro}}));
                if (status_cb)
                    status_cb(robo.name, robo.ip, QString::fromLatin1(STATUS_ERRO));
                // The exception may have come after `backup_robo` appended its result, for
                // instance while reading the name from the copy; the test avoids a second entry.
                if (!resultados.tem_ip(robo.ip))
                    resultados.append(ResultadoBackup{robo.name, robo.ip, false, 0, false});
            } catch (...) {
                // The catch-all itself failed: that robot is neither counted nor reported.
                contar = false;
                try {
                    core::log::exception(t("log.backup_interrompido",
                                           {{"nome", robo.name},
                                            {"ip", robo.ip},
                                            {"erro", texto_do_erro(std::current_exception())}}));
                } catch (...) {
                }
            }
        }
        if (!contar)
            return;
        try {
            // Failed robots count too. `done` goes up before the callback, so a callback that
            // throws does not lose the count.
            std::lock_guard<std::mutex> g(lock);
            ++done;
            if (progress_cb)
                progress_cb(done, total);
        } catch (...) {
            try {
                core::log::exception(
                    t("log.erro_progresso", {{"erro", texto_do_erro(std::current_exception())}}));
            } catch (...) {
            }
        }
    };

    // Each pool thread takes the next waiting robot; after a robot finishes with the stop
    // event set, the robots not yet started are cancelled.
    auto corpo = [&]() noexcept {
        for (;;) {
            std::size_t i;
            {
                // The lock covers only the claim of an index. The backup itself runs outside it,
                // otherwise the pool would work on one robot at a time.
                std::lock_guard<std::mutex> g(fila_mutex);
                if (cancelado || proximo >= robos.size())
                    return;
                i = proximo++;
            }
            worker(robos[i]);
            // Robots never claimed get no status and no result. With 10 robots, 3 threads and the
            // event set beforehand, each thread claims at most one, which `backup_robo` refuses,
            // and the rest stay untouched.
            if (scheduler_stop.is_set()) {
                std::lock_guard<std::mutex> g(fila_mutex);
                cancelado = true;
            }
        }
    };

    // No more threads than robots: a limit of 8 with 2 robots starts 2.
    const std::size_t n_threads = static_cast<std::size_t>(std::min<long long>(n, total));
    std::vector<std::thread> pool;
    pool.reserve(n_threads);
    try {
        for (std::size_t k = 0; k < n_threads; ++k)
            pool.emplace_back(corpo);
    } catch (...) {
        // A thread could not be created: start nothing more, wait for what runs, report.
        {
            std::lock_guard<std::mutex> g(fila_mutex);
            cancelado = true;
        }
        for (auto& th : pool)
            th.join();
        throw;
    }
    // The threads use this function's locals by reference, so none may outlive it; destroying an
    // unjoined `std::thread` would also end the process.
    for (auto& th : pool)
        th.join();

    // Needs no lock, since every worker has been joined. After a stop `done` may be below `total`,
    // and an exception from this call reaches the caller.
    if (progress_cb)
        progress_cb(done, total);
}

}  // namespace interno

void backup_selecionados(const std::vector<ItemLote>& robos, const ProgressCb& progress_cb,
                         const StatusCb& status_cb) {
    interno::executar_lote(robos, progress_cb, status_cb, {});
}

// The items are copies, so the batch works without the data mutex and later edits of the
// configuration do not reach it.
std::vector<ItemLote> itens_da_config() {
    std::vector<ItemLote> itens;
    auto trava = core::config::trava_dados();
    const json* areas = core::config::membro(core::config::config(), "areas");
    if (!areas)
        return itens;
    if (!areas->is_array())
        throw std::runtime_error("config: 'areas' is not a list");
    for (const json& area : *areas) {
        const json* robots = core::config::membro(area, "robots");
        if (!robots)
            continue;
        if (!robots->is_array())
            throw std::runtime_error("config: an area's 'robots' is not a list");
        for (const json& r : *robots) {
            // The area's name is required, read once per robot.
            const QString nome_area = core::config::qtexto(area.at("name"));
            itens.emplace_back(nome_area, robo_do_lote(r));
        }
    }
    return itens;
}

void backup_todos(const ProgressCb& progress_cb, const StatusCb& status_cb) {
    interno::executar_lote(itens_da_config(), progress_cb, status_cb, {});
}

void backup_area(const QString& nome_area, const ProgressCb& progress_cb, const StatusCb& status_cb) {
    std::vector<ItemLote> itens;
    bool achou = false;
    {
        // This block must end before the batch starts: the workers take the same mutex in
        // `backup_robo` while this thread waits for them, so holding it would block both for good.
        auto trava = core::config::trava_dados();
        const json* areas = core::config::membro(core::config::config(), "areas");
        if (areas && areas->is_array()) {
            // The search ignores letter case, but the items carry the configured spelling: asked
            // for "linha a", they hold "Linha A". The rename after a backup needs that, as it
            // compares the area name exactly.
            const QString alvo = nome_area.toLower();
            for (const json& area : *areas) {
                const QString nome = core::config::qtexto(area.at("name"));
                if (nome.toLower() != alvo)
                    continue;
                // Set before the robots are looked at, so an area without robots is an empty batch
                // and not an unknown area.
                achou = true;
                if (const json* robots = core::config::membro(area, "robots");
                    robots && robots->is_array())
                    for (const json& r : *robots)
                        itens.emplace_back(nome, robo_do_lote(r));
                break;
            }
        }
    }
    if (!achou) {
        core::log::error(t("log.area_nao_encontrada", {{"nome", nome_area}}));
        return;
    }
    interno::executar_lote(itens, progress_cb, status_cb, {});
}

// Runs a single robot on the calling thread, without the pool's catch-all: whatever `backup_robo`
// or a malformed record throws reaches the caller.
void backup_especifico(const QString& nome_robo) {
    std::optional<ItemLote> item;
    {
        auto trava = core::config::trava_dados();
        const json* areas = core::config::membro(core::config::config(), "areas");
        if (areas && areas->is_array()) {
            const QString alvo = nome_robo.toLower();
            for (const json& area : *areas) {
                const json* robots = core::config::membro(area, "robots");
                if (!robots || !robots->is_array())
                    continue;
                for (const json& r : *robots) {
                    // The name matches in any letter case, the ip only exactly. The first match in
                    // configuration order wins, so a name used in two areas selects the earlier
                    // one.
                    const bool casa =
                        core::config::qtexto(r.at("name")).toLower() == alvo ||
                        core::config::qtexto(r.at("ip")) == nome_robo;
                    if (casa) {
                        item.emplace(core::config::qtexto(area.at("name")), robo_de_json(r));
                        break;
                    }
                }
                // The break above leaves only the inner loop; this one ends the walk over the
                // areas.
                if (item)
                    break;
            }
        }
    }
    if (!item) {
        core::log::error(t("log.robo_nao_encontrado", {{"nome", nome_robo}}));
        return;
    }
    // The data mutex is free again by now, so the configuration stays usable during the download.
    backup_robo(item->first, item->second);
}

}  // namespace core::backup
