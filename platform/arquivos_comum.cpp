// What both platforms share of a file written through a temporary name.
#include "platform/arquivos.h"

namespace plataforma {

void gravar_arquivo(const std::filesystem::path& alvo, std::string_view bytes, const GravacaoSegura::Opcoes& opcoes) {
    GravacaoSegura g(alvo, opcoes);
    g.escrever(bytes);
    g.concluir();
}

bool e_temporario_de(const std::string& nome, const std::filesystem::path& alvo) {
    const std::u8string u = alvo.filename().u8string();
    const std::string prefixo = std::string(u.begin(), u.end()) + ".tmp-";
    if (nome.size() <= prefixo.size() || nome.size() > prefixo.size() + 16 || nome.rfind(prefixo, 0) != 0)
        return false;
    const std::string hex = nome.substr(prefixo.size());
    if (hex.size() > 1 && hex.front() == '0')
        return false;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

GravacaoSegura::GravacaoSegura(const std::filesystem::path& alvo) : GravacaoSegura(alvo, Opcoes{}) {}

GravacaoSegura::~GravacaoSegura() { descartar(); }

}  // namespace plataforma
