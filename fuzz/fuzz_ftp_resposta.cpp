// The FTP client's reply reader, fed by a loopback peer that sends the fuzzer's bytes as its
// whole side of the control connection: greeting, login replies, then the replies to SIZE, CWD
// and plain commands. No passive transfer is asked for, so nothing connects to a port the
// input names.
#include "core/ftp.h"

#include "fuzz/apoio.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr const char* SENHA = "Segredo-Fuzz-7q";

// One connection: every byte of the input, then the end of our side; whatever the client sends
// is read and dropped until it closes.
void servir(const fuzz::Escuta& escuta, const std::uint8_t* dados, std::size_t n) {
    const int c = fuzz::aceitar(escuta);
    if (c < 0)
        return;  // the client never came; nothing to serve
    fuzz::enviar(c, reinterpret_cast<const char*>(dados), n);
    shutdown(c, SHUT_WR);
    char lixo[4096];
    while (recv(c, lixo, sizeof lixo, 0) > 0) {
    }
    close(c);
}

void sem_senha(const char* texto) {
    if (std::strstr(texto, SENHA))
        fuzz::falha("the password appears in an error text");
}

void conferir_resposta(const std::string& r) {
    if (r.empty() || (r[0] != '1' && r[0] != '2' && r[0] != '3'))
        fuzz::falha("sendcmd returned a reply that is not 1xx, 2xx or 3xx");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    static const fuzz::Escuta escuta;
    std::thread par(servir, std::cref(escuta), dados, n);
    try {
        auto ftp = core::ftp::conectar_ftp(QStringLiteral("127.0.0.1"), QStringLiteral("operador"),
                                           QString::fromLatin1(SENHA), 5.0, escuta.porta);
        for (int i = 0; i < 64 && ftp->aberta(); ++i) {
            try {
                switch (i % 4) {
                case 0:
                    conferir_resposta(ftp->sendcmd("NOOP"));
                    break;
                case 1:
                    if (auto t = ftp->size(QStringLiteral("/sys/cnfg/x.c5g")); t && *t < 0)
                        fuzz::falha("SIZE gave a negative size");
                    break;
                case 2:
                    ftp->cwd(QStringLiteral("UD:"));
                    break;
                default:
                    if (ftp->voidcmd("TYPE I").front() != '2')
                        fuzz::falha("voidcmd returned a reply that is not 2xx");
                }
            } catch (const core::ftp::ErroConexao& e) {
                sem_senha(e.what());
                break;
            } catch (const core::ftp::Erro& e) {
                sem_senha(e.what());  // a refused command; the next reply follows
            }
        }
        ftp->quit();
    } catch (const core::ftp::Erro& e) {
        // Before the login the password is not known to the exchange; a greeting that happens
        // to hold its text may be quoted.
        const std::string_view v(reinterpret_cast<const char*>(dados), n);
        const std::string_view saudacao = v.substr(0, v.find_first_of("\r\n"));
        const bool saudacao_simples = !saudacao.empty() && saudacao[0] >= '1' && saudacao[0] <= '3' &&
                                      !(saudacao.size() > 3 && saudacao[3] == '-');
        if (saudacao_simples && saudacao.find(SENHA) == std::string_view::npos)
            sem_senha(e.what());
    }
    par.join();
    return 0;
}
