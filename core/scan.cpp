#include "core/scan.h"

#include "core/bls.h"
#include "core/config.h"
#include "core/endereco.h"
#include "core/ftp.h"
#include "core/nomes.h"
#include "platform/ipconfig.h"

#include <QRegularExpression>
#include <QStringList>
#include <asio.hpp>
#include <array>
#include <chrono>
#include <mutex>
#include <string>

namespace core::scan {

namespace {

using std::chrono::milliseconds;
using asio::ip::tcp;

// Each connect, send and receive of the two plain probes is bounded on its own.
constexpr milliseconds TIMEOUT_TCP{1500};
constexpr double TIMEOUT_FTP = 3.0;  // seconds, every connect and reply of the FTP login
constexpr std::size_t MAX_HTTP = 4096;
constexpr std::size_t MAX_SAUDACAO = 1024;

// Injected sources; a copy is taken under the lock and called without it.
std::mutex g_fontes;
ResolverReverso g_resolver;
FonteIpconfig g_ipconfig;
FonteEnderecosHost g_enderecos;

template <class F>
F copia(const F& f) {
    std::lock_guard lk(g_fontes);
    return f;
}

// Plain dotted-decimal IPv4 only: four groups of 1-3 ASCII digits, at most 255, no leading
// zero (which the system's parser may read as octal). Nothing is ever resolved by name.
std::optional<asio::ip::address_v4> ipv4_numerico(const QString& ip) {
    const auto b = core::endereco::ipv4_decimal(ip);
    if (!b) return std::nullopt;
    for (const QStringView p : QStringView(ip).split(u'.'))
        if (p.size() > 1 && p[0] == u'0') return std::nullopt;
    return asio::ip::address_v4(asio::ip::address_v4::bytes_type{(*b)[0], (*b)[1], (*b)[2], (*b)[3]});
}

// One plain TCP connection whose every step has its own deadline.
class Sonda {
public:
    bool conectar(const tcp::endpoint& destino) {
        bool feito = false;
        asio::error_code erro = asio::error::timed_out;
        socket_.async_connect(destino, [&](const asio::error_code& ec) {
            feito = true;
            erro = ec;
        });
        return esperar(feito) && !erro;
    }

    bool enviar(const std::string& bytes) {
        bool feito = false;
        asio::error_code erro = asio::error::timed_out;
        asio::async_write(socket_, asio::buffer(bytes), [&](const asio::error_code& ec, std::size_t) {
            feito = true;
            erro = ec;
        });
        return esperar(feito) && !erro;
    }

    // One receive of at most `max` bytes. Empty when the peer closed without sending, none on
    // any failure, the time-out included.
    std::optional<std::string> receber_uma_vez(std::size_t max) {
        std::string buf(max, '\0');
        bool feito = false;
        asio::error_code erro = asio::error::timed_out;
        std::size_t n = 0;
        socket_.async_read_some(asio::buffer(buf), [&](const asio::error_code& ec, std::size_t lidos) {
            feito = true;
            erro = ec;
            n = lidos;
        });
        if (!esperar(feito)) return std::nullopt;
        if (erro == asio::error::eof) return std::string();
        if (erro) return std::nullopt;
        buf.resize(n);
        return buf;
    }

    void fechar() {
        asio::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    ~Sonda() { fechar(); }

private:
    // Runs the pending operation up to the deadline; on a time-out it is cancelled and its
    // handler run, so nothing refers to this frame afterwards.
    bool esperar(const bool& feito) {
        io_.restart();
        io_.run_for(TIMEOUT_TCP);
        if (feito) return true;
        asio::error_code ec;
        socket_.close(ec);
        io_.restart();
        io_.run();
        return false;
    }

    asio::io_context io_;
    tcp::socket socket_{io_};
};

std::optional<QString> resolver_sistema(const QString& ip) {
    const auto endereco = ipv4_numerico(ip);
    if (!endereco) return std::nullopt;
    asio::io_context io;
    tcp::resolver resolver(io);
    const auto resultados = resolver.resolve(tcp::endpoint(*endereco, 0));
    if (resultados.empty()) return std::nullopt;
    const std::string nome = resultados.begin()->host_name();
    // The resolver answers the dotted address when it knows no name.
    asio::error_code ec;
    asio::ip::make_address(nome, ec);
    if (nome.empty() || !ec) return std::nullopt;
    return QString::fromStdString(nome);
}

std::vector<QString> enderecos_do_host() {
    asio::io_context io;
    tcp::resolver resolver(io);
    std::vector<QString> lista;
    for (const auto& r : resolver.resolve(tcp::v4(), asio::ip::host_name(), "")) {
        const auto a = r.endpoint().address();
        if (a.is_v4()) lista.push_back(QString::fromStdString(a.to_string()));
    }
    return lista;
}

// The default FTP login of the probe: the configuration's keys, used as they are even when
// empty; a missing key takes the store's own default.
std::pair<QString, QString> credenciais_padrao() {
    auto ler = [](const config::json& cfg, const char* chave) -> std::optional<QString> {
        if (!cfg.is_object()) return std::nullopt;
        const auto it = cfg.find(chave);
        if (it == cfg.end()) return std::nullopt;
        return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    std::optional<QString> usuario, senha;
    {
        auto lk = config::trava_dados();
        usuario = ler(config::config(), "ftp_default_user");
        senha = ler(config::config(), "ftp_default_password");
    }
    if (!usuario) usuario = config::texto(config::PADRAO(), "ftp_default_user");
    if (!senha) senha = config::texto(config::PADRAO(), "ftp_default_password");
    return {*usuario, *senha};
}

void sondar_http(ResultadoScan& r, const asio::ip::address_v4& endereco, std::uint16_t porta,
                 bool& servx, bool& is_comau) {
    std::optional<std::string> bytes;
    {
        Sonda s;
        const std::string pedido = "GET / HTTP/1.0\r\nHost: " + r.ip.toStdString() +
                                   "\r\nConnection: close\r\n\r\n";
        if (!s.conectar(tcp::endpoint(endereco, porta)) || !s.enviar(pedido)) return;
        bytes = s.receber_uma_vez(MAX_HTTP);
    }
    if (!bytes || bytes->empty()) return;
    const QString resposta = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));

    if (resposta.contains(QStringLiteral("servX")) || resposta.contains(QStringLiteral("servx"))) servx = true;
    // The marker in a server header line, in any case. A bare LF does not split.
    for (const QString& peca : resposta.split(QStringLiteral("\r\n"))) {
        const QString baixa = peca.toLower();
        if (baixa.startsWith(QStringLiteral("server:")) && baixa.contains(QStringLiteral("servx"))) {
            servx = true;
            break;
        }
    }
    if (resposta.contains(QStringLiteral("404")) || resposta.contains(QStringLiteral("200"))) {
        r.porta80 = QStringLiteral("OK");
        if (servx) {
            r.porta80 = QStringLiteral("servX");
            is_comau = true;
        }
    }
}

void sondar_ftp(ResultadoScan& r, const asio::ip::address_v4& endereco, std::uint16_t porta,
                bool detectar_nome, bool& ftp_ok, bool& is_comau) {
    std::optional<std::string> bytes;
    {
        Sonda s;
        if (!s.conectar(tcp::endpoint(endereco, porta))) return;
        bytes = s.receber_uma_vez(MAX_SAUDACAO);
    }
    if (!bytes || bytes->empty()) return;
    const QString saudacao = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
    r.porta21 = QStringLiteral("aberta");
    if (!saudacao.contains(QStringLiteral("220")) && !saudacao.contains(QStringLiteral("FTP")) &&
        !saudacao.contains(QStringLiteral("ftp"))) {
        return;
    }
    ftp_ok = true;

    try {
        const auto [usuario, senha] = credenciais_padrao();
        auto ftp = core::ftp::conectar_ftp(r.ip, usuario, senha, TIMEOUT_FTP, porta);
        r.porta21 = QStringLiteral("FTP OK");
        is_comau = true;
        if (detectar_nome) {
            try {
                r.auto_nome = core::nomes::extrair_nome_robo_ftp(*ftp);
            } catch (...) {
                r.auto_nome.clear();
            }
        }
        ftp->quit();
    } catch (...) {
        // A failed connection is dropped without QUIT when `ftp` goes out of scope.
        r.porta21 = QStringLiteral("FTP?");
    }
}

}  // namespace

void definir_resolver_reverso(ResolverReverso f) {
    std::lock_guard lk(g_fontes);
    g_resolver = std::move(f);
}

void definir_fonte_ipconfig(FonteIpconfig f) {
    std::lock_guard lk(g_fontes);
    g_ipconfig = std::move(f);
}

void definir_fonte_enderecos_host(FonteEnderecosHost f) {
    std::lock_guard lk(g_fontes);
    g_enderecos = std::move(f);
}

std::optional<ResultadoScan> check_host(const QString& ip, bool detectar_nome) {
    return check_host(ip, detectar_nome, Portas{});
}

std::optional<ResultadoScan> check_host(const QString& ip, bool detectar_nome, const Portas& portas) {
    const auto endereco = ipv4_numerico(ip);
    if (!endereco) return std::nullopt;

    ResultadoScan r;
    r.ip = ip;

    try {
        auto resolver = copia(g_resolver);
        const auto nome = resolver ? resolver(ip) : resolver_sistema(ip);
        if (nome) r.hostname = *nome;
    } catch (...) {
        r.hostname.clear();
    }

    bool is_comau = false, servx = false, ftp_ok = false;
    try {
        sondar_http(r, *endereco, portas.http, servx, is_comau);
    } catch (...) {
    }
    try {
        sondar_ftp(r, *endereco, portas.ftp, detectar_nome, ftp_ok, is_comau);
    } catch (...) {
    }

    if (is_comau) {
        r.confianca = QStringLiteral("Comau");
    } else if (servx) {
        r.confianca = QStringLiteral("servX");
    } else if (ftp_ok) {
        r.confianca = QStringLiteral("FTP ativo");
    } else if (!r.porta80.isEmpty()) {
        r.confianca = QStringLiteral("HTTP desconhecido");
    } else if (!r.porta21.isEmpty()) {
        r.confianca = QStringLiteral("porta 21");
    } else {
        return std::nullopt;
    }
    return r;
}

// ---- local network prefix ----

namespace {

const std::array<const char16_t*, 6> CABO{
    u"ethernet", u"local area connection", u"conex\u00e3o local", u"conexao local",
    u"conexi\u00f3n de \u00e1rea local", u"\u4ee5\u592a\u7f51"};
const std::array<const char16_t*, 13> VIRTUAL{
    u"vethernet", u"hyper-v", u"vmware", u"virtualbox", u"wsl", u"vpn", u"tap-",
    u"wintun", u"tailscale", u"zerotier", u"hamachi", u"bluetooth", u"*"};
const std::array<const char16_t*, 6> WIFI{
    u"wi-fi", u"wifi", u"sem fio", u"wireless", u"inal\u00e1mbrica", u"\u65e0\u7ebf"};

template <std::size_t N>
bool tem_palavra(const QString& cabecalho, const std::array<const char16_t*, N>& palavras) {
    for (const char16_t* p : palavras) {
        if (cabecalho.contains(QString::fromUtf16(p))) return true;
    }
    return false;
}

struct Entrada {
    QString cabecalho;
    QString prefixo;
};

}  // namespace

std::optional<QString> prefix_de_ipconfig(const QString& texto) {
    // ASCII digits: a prefix is only of use to the scan as dotted decimal.
    static const QRegularExpression padrao(QStringLiteral("([0-9]+\\.[0-9]+\\.[0-9]+)\\.[0-9]+"));
    static const QRegularExpression quebra(QStringLiteral("\r\n|\n|\r"));

    std::vector<Entrada> adaptadores;
    QString cabecalho;
    for (const QString& linha : texto.split(quebra)) {
        const QString aparada = core::bls::aparar(linha);
        if (!aparada.isEmpty() && !core::bls::aparar(linha.left(1)).isEmpty()) {
            cabecalho = aparada.toLower();
            continue;
        }
        if (!linha.toLower().contains(QStringLiteral("ipv4"))) continue;
        const auto m = padrao.match(linha);
        if (!m.hasMatch()) continue;
        const QString prefixo = m.captured(1);
        if (prefixo.startsWith(QStringLiteral("169.254"))) continue;
        adaptadores.push_back(Entrada{cabecalho, prefixo});
    }

    std::vector<Entrada> reais;
    for (const auto& e : adaptadores) {
        if (!tem_palavra(e.cabecalho, VIRTUAL)) reais.push_back(e);
    }
    for (const auto& e : reais) {
        if (tem_palavra(e.cabecalho, CABO) && !tem_palavra(e.cabecalho, WIFI)) return e.prefixo;
    }
    for (const auto& e : reais) {
        if (tem_palavra(e.cabecalho, WIFI)) return e.prefixo;
    }
    if (adaptadores.empty()) return std::nullopt;
    return reais.empty() ? adaptadores.front().prefixo : reais.front().prefixo;
}

QString detectar_prefix_vlan() {
    try {
        auto fonte = copia(g_ipconfig);
        std::optional<QString> saida;
        if (fonte) {
            saida = fonte();
        } else if (const auto bruta = plataforma::saida_ipconfig()) {
            saida = QString::fromStdU16String(*bruta);
        }
        if (saida) {
            const auto p = prefix_de_ipconfig(*saida);
            if (p && !p->isEmpty()) return *p;
        }
    } catch (...) {
    }

    try {
        auto fonte = copia(g_enderecos);
        for (const QString& endereco : fonte ? fonte() : enderecos_do_host()) {
            const QStringList partes = endereco.split(u'.');
            if (partes.size() == 4 && partes[0] != QStringLiteral("127") && partes[0] != QStringLiteral("169")) {
                return partes.mid(0, 3).join(u'.');
            }
        }
    } catch (...) {
    }

    return QString::fromUtf8(PREFIX_PADRAO);
}

}  // namespace core::scan
