#include "platform/arquivos.h"

#include <windows.h>

#include <system_error>

namespace plataforma {

namespace fs = std::filesystem;

void substituir_arquivo(const fs::path& novo, const fs::path& alvo) {
    // Write-through: the rename returns once it is on disk, data included.
    if (!MoveFileExW(novo.c_str(), alvo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw fs::filesystem_error("cannot replace the file", novo, alvo,
                                   std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

}  // namespace plataforma
