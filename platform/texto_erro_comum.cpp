// What both platforms do with a message once it is in UTF-8.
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
