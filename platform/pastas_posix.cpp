#include "platform/pastas.h"

#include "platform/texto_erro.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <random>

namespace plataforma::pastas {

namespace {

[[noreturn]] void falhar(int e, const fs::path& p) {
    const std::error_code codigo(e, std::generic_category());
    if (e == EEXIST)
        throw ErroExistente(codigo, p);
    throw ErroArquivo(codigo, p);
}

std::string hex_aleatorio() {
    static thread_local std::mt19937_64 gerador{std::random_device{}()};
    static const char* digitos = "0123456789abcdef";
    std::string r;
    auto v = gerador();
    for (int i = 0; i < 16; ++i, v >>= 4)
        r.push_back(digitos[v & 15]);
    return r;
}

}  // namespace

Tipo tipo(const fs::path& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0)
        return Tipo::nada;
    if (S_ISLNK(st.st_mode))
        return Tipo::link;
    if (S_ISDIR(st.st_mode))
        return Tipo::pasta;
    if (S_ISREG(st.st_mode))
        return Tipo::arquivo;
    return Tipo::outro;
}

std::vector<Item> listar(const fs::path& pasta) {
    DIR* d = ::opendir(pasta.c_str());
    if (!d)
        falhar(errno, pasta);
    std::vector<Item> r;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            const int err = errno;
            ::closedir(d);
            if (err)
                falhar(err, pasta);
            return r;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        r.push_back({fs::path(e->d_name), tipo(pasta / e->d_name)});
    }
}

bool criar_pasta(const fs::path& p) {
    if (::mkdir(p.c_str(), 0777) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    falhar(errno, p);
}

void remover_arquivo(const fs::path& p) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT)
        falhar(errno, p);
}

void remover_pasta(const fs::path& p) {
    if (::rmdir(p.c_str()) != 0 && errno != ENOENT)
        falhar(errno, p);
}

void renomear(const fs::path& de, const fs::path& para, bool substituir_arquivo) {
    if (substituir_arquivo && tipo(de) != Tipo::pasta) {
        const Tipo alvo = tipo(para);
        if (alvo != Tipo::pasta && ::rename(de.c_str(), para.c_str()) == 0)
            return;
        if (alvo == Tipo::pasta)
            falhar(EISDIR, para);
        falhar(errno, de);
    }
    if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace flag (some network ones). A new hard link never
        // replaces anything either; a folder, or a file where links cannot be made, is looked
        // for first and then renamed.
        if (tipo(de) != Tipo::pasta) {
            if (::link(de.c_str(), para.c_str()) == 0) {
                if (::unlink(de.c_str()) == 0)
                    return;
                err = errno;
                ::unlink(para.c_str());
                falhar(err, de);
            }
            err = errno;
            if (err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != EXDEV)
                falhar(err, err == EEXIST ? para : de);
        }
        if (tipo(para) != Tipo::nada)
            falhar(EEXIST, para);
        if (::rename(de.c_str(), para.c_str()) == 0)
            return;
        err = errno;
    }
    falhar(err, err == EEXIST ? para : de);
}

ArquivoNovo::ArquivoNovo(const fs::path& pasta) {
    for (int tentativa = 0;; ++tentativa) {
        caminho_ = pasta / (".quorvex-" + hex_aleatorio() + ".tmp");
        const int fd = ::open(caminho_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            h_ = fd;
            return;
        }
        if (errno != EEXIST || tentativa >= 16)
            falhar(errno, caminho_);
    }
}

ArquivoNovo::~ArquivoNovo() {
    if (h_ >= 0)
        ::close(static_cast<int>(h_));
}

void ArquivoNovo::escrever(const char* dados, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(static_cast<int>(h_), dados, n);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            falhar(errno, caminho_);
        }
        dados += k;
        n -= static_cast<std::size_t>(k);
    }
}

void ArquivoNovo::fechar() {
    if (h_ < 0)
        return;
    const int fd = static_cast<int>(h_);
    h_ = -1;
    // A delayed allocation failure (a full disk on some file systems) shows only here.
    if (::close(fd) != 0 && errno != EINTR)
        falhar(errno, caminho_);
}

namespace {

// The folder itself, opened for an fsync or a syncfs.
int abrir_pasta(const fs::path& pasta) {
    const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        falhar(errno, pasta);
    return fd;
}

}  // namespace

void sincronizar_dados(const fs::path& pasta) {
    const int fd = abrir_pasta(pasta);
    // One call for every file of the run: cheaper than an fsync per file.
    const int r = ::syncfs(fd);
    const int e = errno;
    ::close(fd);
    if (r != 0)
        falhar(e, pasta);
}

void sincronizar_pasta(const fs::path& pasta) {
    const int fd = abrir_pasta(pasta);
    const int r = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    // Some file systems cannot sync a folder: nothing more to do there.
    if (r != 0 && e != EINVAL && e != ENOTSUP)
        falhar(e, pasta);
}

}  // namespace plataforma::pastas
