#include "core/i18n.h"

#include "core/config.h"
#include "core/json_limite.h"
#include "platform/idioma_ui.h"

#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <variant>

namespace core::i18n {

namespace {

// A catalogue value: a text, or the lines of a longer text.
using Valor = std::variant<QString, QStringList>;
using Catalogo = std::unordered_map<QString, Valor>;
using CatalogoPtr = std::shared_ptr<const Catalogo>;

const std::pair<const char*, const char*> POR_LINGUA[] = {
    {"pt", "pt_BR"}, {"en", "en"}, {"zh", "zh_CN"}, {"es", "es"}};

// Catalogues are replaced whole, never changed: a reader holding a pointer sees one complete
// catalogue. The mutex guards only the pointer swap.
std::mutex g_troca;
CatalogoPtr g_textos = std::make_shared<const Catalogo>();
CatalogoPtr g_reserva = std::make_shared<const Catalogo>();
QString g_idioma_atual = QString::fromUtf8(PADRAO);

std::filesystem::path g_pasta;  // tests only; empty means beside the program

std::filesystem::path arquivo(const QString& idioma) {
    const std::filesystem::path pasta = g_pasta.empty() ? config::dir_programa() / "i18n" : g_pasta;
    return pasta / (idioma.toStdString() + ".json");
}

CatalogoPtr ler(const QString& idioma) {
    auto cat = std::make_shared<Catalogo>();
    std::string bytes;
    try {
        std::ifstream f(arquivo(idioma), std::ios::binary);
        if (!f)
            return cat;
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (f.bad())
            return cat;
    } catch (const std::exception&) {
        return cat;
    }
    // A byte-order mark, anything after the value or a fault of the bounded reader: unreadable.
    std::optional<nlohmann::ordered_json> lido = json_limite::analisar(bytes);
    if (!lido || !lido->is_object())
        return cat;
    const nlohmann::ordered_json& doc = *lido;
    // Values other than a text or a list of texts (null included) are left out: they then
    // count as missing and fall through to the fallback.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const QString chave = QString::fromStdString(it.key());
        if (it->is_string()) {
            (*cat)[chave] = QString::fromStdString(it->get<std::string>());
        } else if (it->is_array()) {
            QStringList linhas;
            bool ok = true;
            for (const auto& l : *it) {
                if (!l.is_string()) {
                    ok = false;
                    break;
                }
                linhas << QString::fromStdString(l.get<std::string>());
            }
            if (ok)
                (*cat)[chave] = linhas;
        }
    }
    return cat;
}

// Fills {name} placeholders; {{ and }} stand for single braces. Anything else that looks like
// a field (positional, attribute or item access, conversions, format specs, a missing name,
// a lone or unclosed brace) makes the fill fail.
std::optional<QString> preencher(const QString& texto, const std::vector<Arg>& valores) {
    QString saida;
    saida.reserve(texto.size());
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (c == QLatin1Char('{')) {
            if (i + 1 < n && texto[i + 1] == QLatin1Char('{')) {
                saida += QLatin1Char('{');
                ++i;
                continue;
            }
            const qsizetype fim = texto.indexOf(QLatin1Char('}'), i + 1);
            if (fim < 0)
                return std::nullopt;
            const QString nome = texto.mid(i + 1, fim - i - 1);
            if (nome.isEmpty() || nome.contains(QLatin1Char('{')))
                return std::nullopt;
            bool todo_digitos = true;
            for (QChar d : nome) {
                if (QStringLiteral(".[]!:").contains(d))
                    return std::nullopt;
                if (!(d >= QLatin1Char('0') && d <= QLatin1Char('9')))
                    todo_digitos = false;
            }
            if (todo_digitos)
                return std::nullopt;
            const Arg* achado = nullptr;
            for (const Arg& a : valores)
                if (a.nome == nome)
                    achado = &a;  // the last value of a name counts
            if (!achado)
                return std::nullopt;
            saida += achado->valor;
            i = fim;
        } else if (c == QLatin1Char('}')) {
            if (i + 1 < n && texto[i + 1] == QLatin1Char('}')) {
                saida += QLatin1Char('}');
                ++i;
                continue;
            }
            return std::nullopt;
        } else {
            saida += c;
        }
    }
    return saida;
}

const Valor* procurar(const Catalogo& cat, const QString& chave) {
    auto it = cat.find(chave);
    return it == cat.end() ? nullptr : &it->second;
}

QString buscar(const QString& chave) {
    CatalogoPtr textos, reserva;
    {
        std::lock_guard<std::mutex> g(g_troca);
        textos = g_textos;
        reserva = g_reserva;
    }
    const Valor* v = procurar(*textos, chave);
    if (!v)
        v = procurar(*reserva, chave);
    if (!v)
        return chave;
    if (const QString* s = std::get_if<QString>(v))
        return *s;
    return std::get<QStringList>(*v).join(QLatin1Char('\n'));
}

}  // namespace

QString t(const QString& chave) { return buscar(chave); }

QString t(const QString& chave, const std::vector<Arg>& valores) {
    const QString valor = buscar(chave);
    if (valores.empty())
        return valor;
    return preencher(valor, valores).value_or(valor);
}

QString t(const QString& chave, std::initializer_list<Arg> valores) {
    return t(chave, std::vector<Arg>(valores));
}

QString normalizar(const std::optional<QString>& idioma) {
    const QString reserva = QString::fromUtf8(RESERVA);
    if (!idioma || idioma->isEmpty())
        return reserva;
    QString tag = *idioma;
    tag.replace(QLatin1Char('-'), QLatin1Char('_'));
    for (const Idioma& i : IDIOMAS)
        if (tag == QLatin1String(i.codigo))
            return tag;
    const QString lingua = tag.section(QLatin1Char('_'), 0, 0).toLower();
    for (const auto& [l, codigo] : POR_LINGUA)
        if (lingua == QLatin1String(l))
            return QString::fromUtf8(codigo);
    return reserva;
}

QString carregar(const std::optional<QString>& idioma_pedido) {
    const QString idioma = normalizar(idioma_pedido);
    CatalogoPtr reserva;
    {
        std::lock_guard<std::mutex> g(g_troca);
        reserva = g_reserva;
    }
    // The fallback is read once, and again at each call while it reads as empty.
    if (reserva->empty())
        reserva = ler(QString::fromUtf8(PADRAO));
    CatalogoPtr textos = idioma == QLatin1String(PADRAO) ? reserva : ler(idioma);
    std::lock_guard<std::mutex> g(g_troca);
    g_reserva = reserva;
    g_textos = textos;
    g_idioma_atual = idioma;
    return idioma;
}

namespace {

// Language name of the character-handling locale, as the process would take it from its
// environment (LC_ALL, then LC_CTYPE, then LANG), without encoding or modifier; none for the
// plain C/POSIX locale.
std::optional<QString> nome_locale_processo() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v)
            continue;
        QString nome = QString::fromLocal8Bit(v);
        if (nome == QLatin1String("C") || nome == QLatin1String("POSIX"))
            return std::nullopt;
        nome = nome.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
        if (nome.isEmpty())
            return std::nullopt;
        return nome;
    }
    return std::nullopt;
}

}  // namespace

QString detectar_idioma_sistema() {
    try {
        if (auto nome = plataforma::idioma_ui_usuario(); nome && !nome->empty())
            return normalizar(QString::fromStdString(*nome));
    } catch (const std::exception&) {
        // No answer from the system: go on with the locale.
    }
    std::optional<QString> nome = nome_locale_processo();
    if (!nome || nome->isEmpty()) {
        QString env;
        for (const char* var : {"LC_ALL", "LANG"}) {
            const char* v = std::getenv(var);
            if (v && *v) {
                env = QString::fromLocal8Bit(v);
                break;
            }
        }
        nome = env.section(QLatin1Char('.'), 0, 0);
    }
    return normalizar(*nome);
}

QString idioma_atual() {
    std::lock_guard<std::mutex> g(g_troca);
    return g_idioma_atual;
}

QString nome_do_idioma(const QString& idioma) {
    for (const Idioma& i : IDIOMAS)
        if (idioma == QLatin1String(i.codigo))
            return QString::fromUtf8(i.nome);
    return idioma;
}

namespace interno {

void definir_pasta_catalogos(const std::filesystem::path& pasta) { g_pasta = pasta; }

void reiniciar() {
    std::lock_guard<std::mutex> g(g_troca);
    g_textos = std::make_shared<const Catalogo>();
    g_reserva = g_textos;
    g_idioma_atual = QString::fromUtf8(PADRAO);
}

}  // namespace interno

}  // namespace core::i18n
