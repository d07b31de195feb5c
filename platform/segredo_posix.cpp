// Password protection on Linux: libsodium secretbox under a random per-user key. The key lives
// in the Secret Service when one answers in time, else in a key file only the user can read.
#include "platform/segredo.h"
#include "platform/texto_erro.h"

#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libsecret/secret.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace plataforma {

namespace fs = std::filesystem;

namespace {

// The C library's reason, in UTF-8 (std::system_error's what() is in the locale's charset).
[[noreturn]] void falhar(int e, const std::string& o_que) {
    throw std::runtime_error(o_que + ": " + texto_errno(e));
}

using forma::TAG_SBX;
// The header spells these sizes out as plain numbers, so code without libsodium can use them. The
// build stops here if they ever differ from the library's, since `protegido` would then misjudge
// the shortest valid value.
static_assert(forma::NONCE_SBX == crypto_secretbox_NONCEBYTES && forma::MAC_SBX == crypto_secretbox_MACBYTES);
constexpr const char* ARQUIVO_CHAVE = "quorvex.chave";
constexpr const char* ATRIBUTO = "uso";
constexpr const char* VALOR_ATRIBUTO = "senhas";
constexpr const char* ROTULO = "Quorvex password key";

using Chave = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

enum class Origem { nenhuma, arquivo, servico };

// Process-wide state, used with `trava()` held. `origem` names the source that gave `chave`, and
// `outra_chave` picks the opposite one from it, so the two must be set together.
struct Estado {
    std::optional<fs::path> pasta;         // set by configurar_chave
    std::optional<fs::path> pasta_padrao;  // the data folder
    bool usar_servico = true;
    int limite_ms = 2000;
    std::optional<Chave> chave;  // the key new values are protected with
    Origem origem = Origem::nenhuma;
    bool outra_tentada = false;  // the key of the other source, tried for old values only
    std::optional<Chave> outra;
};

std::mutex& trava() {
    static auto* m = new std::mutex;  // outlives late threads at exit
    return *m;
}
// Allocated once and not destroyed, like the mutex. The private functions that take an `Estado&`
// expect their caller to hold `trava()` already; locking again inside them would deadlock, as
// std::mutex is not recursive.
Estado& estado() {
    static auto* e = new Estado;
    return *e;
}

// Wipes the bytes before `reset()`, which by itself only marks the optional as empty and leaves
// the key in memory. Clearing `outra_tentada` as well lets the other source be tried again under
// new settings. Folders, service switch and time bound stay as they are.
void apagar(Estado& e) {
    if (e.chave)
        sodium_memzero(e.chave->data(), e.chave->size());
    if (e.outra)
        sodium_memzero(e.outra->data(), e.outra->size());
    e.chave.reset();
    e.outra.reset();
    e.origem = Origem::nenhuma;
    e.outra_tentada = false;
}

// May be called repeatedly: sodium_init returns 0 the first time and 1 when already started, so
// only a negative result is a failure.
void iniciar_sodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

std::string base64(const unsigned char* p, size_t n) {
    // The encoded length counts the terminating NUL that sodium_bin2base64 writes, so the string
    // is cut back to its text afterwards. A 32-byte key takes 45 bytes here and ends as 44
    // characters.
    std::string s(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(s.data(), s.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Strict: padding required, nothing left over.
std::optional<std::vector<unsigned char>> de_base64(const std::string& s) {
    // Room for each group of four characters plus a spare group: 44 characters give 44 / 4 * 3 + 3
    // = 36 bytes, enough for a 32-byte key.
    std::vector<unsigned char> bin(s.size() / 4 * 3 + 3);
    size_t n = 0;
    const char* fim = nullptr;
    // With an end pointer given, libsodium stops at the first character it cannot use and still
    // reports success, so `fim` must be compared with the end of the text to refuse trailing
    // characters.
    if (sodium_base642bin(bin.data(), bin.size(), s.data(), s.size(), nullptr, &n, &fim,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        fim != s.data() + s.size())
        return std::nullopt;
    bin.resize(n);
    return bin;
}

// None when the text is not Base64 or decodes to another length than a key, so a foreign value
// under the same attribute is not taken for a key. The decoded copy is wiped once it has been
// moved into `k`.
std::optional<Chave> chave_de_base64(const std::string& s) {
    auto bin = de_base64(s);
    if (!bin || bin->size() != Chave{}.size())
        return std::nullopt;
    Chave k;
    std::memcpy(k.data(), bin->data(), k.size());
    sodium_memzero(bin->data(), bin->size());
    return k;
}

// ---- Secret Service, every call bounded in time ----

const SecretSchema* esquema() {
    static const SecretSchema s = {"org.pendral.Quorvex.Key",
                                   SECRET_SCHEMA_NONE,
                                   {{ATRIBUTO, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Runs `f` on a helper thread and cancels it when the bound passes; the thread is always joined,
// and a cancelled libsecret call returns promptly.
template <class R, class F>
R com_limite(int limite_ms, F f) {
    // The helper shares these locals by reference. That holds only because `join` comes before the
    // return; a detached thread would write into a dead stack frame.
    GCancellable* cancel = g_cancellable_new();
    std::mutex m;
    std::condition_variable cv;
    bool pronto = false;
    R resultado{};
    std::thread t([&] {
        R r{};
        try {
            r = f(cancel);
        } catch (...) {
            // An exception leaving a thread's function ends the process, so a failure becomes the
            // default value of `R`: no answer for `Resposta`, false for `bool`.
            r = R{};
        }
        std::lock_guard<std::mutex> l(m);
        resultado = std::move(r);
        pronto = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> l(m);
        // The predicate covers both a spurious wake-up and a helper that finished before the wait
        // began. Passing the bound only asks for cancellation: if the call still completes, its
        // result is the one returned after `join`.
        if (!cv.wait_for(l, std::chrono::milliseconds(limite_ms), [&] { return pronto; }))
            g_cancellable_cancel(cancel);
    }
    t.join();
    g_object_unref(cancel);
    return resultado;
}

// Tells three cases apart: no answer (`respondeu` false), an answer without a stored key (`valor`
// empty), and a stored key. `chave_principal` makes a new service key only in the second, so a
// failed lookup does not lead to overwriting an existing one.
struct Resposta {
    bool respondeu = false;
    std::optional<std::string> valor;
};

Resposta ler_servico(int limite_ms) {
    return com_limite<Resposta>(limite_ms, [](GCancellable* cancel) {
        GError* erro = nullptr;
        gchar* s = secret_password_lookup_sync(esquema(), cancel, &erro, ATRIBUTO, VALOR_ATRIBUTO, nullptr);
        Resposta r;
        if (erro) {
            g_error_free(erro);
        } else {
            r.respondeu = true;
            if (s)
                r.valor = std::string(s);
        }
        if (s)
            secret_password_free(s);
        return r;
    });
}

// True only when the service confirmed the store; an error or a cancelled call gives false, and
// the caller then must not use `k` as the service's key. The encoded copy can be wiped at the end
// because the helper has been joined by then.
bool gravar_servico(const Chave& k, int limite_ms) {
    std::string b64 = base64(k.data(), k.size());
    bool ok = com_limite<bool>(limite_ms, [&](GCancellable* cancel) {
        GError* erro = nullptr;
        gboolean r = secret_password_store_sync(esquema(), SECRET_COLLECTION_DEFAULT, ROTULO, b64.c_str(), cancel,
                                                &erro, ATRIBUTO, VALOR_ATRIBUTO, nullptr);
        if (erro) {
            g_error_free(erro);
            return false;
        }
        return r == TRUE;
    });
    sodium_memzero(b64.data(), b64.size());
    return ok;
}

// ---- key file ----

enum class Leitura { ausente, ok, danificado };

// A missing file is a normal result, but other open or read errors throw, so an unreadable key is
// not mistaken for an absent one and replaced. O_NOFOLLOW makes a symbolic link in the file's
// place such an error. `k` is filled only on `ok`.
Leitura ler_arquivo(const fs::path& p, Chave& k) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return Leitura::ausente;
        falhar(errno, "cannot read the key file " + p.string());
    }
    // One byte more than a key, so that an overlong file shows: 32 bytes leave n = 32 and are
    // accepted, while 33 or more fill the buffer, n = 33, and count as damaged. An empty or short
    // file is damaged too.
    unsigned char buf[crypto_secretbox_KEYBYTES + 1];
    size_t n = 0;
    for (;;) {
        ssize_t r = ::read(fd, buf + n, sizeof buf - n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            // Saved first, because `close` may change errno.
            int e = errno;
            ::close(fd);
            falhar(e, "cannot read the key file " + p.string());
        }
        if (r == 0 || (n += static_cast<size_t>(r)) == sizeof buf)
            break;
    }
    ::close(fd);
    Leitura res = Leitura::danificado;
    if (n == k.size()) {
        std::memcpy(k.data(), buf, k.size());
        res = Leitura::ok;
    }
    sodium_memzero(buf, sizeof buf);
    return res;
}

// `write` may take fewer bytes than asked, so the loop moves on by what was written; a call
// interrupted by a signal is repeated.
void escrever_tudo(int fd, const unsigned char* p, size_t n, const fs::path& nome) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            falhar(errno, "cannot write the key file " + nome.string());
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Writes a new key into a private temporary file, then puts it in place without replacing a key
// another process may have written meanwhile (unless `substituir`, for a damaged file).
Chave criar_arquivo(const fs::path& pasta, bool substituir) {
    fs::create_directories(pasta);
    const fs::path final = pasta / ARQUIVO_CHAVE;
    // A random suffix keeps processes that create a key at the same moment from sharing a
    // temporary name. O_EXCL below turns a clash into an error instead of writing into an existing
    // file.
    unsigned char sufixo[8];
    randombytes_buf(sufixo, sizeof sufixo);
    std::string hex(sizeof sufixo * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), sufixo, sizeof sufixo);
    hex.resize(sizeof sufixo * 2);
    const fs::path tmp = pasta / (std::string(ARQUIVO_CHAVE) + ".tmp-" + hex);

    Chave k;
    randombytes_buf(k.data(), k.size());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        falhar(errno, "cannot create the key file in " + pasta.string());
    try {
        ::fchmod(fd, 0600);
        escrever_tudo(fd, k.data(), k.size(), tmp);
        // The content must reach the disk before the file gets its final name; otherwise a crash
        // could leave `final` present but empty or cut short, which `ler_arquivo` reports as
        // damaged.
        if (::fsync(fd) != 0)
            falhar(errno, "cannot write the key file " + tmp.string());
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    ::close(fd);

    // Both calls put the whole file in place in one step, so a reader sees no half-written key.
    // They differ when `final` exists: rename replaces it, RENAME_NOREPLACE fails with EEXIST.
    int r = substituir ? ::rename(tmp.c_str(), final.c_str())
                       : ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE);
    if (r != 0 && !substituir && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without RENAME_NOREPLACE: a hard link fails the same way on an existing name.
        r = ::link(tmp.c_str(), final.c_str());
        if (r == 0)
            ::unlink(tmp.c_str());
    }
    if (r != 0) {
        // Kept before `unlink` can change errno; EEXIST is told apart from real failures by it.
        int e = errno;
        ::unlink(tmp.c_str());
        sodium_memzero(k.data(), k.size());
        // Values may already be protected with the other process's key, so that one is returned
        // and the key made here is dropped. If the file there is not a whole key, this ends in the
        // error below.
        if (e == EEXIST) {  // another process was first: its key counts
            if (ler_arquivo(final, k) == Leitura::ok)
                return k;
        }
        falhar(e, "cannot store the key file " + final.string());
    }
    // Flushes the folder entry, so the new name also survives a crash. The key is already in
    // place, so a failure here is ignored.
    int dfd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return k;
}

// A folder from `configurar_chave` wins over the default one. With neither set it throws, which
// `proteger` reports as an error and `desproteger` turns into no value.
fs::path pasta_da_chave(const Estado& e) {
    if (e.pasta)
        return *e.pasta;
    if (e.pasta_padrao)
        return *e.pasta_padrao;
    throw std::runtime_error("no folder for the key file");
}

// The key new values are protected with. Once a key file exists it is the key for good; else
// the Secret Service's key, made there on first use; else a new key file.
const Chave& chave_principal(Estado& e) {
    // The returned reference points into `Estado`, so it is good only while `trava()` is held and
    // `apagar` has not run.
    if (e.chave)
        return *e.chave;
    iniciar_sodium();
    const fs::path pasta = pasta_da_chave(e);
    Chave k;
    Leitura l = ler_arquivo(pasta / ARQUIVO_CHAVE, k);
    if (l == Leitura::ok) {
        e.chave = k;
        e.origem = Origem::arquivo;
        sodium_memzero(k.data(), k.size());
        return *e.chave;
    }
    // A damaged file skips the service and is replaced by a new key file. A service key that may
    // exist is still reached for old values, through `outra_chave`.
    if (e.usar_servico && l == Leitura::ausente) {
        Resposta r = ler_servico(e.limite_ms);
        if (r.respondeu) {
            std::optional<Chave> achada;
            if (r.valor) {
                achada = chave_de_base64(*r.valor);
                sodium_memzero(r.valor->data(), r.valor->size());
            } else {
                randombytes_buf(k.data(), k.size());
                // The new key counts only once the service has stored it. Using it after a failed
                // store would leave values that nothing could open after a restart, so that case
                // goes on to the key file.
                if (gravar_servico(k, e.limite_ms))
                    achada = k;
                sodium_memzero(k.data(), k.size());
            }
            if (achada) {
                e.chave = achada;
                e.origem = Origem::servico;
                sodium_memzero(achada->data(), achada->size());
                return *e.chave;
            }
        }
    }
    e.chave = criar_arquivo(pasta, l == Leitura::danificado);
    e.origem = Origem::arquivo;
    return *e.chave;
}

// The key of the source not in use, for values protected before the source changed (a Secret
// Service that did not answer once, so a key file was made).
const Chave* outra_chave(Estado& e) {
    // Must run after `chave_principal`, which sets `origem`. The attempt is marked before it is
    // made, so a silent service costs the time bound once and not for each unreadable value;
    // `apagar` allows a new try.
    if (e.outra_tentada)
        return e.outra ? &*e.outra : nullptr;
    e.outra_tentada = true;
    try {
        if (e.origem == Origem::arquivo && e.usar_servico) {
            Resposta r = ler_servico(e.limite_ms);
            if (r.valor) {
                e.outra = chave_de_base64(*r.valor);
                sodium_memzero(r.valor->data(), r.valor->size());
            }
        } else if (e.origem == Origem::servico) {
            // The service was chosen because no key file existed, so one found now was made later.
            Chave k;
            if (ler_arquivo(pasta_da_chave(e) / ARQUIVO_CHAVE, k) == Leitura::ok)
                e.outra = k;
            sodium_memzero(k.data(), k.size());
        }
    } catch (...) {
        e.outra.reset();
    }
    return e.outra ? &*e.outra : nullptr;
}

// `bin` holds the nonce, then the MAC and cipher text. It must have at least 40 bytes or the
// subtraction wraps around; `desproteger` checks that. With 45 bytes, n = 45 - 24 - 16 = 5 bytes
// of plain text. A wrong key or altered bytes fail the MAC check, and `plano` is left empty.
bool abrir(const std::vector<unsigned char>& bin, const Chave& k, std::string& plano) {
    const size_t n = bin.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
    plano.assign(n, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plano.data()),
                                   bin.data() + crypto_secretbox_NONCEBYTES,
                                   bin.size() - crypto_secretbox_NONCEBYTES, bin.data(), k.data()) != 0) {
        plano.clear();
        return false;
    }
    return true;
}

}  // namespace

std::string proteger(const std::string& plano) {
    if (plano.empty())
        return {};
    // Held to the end, since `k` points into the shared state.
    std::lock_guard<std::mutex> l(trava());
    iniciar_sodium();
    const Chave* k = nullptr;
    try {
        k = &chave_principal(estado());
    } catch (const std::exception& ex) {
        throw std::runtime_error(std::string("no key to protect passwords: ") + ex.what());
    }
    // For a 3-byte password: 24 + 16 + 3 = 43 bytes, 60 Base64 characters, 65 with the tag. The
    // fresh nonce at the front makes the same password give a different text each time, so
    // protected values cannot be compared for equality.
    std::vector<unsigned char> bin(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plano.size());
    randombytes_buf(bin.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bin.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plano.data()), plano.size(), bin.data(), k->data());
    return std::string(TAG_SBX) + base64(bin.data(), bin.size());
}

std::optional<std::string> desproteger(const std::string& texto) {
    if (texto.rfind(TAG_SBX, 0) != 0)
        return std::nullopt;  // plain, or another platform's form
    auto bin = de_base64(texto.substr(std::strlen(TAG_SBX)));
    if (!bin || bin->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    std::lock_guard<std::mutex> l(trava());
    Estado& e = estado();
    std::string plano;
    try {
        iniciar_sodium();
        if (abrir(*bin, chave_principal(e), plano))
            return plano;
        // Reached when the main key does not fit. The first such value may wait for the Secret
        // Service up to the time bound, with the lock held.
        if (const Chave* k = outra_chave(e); k && abrir(*bin, *k, plano))
            return plano;
    } catch (...) {
        // no key reachable: the value stays unreadable
    }
    return std::nullopt;
}

void configurar_chave(const fs::path& pasta, bool usar_secret_service, int limite_ms) {
    std::lock_guard<std::mutex> l(trava());
    Estado& e = estado();
    // The keys belong to the old folder and source, so they go before the new settings are stored;
    // the next use loads a key from the new place.
    apagar(e);
    e.pasta = pasta;
    e.usar_servico = usar_secret_service;
    e.limite_ms = limite_ms;
}

void esquecer_chave() {
    std::lock_guard<std::mutex> l(trava());
    apagar(estado());
}

void definir_pasta_padrao(const fs::path& pasta) {
    std::lock_guard<std::mutex> l(trava());
    Estado& e = estado();
    // Setting the same folder again keeps the loaded key and saves another read of its source.
    if (e.pasta_padrao == pasta)
        return;
    e.pasta_padrao = pasta;
    // While `configurar_chave` has set a folder, the default is not in use and the loaded key
    // remains right.
    if (!e.pasta)
        apagar(e);
}

}  // namespace plataforma
