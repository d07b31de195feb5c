#include "platform/arquivos.h"

#include "platform/texto_erro.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace plataforma {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void lancar(int e, const fs::path& p) {
    throw ErroArquivo(std::error_code(e ? e : EIO, std::generic_category()), p);
}

// "<name>.tmp-" and a random 64-bit number in lower-case hexadecimal, no leading zero.
fs::path nome_unico(const fs::path& alvo) {
    static thread_local std::mt19937_64 gerador{std::random_device{}()};
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(gerador()));
    fs::path nome = alvo.filename();
    nome += std::string(".tmp-") + hex;
    return alvo.parent_path() / nome;
}

}  // namespace

GravacaoSegura::GravacaoSegura(const fs::path& alvo, const Opcoes& opcoes) : alvo_(alvo) {
    mode_t modo = 0666;
    if (opcoes.privado) {
        struct stat st;
        modo = (::stat(alvo.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? (st.st_mode & 07777) : 0600;
    }
    for (int tentativa = 0;; ++tentativa) {
        if (opcoes.temporario.empty()) {
            temporario_ = nome_unico(alvo);
        } else {
            temporario_ = alvo.parent_path() / opcoes.temporario;
            // A stale one (an earlier run killed midway, or anything planted there) goes first:
            // the new file is created, never opened through a link.
            struct stat st;
            if (::lstat(temporario_.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    lancar(EISDIR, temporario_);
                if (::unlink(temporario_.c_str()) != 0 && errno != ENOENT)
                    lancar(errno, temporario_);
            }
        }
        const int fd = ::open(temporario_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
        if (fd >= 0) {
            h_ = fd;
            ativa_ = true;
            break;
        }
        if (errno != EEXIST || tentativa >= 16)
            lancar(errno, temporario_);
    }
    // The mode asked for, whatever the umask: an existing config.json keeps its own.
    if (opcoes.privado && ::fchmod(static_cast<int>(h_), modo) != 0) {
        const int e = errno;
        descartar();
        lancar(e, temporario_);
    }
}

void GravacaoSegura::escrever(const char* dados, std::size_t n) {
    if (!ativa_ || h_ < 0)
        lancar(EBADF, temporario_);
    while (n > 0) {
        const ssize_t k = ::write(static_cast<int>(h_), dados, n);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            descartar();
            lancar(e, temporario_);
        }
        dados += k;
        n -= static_cast<std::size_t>(k);
    }
}

void GravacaoSegura::concluir() {
    if (!ativa_ || h_ < 0)
        lancar(EBADF, temporario_);
    const int fd = static_cast<int>(h_);
    // The data must reach the disk before the name does, or a crash could leave an empty file.
    // A delayed allocation failure (a full disk on some file systems) shows here or at close.
    if (::fsync(fd) != 0) {
        const int e = errno;
        descartar();
        lancar(e, temporario_);
    }
    h_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int e = errno;
        descartar();
        lancar(e, temporario_);
    }
    if (::rename(temporario_.c_str(), alvo_.c_str()) != 0) {
        const int e = errno;
        descartar();
        lancar(e, alvo_);
    }
    ativa_ = false;
    const fs::path pasta = alvo_.has_parent_path() ? alvo_.parent_path() : fs::path(".");
    const int dfd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void GravacaoSegura::descartar() noexcept {
    if (h_ >= 0) {
        ::close(static_cast<int>(h_));
        h_ = -1;
    }
    if (ativa_) {
        ::unlink(temporario_.c_str());
        ativa_ = false;
    }
}

}  // namespace plataforma
