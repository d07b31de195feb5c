#pragma once
// The registry of robot folders in use.
//
// A robot folder is shared by the runs writing into it (two robots of one area with one name
// share it), a rename after the controller's name and a pruning. Runs write side by side; a
// rename and a pruning of one robot folder never run at once, a rename never moves a folder
// another run is writing into, and a pruning never takes a run folder a run has reserved.
#include <QString>

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace core::backup {

// A run writing into a robot folder, registered for as long as the object lives.
class RegistroExecucao {
public:
    explicit RegistroExecucao(const std::filesystem::path& pasta_robo);
    ~RegistroExecucao();  // frees every name it reserved
    RegistroExecucao(const RegistroExecucao&) = delete;
    RegistroExecucao& operator=(const RegistroExecucao&) = delete;

    // The name of a run folder in the robot folder this run is about to create or rename into,
    // reserved before the folder has it: no pruning touches a folder of that name while the
    // reservation lives (it ends with the registration, or by liberar_nome).
    void reservar_nome(const QString& nome);
    void liberar_nome(const QString& nome);

private:
    QString chave_;
    std::vector<QString> nomes_;
};

// The names of the run folders that runs registered on `pasta_robo` have reserved.
std::set<QString> nomes_em_escrita(const std::filesystem::path& pasta_robo);
// The same names' keys: `nome` is reserved when nomes_em_escrita() holds chave_nome(nome).
QString chave_nome(const QString& nome);

// Exclusive hold for renaming the robot folder `de` to `para` in its area: waits while a pruning
// holds either folder, then throws std::runtime_error ("erro.pasta_em_uso", naming the folder in
// use) when a run other than the caller's own (registered on `de`) writes into either. While it
// lives no run registers on them and no pruning starts on them.
class ExclusividadeRenomeacao {
public:
    ExclusividadeRenomeacao(const std::filesystem::path& de, const std::filesystem::path& para);
    ExclusividadeRenomeacao(const ExclusividadeRenomeacao&) = delete;
    ExclusividadeRenomeacao& operator=(const ExclusividadeRenomeacao&) = delete;
    // The rename itself: never replaces or merges into an existing folder; a change of letter
    // case only is made too.
    void renomear();

private:
    std::unique_lock<std::mutex> trava_;
    std::filesystem::path de_, para_;
};

// Exclusive hold of a pruning over one robot folder: waits while a rename or another pruning
// holds it.
class ExclusividadeLimpeza {
public:
    explicit ExclusividadeLimpeza(const std::filesystem::path& pasta_robo);
    ~ExclusividadeLimpeza();
    ExclusividadeLimpeza(const ExclusividadeLimpeza&) = delete;
    ExclusividadeLimpeza& operator=(const ExclusividadeLimpeza&) = delete;

private:
    QString chave_;
};

// Calls `f` under the registry's lock when no run but the caller's own (registered) writes
// into `pasta_robo` and no pruning holds it: none starts on it while `f` runs.
void se_so_desta_execucao(const std::filesystem::path& pasta_robo, const std::function<void()>& f);

namespace interno {
// For tests only, set while no backup or pruning runs. Called, with no lock held, by a rename
// that finds a pruning holding its robot folder, once, just before it waits.
extern std::function<void(const std::filesystem::path& pasta_robo)> ao_esperar_pasta;
}  // namespace interno

}  // namespace core::backup
