// A file written through a temporary name: the same new file as any other (pastas::ArquivoNovo),
// flushed on its own and renamed over its older version.
#include "platform/arquivos.h"

#include "platform/pastas.h"
#include "platform/texto_erro.h"

#include <system_error>

namespace plataforma {

namespace fs = std::filesystem;

void gravar_arquivo(const fs::path& alvo, std::string_view bytes, const GravacaoSegura::Opcoes& opcoes) {
    GravacaoSegura g(alvo, opcoes);
    g.escrever(bytes);
    g.concluir();
}

GravacaoSegura::GravacaoSegura(const fs::path& alvo) : GravacaoSegura(alvo, Opcoes{}) {}

GravacaoSegura::GravacaoSegura(const fs::path& alvo, const Opcoes& opcoes) : alvo_(alvo) {
    pastas::ArquivoNovo::Opcoes o;
    o.nome = opcoes.temporario;
    if (opcoes.privado) {
        // An existing config.json keeps its own mode; a new one is its owner's only.
        std::error_code ec;
        const fs::file_status st = fs::status(alvo, ec);
        o.modo = (!ec && fs::is_regular_file(st)) ? static_cast<int>(st.permissions() & fs::perms::mask) & 07777 : 0600;
    }
    arquivo_ = std::make_unique<pastas::ArquivoNovo>(alvo.parent_path(), o);
    temporario_ = arquivo_->caminho();
    ativa_ = true;
}

GravacaoSegura::~GravacaoSegura() { descartar(); }

void GravacaoSegura::escrever(const char* dados, std::size_t n) {
    if (!ativa_ || !arquivo_)
        throw ErroArquivo(std::make_error_code(std::errc::bad_file_descriptor), temporario_);
    try {
        arquivo_->escrever(dados, n);
    } catch (...) {
        descartar();
        throw;
    }
}

void GravacaoSegura::concluir() {
    if (!ativa_ || !arquivo_)
        throw ErroArquivo(std::make_error_code(std::errc::bad_file_descriptor), temporario_);
    try {
        // The data must reach the disk before the name does, or a crash could leave an empty
        // file. A delayed allocation failure (a full disk on some file systems) shows here too.
        arquivo_->fechar_no_disco();
        arquivo_.reset();
        // These files replace their older version on purpose; a folder in the target's place
        // never goes away (and Windows says only "access denied" for it).
        if (pastas::tipo(alvo_) == pastas::Tipo::pasta)
            throw ErroArquivo(std::make_error_code(std::errc::is_a_directory), alvo_);
        try {
            pastas::substituir_arquivo(temporario_, alvo_);  // on Windows waits out a scanner holding either file
        } catch (const ErroArquivo& e) {
            throw ErroArquivo(e.code(), alvo_);  // the operator knows the file, not its temporary name
        }
    } catch (...) {
        descartar();
        throw;
    }
    ativa_ = false;
    try {
        pastas::sincronizar_pasta(alvo_.has_parent_path() ? alvo_.parent_path() : fs::path("."));
    } catch (const ErroArquivo&) {
        // The file is whole under its name; only the rename may be lost in a power cut.
    }
}

void GravacaoSegura::descartar() noexcept {
    arquivo_.reset();
    if (ativa_) {
        ativa_ = false;
        try {
            pastas::remover_arquivo(temporario_);
        } catch (...) {
        }
    }
}

}  // namespace plataforma
