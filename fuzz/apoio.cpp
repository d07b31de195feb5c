#include "fuzz/apoio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace fuzz {

namespace {

struct Pasta {
    std::filesystem::path caminho;
    Pasta() {
        std::string modelo = (std::filesystem::temp_directory_path() / "quorvex-fuzz-XXXXXX").string();
        if (!mkdtemp(modelo.data()))
            falha("cannot create a temporary folder");
        caminho = modelo;
    }
    ~Pasta() {
        std::error_code ec;
        std::filesystem::remove_all(caminho, ec);
    }
};

}  // namespace

std::filesystem::path pasta_temporaria() {
    static Pasta p;
    return p.caminho;
}

Escuta::Escuta() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        falha("cannot listen on 127.0.0.1");
    porta = ntohs(a.sin_port);
}

int aceitar(const Escuta& escuta) {
    pollfd p{escuta.fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1)
        return -1;
    return accept4(escuta.fd, nullptr, nullptr, SOCK_CLOEXEC);
}

bool enviar(int fd, const char* dados, std::size_t n) {
    while (n > 0) {
        const ssize_t k = send(fd, dados, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        dados += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

}  // namespace fuzz
