#pragma once
// The run folder of one backup and the robot folders in use.
//
// A run folder has one life: reserved under its partial name ("<stamp>.parcial"), written, then
// concluded under its final name when the copy ended well, or left partial. The final name is
// the plain "<stamp>" when every file and folder the listings named arrived whole, and
// "<stamp>.lacunas" when some did not. A folder being removed by a pruning carries ".removendo"
// after any of these forms.
//
// A robot folder is shared by the runs writing into it (two robots of one area with one name
// share it), a rename after the controller's name and a pruning. Runs write side by side; a
// rename and a pruning of one robot folder never run at once, and a rename never moves a folder
// another run is writing into.
#include <QString>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

namespace core::backup {

// True when `nome` is a run-folder name as the backup writes it ("%Y%m%d_%H%M%S", optionally
// followed by "_N" when another run took the same second).
bool nome_de_execucao(const QString& nome);
// A run folder keeps this suffix after its name until its copy ended well: one still holding
// it was cut short (or is running) and is never taken for a complete copy.
inline constexpr const char* SUFIXO_PARCIAL = ".parcial";
bool nome_de_execucao_parcial(const QString& nome);
// A run that ended well while some files or folders the listings named did not arrive whole
// takes this suffix in place of the plain name: a copy with gaps, never the only one trusted.
inline constexpr const char* SUFIXO_LACUNAS = ".lacunas";
bool nome_de_execucao_lacunas(const QString& nome);
// A run folder being removed: whatever a removal stopped part-way leaves is no run folder any
// more, and the next pruning takes it away.
inline constexpr const char* SUFIXO_REMOVENDO = ".removendo";
bool nome_removendo(const QString& nome);

enum class FormaExecucao {
    nenhuma,  // not a run folder
    inteira,  // plain name: every file arrived (a run folder of an earlier version too)
    lacunas,  // ended well, some files missing
    parcial,  // cut short or still running
};
FormaExecucao forma_de_execucao(const QString& nome);

// A run writing into a robot folder, registered for as long as the object lives.
class RegistroPasta {
public:
    explicit RegistroPasta(const std::filesystem::path& pasta_robo);
    ~RegistroPasta();
    RegistroPasta(const RegistroPasta&) = delete;
    RegistroPasta& operator=(const RegistroPasta&) = delete;

private:
    QString chave_;
};

// One run folder: reserved by the constructor under pasta_robo (created exclusively as
// "<base>.parcial", or "<base>_02.parcial", ... when a run of the same robot folder took the same
// second), written by the caller, concluded by concluir(). A run that copied no file leaves no
// run folder at all (an empty one would count as the newest copy and push a real one out at the
// next pruning); the area and robot folders this run made go too when they stay empty.
class PastaExecucao {
public:
    PastaExecucao(const std::filesystem::path& pasta_area, const std::filesystem::path& pasta_robo,
                  const QString& base);
    ~PastaExecucao();  // ends the run: removes what holds no file (see above); never throws
    PastaExecucao(const PastaExecucao&) = delete;
    PastaExecucao& operator=(const PastaExecucao&) = delete;

    const std::filesystem::path& caminho() const { return pasta_; }
    // After a copy that ended well: the files' data go to stable storage, then the folder takes
    // its final name (with SUFIXO_LACUNAS when `falhas` > 0). A folder without files keeps its
    // partial name and goes when the run ends. Returns the folder's path from then on.
    const std::filesystem::path& concluir(long long falhas);

private:
    std::filesystem::path area_, robo_, pasta_;
    bool area_nova_ = false, robo_nova_ = false;
};

// Held while the robot folder `de` is renamed to `para` in its area: waits while a pruning holds
// either folder, then throws std::runtime_error ("erro.pasta_em_uso", naming the folder in use)
// when a run other than the caller's own (registered on `de`) writes into either. While it
// lives no run registers on them and no pruning starts on them.
class RenomeacaoPasta {
public:
    RenomeacaoPasta(const std::filesystem::path& de, const std::filesystem::path& para);
    RenomeacaoPasta(const RenomeacaoPasta&) = delete;
    RenomeacaoPasta& operator=(const RenomeacaoPasta&) = delete;
    // The rename itself: never replaces or merges into an existing folder; a change of letter
    // case only is made too.
    void renomear();

private:
    std::unique_lock<std::mutex> trava_;
    std::filesystem::path de_, para_;
};

// Held by a pruning over one robot folder: waits while a rename or another pruning holds it.
class LimpezaPasta {
public:
    explicit LimpezaPasta(const std::filesystem::path& pasta_robo);
    ~LimpezaPasta();
    LimpezaPasta(const LimpezaPasta&) = delete;
    LimpezaPasta& operator=(const LimpezaPasta&) = delete;

private:
    QString chave_;
};

namespace interno {
// For tests only, set while no backup or pruning runs. Called, with no lock held, by a rename
// that finds a pruning holding its robot folder, once, just before it waits.
extern std::function<void(const std::filesystem::path& pasta_robo)> ao_esperar_pasta;
// Called by a pruning for each folder it is about to remove (already under ".removendo").
extern std::function<void(const std::filesystem::path& pasta)> antes_de_remover;
}  // namespace interno

}  // namespace core::backup
