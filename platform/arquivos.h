#pragma once
// Writing a file that replaces its older version in one step, never leaving it half-written.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace plataforma {

namespace pastas {
class ArquivoNovo;
}

// A file written through a temporary file in the target's folder: the bytes go to the temporary
// file, which is flushed to the disk and renamed over the target (an older file of that name is
// replaced) only in concluir(). Every failure removes the temporary file and leaves the target
// as it was; errors are ErroArquivo (a filesystem_error whose what() is UTF-8 and whose code()
// is the system's).
class GravacaoSegura {
public:
    struct Opcoes {
        // Name of the temporary file, in the target's folder. Empty: a name of the temporary
        // form every new file takes (pastas::nome_temporario), created new. A fixed name is
        // reused: a file or link standing there is removed first, never written through.
        std::filesystem::path temporario;
        // POSIX: a new target is readable and writable by its owner only, an existing one keeps
        // its mode. (On Windows the user's own folders already keep other users out.)
        bool privado = false;
    };

    explicit GravacaoSegura(const std::filesystem::path& alvo);
    GravacaoSegura(const std::filesystem::path& alvo, const Opcoes& opcoes);
    ~GravacaoSegura();  // not concluded: the temporary file is closed and removed
    GravacaoSegura(const GravacaoSegura&) = delete;
    GravacaoSegura& operator=(const GravacaoSegura&) = delete;

    const std::filesystem::path& temporario() const { return temporario_; }
    void escrever(const char* dados, std::size_t n);
    void escrever(std::string_view dados) { escrever(dados.data(), dados.size()); }
    // Flushes the file to the disk, closes it and renames it over the target.
    void concluir();
    // Closes and removes the temporary file; the target is not touched. Never throws.
    void descartar() noexcept;

private:
    std::filesystem::path alvo_;
    std::filesystem::path temporario_;
    std::unique_ptr<pastas::ArquivoNovo> arquivo_;  // while the temporary file is open
    bool ativa_ = false;                            // the temporary file exists and is ours
};

// The whole of `bytes` written to `alvo` through a GravacaoSegura.
void gravar_arquivo(const std::filesystem::path& alvo, std::string_view bytes,
                    const GravacaoSegura::Opcoes& opcoes = {});

}  // namespace plataforma
