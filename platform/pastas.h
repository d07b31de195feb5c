#pragma once
// File-system steps of a backup, a rename and a pruning. On Windows they go through the wide
// API with the long path form, so whatever a copy can write (a controller tree deeper than
// 260 characters) can also be listed, renamed and removed; errors carry the system's own
// reason in UTF-8 (a full disk says so).
#include "platform/texto_erro.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace plataforma::pastas {

namespace fs = std::filesystem;

// Errors are plataforma::ErroArquivo: what() is "<reason> [<path>]" in UTF-8, the reason the
// system's text, code() the system's code.
using plataforma::ErroArquivo;

// Something already stands under the name a rename or a creation was to take (that very name,
// or one the file system takes for it: another letter case, a short 8.3 alias): nothing of it
// was replaced or merged into.
struct ErroExistente : ErroArquivo {
    using ErroArquivo::ErroArquivo;
};

// The file system refuses the name itself (characters or a device name that a Windows-formatted
// or exFAT disk does not take, a name too long): nothing was made under it. Not a failure of the
// disk: other names still go.
struct ErroNomeRecusado : ErroArquivo {
    using ErroArquivo::ErroArquivo;
};
// True when `p` names its place without the current folder or drive: "/x"; on Windows "C:\x",
// a network path ("\\server\share\x", "//server/share/x") and the "\\?\" and "\\.\" forms.
// The Windows build's standard library takes a network path for a relative one.
bool absoluto(const fs::path& p);
// `p` made absolute, "." and ".." resolved by name. On Windows as the system resolves it
// (GetFullPathNameW): a network path stays one, "C:x" is under drive C's current folder, "\x"
// on the current drive; a "\\?\" path is taken as it is. The standard library's absolute()
// there puts "\\server\share\x" on the current drive.
fs::path caminho_absoluto(const fs::path& p);

#ifdef _WIN32
// The long form of a path ("\\?\C:\..." or "\\?\UNC\server\share\..."), absolute, with
// backslashes and no "." or ".." left: every file step on Windows reaches a path through it.
std::wstring caminho_longo(const fs::path& p);
#endif

enum class Tipo { nada, arquivo, pasta, link, outro };

// What a Windows entry is, from its attributes and its reparse tag (WIN32_FIND_DATAW's
// dwReserved0, FILE_ATTRIBUTE_TAG_INFO's ReparseTag). A reparse point is a link, never entered,
// renamed or removed through, unless its tag is one known to keep the entry's own data where it
// stands: cloud-drive placeholders, deduplicated, single-instance, compressed (WOF) and
// hierarchical-storage files, Azure File Sync's tiered files. Every name-surrogate tag
// (symbolic link, junction, WSL link), any other tag and tag 0 (Wine's view of a Unix symbolic
// link) are links. A pure function, so every platform can test it.
Tipo tipo_windows(std::uint32_t atributos, std::uint32_t etiqueta);

// The entry itself, never what a link points to; nada when absent or unreachable.
Tipo tipo(const fs::path& p);

struct Item {
    fs::path nome;  // the entry's name only
    Tipo tipo;
};
// The entries of `pasta` ("." and ".." left out), in no particular order.
std::vector<Item> listar(const fs::path& pasta);

// Creates one folder; false when something of that name exists already, ErroNomeRecusado when
// the file system refuses the name.
bool criar_pasta(const fs::path& p);
// Creates the folder and any missing parents; an existing folder is fine, anything else of that
// name is an ErroExistente.
void criar_pastas(const fs::path& p);

// Removes the entry and, when it is a real folder, all it holds; a link is removed, never
// followed. An absent entry is fine.
void remover_tudo(const fs::path& p);
// Removes a file (or a link, a folder link too, without entering it); an absent one is fine.
void remover_arquivo(const fs::path& p);
// Removes an empty folder; an absent one is fine.
void remover_pasta(const fs::path& p);
// Removes an empty folder; false when it is not empty or not there.
bool remover_pasta_vazia(const fs::path& p) noexcept;

// Renames `de` to `para` and never replaces anything: whatever stands at `para` (as the file
// system matches names) makes an ErroExistente, decided by the file system itself in the same
// step, also where it lacks a no-replace rename; a name it refuses is an ErroNomeRecusado. A
// folder never replaces or merges into anything. On Windows a rename refused for a moment
// (access denied, a sharing or lock violation: a virus scanner or the search indexer holds the
// entry, or something in the folder, open just after it was written) is tried again for about
// two seconds, then fails with the system's reason.
void renomear(const fs::path& de, const fs::path& para);
// The safe write of one file: the file `de` takes the name `para`, replacing the file of that
// name (never a folder: that is an ErroExistente). On Windows waits out a passing refusal as
// renomear does.
void substituir_arquivo(const fs::path& de, const fs::path& para);

// Puts the data of every file an ArquivoNovo writes under `pasta` (a run folder) on stable
// storage, before a name that vouches for them is given. Made when the folder is reserved and
// kept to its conclusion: on Linux the folder stays open all along, so a write-back error of
// any of its files is reported to it even when another descriptor saw it first, and one
// syncfs covers the whole file system; where syncfs vouches for nothing (FUSE: ntfs-3g,
// exfat-fuse; network file systems) each file is flushed instead. On Windows each file has a
// data-only write-out (a full flush where the system offers none) and one full flush ends it.
// Files are flushed on workers while the next one is written.
class Descarga {
public:
    explicit Descarga(const fs::path& pasta);
    ~Descarga();  // files not flushed yet are closed as they are; never throws
    Descarga(const Descarga&) = delete;
    Descarga& operator=(const Descarga&) = delete;
    // Waits for every file, then makes them stable; the first error of any is thrown.
    void concluir();

    struct Estado;  // shared with the files it covers

private:
    std::shared_ptr<Estado> e_;
};

// A new file written in blocks: created exclusively in `pasta`, so nothing already there is
// touched; a write error (a full disk) is reported at once. Errors thrown.
class ArquivoNovo {
public:
    struct Opcoes {
        // Empty: a name of the temporary form (see nome_temporario), new. A fixed name is
        // reused instead: a file or link standing there is removed first, never written through.
        fs::path nome;
        // POSIX: the new file's mode, whatever the umask (-1: 0666 less the umask).
        int modo = -1;
    };
    explicit ArquivoNovo(const fs::path& pasta);
    ArquivoNovo(const fs::path& pasta, const Opcoes& opcoes);
    ~ArquivoNovo();  // closes; the file stays (the caller renames or removes it)
    ArquivoNovo(const ArquivoNovo&) = delete;
    ArquivoNovo& operator=(const ArquivoNovo&) = delete;

    const fs::path& caminho() const { return caminho_; }
    void escrever(const char* dados, std::size_t n);
    // Closes. A file under a folder a Descarga covers is put on stable storage by it (it may
    // keep the file open until then: it can still be renamed); any other goes to the system,
    // on Windows to the disk.
    void fechar();
    // Puts this file's data on the disk, then closes it (a file that replaces its older version).
    void fechar_no_disco();

private:
    fs::path caminho_;
    std::intptr_t h_ = -1;
    std::shared_ptr<Descarga::Estado> descarga_;
};

// After a rename in `pasta`: its entries on stable storage (Linux: fsync of the folder; Windows:
// nothing more, renomear writes the new name through). Errors thrown.
void sincronizar_pasta(const fs::path& pasta);

// The name every temporary file takes: ".quorvex-" + hex digits + ".tmp" (an ArquivoNovo's,
// and so a GravacaoSegura's). With `alvo`, also the "<alvo's name>.tmp-<hex>" that earlier
// versions gave a file replacing `alvo` (1 to 16 lower-case hex digits, no leading zero): a
// save killed before its rename leaves one, which the owner of `alvo` may remove.
bool nome_temporario(const std::string& nome, const fs::path& alvo = {});

namespace interno {
// For tests only, set while no run is open: every file system is flushed file by file.
extern bool descarga_por_arquivo;
}  // namespace interno

}  // namespace plataforma::pastas
