#include "platform/pastas.h"

#include "platform/pastas_interno.h"
#include "platform/texto_erro.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

void substituir_arquivo(const fs::path& de, const fs::path& para) {
    if (tipo(para) == Tipo::pasta)
        falhar(EEXIST, para);
    if (::rename(de.c_str(), para.c_str()) != 0)
        falhar(errno, para);
}

ArquivoNovo::ArquivoNovo(const fs::path& pasta) : ArquivoNovo(pasta, Opcoes{}) {}

ArquivoNovo::ArquivoNovo(const fs::path& pasta, const Opcoes& opcoes) {
    const mode_t modo = opcoes.modo >= 0 ? static_cast<mode_t>(opcoes.modo) : 0666;
    for (int tentativa = 0;; ++tentativa) {
        if (opcoes.nome.empty()) {
            caminho_ = pasta / (".quorvex-" + descarga::hex_aleatorio() + ".tmp");
        } else {
            caminho_ = pasta / opcoes.nome;
            // A stale one (an earlier run killed midway, or anything planted there) goes first:
            // the new file is created, never opened through a link.
            struct stat st;
            if (::lstat(caminho_.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    falhar(EISDIR, caminho_);
                if (::unlink(caminho_.c_str()) != 0 && errno != ENOENT)
                    falhar(errno, caminho_);
            }
        }
        const int fd = ::open(caminho_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
        if (fd >= 0) {
            h_ = fd;
            break;
        }
        if (errno != EEXIST || tentativa >= 16)
            falhar(errno, caminho_);
    }
    // The mode asked for, whatever the umask.
    if (opcoes.modo >= 0 && ::fchmod(static_cast<int>(h_), modo) != 0) {
        const int e = errno;
        ::close(static_cast<int>(h_));
        h_ = -1;
        ::unlink(caminho_.c_str());
        falhar(e, caminho_);
    }
    descarga_ = descarga::cobrindo(pasta);
}

ArquivoNovo::~ArquivoNovo() {
    if (h_ >= 0)
        ::close(static_cast<int>(h_));
}

void ArquivoNovo::escrever(const char* dados, std::size_t n) {
    if (h_ < 0)
        falhar(EBADF, caminho_);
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
    if (descarga_ && descarga_->por_arquivo) {
        descarga::entregar(*descarga_, fd, caminho_);
        return;
    }
    // A delayed allocation failure (a full disk on some file systems) shows only here.
    if (::close(fd) != 0 && errno != EINTR)
        falhar(errno, caminho_);
}

void ArquivoNovo::fechar_no_disco() {
    if (h_ < 0)
        falhar(EBADF, caminho_);
    const int fd = static_cast<int>(h_);
    h_ = -1;
    // The data reach the disk before the name does, or a crash could leave an empty file.
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        falhar(e, caminho_);
    }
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

// File systems where syncfs reaches no daemon or server, or reports nothing of it: there each
// file's own fsync is what reaches the disk (and tells of its failure).
bool syncfs_nao_responde(long tipo) {
    switch (static_cast<unsigned long>(tipo) & 0xFFFFFFFFul) {
    case 0x65735546:  // FUSE (ntfs-3g, exfat-fuse, sshfs, ...)
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x01021997:  // 9p
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x20030528:  // OrangeFS
        return true;
    default:
        return false;
    }
}

}  // namespace

namespace descarga {

std::string hex_aleatorio() {
    static thread_local std::mt19937_64 gerador{std::random_device{}()};
    static const char* digitos = "0123456789abcdef";
    std::string r;
    auto v = gerador();
    for (int i = 0; i < 16; ++i, v >>= 4)
        r.push_back(digitos[v & 15]);
    return r;
}

void abrir(Descarga::Estado& e) {
    const int fd = abrir_pasta(e.pasta);
    e.pasta_h = fd;
    struct statfs sf;
    if (::fstatfs(fd, &sf) != 0) {
        const int err = errno;
        ::close(fd);
        e.pasta_h = -1;
        falhar(err, e.pasta);
    }
    e.por_arquivo = interno::descarga_por_arquivo || syncfs_nao_responde(sf.f_type);
}

bool descarregar(Descarga::Estado& e, const Descarga::Estado::Pendente& p) {
    const int fd = static_cast<int>(p.h);
    // The run folder names the failure: the file's own name is a temporary one by now.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        falhar(err, e.pasta);
    }
    if (::close(fd) != 0 && errno != EINTR)
        falhar(errno, e.pasta);
    return false;
}

void fechar_solto(std::intptr_t h) noexcept { ::close(static_cast<int>(h)); }

void finalizar(Descarga::Estado& e) {
    if (!e.por_arquivo) {
        // One call for every file of the run: cheaper than an fsync per file. Through the
        // folder opened at the reservation, so no write-back error since then goes unseen.
        if (::syncfs(static_cast<int>(e.pasta_h)) != 0)
            falhar(errno, e.pasta);
        return;
    }
    // Each file is on the disk; the names in the folders that hold them follow.
    for (const fs::path& p : e.pastas)
        sincronizar_pasta(p);
}

void liberar(Descarga::Estado& e) noexcept {
    if (e.pasta_h >= 0)
        ::close(static_cast<int>(e.pasta_h));
    e.pasta_h = -1;
}

}  // namespace descarga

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
