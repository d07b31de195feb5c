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

// A refusal of the name itself, as a creation under it answers: ntfs-3g mounted with
// windows_names gives EINVAL for "CON.VAR" or "a|b.pdl", exFAT through FUSE ENOENT for "a|b.pdl"
// while the folder is there; any file system ENAMETOOLONG or EILSEQ.
bool recusado(int e, const fs::path& p) {
    if (e == EINVAL || e == ENAMETOOLONG || e == EILSEQ)
        return true;
    return e == ENOENT && tipo(p.parent_path()) == Tipo::pasta;
}

[[noreturn]] void falhar_criacao(int e, const fs::path& p) {
    if (recusado(e, p))
        throw ErroNomeRecusado(std::error_code(e, std::generic_category()), p);
    falhar(e, p);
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
    falhar_criacao(errno, p);
}

void remover_arquivo(const fs::path& p) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT)
        falhar(errno, p);
}

void remover_pasta(const fs::path& p) {
    if (::rmdir(p.c_str()) != 0 && errno != ENOENT)
        falhar(errno, p);
}

namespace {

// The rename where the file system has no no-replace flag: the name is reserved by an exclusive
// creation of its own (a file, or an empty folder for a folder), which the file system refuses
// when anything of that name stands and which tells a refused name; the rename then goes over
// that placeholder only. A file goes by a new hard link first where links exist: nothing stands
// under the name meanwhile.
void renomear_sem_opcao(const fs::path& de, const fs::path& para) {
    const bool pasta = tipo(de) == Tipo::pasta;
    if (!pasta) {
        if (::link(de.c_str(), para.c_str()) == 0) {
            if (::unlink(de.c_str()) == 0)
                return;
            const int err = errno;
            ::unlink(para.c_str());
            falhar(err, de);
        }
        if (errno == EEXIST)
            falhar(EEXIST, para);
        // No links here (exFAT through FUSE: EPERM), or a name refused (ntfs-3g: EINVAL): the
        // reservation tells which.
    }
    if (pasta) {
        if (::mkdir(para.c_str(), 0700) != 0)
            falhar_criacao(errno, para);
    } else {
        const int fd = ::open(para.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            falhar_criacao(errno, para);
        ::close(fd);
    }
    // Over the placeholder alone: a folder replaces an empty folder only, and one that something
    // was put into meanwhile (ENOTEMPTY) stays.
    if (::rename(de.c_str(), para.c_str()) == 0)
        return;
    const int err = errno;
    pasta ? ::rmdir(para.c_str()) : ::unlink(para.c_str());
    if (err == ENOTEMPTY || err == EEXIST)
        falhar(EEXIST, para);
    falhar(err, de);
}

}  // namespace

void renomear(const fs::path& de, const fs::path& para) {
    if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0)
        return;
    const int err = errno;
    // EINVAL is both "no such flag here" (FUSE, some network file systems) and a name refused
    // (ntfs-3g's windows_names); ENOENT may be a refused name as well: the fallback tells.
    if (err == EINVAL || err == ENOSYS || err == ENOENT)
        return renomear_sem_opcao(de, para);
    if (err == ENAMETOOLONG || err == EILSEQ)
        throw ErroNomeRecusado(std::error_code(err, std::generic_category()), para);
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
