#pragma once
// Run-folder names and forms.
//
// A run folder is reserved under its partial name ("<stamp>.parcial"), written, then concluded
// under its final name when the copy ended well, or left partial. The final name is the plain
// "<stamp>" when every file and folder the listings named arrived whole, and "<stamp>.lacunas"
// when some did not. A folder being removed by a pruning carries ".removendo" after any of
// these forms.
#include <QString>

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

}  // namespace core::backup
