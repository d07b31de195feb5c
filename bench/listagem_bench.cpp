// Lists one folder of a hostile controller and reports the time and the peak memory it took.
//
//   listagem_bench KIND COUNT [--timeout S]
//
// KIND is the listing the controller sends for "LIST /":
//   vazias   COUNT MiB of empty lines
//   linhas_a COUNT lines "a" (too few fields: no entry)
//   entradas COUNT real Unix-style file entries
//   curtas   COUNT shortest DOS-style entries (the most entries a listing can hold)
// The controller is a small FTP peer of this program on 127.0.0.1 that makes the listing as it
// sends it, so the figure is the client's. The program prints one line
//   kind=K count=N result=entries:E|error:TEXT seconds=S peak_rss_kb=P
// and exits 0 when the listing ended (with entries or an error), 2 on a usage error.
#include "core/config.h"
#include "core/ftp.h"
#include "core/i18n.h"
#include "core/log.h"

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

using tcp = asio::ip::tcp;

int uso(const char* msg) {
    std::fprintf(stderr, "listagem_bench: %s\n", msg);
    std::fprintf(stderr, "usage: listagem_bench vazias|linhas_a|entradas|curtas COUNT [--timeout S]\n");
    return 2;
}

long peak_rss_kb() {
#ifndef _WIN32
    // This program's own peak. getrusage's figure also holds the peak of the process that
    // started it (Linux keeps it across fork and exec), so a big test program would be measured.
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char linha[256];
        long kb = -1;
        while (std::fgets(linha, sizeof linha, f))
            if (std::sscanf(linha, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
        if (kb >= 0)
            return kb;
    }
    rusage r{};
    if (getrusage(RUSAGE_SELF, &r) == 0)
        return r.ru_maxrss;  // kilobytes on Linux
#endif
    return -1;
}

// Fills `bloco` with the next part of the listing; false when the listing is complete.
using Gerador = std::function<bool(std::string& bloco)>;

Gerador gerador(const std::string& tipo, long long n) {
    auto feito = std::make_shared<long long>(0);
    constexpr std::size_t BLOCO = 64 * 1024;
    if (tipo == "vazias")
        return [=](std::string& b) {
            const long long total = n * 1024 * 1024;
            if (*feito >= total)
                return false;
            const long long k = std::min<long long>(BLOCO, total - *feito);
            b.assign(static_cast<std::size_t>(k), '\n');
            *feito += k;
            return true;
        };
    if (tipo == "linhas_a")
        return [=](std::string& b) {
            if (*feito >= n)
                return false;
            b.clear();
            while (*feito < n && b.size() < BLOCO) {
                b += "a\n";
                ++*feito;
            }
            return true;
        };
    if (tipo == "entradas")
        return [=](std::string& b) {
            if (*feito >= n)
                return false;
            b.clear();
            char linha[128];
            while (*feito < n && b.size() < BLOCO) {
                std::snprintf(linha, sizeof linha,
                              "-rw-r--r--   1 root root 1234 Jan 10 12:00 P%07lld.cod\r\n", *feito);
                b += linha;
                ++*feito;
            }
            return true;
        };
    if (tipo == "curtas")
        return [=](std::string& b) {
            if (*feito >= n)
                return false;
            b.clear();
            while (*feito < n && b.size() < BLOCO) {
                b += "a b c " + std::to_string(*feito) + "\n";
                ++*feito;
            }
            return true;
        };
    return {};
}

// One session of a minimal controller: login, TYPE, PASV and one LIST that streams the listing.
class Par {
public:
    explicit Par(Gerador g) : gerar_(std::move(g)), aceitador_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        fio_ = std::thread([this] {
            try {
                sessao();
            } catch (...) {
                // The client went away: nothing more to serve.
            }
        });
    }
    ~Par() {
        asio::error_code ig;
        aceitador_.close(ig);
        if (ctrl_)
            ctrl_->close(ig);
        fio_.join();
    }
    std::uint16_t porta() const { return aceitador_.local_endpoint().port(); }

private:
    Gerador gerar_;
    asio::io_context io_;
    tcp::acceptor aceitador_;
    std::unique_ptr<tcp::socket> ctrl_;
    std::thread fio_;

    void responder(const std::string& s) { asio::write(*ctrl_, asio::buffer(s + "\r\n")); }

    void sessao() {
        ctrl_ = std::make_unique<tcp::socket>(io_);
        aceitador_.accept(*ctrl_);
        responder("220 bench controller");
        std::unique_ptr<tcp::acceptor> pasv;
        asio::streambuf entrada;
        for (;;) {
            asio::read_until(*ctrl_, entrada, "\n");
            std::istream is(&entrada);
            std::string linha;
            std::getline(is, linha);
            if (!linha.empty() && linha.back() == '\r')
                linha.pop_back();
            const std::string verbo = linha.substr(0, linha.find(' '));
            if (verbo == "USER") {
                responder("331 Password required.");
            } else if (verbo == "PASS") {
                responder("230 Logged in.");
            } else if (verbo == "TYPE") {
                responder("200 Type set.");
            } else if (verbo == "PASV") {
                pasv = std::make_unique<tcp::acceptor>(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
                const auto p = pasv->local_endpoint().port();
                responder("227 Entering Passive Mode (127,0,0,1," + std::to_string(p / 256) + "," +
                          std::to_string(p % 256) + ").");
            } else if (verbo == "LIST" && pasv) {
                responder("150 Here it comes.");
                tcp::socket dados(io_);
                pasv->accept(dados);
                pasv.reset();
                std::string bloco;
                asio::error_code e;
                while (!e && gerar_(bloco))
                    asio::write(dados, asio::buffer(bloco), e);
                dados.shutdown(tcp::socket::shutdown_both, e);
                dados.close(e);
                responder(e ? "426 Connection closed; transfer aborted." : "226 Transfer complete.");
            } else if (verbo == "QUIT") {
                responder("221 Goodbye.");
                return;
            } else {
                responder("502 Not implemented.");
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return uso("KIND and COUNT are needed");
    const std::string tipo = argv[1];
    char* fim = nullptr;
    const long long n = std::strtoll(argv[2], &fim, 10);
    if (*fim || n < 0)
        return uso("COUNT must be a whole number >= 0");
    double timeout = 30;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeout = std::strtod(argv[++i], &fim);
            if (*fim || !(timeout > 0))
                return uso("--timeout must be a positive number");
        } else {
            return uso("unknown argument");
        }
    }
    Gerador g = gerador(tipo, n);
    if (!g)
        return uso("KIND is vazias, linhas_a, entradas or curtas");

    {
        auto trava = core::config::trava_dados();
        core::config::config()["log"] = {{"nivel", "ERROR"}, {"arquivo", ""}};
    }
    core::log::setup_log();
    core::i18n::carregar(QStringLiteral("en"));

    Par par(std::move(g));
    std::string resultado;
    const auto t0 = std::chrono::steady_clock::now();
    try {
        auto ftp = core::ftp::conectar_ftp(QStringLiteral("127.0.0.1"), QStringLiteral("yq"), QStringLiteral("yq"),
                                           timeout, par.porta());
        const auto itens = core::ftp::list_dir(*ftp, QStringLiteral("/"));
        resultado = itens ? "entries:" + std::to_string(itens->size()) : std::string("no-listing");
        try {
            ftp->quit();
        } catch (...) {
        }
    } catch (const std::exception& e) {
        resultado = std::string("error:") + e.what();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("kind=%s count=%lld result=%s seconds=%.2f peak_rss_kb=%ld\n", tipo.c_str(), n, resultado.c_str(), s,
                peak_rss_kb());
    return 0;
}
