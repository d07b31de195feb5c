#pragma once
// What the common part of a Descarga and each platform's part share.
#include "platform/pastas.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace plataforma::pastas {

struct Descarga::Estado {
    fs::path pasta;               // lexically normal
    std::intptr_t pasta_h = -1;   // POSIX: the folder, open since the run was reserved
    bool por_arquivo = false;     // each file is flushed, not the whole file system at the end
    std::atomic<bool> so_dados{true};  // Windows: a data-only write-out is still to be tried
    std::intptr_t ultimo = -1;    // Windows: a file written out data only, kept for the full flush

    struct Pendente {
        std::intptr_t h;
        fs::path caminho;
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<Pendente> fila;
    int ocupados = 0;
    bool parar = false;
    bool drenar = false;  // the conclusion waits: every file goes now
    std::exception_ptr erro;
    std::set<fs::path> pastas;  // the folders that hold the files, up to `pasta`
    std::vector<std::thread> trabalhadores;
};

namespace descarga {
// Each platform's.
std::string hex_aleatorio();
void abrir(Descarga::Estado& e);  // the folder, and whether each file needs a flush
// On a worker: flushes the file; true when it stays open (kept for the full flush at the end),
// false when closed. Errors thrown.
bool descarregar(Descarga::Estado& e, const Descarga::Estado::Pendente& p);
void fechar_solto(std::intptr_t h) noexcept;  // closes without a flush
void finalizar(Descarga::Estado& e);          // once every file is done: the flush of the whole
void liberar(Descarga::Estado& e) noexcept;   // closes what the state keeps open

// Common.
// The Descarga whose folder holds `pasta`, if any.
std::shared_ptr<Descarga::Estado> cobrindo(const fs::path& pasta);
// Takes a written file's handle: flushed and closed on a worker.
void entregar(Descarga::Estado& e, std::intptr_t h, const fs::path& caminho);
}  // namespace descarga

}  // namespace plataforma::pastas
