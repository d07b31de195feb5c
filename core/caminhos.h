#pragma once
// Names that become paths, and conversions between QString and filesystem paths.
#include <QString>
#include <filesystem>

namespace core::caminhos {

namespace fs = std::filesystem;

// True when `nome` is one safe path component on this system: not empty, not "." or "..", no
// "/", "\", ":" or control character, not longer than one folder name may be here
// (MAX_COMPONENTE UTF-16 units on Windows, bytes of UTF-8 elsewhere), and on Windows also none
// of <>"|?*, no trailing dot or space and no reserved device name (CON, NUL, COM1, ...).
inline constexpr qsizetype MAX_COMPONENTE = 255;
bool nome_seguro(const QString& nome);
// The same rules without the length bound: a controller's file whose name is too long here is
// a copy that fails, not a name to pass over.
bool nome_seguro_sem_limite(const QString& nome);

// True when `caminho` (made absolute, "." and ".." resolved lexically) lies under `raiz`.
bool dentro_de(const fs::path& raiz, const fs::path& caminho);

inline fs::path para_path(const QString& s) { return fs::path(s.toStdU16String()); }
inline QString para_qstring(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

}  // namespace core::caminhos
