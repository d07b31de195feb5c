// A folder listing as the client takes it from a loopback peer: login, TYPE A, PASV to the
// peer's own data port (never one the input names), LIST, then the fuzzer's bytes on the data
// connection in blocks of sizes the input picks. Every entry the listing gives must have a usable
// name, and a name that passes the safe-name rule must stay one path component, as the tree copy
// relies on.
#include "core/caminhos.h"
#include "core/ftp.h"

#include "fuzz/apoio.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The client's command lines, without their CR LF; an empty one at the end of the connection.
struct Comandos {
    int fd;
    std::string resto;
    std::string proximo() {
        for (;;) {
            if (const auto i = resto.find('\n'); i != std::string::npos) {
                std::string linha = resto.substr(0, i);
                resto.erase(0, i + 1);
                if (!linha.empty() && linha.back() == '\r')
                    linha.pop_back();
                return linha;
            }
            char buf[512];
            const ssize_t k = recv(fd, buf, sizeof buf, 0);
            if (k <= 0)
                return {};
            resto.append(buf, static_cast<std::size_t>(k));
        }
    }
};

void servir(const fuzz::Escuta& ctrl, const fuzz::Escuta& dados, const char* listagem, std::size_t n,
            std::size_t bloco) {
    const int c = fuzz::aceitar(ctrl);
    if (c < 0)
        return;
    // "150" and "226" go out back to back: without this each listing waits for a delayed ACK.
    const int um = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    const std::string pasv = "227 Entering Passive Mode (127,0,0,1," + std::to_string(dados.porta / 256) + "," +
                             std::to_string(dados.porta % 256) + ")\r\n";
    bool ok = fuzz::enviar(c, "220 ready\r\n");
    Comandos comandos{c, {}};
    while (ok) {
        const std::string cmd = comandos.proximo();
        const std::string verbo = cmd.substr(0, cmd.find(' '));
        if (verbo.empty()) {
            break;
        } else if (verbo == "USER") {
            ok = fuzz::enviar(c, "331 password\r\n");
        } else if (verbo == "PASS") {
            ok = fuzz::enviar(c, "230 logged in\r\n");
        } else if (verbo == "TYPE") {
            ok = fuzz::enviar(c, "200 type set\r\n");
        } else if (verbo == "PASV") {
            ok = fuzz::enviar(c, pasv);
        } else if (verbo == "LIST") {
            ok = fuzz::enviar(c, "150 listing\r\n");
            const int d = fuzz::aceitar(dados);
            if (d >= 0) {
                setsockopt(d, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
                for (std::size_t i = 0; i < n; i += bloco)
                    if (!fuzz::enviar(d, listagem + i, std::min(bloco, n - i)))
                        break;
                close(d);
            }
            ok = ok && fuzz::enviar(c, "226 done\r\n");
        } else if (verbo == "QUIT") {
            fuzz::enviar(c, "221 bye\r\n");
            break;
        } else {
            ok = fuzz::enviar(c, "502 not here\r\n");
        }
    }
    close(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bruto, std::size_t n) {
    static const fuzz::Escuta ctrl, dados;
    if (n == 0)
        return 0;
    const std::size_t bloco = 1 + 2 * static_cast<std::size_t>(bruto[0]) * bruto[0];
    const char* listagem = reinterpret_cast<const char*>(bruto + 1);
    std::thread par(servir, std::cref(ctrl), std::cref(dados), listagem, n - 1, bloco);
    try {
        auto ftp = core::ftp::conectar_ftp(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"),
                                           15.0, ctrl.porta);
        try {
            const auto itens = core::ftp::list_dir(*ftp, QStringLiteral("/sys"));
            if (!itens)
                fuzz::falha("a listing taken as refused");
            const fs::path raiz = fs::path("/raiz") / "copia";
            for (const auto& e : *itens) {
                if (e.name.isEmpty() || e.name == QLatin1String(".") || e.name == QLatin1String("..") ||
                    e.name.contains(QLatin1Char('\r')) || e.name.contains(QLatin1Char('\n')))
                    fuzz::falha("an entry without a usable name");
                if (!core::caminhos::nome_seguro(e.name))
                    continue;
                const fs::path p = core::caminhos::para_path(e.name);
                if (p.has_parent_path() || p.filename() != p || p.is_absolute() ||
                    !core::caminhos::dentro_de(raiz, raiz / p))
                    fuzz::falha("a safe name that is not one path component");
            }
        } catch (const core::ftp::ErroResposta&) {
            // A listing refused as a whole (text that is not UTF-8, an over-long line).
        }
        ftp->quit();
    } catch (const core::ftp::ErroConexao& e) {
        fuzz::falha(std::string("the loopback peer failed: ") + e.what());
    }
    par.join();
    return 0;
}
