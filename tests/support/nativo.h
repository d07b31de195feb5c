#pragma once
// Linux programs (the peers, openssl, the shell) started from a test. Under Wine a Windows
// program can start a Linux one by its Z: path, but gets no process handle and no pipes back:
// the program runs detached, talks through files, and its paths are the Unix ones.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/apoio.h"

namespace apoio {

// The path as a Linux program must be given it (under Wine: the Unix path of a Windows path).
std::string caminho_nativo(const std::filesystem::path& p);

// Starts a Linux program (absolute path) that ends by itself; its standard error goes to
// `erros` (appended), its standard input is empty. Throws std::runtime_error when it cannot start.
void lancar_nativo(const std::string& programa, const std::vector<std::string>& args,
                   const std::filesystem::path& erros);

struct ResultadoNativo {
    int rc = -1;        // -1: did not end in time or could not start
    std::string saida;  // standard output and error, merged
};
// Runs a Linux program (absolute path) in `pasta` to its end, at most `limite_ms`.
ResultadoNativo executar_nativo(const std::string& programa, const std::vector<std::string>& args,
                                const std::filesystem::path& pasta, int limite_ms = 60000);

#ifdef _WIN32
// A network folder \\nas\backups\<new name> that is `pasta` (made if missing): Wine serves
// \\nas\backups from the prefix's dosdevices/unc/nas/backups, where the name is made a Unix
// link to `pasta`. What goes through the network path lands in `pasta`.
std::filesystem::path pasta_de_rede(const std::filesystem::path& pasta);
// Every X:\<nome> that exists on the system's drives: where a network path \\<nome>\... lands
// when it is taken for a path on the current drive.
std::vector<std::filesystem::path> na_raiz_das_unidades(const std::wstring& nome);
#endif

// Waits (bounded) until `condicao` holds, without an event loop. Returns whether it held.
bool esperar_ate(int limite_ms, const std::function<bool()>& condicao);

}  // namespace apoio
