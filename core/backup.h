#pragma once
// Backup engine: one robot, batches on a pool, the stop event, the results list and pruning.
#include "core/execucao.h"
#include "core/nomes_execucao.h"
#include "core/pastas_em_uso.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

namespace core::backup {

// Status values handed to status_cb and keyed on by the row colours.
inline constexpr const char* STATUS_INICIADO = "iniciado";
inline constexpr const char* STATUS_CONCLUIDO = "concluido";
inline constexpr const char* STATUS_INCOMPLETO = "incompleto";
inline constexpr const char* STATUS_ERRO = "erro";

// A robot record of an area's "robots". An empty user or password means the configuration's
// ftp_default_user / ftp_default_password.
struct Robo {
    QString name;
    QString ip;
    QString user;
    QString password;
    // Set when the configuration record lacks a usable name or ip: that robot's backup fails
    // with this text as its error (the batch's catch-all reports it), the others go on.
    QString defeito = {};
};

// Reads a record of config's "robots" (name and ip required: throws nlohmann::json::exception
// or std::runtime_error when missing or not text; user and password optional).
Robo robo_de_json(const nlohmann::ordered_json& registro);
// The same for a batch item: never throws; a record robo_de_json refuses comes back with the
// texts it has and `defeito` set.
Robo robo_do_lote(const nlohmann::ordered_json& registro);

// One robot's outcome.
struct ResultadoBackup {
    QString nome;  // the name the record held when the run started
    QString ip;
    bool sucesso = false;  // the download ran to its end (complete or incomplete)
    long long total = 0;   // files copied
    bool completo = false; // "STARTUP.cod" directly in the run folder
};

// A flag any thread may set, clear, test and wait for.
class Evento {
public:
    void set();
    void clear();
    bool is_set() const;
    // Waits until set or until the time has passed; returns is_set().
    bool wait(std::chrono::milliseconds limite);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool marcado_ = false;
};

// The results list; every operation is indivisible with respect to the others.
class Resultados {
public:
    void clear();
    void append(const ResultadoBackup& r);
    std::vector<ResultadoBackup> snapshot() const;
    std::size_t size() const;
    bool tem_ip(const QString& ip) const;

private:
    mutable std::mutex mutex_;
    std::vector<ResultadoBackup> itens_;
};

// Module-wide state, never replaced. The engine only tests scheduler_stop; the window clears
// it before each batch or schedule and sets it on Stop and on exit. The engine never clears
// resultados; the window's batch and schedule threads do before each run.
extern Evento scheduler_stop;
extern Resultados resultados;

// Called on pool threads (progress also once more on the calling thread at the end).
using ProgressCb = std::function<void(int done, int total)>;
using StatusCb = std::function<void(const QString& nome, const QString& ip, const QString& status)>;

// A batch item: (area name, copy of the robot record). The rename after a backup finds the
// live record again by area name, ip and old name.
using ItemLote = std::pair<QString, Robo>;

// One robot. True when the download ran to its end (complete or incomplete, whatever the
// rename did); false when stopped before the start, the connection or login failed, the
// download was aborted or a name was unsafe. Unexpected errors are thrown (the batch worker
// catches them). A run that copied no file leaves no run folder, however it ended (nor the
// area and robot folders it made); a run cut short keeps its folder under the partial name, and
// one that ended with files missing takes the name with gaps (core/nomes_execucao.h).
bool backup_robo(const QString& area_nome, const Robo& robot, const StatusCb& status_cb = {});

// Batches. Return when every robot that started has finished. Throw std::invalid_argument
// before any robot starts when backup.max_concurrent is below 1.
void backup_selecionados(const std::vector<ItemLote>& robos, const ProgressCb& progress_cb = {},
                         const StatusCb& status_cb = {});
void backup_todos(const ProgressCb& progress_cb = {}, const StatusCb& status_cb = {});
void backup_area(const QString& nome_area, const ProgressCb& progress_cb = {},
                 const StatusCb& status_cb = {});
void backup_especifico(const QString& nome_robo);

// Every robot of config's "areas" as batch items, in configuration order (takes the data mutex).
// An area with robots but without a name throws; a malformed robot record becomes an item
// whose backup fails alone.
std::vector<ItemLote> itens_da_config();

// Pool size: backup.max_concurrent, 3 when absent.
long long n_workers();

// Prunes every robot folder under the backup root down to its newest backup.max_copies run
// folders, cut-short ones and ones with gaps counted. Beyond the limit the newest whole copy (a
// plain-named run with "STARTUP.cod" at its top: every file arrived) stays too when none of the
// kept ones is whole; where there is none, the newest complete one (with gaps, "STARTUP.cod" at
// its top) stays when none of the kept ones is complete. A run folder a running copy writes
// into (reserved before it exists, even while this pruning works, until its run ends) is
// neither counted nor touched: it is no copy yet and never pushes a whole one out, so a robot
// folder may keep max_copies copies besides its running ones. A pruning of a robot folder never
// runs at once with a rename of it (core/pastas_em_uso.h). A run folder is taken out of the
// run-folder form before it is removed, so one whose removal stops part-way never looks like a
// copy; such leftovers go at the next pruning. A folder that cannot be read or removed does not
// stop the others: the pruning goes on, then throws ErroLimpeza naming the first one. A missing
// "backup" mapping is thrown before anything is touched.
struct ErroLimpeza : std::runtime_error {
    ErroLimpeza(const QString& pasta, const QString& erro)
        : std::runtime_error(erro.toStdString()), pasta(pasta), erro(erro) {}
    QString pasta;  // the folder that could not be read or removed
    QString erro;   // the system's reason
};
void limpar_backups();

// For tests and the benchmark only: the FTP port of each robot address (21 when absent).
// Robot records carry no port; no outside input reaches these overloads.
using MapaPortas = std::map<QString, std::uint16_t>;
namespace interno {
bool backup_robo(const QString& area_nome, const Robo& robot, const StatusCb& status_cb,
                 std::uint16_t porta);
void executar_lote(const std::vector<ItemLote>& robos, const ProgressCb& progress_cb,
                   const StatusCb& status_cb, const MapaPortas& portas);
// For tests only, set while no backup or pruning runs. Called by a pruning for each folder it is
// about to remove (already under ".removendo").
extern std::function<void(const std::filesystem::path& pasta)> antes_de_remover;
}  // namespace interno

}  // namespace core::backup
