#pragma once
// FTP peers for the tests, on loopback only.
//  - ServidorFtp: a real FTP server (Debian's pyftpdlib, tests/peers/ftp_servidor.py) that serves
//    one folder as a controller's user device "UD:" ("CWD UD:" works, "LIST /" lists the device).
//  - ServidorRoteirizado: a small FTP server of our own, in this process, for faults a real
//    server will not produce on request (DOS listings, error replies at each step, stalls,
//    invalid UTF-8, over-long lines, SIZE variants). It records every command it receives.
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace apoio {

class ServidorFtp {
public:
    struct Opcoes {
        std::string endereco = "127.0.0.2";  // a loopback address of the fake robot's own
        std::uint16_t porta = 0;             // 0: the OS picks; porta() gives the real one
        std::string usuario = "yq";
        std::string senha = "yq";
        bool escrita = false;  // allow uploads and deletions (the tests normally only read)
    };
    // Starts the server serving `raiz` and waits (bounded) until it listens.
    // Throws std::runtime_error when it does not start.
    explicit ServidorFtp(const std::filesystem::path& raiz);
    ServidorFtp(const std::filesystem::path& raiz, const Opcoes& opcoes);
    ~ServidorFtp();  // stops the server and waits for it (bounded)
    ServidorFtp(const ServidorFtp&) = delete;
    ServidorFtp& operator=(const ServidorFtp&) = delete;

    std::uint16_t porta() const;
    QString endereco() const;
    const Opcoes& opcoes() const;
    bool ativo() const;
    void parar();

private:
    void iniciar_sob_wine(QStringList args, const std::filesystem::path& raiz);
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class ServidorRoteirizado {
public:
    // One client's session, handed to the hooks below on the server's thread.
    class Sessao {
    public:
        virtual ~Sessao() = default;
        virtual void enviar(const std::string& bytes) = 0;  // raw bytes on the control connection
        virtual void responder(const std::string& linha) = 0;  // linha + CR LF
        // Opens a passive listener on the server's address and answers 227 for it.
        virtual void pasv() = 0;
        // The same, but the 227 reply names `h1h4` ("10,0,0,1") instead of the real address.
        virtual void pasv_anunciando(const std::string& h1h4) = 0;
        // Accepts the data connection of the last PASV, writes `dados`, closes it when `fechar`.
        virtual void enviar_dados(const std::string& dados, bool fechar = true) = 0;
        // Accepts the data connection and writes until the client gives up (endless data).
        virtual void dados_sem_fim() = 0;
        // Accepts the data connection, writes `dados` and then stays silent until the client
        // gives up or the server stops (a stall mid-file).
        virtual void dados_e_parar(const std::string& dados) = 0;
        // Accepts the data connection and writes `dados` one byte per `intervalo`, then closes
        // it: a controller that trickles, so that no wait of the client ever runs out.
        virtual void dados_gotejando(const std::string& dados, std::chrono::milliseconds intervalo) = 0;
        // Sends nothing more until the client closes or the server stops.
        virtual void parar_de_responder() = 0;
        virtual void fechar_controle() = 0;  // ends the control connection at once
    };

    struct Roteiro {
        std::string saudacao = "220 scripted controller";
        // LIST argument -> the listing's raw bytes (lines as the test writes them).
        std::map<std::string, std::string> listagens;
        // RETR argument -> file contents; SIZE answers their length when not overridden.
        std::map<std::string, std::string> arquivos;
        // A full command line ("SIZE //a") or a bare verb ("PASV") -> the raw reply to send
        // instead of the built-in one (may hold several lines, each ended by CR LF).
        std::map<std::string, std::string> respostas;
        // Called first for every command line; returns true when it handled the command.
        std::function<bool(Sessao&, const std::string& linha)> especial;
    };

    // Listens on endereco:0 and serves sessions one after another on a thread of its own.
    explicit ServidorRoteirizado(Roteiro roteiro, const std::string& endereco = "127.0.0.1");
    ~ServidorRoteirizado();  // stops the thread, closing every socket (never hangs)
    ServidorRoteirizado(const ServidorRoteirizado&) = delete;
    ServidorRoteirizado& operator=(const ServidorRoteirizado&) = delete;

    std::uint16_t porta() const;
    QString endereco() const;
    // Every command line received so far, in order, without its line end ("PASS" lines too:
    // the tests check what was sent).
    std::vector<std::string> comandos() const;
    int sessoes() const;  // sessions accepted so far

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace apoio
