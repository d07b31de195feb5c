#pragma once
// Shared by the fuzz targets: a private scratch folder and the way a broken property is reported.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// A folder of this process under the system's temporary folder, created once, removed at exit.
std::filesystem::path pasta_temporaria();

// A property the code promises does not hold: libFuzzer keeps the input as a crash.
[[noreturn]] inline void falha(const std::string& o_que) {
    std::fprintf(stderr, "fuzz: %s\n", o_que.c_str());
    std::fflush(stderr);
    std::abort();
}

// A listening TCP socket on 127.0.0.1, on a port the system picks; kept for the whole run.
struct Escuta {
    int fd = -1;
    std::uint16_t porta = 0;
    Escuta();
};

// The next connection to `escuta`, or -1 when none comes within ten seconds.
int aceitar(const Escuta& escuta);

// Sends all of it; false when the peer has gone.
bool enviar(int fd, const char* dados, std::size_t n);
inline bool enviar(int fd, const std::string& s) { return enviar(fd, s.data(), s.size()); }

}  // namespace fuzz
