#include "platform/arquivos.h"

#include "platform/texto_erro.h"

#include <windows.h>

#include <system_error>

namespace plataforma {

namespace fs = std::filesystem;

void substituir_arquivo(const fs::path& novo, const fs::path& alvo) {
    // The data must reach the disk before the name does: write-through covers only the rename.
    HANDLE h = CreateFileW(novo.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h)) {
        const DWORD e = GetLastError();
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        throw ErroArquivos(std::error_code(static_cast<int>(e), std::system_category()), novo);
    }
    CloseHandle(h);
    if (!MoveFileExW(novo.c_str(), alvo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw ErroArquivos(std::error_code(static_cast<int>(GetLastError()), std::system_category()), novo, alvo);
}

}  // namespace plataforma
