#pragma once
// Shared by the fuzz targets: a private scratch folder and the way a broken property is reported.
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

}  // namespace fuzz
