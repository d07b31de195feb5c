#pragma once
// A home of the benchmark's own: the program's data folder lands under `raiz`, whatever the
// machine's environment says.
#include <cstdlib>
#include <string>

namespace bench {

inline void definir(const char* nome, const std::string& valor) {
#ifdef _WIN32
    _putenv_s(nome, valor.c_str());
#else
    setenv(nome, valor.c_str(), 1);
#endif
}

inline void usar_casa(const std::string& raiz) {
    definir("HOME", raiz);
    definir("APPDATA", raiz);
    definir("XDG_CONFIG_HOME", raiz + "/.config");
#ifdef _WIN32
    _putenv_s("PENDRAL_PACOTE", "");
#else
    unsetenv("PENDRAL_PACOTE");
#endif
}

}  // namespace bench
