#pragma once
// FTP client of the backup engine: an RFC 959 client over Asio with passive data connections,
// and the operations that list a controller's folders and copy its tree.
//
// Every connect, every reply awaited and every data-connection read is bounded by the
// connection's time-out, and no transfer lasts for ever (see PISO_TRANSFERENCIA). Commands are UTF-8 lines ended by CR LF; a text taken from outside
// that holds CR, LF or NUL never reaches the wire (ErroComando). Passwords never appear in an
// error text or a log line.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace core::backup {
struct Robo;
}

namespace core::ftp {

namespace fs = std::filesystem;

inline constexpr std::uint16_t PORTA_PADRAO = 21;
inline constexpr double TIMEOUT_PADRAO = 30.0;  // seconds
inline constexpr std::size_t BLOCO = 8192;      // largest block taken from a data connection
inline constexpr std::size_t MAX_LINHA = 8192;  // a reply or listing line this long is refused
// A listing is bounded in bytes and in lines: a controller's folder holds a few hundred
// entries, and a hostile one must not fill the memory with empty lines.
inline constexpr std::size_t MAX_LISTAGEM = 64 * 1024 * 1024;
inline constexpr std::size_t MAX_LINHAS_LISTAGEM = 2'000'000;
// A transfer (RETR or LIST) still running must have moved this many bytes in each time-out
// period, else it is cut: a peer that sends a byte now and then never lets a per-read time-out
// run out. 1 KiB per period is 205 bytes/s at the shortest time-out the settings allow (5 s)
// and 34 bytes/s at the default: far below any link that can carry a controller's files (a
// 9600-baud line moves 960 bytes/s). It catches a trickle, it does not judge speed.
inline constexpr std::size_t PISO_TRANSFERENCIA = 1024;
// A file may grow since its listing (a log still written to), but a transfer that passes its
// listed size by more than the size itself, or by 1 MiB for a smaller file, is cut.
inline constexpr long long MARGEM_MINIMA = 1024 * 1024;
// Transfers cut for trickling on one connection: each is a failed file while they are fewer
// than this; the one that reaches it ends the connection (ErroConexao), so a controller that
// trickles everything costs a few time-outs, not one per file.
inline constexpr int MAX_CORTES_LENTOS = 3;

// ---- failure kinds ----
// Every failure of this module derives from Erro. Two families matter to the callers:
//  - ErroResposta: the server answered, but not as the exchange wants (4xx, 5xx, an
//    unexpected or malformed reply, text that is not UTF-8, an over-long line);
//  - ErroConexao: connection level (refused, reset, time-out, the control connection closed
//    by the server, an operating-system error of the local file).
struct Erro : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ErroResposta : Erro {
    ErroResposta(const std::string& texto, int codigo = 0) : Erro(texto), codigo(codigo) {}
    int codigo;  // the reply's three-digit code, 0 when there was none
};
struct ErroTemporario : ErroResposta {  // 4xx
    using ErroResposta::ErroResposta;
};
struct ErroPermanente : ErroResposta {  // 5xx
    using ErroResposta::ErroResposta;
};
struct ErroConexao : Erro {
    using Erro::Erro;
};
struct ErroTempo : ErroConexao {  // the connection's time-out passed
    using ErroConexao::ErroConexao;
};
// This side cut a transfer: it trickled below PISO_TRANSFERENCIA or went far past its listed
// size. The data connection is closed and the control connection brought back in step (or
// closed when it cannot be): a failed transfer, not a failed connection.
struct TransferenciaCortada : Erro {
    using Erro::Erro;
};
// A command argument held CR, LF or NUL; nothing was sent.
struct ErroComando : Erro {
    using Erro::Erro;
};
// download_file: something stands already under the local name, or under one the local file
// system takes for it (letter case, a short alias). Nothing was replaced; the new bytes are gone.
struct NomeOcupado : Erro {
    using Erro::Erro;
};
// download_file: the local file system refuses the name itself (characters or a device name a
// Windows-formatted or exFAT disk does not take, a name too long). what() is the system's
// reason. Nothing was made under the name; the new bytes are gone.
struct NomeRecusado : Erro {
    using Erro::Erro;
};

// ---- the connection ("ftp") ----
// Owned by one thread at a time. The destructor closes without sending anything.
class Conexao {
public:
    ~Conexao();
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    double timeout() const;       // seconds, as given when opened
    QString endereco() const;     // the control connection's peer address
    std::uint16_t porta() const;  // the control connection's peer port
    bool aberta() const;

    // Sends one command and returns the whole reply text (every line, CR LF between lines).
    // 4xx -> ErroTemporario, 5xx -> ErroPermanente; other codes are returned.
    std::string sendcmd(const std::string& comando);
    // The same, but anything other than 2xx is an error (ErroResposta for 1xx/3xx).
    std::string voidcmd(const std::string& comando);
    // The next reply without sending anything (used after a 2xx before the 1xx of LIST/RETR).
    std::string getresp();

    void cwd(const QString& pasta);  // "CWD " + pasta, 2xx expected
    // "SIZE " + caminho; the size when the reply is 213 with a whole number, else nullopt.
    // Error replies and connection failures are thrown as usual.
    std::optional<long long> size(const QString& caminho);

    // Passive transfer: PASV to the control peer's address, then `comando`; a 2xx before the
    // preliminary 1xx is passed over. `receber` gets each block (at most BLOCO bytes) until the
    // server closes the data connection; the final reply must be 2xx. An exception from
    // `receber` closes the data connection and goes on to the caller. A transfer that moves
    // fewer than PISO_TRANSFERENCIA bytes in a time-out period is cut (TransferenciaCortada; at
    // the MAX_CORTES_LENTOS-th cut of the connection ErroConexao, the connection closed).
    void retrbinary(const std::string& comando,
                    const std::function<void(const char* dados, std::size_t n)>& receber);
    // The same for text: each line (split at CR LF, LF or a lone CR; UTF-8, shorter than
    // MAX_LINHA) goes to `linha` as it arrives and is not kept here. More than MAX_LISTAGEM
    // bytes or MAX_LINHAS_LISTAGEM lines is an ErroResposta. A last line without its end comes
    // after the final reply.
    void retrlines(const std::string& comando, const std::function<void(const QString& linha)>& linha);

    void quit();   // QUIT, a 2xx reply, then the connection is closed
    void close();  // closes at once, sending nothing; never throws

    struct Impl;

private:
    explicit Conexao(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d_;
    friend std::unique_ptr<Conexao> conectar_ftp(const QString&, const QString&, const QString&,
                                                 double, std::uint16_t);
};

// At a full exit: every wait of every connection ends within a fraction of a second with
// ErroConexao, and new ones fail at once, whatever the peers do.
void cortar_conexoes();
namespace interno {
void restaurar_conexoes();  // for tests only
}

// ---- operations ----
// User name and password of a robot: its own when not empty, else ftp_default_user /
// ftp_default_password when the key is present (even empty), else the built-in fallback.
// Takes the data mutex: never call it while holding it.
std::pair<QString, QString> obter_credential(const core::backup::Robo& robot);

// Connects to ip:porta within `timeout` seconds, reads the greeting and logs in (empty user ->
// "anonymous"; USER, PASS on 3xx, empty ACCT on 3xx again). Throws ErroConexao/ErroTempo,
// ErroTemporario, ErroPermanente or ErroResposta. The port is a parameter for tests only.
std::unique_ptr<Conexao> conectar_ftp(const QString& ip, const QString& usuario,
                                      const QString& senha, double timeout = TIMEOUT_PADRAO,
                                      std::uint16_t porta = PORTA_PADRAO);

struct Entrada {
    QString name;
    bool is_dir = false;
    // A file's size as its listing line gives it (the fifth field of a Unix-style line, the
    // third of a DOS-style one), digit groups read as their digits ("5,148", "5.148", and
    // "5 148" where the Unix-style date still follows); nullopt for a folder or when the field
    // is no whole number.
    std::optional<long long> tamanho;
    bool operator==(const Entrada&) const = default;
};

// One listing line into at most one entry (Unix-style or DOS-style); nullopt when skipped.
std::optional<Entrada> interpretar_linha(const QString& linha);

// TYPE A, PASV, "LIST " + path. nullopt when the server refused with a 5xx at any step;
// every other failure is thrown.
std::optional<std::vector<Entrada>> list_dir(Conexao& ftp, const QString& path);

// Deletes the file at loc_path when there is one; every error is ignored.
void remover_parcial(const fs::path& loc_path);

// TYPE I, PASV, "RETR " + rem_path into loc_path (streamed in blocks into a new file of its own
// in loc_path's folder, which takes the name at the end without replacing anything). True when
// copied. A connection-level failure is logged, the partial file removed and the error thrown
// again; any other failure is logged, the partial file removed, and false returned. A name
// already taken is NomeOcupado, a name the local file system refuses NomeRecusado (neither
// logged here), the new file removed.
// With `tamanho` (the size the listing gave), fewer bytes than that is a failed transfer even
// when the server reports success: logged with both counts, nothing kept, false. More bytes
// (a file that grew since the listing) are accepted up to tamanho + max(tamanho, MARGEM_MINIMA);
// past that the transfer is cut: logged, nothing kept, false. A trickle cut is a failed file
// too (false), until the connection's budget of such cuts ends the copy (ErroConexao).
bool download_file(Conexao& ftp, const QString& rem_path, const fs::path& loc_path,
                   std::optional<long long> tamanho = std::nullopt);

struct Copia {
    long long total = 0;   // files copied
    // Entries the listings named that are not in the copy: a failed transfer, a folder whose
    // listing was refused, a name skipped as unusable, taken by an entry copied before it, or
    // refused by the local file system. Any of them makes the run a copy with gaps.
    long long falhas = 0;
};

// Copies the remote tree under pasta_remota into pasta_local, depth first, in the server's
// order. A file that fails alone (or a folder whose listing is refused) is counted in `falhas`
// and the copy goes on. Listing names that are not one safe path component are skipped with a
// WARNING; every local path stays under pasta_local. Nothing replaces or merges into what
// stands already: pasta_local may exist, every folder below it is made new, and a file or
// folder whose local name is taken (by an entry copied before it that the file system matches
// with it) or refused by the local file system is skipped with a WARNING. Every skipped entry
// counts in `falhas` (a skipped folder once, its contents unknown). Other errors, a failure of
// the local disk among them, end the copy.
Copia baixar_pasta(Conexao& ftp, const QString& pasta_remota, const fs::path& pasta_local);

}  // namespace core::ftp
