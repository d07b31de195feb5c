#pragma once
// The run folder of one backup.
//
// A run folder has one life: reserved under its partial name, written, then concluded under its
// final name when the copy ended well, or left partial (names and forms: core/nomes_execucao.h).
#include "core/pastas_em_uso.h"

#include <QString>

#include <filesystem>
#include <memory>

namespace plataforma::pastas {
class Descarga;
}

namespace core::backup {

// One run folder: reserved by the constructor under pasta_robo (created exclusively as
// "<base>.parcial", or "<base>_02.parcial", ... when a run of the same robot folder took the same
// second), written by the caller, concluded by concluir(). A run that copied no file leaves no
// run folder at all (an empty one would count as the newest copy and push a real one out at the
// next pruning); the area and robot folders this run made go too when they stay empty.
// `registro` is the caller's registration on pasta_robo and outlives the object: every name the
// folder takes is reserved in it before the folder has it, so a pruning never takes the folder
// while the run lives.
class PastaExecucao {
public:
    PastaExecucao(RegistroExecucao& registro, const std::filesystem::path& pasta_area,
                  const std::filesystem::path& pasta_robo, const QString& base);
    ~PastaExecucao();  // ends the run: removes what holds no file (see above); never throws
    PastaExecucao(const PastaExecucao&) = delete;
    PastaExecucao& operator=(const PastaExecucao&) = delete;

    const std::filesystem::path& caminho() const { return pasta_; }
    // After a copy that ended well: the files' data go to stable storage (a failure there is
    // thrown and the folder stays partial), then the folder takes its final name (with SUFIXO_LACUNAS when `falhas` > 0). A folder without files keeps its
    // partial name and goes when the run ends. Returns the folder's path from then on.
    const std::filesystem::path& concluir(long long falhas);

private:
    RegistroExecucao& registro_;
    std::filesystem::path area_, robo_, pasta_;
    bool area_nova_ = false, robo_nova_ = false;
    // From the reservation to the conclusion: the flush of every file written into the folder.
    std::unique_ptr<plataforma::pastas::Descarga> descarga_;
};

}  // namespace core::backup
