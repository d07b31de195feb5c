// Probe of one address against loopback peers, and the local network prefix.
#include "core/config.h"
#include "core/scan.h"
#include "platform/ipconfig.h"
#include "tests/support/apoio.h"
#include "tests/support/servidor_ftp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <asio.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using asio::ip::tcp;
using core::scan::check_host;
using core::scan::Portas;
using core::scan::ResultadoScan;

namespace {

// A loopback TCP peer of our own, for replies a real server will not give on request.
class ServidorTcp {
public:
    enum class Modo {
        Http,      // reads the request up to its blank line, answers `bytes`, closes
        Saudacao,  // sends `bytes` at once, closes
        Calado,    // accepts and says nothing until the client goes
        FecharJa,  // closes at once
    };

    // Port 0 lets the system choose a free one, which porta() reports. The order of the members
    // matters: ac_ is built from io_, so io_ must be declared before it.
    ServidorTcp(const std::string& endereco, Modo modo, std::string bytes = {})
        : modo_(modo), bytes_(std::move(bytes)), ac_(io_, tcp::endpoint(asio::ip::make_address(endereco), 0)) {
        // The first accept is queued before the thread starts; with nothing pending, io_.run()
        // would return at once and nobody would answer.
        aceitar();
        th_ = std::thread([this] { io_.run(); });
    }
    ~ServidorTcp() {
        // stop() makes run() return even with a silent client still connected. The join must come
        // before the members are destroyed, because the handlers use them through `this`.
        io_.stop();
        th_.join();
    }

    std::uint16_t porta() const { return ac_.local_endpoint().port(); }
    int conexoes() const { return conexoes_; }
    // Returns a copy made under the lock, since the server's thread may be adding a request at the
    // same time.
    std::vector<std::string> pedidos() const {
        std::lock_guard lk(m_);
        return pedidos_;
    }

private:
    void aceitar() {
        ac_.async_accept([this](const asio::error_code& ec, tcp::socket s) {
            if (ec) return;
            // Counted before the connection is served, so a client that has received an answer is
            // already in the count.
            ++conexoes_;
            // The socket is shared with the handlers: each pending operation keeps a reference,
            // and the socket goes away with the last one.
            tratar(std::make_shared<tcp::socket>(std::move(s)));
            // Each accept serves one client, so the next must be queued here for login attempts
            // and simultaneous probes to be answered.
            aceitar();
        });
    }

    // The client may have gone already, so errors go into `ec` and are dropped. The throwing
    // overloads would let an exception leave io_.run() and end the program.
    static void encerrar(const std::shared_ptr<tcp::socket>& s) {
        asio::error_code ec;
        s->shutdown(tcp::socket::shutdown_both, ec);
        s->close(ec);
    }

    void tratar(std::shared_ptr<tcp::socket> s) {
        switch (modo_) {
        case Modo::Http: {
            // The buffer must outlive this function, which returns before anything is read, so the
            // handler holds it.
            auto buf = std::make_shared<asio::streambuf>();
            asio::async_read_until(*s, *buf, "\r\n\r\n", [this, s, buf](const asio::error_code& ec, std::size_t) {
                if (ec) return encerrar(s);
                {
                    // The request is stored before the answer is sent, so a test that has its
                    // result can already find it in pedidos(). The inner block releases the lock
                    // before the write begins.
                    std::lock_guard lk(m_);
                    pedidos_.emplace_back(asio::buffers_begin(buf->data()), asio::buffers_end(buf->data()));
                }
                // asio::buffer only refers to bytes_. That holds because the member outlives the
                // server's thread. A write error is ignored: a client may stop reading and close
                // in the middle of a long answer.
                asio::async_write(*s, asio::buffer(bytes_), [s](const asio::error_code&, std::size_t) { encerrar(s); });
            });
            break;
        }
        case Modo::Saudacao:
            asio::async_write(*s, asio::buffer(bytes_), [s](const asio::error_code&, std::size_t) { encerrar(s); });
            break;
        case Modo::Calado:
            esperar_fim(s, std::make_shared<std::array<char, 256>>());
            break;
        case Modo::FecharJa:
            encerrar(s);
            break;
        }
    }

    // Reads and discards until an error or the end of the connection. Then no new read is queued,
    // the last reference to the socket goes, and it closes. Without the pending read the socket
    // would be destroyed at once and the client would see a closed connection, not a silent one.
    void esperar_fim(std::shared_ptr<tcp::socket> s, std::shared_ptr<std::array<char, 256>> buf) {
        s->async_read_some(asio::buffer(*buf), [this, s, buf](const asio::error_code& ec, std::size_t) {
            if (!ec) esperar_fim(s, buf);
        });
    }

    Modo modo_;
    std::string bytes_;
    asio::io_context io_;
    tcp::acceptor ac_;
    std::thread th_;
    // Incremented by the server's thread and read by the test's, hence atomic.
    std::atomic<int> conexoes_{0};
    mutable std::mutex m_;
    std::vector<std::string> pedidos_;
};

// A port on `endereco` where nothing listens (taken from the OS, then released).
std::uint16_t porta_livre(const std::string& endereco) {
    asio::io_context io;
    // The port is freed when the acceptor is destroyed on return. Nothing reserves it afterwards,
    // so callers use it right away.
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address(endereco), 0));
    return a.local_endpoint().port();
}

std::string resumo(const std::optional<ResultadoScan>& r) {
    if (!r) return "none";
    return (r->ip + u'|' + r->hostname + u'|' + r->porta80 + u'|' + r->porta21 + u'|' + r->confianca + u'|' +
            r->auto_nome)
        .toStdString();
}

class Sonda : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Never a real reverse look-up: 127.0.0.x would go to the machine's DNS server.
        core::scan::definir_resolver_reverso([](const QString&) { return std::nullopt; });
    }
    void SetUp() override {
        // The resolver captures this fixture, so it must not outlive the test; TearDown replaces
        // it. Its counter lets a test tell that a look-up took place.
        core::scan::definir_resolver_reverso([this](const QString& ip) -> std::optional<QString> {
            ++consultas_;
            return QStringLiteral("robo-") + ip;
        });
        definir_credenciais("yq", "yq");
    }
    void TearDown() override {
        core::scan::definir_resolver_reverso([](const QString&) { return std::nullopt; });
        // The configuration is shared by the process, so it is emptied here, under its lock, for
        // whatever runs next.
        auto lk = core::config::trava_dados();
        core::config::config() = core::config::json::object();
    }
    // An absent argument leaves its key out, which is not the same as storing an empty text: the
    // first falls back to a default and the second is used as given.
    static void definir_credenciais(std::optional<std::string> usuario, std::optional<std::string> senha) {
        auto lk = core::config::trava_dados();
        auto& c = core::config::config();
        c = core::config::json::object();
        if (usuario) c["ftp_default_user"] = *usuario;
        if (senha) c["ftp_default_password"] = *senha;
    }
    // Makes the folder that the FTP peer serves as its root, with STARTUP.cod as the file the
    // robot's name is read from. The folder belongs to the fixture and goes away with it.
    fs::path raiz_com_nome(const std::string& startup) {
        apoio::escrever_arquivo(fs::path(dir_.path().toStdString()) / "STARTUP.cod", startup);
        return fs::path(dir_.path().toStdString());
    }

    // Atomic because simultaneous probes call the resolver from several threads.
    std::atomic<int> consultas_{0};
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(Sonda, NadaRespondeNaoDaRegistro) {
    const std::string ip = "127.0.0.31";
    // The first port stands for 80 and the second for 21, here and in the other probes, so the
    // tests need no privileged port.
    const Portas p{porta_livre(ip), porta_livre(ip)};
    EXPECT_EQ(resumo(check_host(QString::fromStdString(ip), true, p)), "none");
    EXPECT_EQ(consultas_, 1);  // looked up, but no record without an answer
}

TEST_F(Sonda, RespostasHttpComPorta21Fechada) {
    // `esperado` holds only the three middle fields. "200" or "404" anywhere in the reply gives
    // "OK", so the length 1200 counts too. The marker is found as "servX" or "servx" anywhere, but
    // in capitals only on a Server line. Lines are split at CRLF: with bare LF the whole reply is
    // one piece that begins with HTTP, so its Server line is not recognised. A marker without
    // either code leaves port 80 empty and shows only in the confidence.
    struct {
        const char* nome;
        std::string resposta;
        const char* esperado;  // porta80|porta21|confianca
    } casos[] = {
        {"200 sem marca", "HTTP/1.0 200 OK\r\nServer: nginx\r\n\r\nola", "OK||HTTP desconhecido"},
        {"marca no cabecalho server", "HTTP/1.0 200 OK\r\nServer: servX/2.1\r\n\r\n", "servX||Comau"},
        {"marca minuscula no corpo", "HTTP/1.1 404 Not Found\r\n\r\npowered by servx", "servX||Comau"},
        {"marca maiuscula no cabecalho server", "HTTP/1.0 404 Not Found\r\nSERVER: SERVX\r\n\r\n", "servX||Comau"},
        {"maiuscula fora do cabecalho nao conta", "HTTP/1.0 404 Not Found\r\nX-By: SERVX\r\n\r\n",
         "OK||HTTP desconhecido"},
        {"302 com marca sem 200/404", "HTTP/1.0 302 Found\r\nServer: servX\r\nLocation: /a\r\n\r\n", "||servX"},
        {"200 so dentro de outro numero", "HTTP/1.0 302 Found\r\nContent-Length: 1200\r\n\r\n",
         "OK||HTTP desconhecido"},
        {"LF simples: uma peca so", "HTTP/1.0 404 x\nServer: SERVX\n\n", "OK||HTTP desconhecido"},
        {"bytes invalidos nao impedem", "HTTP/1.0 200 \xff\xfe OK\r\n\r\n\xc3", "OK||HTTP desconhecido"},
        // Only one receive of at most 4096 bytes: a marker past it is never seen.
        {"marca alem de 4096 bytes", "HTTP/1.0 200 OK\r\n\r\n" + std::string(6000, 'a') + "servX",
         "OK||HTTP desconhecido"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string ip = "127.0.0.32";
        // A new peer for each row, so the request found below can only come from this probe.
        ServidorTcp http(ip, ServidorTcp::Modo::Http, c.resposta);
        const auto r = check_host(QString::fromStdString(ip), true, Portas{http.porta(), porta_livre(ip)});
        // The last field stays empty although the name was asked for: it is read over FTP, and
        // that port is closed.
        EXPECT_EQ(resumo(r), ip + "|robo-" + ip + "|" + c.esperado + "|");
        const auto pedidos = http.pedidos();
        // ASSERT and not EXPECT, since the next line reads the first element. Exactly one request
        // also shows that the probe does not ask again.
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0], "GET / HTTP/1.0\r\nHost: " + ip + "\r\nConnection: close\r\n\r\n");
    }
}

TEST_F(Sonda, HttpSemRespostaUtil) {
    const std::string ip = "127.0.0.33";
    // The port is open and answers, but with neither an accepted code nor the marker, which is
    // worth no more than the peer below that closes without a word.
    ServidorTcp sem_codigo(ip, ServidorTcp::Modo::Http, "HTTP/1.0 302 Found\r\n\r\n");
    ServidorTcp fecha(ip, ServidorTcp::Modo::FecharJa);
    for (auto porta : {sem_codigo.porta(), fecha.porta()}) {
        EXPECT_EQ(resumo(check_host(QString::fromStdString(ip), true, Portas{porta, porta_livre(ip)})), "none");
    }
}

TEST_F(Sonda, SaudacoesNaPorta21) {
    const std::string ip = "127.0.0.34";
    {
        // A secure-shell banner: port open, no FTP login tried.
        ServidorTcp ssh(ip, ServidorTcp::Modo::Saudacao, "SSH-2.0-OpenSSH_9.2p1\r\n");
        // The web port is closed, so the record rests on the greeting alone.
        const auto r = check_host(QString::fromStdString(ip), true, Portas{porta_livre(ip), ssh.porta()});
        EXPECT_EQ(resumo(r), ip + "|robo-" + ip + "||aberta|porta 21|");
        // The single connection is the one that read the greeting; a login would have opened a
        // second.
        EXPECT_EQ(ssh.conexoes(), 1);
    }
    {
        // Looks like FTP ("ftp" only), but the login connection gets nothing usable.
        ServidorTcp falso(ip, ServidorTcp::Modo::Saudacao, "welcome to ftp\r\n");
        const auto r = check_host(QString::fromStdString(ip), true, Portas{porta_livre(ip), falso.porta()});
        EXPECT_EQ(resumo(r), ip + "|robo-" + ip + "||FTP?|FTP ativo|");
        // One connection reads the greeting and another tries to log in. The failed login leaves
        // "FTP?" and does not discard the record.
        EXPECT_EQ(falso.conexoes(), 2);
    }
    {
        // Closed at once: an empty greeting gives nothing, even though the connection worked.
        ServidorTcp fecha(ip, ServidorTcp::Modo::FecharJa);
        EXPECT_EQ(resumo(check_host(QString::fromStdString(ip), true, Portas{porta_livre(ip), fecha.porta()})), "none");
    }
}

TEST_F(Sonda, SaudacaoSilenciosaEsperaUmaVez) {
    const std::string ip = "127.0.0.35";
    ServidorTcp calado(ip, ServidorTcp::Modo::Calado);
    ServidorTcp http(ip, ServidorTcp::Modo::Calado);
    // Both peers accept and stay silent, so the probe must end through its own time limits, and an
    // open port without a word gives no record.
    EXPECT_EQ(resumo(check_host(QString::fromStdString(ip), true, Portas{http.porta(), calado.porta()})), "none");
    // Silence is not tried a second time and leads to no login, which would only make a scan of
    // many addresses wait longer.
    EXPECT_EQ(calado.conexoes(), 1);
}

TEST_F(Sonda, LoginFtpReal) {
    const std::string ip = "127.0.0.36";
    apoio::ServidorFtp::Opcoes op;
    op.endereco = ip;
    // The robot's name comes from the quoted value: the PLC prefix goes and the number before R is
    // padded to three digits, so PLC5R1 becomes 005R1.
    apoio::ServidorFtp ftp(raiz_com_nome("PROGRAM x\n  check_main_a3 := 'PLC5R1'\n"), op);
    const QString qip = QString::fromStdString(ip);
    const std::uint16_t sem_http = porta_livre(ip);

    EXPECT_EQ(resumo(check_host(qip, true, Portas{sem_http, ftp.porta()})), ip + "|robo-" + ip + "||FTP OK|Comau|005R1");
    // With the second argument false the login still happens and identifies the controller, but
    // the name is not read.
    EXPECT_EQ(resumo(check_host(qip, false, Portas{sem_http, ftp.porta()})), ip + "|robo-" + ip + "||FTP OK|Comau|");

    // A missing key takes the store's default ("yq"), the server's own login here.
    definir_credenciais(std::nullopt, std::nullopt);
    EXPECT_EQ(resumo(check_host(qip, false, Portas{sem_http, ftp.porta()})), ip + "|robo-" + ip + "||FTP OK|Comau|");

    // A present key is used as it is: a wrong password is refused.
    definir_credenciais("yq", "errada");
    // The name was asked for, but without a login there is nothing to read it from; the open FTP
    // port alone gives the lower confidence.
    EXPECT_EQ(resumo(check_host(qip, true, Portas{sem_http, ftp.porta()})), ip + "|robo-" + ip + "||FTP?|FTP ativo|");

    // The web server already recognised the controller.
    ServidorTcp http(ip, ServidorTcp::Modo::Http, "HTTP/1.0 200 OK\r\nServer: servX\r\n\r\n");
    // The refused password is still configured, so "Comau" comes from the web server alone and the
    // FTP field stays at "FTP?".
    EXPECT_EQ(resumo(check_host(qip, true, Portas{http.porta(), ftp.porta()})),
              ip + "|robo-" + ip + "|servX|FTP?|Comau|");
}

TEST_F(Sonda, UsuarioVazioEntraComoAnonimo) {
    const std::string ip = "127.0.0.37";
    apoio::ServidorFtp::Opcoes op;
    op.endereco = ip;
    // The peer expects the anonymous login, so "FTP OK" below shows which user name the probe sent
    // in place of the empty one.
    op.usuario = "anonymous";
    apoio::ServidorFtp ftp(raiz_com_nome("check_main_a3='7R2'"), op);
    definir_credenciais("", "");
    // The value has no PLC prefix this time: 7R2 alone is enough and becomes 007R2.
    EXPECT_EQ(resumo(check_host(QString::fromStdString(ip), true, Portas{porta_livre(ip), ftp.porta()})),
              ip + "|robo-" + ip + "||FTP OK|Comau|007R2");
}

TEST_F(Sonda, QuitRecusadoENomeComFalha) {
    const std::string ip = "127.0.0.38";
    {
        apoio::ServidorRoteirizado::Roteiro rot;
        rot.arquivos["/STARTUP.cod"] = "check_main_a3 := \"PLC12R3\"";
        // Only the goodbye fails here; the login and the reading of the file both work.
        rot.respostas["QUIT"] = "500 not now\r\n";
        apoio::ServidorRoteirizado srv(rot, ip);
        const auto r = check_host(QString::fromStdString(ip), true, Portas{porta_livre(ip), srv.porta()});
        // A refused QUIT lowers "FTP OK" to "FTP?", but what was learned before it stays: the
        // controller is recognised and PLC12R3 still gives 012R3.
        EXPECT_EQ(resumo(r), ip + "|robo-" + ip + "||FTP?|Comau|012R3");
        // Makes sure the refusal above was really provoked: without a QUIT sent, the result would
        // have another cause.
        bool quit = false;
        for (const auto& c : srv.comandos()) quit = quit || c == "QUIT";
        EXPECT_TRUE(quit);
    }
    {
        // The name read fails (a LIST that ends the session): the name stays empty, and the
        // QUIT on the lost connection fails too.
        apoio::ServidorRoteirizado::Roteiro rot;
        // Takes over just the LIST command: true means the line has been dealt with, false leaves
        // it to the script. The login therefore goes through before the connection is cut.
        rot.especial = [](apoio::ServidorRoteirizado::Sessao& s, const std::string& linha) {
            if (linha.rfind("LIST", 0) != 0) return false;
            s.fechar_controle();
            return true;
        };
        apoio::ServidorRoteirizado srv(rot, ip);
        const auto r = check_host(QString::fromStdString(ip), true, Portas{porta_livre(ip), srv.porta()});
        // The successful login is still worth "Comau", although nothing after it worked.
        EXPECT_EQ(resumo(r), ip + "|robo-" + ip + "||FTP?|Comau|");
    }
}

TEST_F(Sonda, ResolverReverso) {
    const std::string ip = "127.0.0.39";
    ServidorTcp http(ip, ServidorTcp::Modo::Http, "HTTP/1.0 200 OK\r\n\r\n");
    const Portas p{http.porta(), porta_livre(ip)};
    // A resolver that throws counts as one that finds no name: the exception must not leave
    // check_host() nor cost the record, which keeps an empty second field.
    core::scan::definir_resolver_reverso([](const QString&) -> std::optional<QString> {
        throw std::runtime_error("resolver down");
    });
    EXPECT_EQ(resumo(check_host(QString::fromStdString(ip), true, p)), ip + "||OK||HTTP desconhecido|");
    core::scan::definir_resolver_reverso([](const QString&) { return std::nullopt; });
    EXPECT_EQ(resumo(check_host(QString::fromStdString(ip), true, p)), ip + "||OK||HTTP desconhecido|");
}

TEST_F(Sonda, SoEnderecoNumericoSemTrafego) {
    // The peers listen where several of the texts below would lead if they were resolved or read
    // loosely, such as "localhost" or "127.1". A probe that let one through would be counted.
    ServidorTcp http("127.0.0.1", ServidorTcp::Modo::Http, "HTTP/1.0 200 OK\r\n\r\n");
    ServidorTcp ftp("127.0.0.1", ServidorTcp::Modo::Saudacao, "220 x\r\n");
    const Portas p{http.porta(), ftp.porta()};
    // Just four plain decimal numbers from 0 to 255 are accepted. A leading zero is refused
    // because some parsers read it as octal; the last entry ends in a full-width digit, which is a
    // digit to Unicode but not to an address.
    const char* invalidos[] = {"localhost", "127.1", "0x7f.0.0.1", "127.0.0.01", "0177.0.0.1", " 127.0.0.1",
                               "127.0.0.1\n", "127.0.0.1.", "::1", "127.0.0.256", "", "127.0.0.\xef\xbc\x91"};
    for (const char* ip : invalidos) {
        EXPECT_EQ(resumo(check_host(QString::fromUtf8(ip), true, p)), "none") << ip;
    }
    // The text is refused before the reverse look-up as well, not only before the connections.
    EXPECT_EQ(consultas_, 0);
    EXPECT_EQ(http.conexoes(), 0);
    EXPECT_EQ(ftp.conexoes(), 0);
    // The same peers answer a plain address.
    EXPECT_EQ(resumo(check_host(QStringLiteral("127.0.0.1"), false, p)), "127.0.0.1|robo-127.0.0.1|OK|FTP?|FTP ativo|");
}

TEST_F(Sonda, SondasSimultaneas) {
    const std::string ip = "127.0.0.40";
    ServidorTcp http(ip, ServidorTcp::Modo::Http, "HTTP/1.0 404 Not Found\r\nServer: servX\r\n\r\n");
    ServidorTcp ssh(ip, ServidorTcp::Modo::Saudacao, "SSH-2.0-x\r\n");
    // Sized before the threads start, so each one writes its own element and the vector never
    // moves its storage under them.
    std::vector<std::string> resultados(16);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < resultados.size(); ++i) {
        // The index is captured by value, because the loop variable changes while the threads run;
        // the rest is shared by reference and outlives them through the joins below.
        threads.emplace_back([&, i] {
            resultados[i] = resumo(check_host(QString::fromStdString(ip), true, Portas{http.porta(), ssh.porta()}));
        });
    }
    for (auto& t : threads) t.join();
    // All the probes shared one resolver, one configuration and the same two peers, and each must
    // still give the complete record.
    for (const auto& r : resultados) EXPECT_EQ(r, ip + "|robo-" + ip + "|servX|aberta|Comau|");
}

// ---- local network prefix ----

namespace {

// The text is UTF-8 as a console of that language would show it; `prefixo` is the first three
// numbers of the chosen address.
struct CasoIpconfig {
    const char* nome;
    const char* texto;
    const char* prefixo;  // nullptr: none
};

const CasoIpconfig IPCONFIG[] = {
    {"ingles: wi-fi antes do cabo, o cabo vence",
     "\r\nWindows IP Configuration\r\n\r\n\r\nWireless LAN adapter Wi-Fi:\r\n\r\n"
     "   Connection-specific DNS Suffix  . : home\r\n   IPv4 Address. . . . . . . . . . . : 192.168.0.15\r\n"
     "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n   Default Gateway . . . . . . . . . : 192.168.0.1\r\n\r\n"
     "Ethernet adapter Ethernet:\r\n\r\n   IPv4 Address. . . . . . . . . . . : 10.40.1.7\r\n",
     "10.40.1"},
    {"portugues: sufixo entre parenteses",
     "Configura\xc3\xa7\xc3\xa3o de IP do Windows\r\n\r\nAdaptador de Rede sem Fio Wi-Fi:\r\n\r\n"
     "   Endere\xc3\xa7o IPv4. . . . . . . .  . . . . . . . : 192.168.15.3(Preferencial)\r\n\r\n"
     "Adaptador Ethernet Conex\xc3\xa3o Local:\r\n\r\n"
     "   Endere\xc3\xa7o IPv4. . . . . . . .  . . . . . . . : 192.168.58.40(Preferencial)\r\n",
     "192.168.58"},
    {"espanhol: conexion de area local",
     "Adaptador de LAN inal\xc3\xa1mbrica Wi-Fi:\r\n   Direcci\xc3\xb3n IPv4. . . : 10.1.1.5\r\n"
     "Adaptador de Ethernet Conexi\xc3\xb3n de \xc3\xa1rea local:\r\n   Direcci\xc3\xb3n IPv4. . . : 10.2.2.5\r\n",
     "10.2.2"},
    {"espanhol: so a rede sem fio (inalambrica)",
     "Adaptador de PPP X:\r\n   Direcci\xc3\xb3n IPv4. . . : 10.9.9.9\r\n"
     "Adaptador de LAN inal\xc3\xa1mbrica Red:\r\n   Direcci\xc3\xb3n IPv4. . . : 10.1.1.5\r\n",
     "10.1.1"},
    {"chines: com fio",
     "Windows IP \xe9\x85\x8d\xe7\xbd\xae\r\n\r\n\xe6\x97\xa0\xe7\xba\xbf\xe5\xb1\x80\xe5\x9f\x9f\xe7\xbd\x91"
     "\xe9\x80\x82\xe9\x85\x8d\xe5\x99\xa8 WLAN:\r\n   IPv4 \xe5\x9c\xb0\xe5\x9d\x80 . . . : 172.16.1.2\r\n"
     "\xe4\xbb\xa5\xe5\xa4\xaa\xe7\xbd\x91\xe9\x80\x82\xe9\x85\x8d\xe5\x99\xa8 \xe4\xbb\xa5\xe5\xa4\xaa\xe7\xbd\x91:\r\n"
     "   IPv4 \xe5\x9c\xb0\xe5\x9d\x80 . . . : 172.16.9.2\r\n",
     "172.16.9"},
    {"chines: so sem fio", "\xe6\x97\xa0\xe7\xba\xbf\xe5\xb1\x80\xe5\x9f\x9f\xe7\xbd\x91\xe9\x80\x82\xe9\x85\x8d\xe5\x99\xa8 WLAN:\r\n   IPv4 \xe5\x9c\xb0\xe5\x9d\x80 . . . : 172.16.1.2\r\n",
     "172.16.1"},
    {"comutador virtual com ethernet no nome e pulado",
     "Ethernet adapter vEthernet (WSL):\r\n   IPv4 Address. . . : 172.30.0.1\r\n"
     "Wireless LAN adapter Wi-Fi:\r\n   IPv4 Address. . . : 192.168.1.9\r\n",
     "192.168.1"},
    {"so virtuais: o primeiro no texto",
     "Ethernet adapter VMware Network Adapter VMnet8:\r\n   IPv4 Address. . . : 192.168.200.1\r\n"
     "Ethernet adapter vEthernet (Default Switch):\r\n   IPv4 Address. . . : 172.20.0.1\r\n",
     "192.168.200"},
    {"asterisco e virtual",
     "Wireless LAN adapter Local Area Connection* 10:\r\n   IPv4 Address. . . : 192.168.137.1\r\n"
     "Unknown adapter Cell:\r\n   IPv4 Address. . . : 10.7.7.7\r\n",
     "10.7.7"},
    {"so link-local", "Ethernet adapter Ethernet:\r\n   Autoconfiguration IPv4 Address. . : 169.254.12.3\r\n", nullptr},
    {"link-local pulado, o proximo vale",
     "Ethernet adapter Ethernet:\r\n   IPv4 Address. . : 169.254.12.3\r\nEthernet adapter Ethernet 2:\r\n"
     "   IPv4 Address. . : 10.5.5.5\r\n",
     "10.5.5"},
    {"cabo e wifi no mesmo cabecalho: so no passo sem fio",
     "Ethernet adapter Wireless Ethernet:\r\n   IPv4 Address. . : 10.3.3.3\r\n"
     "Wireless LAN adapter Wi-Fi:\r\n   IPv4 Address. . : 10.4.4.4\r\n",
     "10.3.3"},
    {"cabo e wifi no mesmo cabecalho perde para cabo puro",
     "Ethernet adapter Wireless Ethernet:\r\n   IPv4 Address. . : 10.3.3.3\r\n"
     "Ethernet adapter Ethernet:\r\n   IPv4 Address. . : 10.4.4.4\r\n",
     "10.4.4"},
    {"nenhuma palavra conhecida: o primeiro real",
     "PPP adapter VPN Corp:\r\n   IPv4 Address. . : 10.8.8.8\r\nPPP adapter Dial:\r\n   IPv4 Address. . : 10.6.6.6\r\n",
     "10.6.6"},
    {"octeto acima de 255 como escrito", "Ethernet adapter Ethernet:\r\n   IPv4 Address. . : 300.1.2.3\r\n", "300.1.2"},
    {"linha de endereco antes de qualquer cabecalho", "   IPv4 Address: 10.11.12.13\r\n", "10.11.12"},
    {"so linhas sem ipv4", "Ethernet adapter Ethernet:\r\n   Default Gateway . . : 192.168.1.1\r\n"
     "   Subnet Mask . . : 255.255.255.0\r\n   IPv6 Address. . : fe80::1\r\n", nullptr},
    {"IPV4 em maiusculas; tab inicia linha de endereco; quebras CR", "Ethernet adapter E:\r\tIPV4 ADDRESS: 10.20.30.40\r",
     "10.20.30"},
    {"cabecalho com ipv4 nao e linha de endereco", "IPv4 10.1.1.1 header\r\n", nullptr},
    {"sem endereco completo", "Ethernet adapter E:\n   IPv4 Address: 10.1.1\n", nullptr},
    {"texto vazio", "", nullptr},
};

}  // namespace

TEST(Prefixo, DeIpconfig) {
    for (const auto& c : IPCONFIG) {
        SCOPED_TRACE(c.nome);
        const auto p = core::scan::prefix_de_ipconfig(QString::fromUtf8(c.texto));
        if (c.prefixo) {
            // ASSERT, because the next line reads the value.
            ASSERT_TRUE(p.has_value());
            EXPECT_EQ(p->toStdString(), c.prefixo);
        } else {
            // The message after << is evaluated only when the expectation fails, that is, when
            // there is a value to show.
            EXPECT_FALSE(p.has_value()) << p->toStdString();
        }
    }
}

TEST(Prefixo, DetectarPelasFontes) {
    using Lista = std::vector<QString>;
    struct {
        const char* nome;
        std::optional<const char*> ipconfig;  // none: the command failed
        bool ipconfig_lanca;
        std::optional<Lista> enderecos;  // none: the look-up fails
        const char* esperado;
    } casos[] = {
        {"ipconfig vale", "Ethernet adapter E:\r\n   IPv4 Address: 10.1.2.3\r\n", false, Lista{"10.9.9.9"}, "10.1.2"},
        {"ipconfig sem endereco util vai ao nome da maquina",
         "Ethernet adapter E:\r\n   IPv4 Address: 169.254.1.1\r\n", false,
         Lista{"127.0.1.1", "169.254.3.4", "169.1.1.1", "10.1.2", "1.2.3.4.5", "10.20.30.40", "10.50.60.70"}, "10.20.30"},
        {"comando falhou", std::nullopt, false, Lista{"192.168.7.8"}, "192.168.7"},
        {"comando lancou", std::nullopt, true, Lista{"192.168.7.8"}, "192.168.7"},
        {"nome sem endereco usavel", std::nullopt, false, Lista{"127.0.0.1", "169.254.1.1"}, "192.168.58"},
        {"consulta falhou", std::nullopt, false, std::nullopt, "192.168.58"},
        {"nada", "", false, Lista{}, "192.168.58"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both functions refer to the current row, which ends with the loop. They are replaced
        // after it, so neither is called with a row that is gone.
        core::scan::definir_fonte_ipconfig([&c]() -> std::optional<QString> {
            if (c.ipconfig_lanca) throw std::runtime_error("no process");
            if (!c.ipconfig) return std::nullopt;
            return QString::fromUtf8(*c.ipconfig);
        });
        core::scan::definir_fonte_enderecos_host([&c]() -> std::vector<QString> {
            if (!c.enderecos) throw std::runtime_error("resolver down");
            return *c.enderecos;
        });
        EXPECT_EQ(core::scan::detectar_prefix_vlan().toStdString(), c.esperado);
    }
    // An empty function puts the real ipconfig source back, as the check on systems without that
    // command needs.
    core::scan::definir_fonte_ipconfig({});
    // The host-name source stays injected: no real look-up in tests.
    core::scan::definir_fonte_enderecos_host([] { return std::vector<QString>{QStringLiteral("10.77.0.5")}; });
    if (!apoio::sob_wine()) {
        // Linux has no ipconfig: the real first source fails and the next one answers.
        EXPECT_FALSE(plataforma::saida_ipconfig().has_value());
        EXPECT_EQ(core::scan::detectar_prefix_vlan().toStdString(), "10.77.0");
    }
    // Left in place for the tests that follow, so that none of them falls into a real look-up.
    core::scan::definir_fonte_enderecos_host([] { return std::vector<QString>{}; });
}

TEST(Prefixo, IpconfigDoSistema) {
    SOMENTE_WINDOWS("ipconfig.exe");
    // Another "ipconfig.exe" in the working folder and first on the search path: never the one run.
    QTemporaryDir falso;
    // The decoy is this test program itself: if it were started in place of the system's command,
    // its output would carry the banner looked for below.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), falso.path() + "/ipconfig.exe"));
    apoio::AmbienteTemp amb;
    amb.set("PATH", QDir::toNativeSeparators(falso.path()).toStdString() + ";" + qEnvironmentVariable("PATH").toStdString());
    const QString antes = QDir::currentPath();
    // Windows may look for a program in the current folder as well as on the search path, so the
    // decoy is placed in both.
    QDir::setCurrent(falso.path());
    const auto saida = plataforma::saida_ipconfig();
    // Put back before the first ASSERT, which could leave the test early with the process still in
    // a folder about to be deleted.
    QDir::setCurrent(antes);
    ASSERT_TRUE(saida.has_value());
    const QString texto = QString::fromStdU16String(*saida);
    EXPECT_FALSE(texto.contains("[==========]")) << "the system's own ipconfig runs";
    EXPECT_TRUE(texto.contains("IPv4", Qt::CaseInsensitive)) << texto.toStdString();

    // What the scan makes of Wine's ipconfig text: the prefix of one of this machine's IPv4
    // addresses, and the first source of the detection.
    const auto prefixo = core::scan::prefix_de_ipconfig(texto);
    ASSERT_TRUE(prefixo.has_value()) << texto.toStdString();
    bool da_maquina = false;
    // The dot added to the prefix keeps 10.1.1 from matching an address such as 10.1.10.4.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && a.toString().startsWith(*prefixo + "."))
            da_maquina = true;
    EXPECT_TRUE(da_maquina) << prefixo->toStdString();
    // The second source offers a prefix of its own, so the equality below shows that the answer
    // came from ipconfig.
    core::scan::definir_fonte_enderecos_host([] { return std::vector<QString>{QStringLiteral("10.77.0.5")}; });
    EXPECT_EQ(core::scan::detectar_prefix_vlan(), *prefixo);
    core::scan::definir_fonte_enderecos_host([] { return std::vector<QString>{}; });
}
