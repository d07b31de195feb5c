/*
 * Provides two FTP servers for tests, both restricted to loopback addresses. The first is a Python
 * program in its own process, which announces its port on standard output, or through a file under
 * Wine, and ends when its standard input closes or its life file disappears. The second runs
 * inside the test on one thread and answers from a script, so it can also stall, drip data or
 * announce a false address. That thread accepts a client, runs its session to the end and then
 * accepts the next, and every socket operation goes through one bounded wait that also notices the
 * stop flag. The test's thread shares with it the stop flag, the session count and the list of
 * received commands, the last under a mutex.
 */
#include "tests/support/servidor_ftp.h"

#include "tests/support/apoio.h"
#include "tests/support/nativo.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace apoio {

// ---------------------------------------------------------------- pyftpdlib peer

struct ServidorFtp::Impl {
    Opcoes opcoes;
    std::unique_ptr<QProcess> processo;
    // Stays 0 until the peer has announced its port; both ways of starting treat 0 after the wait
    // as a failure.
    std::uint16_t porta = 0;
    // Under Wine: the peer announces its port in `aviso` and lives while `vida` exists.
    std::unique_ptr<QTemporaryDir> controle;
    // Both lie in the folder of `controle`, and a non-null `controle` is what tells ativo() and
    // parar() to use them instead of `processo`.
    std::filesystem::path aviso, vida;
};

ServidorFtp::ServidorFtp(const std::filesystem::path& raiz) : ServidorFtp(raiz, Opcoes{}) {}

ServidorFtp::ServidorFtp(const std::filesystem::path& raiz, const Opcoes& opcoes)
    : d_(std::make_unique<Impl>()) {
    d_->opcoes = opcoes;
    if (opcoes.endereco.rfind("127.", 0) != 0)
        throw std::runtime_error("test FTP peers listen on loopback addresses only");
    QStringList args{QString::fromStdString((pasta_peers() / "ftp_servidor.py").string()),
                     "--endereco", QString::fromStdString(opcoes.endereco),
                     "--porta", QString::number(opcoes.porta),
                     "--raiz", QString::fromStdString(raiz.string()),
                     "--usuario", QString::fromStdString(opcoes.usuario),
                     "--senha", QString::fromStdString(opcoes.senha)};
    if (opcoes.escrita)
        args << "--escrita";
    // This is not a template, so both branches are compiled on both platforms and must stay valid
    // on each.
    if constexpr (sob_wine()) {
        iniciar_sob_wine(args, raiz);
        return;
    }
    auto& p = d_->processo;
    p = std::make_unique<QProcess>();
    p->setProgram(QString::fromUtf8(PYTHON));
    p->setArguments(args);
    // Errors go straight to the test's own standard error, which leaves only standard output to
    // search for the port line.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    if (!p->waitForStarted(10000))
        throw std::runtime_error("the FTP peer did not start: " + p->errorString().toStdString());
    QDeadlineTimer prazo(15000);
    QByteArray saida;
    // Waits for a line such as "PORT 2121", whose text from position 5 is the number. Other lines
    // are kept for the error message. Complete lines are read before the state is checked, so what
    // a peer printed just before ending is not lost.
    while (!prazo.hasExpired()) {
        if (p->canReadLine()) {
            const QByteArray linha = p->readLine().trimmed();
            if (linha.startsWith("PORT ")) {
                d_->porta = static_cast<std::uint16_t>(linha.mid(5).toUInt());
                break;
            }
            saida += linha + '\n';
            continue;
        }
        if (p->state() == QProcess::NotRunning)
            break;
        // At least 1 ms, and at most 200 ms so that the deadline and the process state are looked
        // at regularly.
        p->waitForReadyRead(static_cast<int>(std::max<qint64>(1, std::min<qint64>(prazo.remainingTime(), 200))));
    }
    // The destructor does not run for an object whose constructor throws, so the peer is stopped
    // here.
    if (d_->porta == 0) {
        parar();
        throw std::runtime_error("the FTP peer did not listen on " + opcoes.endereco + ": " + saida.toStdString());
    }
}

// Starts the peer without a process handle: two files replace the pipes. `args` arrives with
// Windows paths, and the script and the root folder are replaced by their Unix names.
void ServidorFtp::iniciar_sob_wine(QStringList args, const std::filesystem::path& raiz) {
    // The paths as the Linux side names them.
    args[0] = QString::fromStdString(caminho_nativo(pasta_peers() / "ftp_servidor.py"));
    args[static_cast<int>(args.indexOf("--raiz")) + 1] = QString::fromStdString(caminho_nativo(raiz));
    d_->controle = std::make_unique<QTemporaryDir>();
    const std::filesystem::path c(d_->controle->path().toStdWString());
    d_->aviso = c / "porta";
    d_->vida = c / "vida";
    // Must exist before the launch, since the peer takes its absence as the order to end.
    escrever_arquivo(d_->vida, "");
    std::vector<std::string> a;
    for (const QString& x : args)
        a.push_back(x.toStdString());
    a.insert(a.end(), {"--aviso", caminho_nativo(d_->aviso), "--vida", caminho_nativo(d_->vida)});
    lancar_nativo(PYTHON, a, c / "erros");
    std::string linha;
    // The port file can exist before its text is written, so the wait is for content and not just
    // for the file.
    esperar_ate(15000, [&] {
        linha = std::filesystem::exists(d_->aviso) ? ler_arquivo(d_->aviso) : std::string();
        return !linha.empty();
    });
    if (linha.rfind("PORT ", 0) == 0)
        d_->porta = static_cast<std::uint16_t>(std::stoul(linha.substr(5)));
    if (d_->porta == 0) {
        // Read before parar(), which deletes the folder that holds it.
        const std::string erros = ler_arquivo(c / "erros");
        parar();
        throw std::runtime_error("the FTP peer did not listen on " + d_->opcoes.endereco + ": " + erros);
    }
}

ServidorFtp::~ServidorFtp() { parar(); }

std::uint16_t ServidorFtp::porta() const { return d_->porta; }
QString ServidorFtp::endereco() const { return QString::fromStdString(d_->opcoes.endereco); }
const ServidorFtp::Opcoes& ServidorFtp::opcoes() const { return d_->opcoes; }
// Under Wine there is no process state to ask for, so the port file stands for the running peer.
bool ServidorFtp::ativo() const {
    if (d_->controle)
        return std::filesystem::exists(d_->aviso);
    return d_->processo && d_->processo->state() == QProcess::Running;
}

// Can be called again: the first call clears `controle` or `processo`, and a later one finds
// neither and returns. The destructor relies on this after an explicit stop.
void ServidorFtp::parar() {
    if (d_->controle) {
        // The peer ends once its life file is gone, and removes its port file as it goes.
        std::error_code ec;
        std::filesystem::remove(d_->vida, ec);
        // The folder is deleted only after the peer has removed its port file or 5 seconds have
        // passed, so the peer normally still finds its files while ending.
        esperar_ate(5000, [&] { return !std::filesystem::exists(d_->aviso); });
        d_->controle.reset();
        return;
    }
    auto& p = d_->processo;
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->closeWriteChannel();  // the peer ends when its stdin closes
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    p.reset();
}

// ---------------------------------------------------------------- scripted peer

namespace {

using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto LIMITE_DADOS = 10s;  // a data connection the client never opens

}  // namespace

struct ServidorRoteirizado::Impl {
    Roteiro roteiro;
    // Declared before the acceptor, which is built from it and must be destroyed first. After
    // construction only the thread `fio` runs it.
    asio::io_context io;
    tcp::acceptor aceitador{io};
    asio::ip::address endereco;
    std::uint16_t porta = 0;
    std::thread fio;
    std::atomic<bool> parar{false};
    // Guards `comandos`, which the server thread appends to while a test may be copying it.
    mutable std::mutex mutex;
    std::vector<std::string> comandos;
    std::atomic<int> sessoes{0};

    // Runs one operation until done, the server stops or `limite` passes (then the socket
    // is closed). Returns false when it did not complete.
    template <class Sock, class Iniciar>
    bool esperar(Sock& sock, std::chrono::steady_clock::duration limite, Iniciar&& iniciar,
                 asio::error_code& erro, std::size_t& n) {
        bool feito = false;
        // The handler writes to locals of this call and to the caller's variables, so the function
        // must not return while the operation is pending.
        iniciar([&](const asio::error_code& e, std::size_t k) {
            feito = true;
            erro = e;
            n = k;
        });
        const auto fim = std::chrono::steady_clock::now() + limite;
        while (!feito) {
            // run_for leaves the context stopped once it runs out of work, and a stopped context
            // does nothing until restarted. The 20 ms slice bounds how late a stop request is
            // noticed.
            io.restart();
            io.run_for(20ms);
            if (!feito && (parar || std::chrono::steady_clock::now() > fim)) {
                asio::error_code ig;
                // Closing the socket makes the pending operation complete with an error, and run()
                // then delivers its handler. Returning without this would leave the handler with
                // references to dead variables.
                sock.close(ig);
                io.restart();
                io.run();
                return false;
            }
        }
        return true;
    }

    void rodar();
};

namespace {

// One client's control connection, with at most one data connection at a time. Scripts drive it
// through the Sessao interface. Its methods block the server thread, so no other client is served
// meanwhile.
class SessaoImpl final : public ServidorRoteirizado::Sessao {
public:
    SessaoImpl(ServidorRoteirizado::Impl& s, tcp::socket c) : srv_(s), ctrl_(std::move(c)) {
        asio::error_code ig;
        ctrl_.set_option(tcp::no_delay(true), ig);  // replies go out at once, one by one
    }

    // Sends the bytes exactly as given, without a line end. The write may take up to LIMITE_DADOS;
    // an error or a timeout leaves the control connection closed, which ends the loop in rodar().
    void enviar(const std::string& bytes) override {
        if (!ctrl_.is_open())
            return;
        asio::error_code e;
        std::size_t n;
        srv_.esperar(ctrl_, LIMITE_DADOS, [&](auto&& h) { asio::async_write(ctrl_, asio::buffer(bytes), h); }, e, n);
        if (e)
            fechar_controle();
    }
    void responder(const std::string& linha) override { enviar(linha + "\r\n"); }

    void pasv() override { abrir_pasv(std::nullopt); }
    void pasv_anunciando(const std::string& h1h4) override { abrir_pasv(h1h4); }

    // With `fechar` false the client sees no end of data: the connection stays open until the next
    // PASV or the end of the session closes it.
    void enviar_dados(const std::string& dados, bool fechar) override {
        if (!aceitar_dados())
            return;
        escrever_dados(dados);
        if (fechar)
            fechar_dados();
    }

    // Sends 64 KiB blocks until the client closes the connection, a block cannot be written within
    // LIMITE_DADOS, or the server stops.
    void dados_sem_fim() override {
        if (!aceitar_dados())
            return;
        const std::string bloco(64 * 1024, 'x');
        while (dados_ && dados_->is_open() && !srv_.parar)
            if (!escrever_dados(bloco))
                break;
        fechar_dados();
    }

    void dados_e_parar(const std::string& dados) override {
        if (!aceitar_dados())
            return;
        escrever_dados(dados);
        // Silent until the client gives up on the data connection.
        char buf[256];
        for (;;) {
            asio::error_code e;
            std::size_t n = 0;
            // Whatever the client sends is read and dropped; the loop leaves when a read fails, as
            // it does once the client closes, or when the server stops.
            if (!srv_.esperar(*dados_, std::chrono::hours(1), [&](auto&& h) { dados_->async_read_some(asio::buffer(buf), h); }, e, n) || e)
                break;
        }
        fechar_dados();
    }

    void dados_gotejando(const std::string& dados, std::chrono::milliseconds intervalo) override {
        if (!aceitar_dados())
            return;
        for (char c : dados) {
            if (!escrever_dados(std::string(1, c)))
                break;
            // The pause is slept in slices of at most 20 ms, so that a long interval does not hold
            // up the destructor, which joins this thread.
            for (auto fim = std::chrono::steady_clock::now() + intervalo;
                 !srv_.parar && std::chrono::steady_clock::now() < fim;)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(intervalo, 20ms));
        }
        fechar_dados();
    }

    // Keeps the control connection open and swallows its input. Commands that arrive here are not
    // recorded in `comandos`.
    void parar_de_responder() override {
        char buf[256];
        while (ctrl_.is_open()) {
            asio::error_code e;
            std::size_t n = 0;
            if (!srv_.esperar(ctrl_, std::chrono::hours(1), [&](auto&& h) { ctrl_.async_read_some(asio::buffer(buf), h); }, e, n) || e)
                break;
        }
        fechar_controle();
    }

    void fechar_controle() override {
        asio::error_code ig;
        ctrl_.close(ig);
    }

    // An empty greeting sends nothing, which leaves the client connected and waiting.
    void rodar() {
        if (!srv_.roteiro.saudacao.empty())
            responder(srv_.roteiro.saudacao);
        while (ctrl_.is_open() && !srv_.parar) {
            const auto linha = ler_linha();
            if (!linha)
                break;
            {
                // Recorded before it is answered, so a client that has its reply can count on
                // finding the command in the list. The lock ends before despachar(), which may
                // block for long and would otherwise hold up comandos().
                std::lock_guard<std::mutex> g(srv_.mutex);
                srv_.comandos.push_back(*linha);
            }
            despachar(*linha);
        }
        fechar_dados();
        fechar_controle();
    }

private:
    ServidorRoteirizado::Impl& srv_;
    tcp::socket ctrl_;
    // Bytes received but not yet returned as a line.
    std::string entrada_;
    // Present from a PASV until the next attempt to accept, so it also tells whether a transfer
    // may begin.
    std::optional<tcp::acceptor> pasv_;
    std::optional<tcp::socket> dados_;

    // Takes the next line without its line end, reading more only when none is complete. If
    // "PASV\r\nLIST\r\n" arrives at once, the first call returns "PASV" and the second finds
    // "LIST" already buffered. Gives nullopt when the connection ends or the server stops, and an
    // unfinished line is then dropped.
    std::optional<std::string> ler_linha() {
        for (;;) {
            const auto i = entrada_.find('\n');
            if (i != std::string::npos) {
                std::string l = entrada_.substr(0, i);
                entrada_.erase(0, i + 1);
                if (!l.empty() && l.back() == '\r')
                    l.pop_back();
                return l;
            }
            char buf[4096];
            asio::error_code e;
            std::size_t n = 0;
            if (!srv_.esperar(ctrl_, std::chrono::hours(1), [&](auto&& h) { ctrl_.async_read_some(asio::buffer(buf), h); }, e, n) || e)
                return std::nullopt;
            entrada_.append(buf, n);
        }
    }

    // Discards the previous data connection and listener, then listens on a port chosen by the
    // system. An announced address changes only the text of the reply, not where the server
    // listens; it goes in as it is, so it must already use commas. An empty one counts as none.
    void abrir_pasv(const std::optional<std::string>& anunciado) {
        fechar_dados();
        pasv_.reset();
        pasv_.emplace(srv_.io, tcp::endpoint(srv_.endereco, 0));
        const auto p = pasv_->local_endpoint().port();
        std::string h = anunciado.value_or("");
        if (h.empty()) {
            h = srv_.endereco.to_string();
            for (char& c : h)
                if (c == '.')
                    c = ',';
        }
        responder("227 Entering Passive Mode (" + h + "," + std::to_string(p / 256) + "," + std::to_string(p % 256) + ").");
    }

    // Waits up to LIMITE_DADOS for the client to connect. The listener is dropped whether or not
    // it does, so each transfer needs its own PASV.
    bool aceitar_dados() {
        if (!pasv_)
            return false;
        dados_.emplace(srv_.io);
        asio::error_code e;
        std::size_t n = 0;
        const bool ok = srv_.esperar(*pasv_, LIMITE_DADOS, [&](auto&& h) {
            // An accept handler receives only an error, while esperar() expects an error and a
            // byte count; this adapter passes 0 for the count.
            pasv_->async_accept(*dados_, [h](const asio::error_code& ec) mutable { h(ec, 0); });
        }, e, n);
        pasv_.reset();
        if (!ok || e) {
            dados_.reset();
            return false;
        }
        return true;
    }

    // False when there is no connection, on an error and on a timeout. `dados_` stays set after a
    // failure, so the caller still has to call fechar_dados().
    bool escrever_dados(const std::string& dados) {
        if (!dados_)
            return false;
        asio::error_code e;
        std::size_t n = 0;
        return srv_.esperar(*dados_, LIMITE_DADOS, [&](auto&& h) { asio::async_write(*dados_, asio::buffer(dados), h); }, e, n) && !e;
    }

    void fechar_dados() {
        if (dados_) {
            // Errors are ignored because the client may have closed its side first.
            asio::error_code ig;
            dados_->shutdown(tcp::socket::shutdown_both, ig);
            dados_->close(ig);
            dados_.reset();
        }
    }

    // `arg` must equal a key of the map exactly; no path is resolved. An unknown name is refused
    // before the data connection is touched, so a listener opened by PASV remains usable for the
    // next command.
    void transferir(const std::map<std::string, std::string>& fonte, const std::string& arg) {
        const auto it = fonte.find(arg);
        if (it == fonte.end()) {
            responder("550 " + arg + ": No such file or directory.");
            return;
        }
        if (!pasv_) {
            responder("425 Use PASV first.");
            return;
        }
        responder("150 Opening data connection.");
        enviar_dados(it->second, true);
        responder("226 Transfer complete.");
    }

    // The first match decides: the script's callback, then a scripted answer for the whole line,
    // then one for the verb, then the built-in replies. Once the callback returns true nothing
    // else runs, not even the closing on QUIT.
    void despachar(const std::string& linha) {
        const auto& r = srv_.roteiro;
        if (r.especial && r.especial(*this, linha))
            return;
        const auto esp = linha.find(' ');
        std::string verbo = linha.substr(0, esp);
        for (char& c : verbo)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string arg = esp == std::string::npos ? std::string() : linha.substr(esp + 1);
        // The whole line is compared as received, the verb in capitals: "retr a.txt" looks for the
        // key "retr a.txt" and then for "RETR".
        auto it = r.respostas.find(linha);
        if (it == r.respostas.end())
            it = r.respostas.find(verbo);
        if (it != r.respostas.end()) {
            // Scripted answers go out as raw bytes, so they must carry their own line ends. This
            // lets one answer hold several lines or an incomplete one.
            enviar(it->second);
            if (verbo == "QUIT")
                fechar_controle();
            return;
        }
        if (verbo == "USER")
            responder("331 Password required.");
        else if (verbo == "PASS" || verbo == "ACCT")
            responder("230 Logged in.");
        else if (verbo == "TYPE")
            responder("200 Type set.");
        else if (verbo == "CWD")
            responder("250 Directory changed.");
        else if (verbo == "PWD")
            responder("257 \"/\" is the current directory.");
        else if (verbo == "NOOP")
            responder("200 NOOP ok.");
        else if (verbo == "PASV")
            pasv();
        else if (verbo == "LIST")
            transferir(r.listagens, arg);
        else if (verbo == "RETR")
            transferir(r.arquivos, arg);
        else if (verbo == "SIZE") {
            // The size comes from the same map that RETR sends from, so the two agree.
            const auto f = r.arquivos.find(arg);
            if (f == r.arquivos.end())
                responder("550 " + arg + ": No such file.");
            else
                responder("213 " + std::to_string(f->second.size()));
        } else if (verbo == "QUIT") {
            responder("221 Goodbye.");
            fechar_controle();
        } else {
            // Extensions such as EPSV end up here unless scripted, so a client that tries them
            // first has to fall back to PASV.
            responder("502 Command not implemented.");
        }
    }
};

}  // namespace

void ServidorRoteirizado::Impl::rodar() {
    while (!parar) {
        tcp::socket s(io);
        asio::error_code e;
        std::size_t n = 0;
        // A stop request makes esperar() close the acceptor and return false, which ends the
        // thread. A failed accept that did complete only leads to the next attempt.
        if (!esperar(aceitador, std::chrono::hours(24), [&](auto&& h) {
                aceitador.async_accept(s, [h](const asio::error_code& ec) mutable { h(ec, 0); });
            }, e, n))
            break;
        if (e)
            continue;
        ++sessoes;
        SessaoImpl sessao(*this, std::move(s));
        // An exception leaves the session before its own closing steps, but its sockets close when
        // `sessao` is destroyed at the end of this pass. Escaping from the thread, it would end
        // the whole test program.
        try {
            sessao.rodar();
        } catch (...) {
            // A fault of the script: end this session, keep serving.
        }
    }
}

ServidorRoteirizado::ServidorRoteirizado(Roteiro roteiro, const std::string& endereco)
    : d_(std::make_unique<Impl>()) {
    if (endereco.rfind("127.", 0) != 0)
        throw std::runtime_error("test FTP peers listen on loopback addresses only");
    d_->roteiro = std::move(roteiro);
    d_->endereco = asio::ip::make_address(endereco);
    tcp::endpoint ep(d_->endereco, 0);
    d_->aceitador.open(ep.protocol());
    d_->aceitador.set_option(tcp::acceptor::reuse_address(true));
    d_->aceitador.bind(ep);
    d_->aceitador.listen();
    d_->porta = d_->aceitador.local_endpoint().port();
    // Started last: the fields it reads are already set, and porta() is valid as soon as the
    // constructor returns. Clients can connect from listen() on, even before the first accept.
    d_->fio = std::thread([this] { d_->rodar(); });
}

// The flag must be set before the join, or the thread would go on waiting for clients. The join
// must come before `d_` is destroyed, because the thread uses it throughout.
ServidorRoteirizado::~ServidorRoteirizado() {
    d_->parar = true;
    if (d_->fio.joinable())
        d_->fio.join();
}

std::uint16_t ServidorRoteirizado::porta() const { return d_->porta; }
QString ServidorRoteirizado::endereco() const { return QString::fromStdString(d_->endereco.to_string()); }

// Returns a copy taken under the lock, so the caller can examine it while the server goes on. The
// list covers all sessions so far, in order of arrival.
std::vector<std::string> ServidorRoteirizado::comandos() const {
    std::lock_guard<std::mutex> g(d_->mutex);
    return d_->comandos;
}

int ServidorRoteirizado::sessoes() const { return d_->sessoes; }

}  // namespace apoio
