// What both platforms do with a message once it is in UTF-8.
#include "platform/texto_erro.h"
#include "platform/texto_erro_interno.h"

namespace plataforma::interno {

std::string limpar_texto(std::string s) {
    // Windows ends its messages with ".\r\n" (Chinese with "。\r\n"); the callers put the text
    // inside sentences of their own.
    auto tirar_brancos = [&s] {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t'))
            s.pop_back();
    };
    tirar_brancos();
    static const std::string ponto_cjk = "\xE3\x80\x82";  // U+3002
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    else if (s.size() >= ponto_cjk.size() && s.compare(s.size() - ponto_cjk.size(), ponto_cjk.size(), ponto_cjk) == 0)
        s.resize(s.size() - ponto_cjk.size());
    tirar_brancos();
    return s;
}

std::string sem_texto(int codigo) { return "error " + std::to_string(codigo); }

}  // namespace plataforma::interno

namespace plataforma {

namespace {

std::string com_caminhos(std::string texto, const std::filesystem::path& p1, const std::filesystem::path& p2) {
    for (const auto* p : {&p1, &p2}) {
        if (p->empty())
            continue;
        const std::u8string u = p->u8string();
        texto += " [" + std::string(u.begin(), u.end()) + "]";
    }
    return texto;
}

}  // namespace

std::string texto_erro(const std::filesystem::filesystem_error& e) {
    if (dynamic_cast<const ErroArquivo*>(&e))
        return e.what();
    return com_caminhos(texto_erro(e.code()), e.path1(), e.path2());
}

ErroArquivo::ErroArquivo(std::error_code ec, const std::filesystem::path& p1, const std::filesystem::path& p2)
    : ErroArquivo(texto_erro(ec), ec, p1, p2) {}

ErroArquivo::ErroArquivo(const std::string& motivo, std::error_code ec, const std::filesystem::path& p1,
                           const std::filesystem::path& p2)
    : std::filesystem::filesystem_error(motivo, p1, p2, ec), texto_(com_caminhos(motivo, p1, p2)) {}

}  // namespace plataforma
