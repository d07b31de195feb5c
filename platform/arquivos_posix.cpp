#include "platform/arquivos.h"

#include "platform/texto_erro.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace plataforma {

namespace fs = std::filesystem;

void substituir_arquivo(const fs::path& novo, const fs::path& alvo) {
    // The data must reach the disk before the name does, or a crash could leave an empty file.
    int fd = ::open(novo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        throw ErroArquivos(std::error_code(e, std::generic_category()), novo);
    }
    ::close(fd);
    if (::rename(novo.c_str(), alvo.c_str()) != 0)
        throw ErroArquivos(std::error_code(errno, std::generic_category()), novo, alvo);
    const fs::path pasta = alvo.has_parent_path() ? alvo.parent_path() : fs::path(".");
    int dfd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace plataforma
