// The wire client: control connection, replies, passive data connections, every wait bounded.
#include "core/endereco.h"
#include "core/ftp.h"
#include "core/ftp_interno.h"
#include "core/i18n.h"
#include "platform/texto_erro.h"

#include <asio.hpp>

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

namespace core::ftp {

namespace {

using tcp = asio::ip::tcp;
using relogio = std::chrono::steady_clock;

// A whole reply (all its lines) longer than this is refused: a server that keeps sending
// continuation lines must not fill the memory.
constexpr std::size_t MAX_RESPOSTA = 256 * 1024;
// Bytes of a partial line after which it cannot stay below MAX_LINHA characters.
constexpr std::size_t MAX_LINHA_BYTES = 4 * MAX_LINHA;

// How often a wait looks at the exit's cut.
constexpr auto FATIA = std::chrono::milliseconds(100);

std::atomic<bool> g_cortadas{false};

using core::i18n::t;

// Error texts end up in log lines ("Failed to download ...: {erro}"): in the log's language.
std::string texto(const char* chave, std::initializer_list<core::i18n::Arg> valores = {}) {
    return t(chave, valores).toStdString();
}

std::string texto_erro(const asio::error_code& ec) {
    // Asio's own text for it is English; the system's texts (refused, reset, ...) come in the
    // system's language.
    if (ec == asio::error::eof)
        return texto("erro.ftp_fechada_servidor");
    return plataforma::texto_erro(ec);
}

// In the log's language: it ends up in the line that tells the copy was interrupted.
[[noreturn]] void erro_corte() { throw ErroConexao(texto("erro.corte_saida")); }

}  // namespace

void cortar_conexoes() { g_cortadas = true; }
void interno::restaurar_conexoes() { g_cortadas = false; }

namespace interno {

long long contar_utf8(std::string_view s) {
    long long n = 0;
    std::size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    while (i < s.size()) {
        const unsigned char c = p[i];
        std::size_t len;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            ++n;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return -1;
        }
        if (i + len > s.size())
            return -1;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char d = p[i + k];
            if ((d & 0xC0) != 0x80)
                return -1;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        i += len;
        ++n;
    }
    return n;
}

std::string para_erro(std::string_view s) {
    std::string r;
    r.reserve(std::min<std::size_t>(s.size(), 400));
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        r.push_back(u < 0x20 || u == 0x7f ? ' ' : c);
        if (r.size() >= 400) {
            r += "...";
            break;
        }
    }
    return r;
}

QString para_log(const QString& s) {
    constexpr qsizetype MAX = 400;
    QString r;
    r.reserve(std::min<qsizetype>(s.size(), MAX + 3));
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (r.size() >= MAX && !(s[i].isLowSurrogate() && r.back().isHighSurrogate())) {
            r += QLatin1String("...");
            break;
        }
        const char16_t u = s[i].unicode();
        r += (u < 0x20 || u == 0x7f) ? QChar(u' ') : s[i];
    }
    return r;
}

void Divisor::adicionar(const char* dados, std::size_t n, std::vector<std::string>& saida) {
    for (std::size_t i = 0; i < n; ++i) {
        const char c = dados[i];
        if (pular_lf_) {
            pular_lf_ = false;
            if (c == '\n')
                continue;
        }
        if (c == '\r' || c == '\n') {
            saida.push_back(std::move(parcial_));
            parcial_.clear();
            pular_lf_ = (c == '\r');
            continue;
        }
        parcial_.push_back(c);
        if (parcial_.size() >= MAX_LINHA_BYTES)
            throw ErroResposta(texto("erro.ftp_linha_longa", {{"max", MAX_LINHA}}));
    }
}

bool Divisor::terminar(std::vector<std::string>& saida) {
    if (parcial_.empty())
        return false;
    saida.push_back(std::move(parcial_));
    parcial_.clear();
    return true;
}

QString validar_linha(const std::string& linha) {
    const long long n = contar_utf8(linha);
    if (n < 0)
        throw ErroResposta(texto("erro.ftp_utf8"));
    if (n >= static_cast<long long>(MAX_LINHA))
        throw ErroResposta(texto("erro.ftp_linha_longa", {{"max", MAX_LINHA}}));
    return texto_utf8(linha);
}

QString texto_utf8(std::string_view bytes) {
    // QString::fromUtf8 drops a leading byte-order mark; a name may begin with one.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return dec(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace interno

using interno::para_erro;

struct Conexao::Impl {
    asio::io_context io;
    tcp::socket ctrl{io};
    tcp::endpoint par;
    double segundos = TIMEOUT_PADRAO;
    relogio::duration prazo{};
    // Bytes of the control connection not yet taken as lines.
    std::string entrada;
    bool pular_lf = false;
    bool fim = false;  // the server closed the control connection
    // Texts never to show in an error (the password of the login).
    std::string segredo;
    int cortes_lentos = 0;  // transfers cut for trickling on this connection

    explicit Impl(double s) : segundos(s) {
        const double limitado = std::min(s, 1e7);
        prazo = std::chrono::duration_cast<relogio::duration>(std::chrono::duration<double>(limitado));
    }

    // A reply as it may appear in an error text: without the password, without control
    // characters, cut when long.
    std::string erro_txt(std::string s) const {
        if (!segredo.empty())
            for (std::size_t p; (p = s.find(segredo)) != std::string::npos;)
                s.replace(p, segredo.size(), "***");
        return para_erro(s);
    }
    std::string inesperada(const std::string& resp) const {
        return texto("erro.ftp_inesperada", {{"resposta", erro_txt(resp)}});
    }

    // Runs one asynchronous operation until it completes or the deadline passes. On time-out
    // the socket is closed (its state is unknown) and ErroTempo is thrown.
    template <class Iniciar>
    std::size_t esperar(tcp::socket& sock, relogio::time_point limite, Iniciar&& iniciar) {
        bool feito = false;
        asio::error_code erro;
        std::size_t n = 0;
        iniciar([&](const asio::error_code& e, std::size_t k) {
            feito = true;
            erro = e;
            n = k;
        });
        io.restart();
        bool cortado = false;
        // In slices, so an exit cuts a peer that trickles one byte short of the time-out.
        for (;;) {
            const auto agora = relogio::now();
            if (feito || limite <= agora)
                break;
            if (g_cortadas) {
                cortado = true;
                break;
            }
            io.run_for(std::min<relogio::duration>(limite - agora, FATIA));
            if (io.stopped())
                io.restart();
        }
        if (!feito) {
            asio::error_code ig;
            sock.close(ig);
            io.restart();
            io.run();  // lets the cancelled handler finish
            if (&sock == &ctrl)
                fim = true;
            if (cortado)
                erro_corte();
            throw ErroTempo(texto("erro.ftp_tempo"));
        }
        if (erro) {
            if (erro == asio::error::eof) {
                if (&sock == &ctrl)
                    fim = true;
                return 0;  // end of stream, reported by the caller
            }
            throw ErroConexao(texto_erro(erro));
        }
        return n;
    }

    void conectar(tcp::socket& sock, const tcp::endpoint& destino) {
        const auto limite = relogio::now() + prazo;
        esperar(sock, limite, [&](auto&& fim_op) {
            sock.async_connect(destino, [fim_op](const asio::error_code& e) mutable { fim_op(e, 0); });
        });
    }

    void exigir_aberta() const {
        if (!ctrl.is_open())
            throw ErroConexao(texto("erro.ftp_fechada"));
    }

    void enviar_linha(const std::string& linha) {
        if (linha.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw ErroComando(texto("erro.ftp_comando"));
        exigir_aberta();
        const std::string bytes = linha + "\r\n";
        const auto limite = relogio::now() + prazo;
        esperar(ctrl, limite, [&](auto&& fim_op) {
            asio::async_write(ctrl, asio::buffer(bytes), fim_op);
        });
    }

    // One line of the control connection (line end removed), within `limite`.
    std::string ler_linha(relogio::time_point limite) {
        for (;;) {
            if (pular_lf && !entrada.empty()) {
                if (entrada.front() == '\n')
                    entrada.erase(0, 1);
                pular_lf = false;
            }
            const std::size_t i = entrada.find_first_of("\r\n");
            if (i != std::string::npos) {
                std::string linha = entrada.substr(0, i);
                std::size_t consumir = i + 1;
                if (entrada[i] == '\r') {
                    if (i + 1 < entrada.size()) {
                        if (entrada[i + 1] == '\n')
                            ++consumir;
                    } else {
                        pular_lf = true;  // a LF may still follow in the next read
                    }
                }
                entrada.erase(0, consumir);
                interno::validar_linha(linha);
                return linha;
            }
            if (entrada.size() >= MAX_LINHA_BYTES)
                throw ErroResposta(texto("erro.ftp_linha_longa", {{"max", MAX_LINHA}}));
            if (fim || !ctrl.is_open()) {
                if (!entrada.empty()) {  // a last line without its end
                    std::string linha = std::move(entrada);
                    entrada.clear();
                    interno::validar_linha(linha);
                    return linha;
                }
                throw ErroConexao(texto("erro.ftp_fechada_servidor"));
            }
            char buf[4096];
            const std::size_t n = esperar(ctrl, limite, [&](auto&& fim_op) {
                ctrl.async_read_some(asio::buffer(buf), fim_op);
            });
            if (n == 0)
                fim = true;
            entrada.append(buf, n);
        }
    }

    // A whole reply, multi-line replies joined with LF.
    std::string ler_resposta() {
        exigir_aberta();
        const auto limite = relogio::now() + prazo;
        std::string resp = ler_linha(limite);
        if (resp.size() >= 4 && resp[3] == '-') {
            const std::string codigo = resp.substr(0, 3);
            for (;;) {
                std::string linha = ler_linha(limite);
                resp += '\n';
                resp += linha;
                if (resp.size() > MAX_RESPOSTA)
                    throw ErroResposta(texto("erro.ftp_resposta_longa"));
                if (linha.compare(0, 3, codigo) == 0 && !(linha.size() >= 4 && linha[3] == '-'))
                    break;
            }
        }
        return resp;
    }

    static int codigo_de(const std::string& resp) {
        if (resp.size() >= 3 && std::all_of(resp.begin(), resp.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
            return std::stoi(resp.substr(0, 3));
        return 0;
    }

    // The next reply; 4xx/5xx and anything not beginning with 1, 2 or 3 are thrown.
    std::string getresp() {
        std::string resp = ler_resposta();
        const char c = resp.empty() ? '\0' : resp[0];
        if (c == '1' || c == '2' || c == '3')
            return resp;
        if (c == '4')
            throw ErroTemporario(erro_txt(resp), codigo_de(resp));
        if (c == '5')
            throw ErroPermanente(erro_txt(resp), codigo_de(resp));
        throw ErroResposta(inesperada(resp), codigo_de(resp));
    }

    std::string sendcmd(const std::string& comando) {
        enviar_linha(comando);
        return getresp();
    }

    std::string voidresp() {
        std::string resp = getresp();
        if (resp[0] != '2')
            throw ErroResposta(inesperada(resp), codigo_de(resp));
        return resp;
    }

    void fechar() {
        asio::error_code ig;
        ctrl.close(ig);
        fim = true;
    }

    // After a transfer ended early on our side: read its final reply so the next command
    // gets its own; when that fails the connection is out of step and is closed.
    void recuperar() {
        try {
            if (ctrl.is_open())
                ler_resposta();
        } catch (...) {
            fechar();
        }
    }

    tcp::socket abrir_pasv() {
        const std::string resp = sendcmd("PASV");
        if (resp.compare(0, 3, "227") != 0)
            throw ErroResposta(inesperada(resp), codigo_de(resp));
        // Six numbers h1,h2,h3,h4,p1,p2; only the port is used.
        long long v[6];
        bool achou = false;
        for (std::size_t i = 0; i < resp.size() && !achou; ++i) {
            std::size_t j = i;
            int k = 0;
            for (; k < 6; ++k) {
                const std::size_t ini = j;
                long long x = 0;
                while (j < resp.size() && resp[j] >= '0' && resp[j] <= '9') {
                    x = std::min<long long>(x * 10 + (resp[j] - '0'), 100000);
                    ++j;
                }
                if (j == ini)
                    break;
                v[k] = x;
                if (k < 5) {
                    if (j >= resp.size() || resp[j] != ',')
                        break;
                    ++j;
                }
            }
            achou = (k == 6);
        }
        if (!achou)
            throw ErroResposta(texto("erro.ftp_pasv", {{"resposta", erro_txt(resp)}}), 227);
        for (long long x : v)
            if (x > 255)
                throw ErroResposta(texto("erro.ftp_pasv", {{"resposta", erro_txt(resp)}}), 227);
        const auto porta = static_cast<std::uint16_t>(v[4] * 256 + v[5]);
        tcp::socket dados(io);
        // The address in the reply is never used: a server cannot send us elsewhere.
        conectar(dados, tcp::endpoint(par.address(), porta));
        return dados;
    }

    void transferir(const std::string& comando,
                    const std::function<void(const char*, std::size_t)>& receber) {
        exigir_aberta();
        if (comando.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw ErroComando(texto("erro.ftp_comando"));
        tcp::socket dados = abrir_pasv();
        auto fechar_dados = [&] {
            asio::error_code ig;
            dados.close(ig);
        };
        try {
            std::string resp = sendcmd(comando);
            if (resp[0] == '2')  // some servers send a 2xx before the 1xx
                resp = getresp();
            if (resp[0] != '1')
                throw ErroResposta(inesperada(resp), codigo_de(resp));
        } catch (...) {
            fechar_dados();
            throw;
        }
        char buf[BLOCO];
        // Each read has the time-out; the transfer as a whole must also keep moving: once a
        // time-out period has passed with fewer than PISO_TRANSFERENCIA bytes in it, it is cut.
        // Time spent in `receber` (our own disk) is not the peer's and does not count.
        auto inicio_periodo = relogio::now();
        std::size_t no_periodo = 0;
        for (;;) {
            std::size_t n = 0;
            try {
                n = esperar(dados, relogio::now() + prazo, [&](auto&& fim_op) {
                    dados.async_read_some(asio::buffer(buf, sizeof buf), fim_op);
                });
            } catch (...) {
                // Time-out or reset on the data connection: the control connection is out of
                // step now, so it goes too.
                fechar_dados();
                fechar();
                throw;
            }
            if (n == 0)
                break;
            no_periodo += n;
            const auto antes = relogio::now();
            if (antes - inicio_periodo >= prazo) {
                if (no_periodo < PISO_TRANSFERENCIA) {
                    fechar_dados();
                    cortar_lenta(no_periodo);
                }
                inicio_periodo = antes;
                no_periodo = 0;
            }
            try {
                receber(buf, n);
            } catch (...) {
                fechar_dados();
                recuperar();
                throw;
            }
            inicio_periodo += relogio::now() - antes;
        }
        fechar_dados();
        voidresp();
    }

    // A transfer that trickled, its data connection closed already. While the connection's
    // budget lasts it is a failed transfer and the control connection is brought back in step;
    // the cut that exhausts it ends the connection: a controller that trickles every file would
    // otherwise cost a time-out period per file.
    [[noreturn]] void cortar_lenta(std::size_t bytes) {
        if (++cortes_lentos >= MAX_CORTES_LENTOS) {
            fechar();
            throw ErroConexao(texto("erro.ftp_controlador_lento",
                                    {{"cortes", cortes_lentos}, {"piso", PISO_TRANSFERENCIA}, {"segundos", segundos_txt()}}));
        }
        recuperar();
        throw TransferenciaCortada(texto("erro.ftp_transferencia_lenta",
                                         {{"bytes", bytes}, {"piso", PISO_TRANSFERENCIA}, {"segundos", segundos_txt()}}));
    }

    std::string segundos_txt() const { return QString::number(segundos, 'g', 6).toStdString(); }
};

Conexao::Conexao(std::unique_ptr<Impl> d) : d_(std::move(d)) {}
Conexao::~Conexao() { close(); }

double Conexao::timeout() const { return d_->segundos; }
QString Conexao::endereco() const { return QString::fromStdString(d_->par.address().to_string()); }
std::uint16_t Conexao::porta() const { return d_->par.port(); }
bool Conexao::aberta() const { return d_->ctrl.is_open(); }

std::string Conexao::sendcmd(const std::string& comando) { return d_->sendcmd(comando); }

std::string Conexao::voidcmd(const std::string& comando) {
    d_->enviar_linha(comando);
    return d_->voidresp();
}

std::string Conexao::getresp() { return d_->getresp(); }

void Conexao::cwd(const QString& pasta) { voidcmd("CWD " + pasta.toStdString()); }

std::optional<long long> Conexao::size(const QString& caminho) {
    const std::string resp = sendcmd("SIZE " + caminho.toStdString());
    if (resp.compare(0, 3, "213") != 0)
        return std::nullopt;
    std::string s = resp.substr(3);
    const auto ini = s.find_first_not_of(" \t\r\n\v\f");
    const auto fim = s.find_last_not_of(" \t\r\n\v\f");
    if (ini == std::string::npos)
        return std::nullopt;
    s = s.substr(ini, fim - ini + 1);
    if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(s);
}

void Conexao::retrbinary(const std::string& comando,
                         const std::function<void(const char*, std::size_t)>& receber) {
    d_->transferir(comando, receber);
}

void Conexao::retrlines(const std::string& comando, const std::function<void(const QString&)>& linha) {
    // Only the lines of one block are held at a time.
    std::vector<std::string> brutas;
    interno::Divisor divisor;
    std::size_t bytes = 0;
    std::size_t linhas = 0;
    auto entregar = [&] {
        linhas += brutas.size();
        if (linhas > MAX_LINHAS_LISTAGEM)
            throw ErroResposta(texto("erro.ftp_listagem_linhas", {{"max", MAX_LINHAS_LISTAGEM}}));
        for (const auto& b : brutas)
            linha(interno::validar_linha(b));
        brutas.clear();
    };
    d_->transferir(comando, [&](const char* dados, std::size_t n) {
        bytes += n;
        if (bytes > MAX_LISTAGEM)
            throw ErroResposta(texto("erro.ftp_listagem_longa", {{"max", MAX_LISTAGEM}}));
        divisor.adicionar(dados, n, brutas);
        entregar();
    });
    divisor.terminar(brutas);
    entregar();
}

void Conexao::quit() {
    try {
        voidcmd("QUIT");
    } catch (...) {
        close();
        throw;
    }
    close();
}

void Conexao::close() {
    if (d_)
        d_->fechar();
}

std::unique_ptr<Conexao> conectar_ftp(const QString& ip, const QString& usuario, const QString& senha,
                                      double timeout, std::uint16_t porta) {
    if (!(timeout > 0) || !std::isfinite(timeout))
        throw ErroConexao(texto("erro.ftp_timeout_invalido"));
    if (g_cortadas)
        erro_corte();
    asio::error_code ec;
    // Robots are addressed by number; a name would need a look-up that no time-out bounds.
    // A robot list may write "010.001.000.255": the system's parsers refuse it or read octal
    // (Windows also takes "10.1.2" or "0x7f.1"), so an IPv4 address is read here, in its dotted
    // form only; the text itself stays as written. Only an IPv6 text goes to the system.
    asio::ip::address endereco;
    if (const auto b = core::endereco::ipv4_decimal(ip))
        endereco = asio::ip::address_v4(asio::ip::address_v4::bytes_type{(*b)[0], (*b)[1], (*b)[2], (*b)[3]});
    else if (ip.contains(QLatin1Char(':')))
        endereco = asio::ip::make_address_v6(ip.toStdString(), ec);
    else
        ec = asio::error::invalid_argument;
    if (ec)
        throw ErroConexao(texto("erro.endereco_invalido", {{"ip", interno::para_log(ip)}}));
    auto d = std::make_unique<Conexao::Impl>(timeout);
    d->par = tcp::endpoint(endereco, porta);
    d->conectar(d->ctrl, d->par);
    d->ctrl.set_option(tcp::no_delay(true), ec);
    std::unique_ptr<Conexao> ftp(new Conexao(std::move(d)));
    Conexao::Impl& c = *ftp->d_;
    c.getresp();  // the greeting

    std::string user = usuario.toStdString();
    std::string passwd = senha.toStdString();
    if (user.empty())
        user = "anonymous";
    if (user == "anonymous" && (passwd.empty() || passwd == "-"))
        passwd += "anonymous@";
    c.segredo = passwd;
    std::string resp = c.sendcmd("USER " + user);
    if (resp[0] == '3')
        resp = c.sendcmd("PASS " + passwd);
    if (resp[0] == '3')
        resp = c.sendcmd("ACCT ");
    if (resp[0] != '2')
        throw ErroResposta(c.inesperada(resp), Conexao::Impl::codigo_de(resp));
    return ftp;
}

}  // namespace core::ftp
