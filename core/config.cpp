// Configuration store: the live mapping, config.json, and the protection of passwords in it.
#include "core/config.h"

#include "core/caminhos.h"
#include "core/i18n.h"
#include "core/json_limite.h"
#include "platform/arquivos.h"
#include "platform/pastas.h"
#include "platform/segredo.h"
#include "platform/texto_erro.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <system_error>

namespace core::config {

ErroConfig::ErroConfig(const std::string& texto, const char* chave, std::vector<core::i18n::Arg> valores)
    : std::runtime_error(texto),
      detalhe_(std::make_shared<const Detalhe>(Detalhe{QString::fromUtf8(chave), std::move(valores)})) {}

QString ErroConfig::texto() const {
    if (!detalhe_)
        return QString::fromUtf8(what());
    const QString s = core::i18n::t(detalhe_->chave, detalhe_->valores);
    return s == detalhe_->chave ? QString::fromUtf8(what()) : s;
}

using caminhos::para_path;
using caminhos::para_qstring;

namespace {

// Module objects are never destroyed: a late thread at exit may still save.
std::mutex& _config_lock() {
    static auto* m = new std::mutex;
    return *m;
}

// Protected texts that could not be turned back, by robot IP ("" for the default password):
// written back unchanged while the password stays empty and unedited.
struct Intactos {
    std::mutex m;
    std::map<QString, std::string> textos;
};
Intactos& intactos() {
    static auto* i = new Intactos;
    return *i;
}

struct Alerta {
    enum Tipo { senha_padrao, senha_robo, regravar } tipo;
    QString nome, ip, erro;
};
std::vector<Alerta>& alertas() {
    static auto* a = new std::vector<Alerta>;
    return *a;
}

// Sequence of snapshots, so an older snapshot never overwrites a newer one on disk.
unsigned long long g_tirados = 0;   // under mutex_dados()
unsigned long long g_gravado = 0;   // under _config_lock()

std::string texto_caminho(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// The text of an exception, in UTF-8: a file-system failure rebuilt from its code and paths.
QString texto_excecao(const std::exception& e) {
    if (const auto* f = dynamic_cast<const fs::filesystem_error*>(&e))
        return QString::fromStdString(plataforma::texto_erro(*f));
    return QString::fromUtf8(e.what());
}

// The whole file, through the C runtime so a failure keeps its errno (QFile keeps only a text).
std::string ler_arquivo(const fs::path& p) {
    errno = 0;
#ifdef _WIN32
    std::FILE* f = _wfopen(p.c_str(), L"rb");
#else
    std::FILE* f = std::fopen(p.c_str(), "rbe");
#endif
    if (!f)
        throw plataforma::ErroArquivo(std::error_code(errno ? errno : EIO, std::generic_category()), p);
    std::string bytes;
    char bloco[65536];
    std::size_t n;
    while ((n = std::fread(bloco, 1, sizeof bloco, f)) > 0)
        bytes.append(bloco, n);
    const int e = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    if (e)
        throw plataforma::ErroArquivo(std::error_code(e, std::generic_category()), p);
    return bytes;
}

// A save killed between its write and its rename leaves its temporary file: remove those in
// `alvo`'s folder at start (and the "<alvo>.tmp-<hex>" ones earlier versions left). Only regular
// files of exactly that name form; a link is left alone.
void _limpar_temporarios(const fs::path& alvo) {
    std::error_code ec;
    fs::directory_iterator it(alvo.parent_path(), ec), fim;
    for (; !ec && it != fim; it.increment(ec)) {
        try {
            const std::u8string nome = it->path().filename().u8string();
            if (!plataforma::pastas::nome_temporario(std::string(nome.begin(), nome.end()), alvo))
                continue;
            std::error_code ec_entrada;
            if (!it->is_symlink(ec_entrada) && !ec_entrada && it->is_regular_file(ec_entrada) && !ec_entrada)
                fs::remove(it->path(), ec_entrada);
        } catch (const std::exception&) {
            // a name the system cannot convert is none of ours
        }
    }
}

// Writes `bytes` to a new file beside `alvo`, then renames it over `alvo`: a failure leaves the
// old file whole. A new file is readable by its owner only; an existing one keeps its mode.
void escrever_atomico(const fs::path& alvo, const std::string& bytes) {
    plataforma::GravacaoSegura::Opcoes opcoes;
    opcoes.privado = true;
    plataforma::gravar_arquivo(alvo, bytes, opcoes);
}

bool vazio_ou_nulo(const json* v) {
    return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty());
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8_valido(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t k;
        unsigned min;
        unsigned cp;
        if ((c & 0xe0) == 0xc0) {
            k = 1, min = 0x80, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            k = 2, min = 0x800, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            k = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + k >= n)
            return false;
        for (size_t j = 1; j <= k; ++j) {
            if ((p[i + j] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + j] & 0x3f);
        }
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += k + 1;
    }
    return true;
}

std::string ler_bytes(const fs::path& p) {
    std::error_code ec;
    const QString arquivo = QString::fromStdString(texto_caminho(p));
    if (fs::is_directory(p, ec))
        throw ErroConfig("cannot read " + texto_caminho(p) + ": it is a folder", i18n::N_("erro.config_pasta"),
                         {{"arquivo", arquivo}});
    try {
        return ler_arquivo(p);
    } catch (const fs::filesystem_error& e) {
        // The system's own reason stays as the system gives it.
        const std::string motivo = plataforma::texto_erro(e.code());
        throw ErroConfig("cannot read " + texto_caminho(p) + ": " + motivo, i18n::N_("erro.config_leitura"),
                         {{"arquivo", arquivo}, {"erro", motivo}});
    }
}

// The messages name the file and a position, never the contents (passwords may be there).
json analisar(const std::string& bytes, const fs::path& p) {
    const QString arquivo = QString::fromStdString(texto_caminho(p));
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xef &&
        static_cast<unsigned char>(bytes[1]) == 0xbb && static_cast<unsigned char>(bytes[2]) == 0xbf)
        throw ErroConfig(texto_caminho(p) + " begins with a byte-order mark; save it as UTF-8 without one",
                         i18n::N_("erro.config_bom"), {{"arquivo", arquivo}});
    if (!utf8_valido(bytes))
        throw ErroConfig(texto_caminho(p) + " is not valid UTF-8 text", i18n::N_("erro.config_utf8"),
                         {{"arquivo", arquivo}});
    json_limite::Falha falha;
    std::optional<json> lido = json_limite::analisar(bytes, &falha);
    if (!lido)
        throw ErroConfig(texto_caminho(p) + " is not valid JSON (near byte " + std::to_string(falha.byte) + ")",
                         i18n::N_("erro.config_json"), {{"arquivo", arquivo}, {"byte", std::to_string(falha.byte)}});
    json dados = std::move(*lido);
    if (!dados.is_object())
        throw ErroConfig(texto_caminho(p) + " does not hold a JSON object at its top level",
                         i18n::N_("erro.config_objeto"), {{"arquivo", arquivo}});
    return dados;
}

QString chave_padrao() { return QStringLiteral("padrao"); }
QString chave_robo(const QString& ip) { return QStringLiteral("robo:") + ip; }

// Each password member of a configuration, with its side-table key: the default password and
// every robot's, keyed by the robot's IP.
template <class J, class F>
void cada_senha(J& c, F f) {
    if (auto it = c.find("ftp_default_password"); it != c.end())
        f(*it, chave_padrao(), QString(), QString());
    cada_robo(c, [&](auto&, auto& robo) {
        if (auto it = robo.find("password"); it != robo.end())
            f(*it, chave_robo(texto(robo, "ip")), texto(robo, "ip"), texto(robo, "name"));
    });
}

// Turns protected values back into plain text in place; returns whether a plain one was found.
bool abrir_senhas(json& dados) {
    bool havia_plano = false;
    std::lock_guard<std::mutex> l(intactos().m);
    cada_senha(dados, [&](json& v, const QString& chave, const QString& ip, const QString& nome) {
        if (!v.is_string() || v.get_ref<const std::string&>().empty())
            return;
        const std::string guardado = v.get<std::string>();
        if (!plataforma::protegido(guardado)) {
            havia_plano = true;
            return;
        }
        if (auto plano = plataforma::desproteger(guardado)) {
            v = *plano;
            return;
        }
        v = "";
        intactos().textos[chave] = guardado;
        alertas().push_back(chave == chave_padrao() ? Alerta{Alerta::senha_padrao, {}, {}, {}}
                                                    : Alerta{Alerta::senha_robo, nome, ip, {}});
    });
    return havia_plano;
}

void proteger_senhas(json& c) {
    std::lock_guard<std::mutex> l(intactos().m);
    cada_senha(c, [&](json& v, const QString& chave, const QString&, const QString&) {
        if (!v.is_string())
            return;
        const std::string& plano = v.get_ref<const std::string&>();
        if (plano.empty()) {
            if (auto it = intactos().textos.find(chave); it != intactos().textos.end())
                v = it->second;
            return;
        }
        v = plataforma::proteger(plano);
    });
}

void _migrar_config_antigo(const fs::path& destino) {
    if (pelo_apt())
        return;
    fs::path antigo;
    try {
        antigo = dir_programa() / "config.json";
    } catch (const std::exception&) {
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(antigo, ec))
        return;
    if (plataforma::pastas::caminho_absoluto(antigo) == plataforma::pastas::caminho_absoluto(destino))
        return;
    auto falhou = [&](const QString& motivo) {
        avisos_carregamento().push_back(QStringLiteral("Falha ao migrar a configuracao de ") + para_qstring(antigo) +
                                        QStringLiteral(": ") + motivo);
    };
    std::string bytes;
    try {
        bytes = ler_arquivo(antigo);
    } catch (const fs::filesystem_error& e) {
        falhou(QString::fromStdString(plataforma::texto_erro(e.code())));  // the old file is named already
        return;
    }
    try {
        escrever_atomico(destino, bytes);
    } catch (const std::exception& e) {
        falhou(texto_excecao(e));
        return;
    }
    avisos_carregamento().push_back(QStringLiteral("Configuracao migrada de ") + para_qstring(antigo) +
                                    QStringLiteral(" para ") + para_qstring(destino) + QStringLiteral("."));
}

// Fills an absent, null or empty language and saves; returns whether it saved.
bool _resolver_idioma(bool instalacao_nova) {
    {
        auto trava = trava_dados();
        if (!vazio_ou_nulo(membro(config(), "idioma")))
            return false;
    }
    const QString idioma = instalacao_nova ? core::i18n::detectar_idioma_sistema() : QString::fromUtf8(core::i18n::PADRAO);
    {
        auto trava = trava_dados();
        config()["idioma"] = utf8(idioma);  // an existing key keeps its place, a new one goes last
    }
    salvar_config();
    return true;
}

bool existe(const fs::path& p) {
    std::error_code ec;
    const bool r = fs::exists(p, ec);
    return r || ec;  // when in doubt, read it (and fail) rather than overwrite it
}

}  // namespace

const json& PADRAO() {
    static const auto* p = new json(json::parse(R"({
        "idioma": null,
        "ftp_default_user": "yq",
        "ftp_default_password": "yq",
        "areas": [],
        "backup": {"destino": "./backups", "max_copies": 10, "max_concurrent": 3, "timeout_segundos": 30},
        "log": {"nivel": "INFO", "arquivo": "backup_comau.log"},
        "atualizacao": {"verificar_ao_iniciar": true}
    })"));
    return *p;
}

json& config() {
    static auto* c = new json(json::object());
    return *c;
}

std::mutex& mutex_dados() {
    static auto* m = new std::mutex;
    return *m;
}

std::vector<QString>& avisos_carregamento() {
    static auto* v = new std::vector<QString>;
    return *v;
}

// Texts in the language current at the call: the start-up logs them once the language is loaded.
std::vector<QString>& alertas_carregamento() {
    static auto* v = new std::vector<QString>;
    v->clear();
    for (const Alerta& a : alertas()) {
        switch (a.tipo) {
        case Alerta::senha_padrao:
            v->push_back(core::i18n::t("log.senha_padrao_ilegivel"));
            break;
        case Alerta::senha_robo:
            v->push_back(core::i18n::t("log.senha_robo_ilegivel", {{"nome", a.nome}, {"ip", a.ip}}));
            break;
        case Alerta::regravar:
            v->push_back(core::i18n::t("log.senha_nao_protegida", {{"erro", a.erro}}));
            break;
        }
    }
    return *v;
}

void carregar_config() {
    const fs::path caminho = caminho_config();
    plataforma::definir_pasta_padrao(caminho.parent_path());
    _limpar_temporarios(caminho);
    {
        auto trava = trava_dados();
        config() = json::object();
    }
    {
        std::lock_guard<std::mutex> l(intactos().m);
        intactos().textos.clear();
    }
    alertas().clear();

    if (!existe(caminho))
        _migrar_config_antigo(caminho);

    if (!existe(caminho)) {
        json novo = PADRAO();
        novo["backup"]["destino"] = utf8(destino_padrao());
        {
            auto trava = trava_dados();
            config() = std::move(novo);
        }
        _resolver_idioma(true);
        return;
    }

    json dados = analisar(ler_bytes(caminho), caminho);
    const bool havia_plano = abrir_senhas(dados);
    {
        auto trava = trava_dados();
        config() = std::move(dados);
    }
    const bool salvo = _resolver_idioma(false);
    if (havia_plano && !salvo) {
        // Plain passwords (an old or hand-edited file) are protected at once.
        try {
            salvar_config();
        } catch (const std::exception& e) {
            alertas().push_back({Alerta::regravar, {}, {}, texto_excecao(e)});
        }
    }
}

std::string serializar(const json& snapshot) {
    json c = snapshot;
    proteger_senhas(c);
    std::string s = c.dump(2, ' ', false, json::error_handler_t::strict);
#ifdef _WIN32
    std::string crlf;
    crlf.reserve(s.size() + s.size() / 16);
    for (char ch : s) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    s = std::move(crlf);
#endif
    return s;
}

// A kept text whose robot is gone from the configuration is dropped, so it never lands on a
// robot that takes the address later.
void podar_intactos(const json& snapshot) {
    std::set<QString> vivas{chave_padrao()};
    cada_robo(snapshot, [&](const json&, const json& robo) { vivas.insert(chave_robo(texto(robo, "ip"))); });
    std::lock_guard<std::mutex> l(intactos().m);
    std::erase_if(intactos().textos, [&](const auto& par) { return !vivas.count(par.first); });
}

void salvar_config() {
    plataforma::definir_pasta_padrao(dir_dados());  // the key file's folder, also before any load
    json snapshot;
    unsigned long long seq;
    {
        auto trava = trava_dados();
        snapshot = config();
        seq = ++g_tirados;
    }
    const std::string bytes = serializar(snapshot);
    podar_intactos(snapshot);
    std::lock_guard<std::mutex> l(_config_lock());
    if (seq < g_gravado)
        return;  // a later snapshot, which holds this one's changes, is already on disk
    escrever_atomico(caminho_config(), bytes);
    g_gravado = seq;
}

void senha_editada(const QString& ip) {
    std::lock_guard<std::mutex> l(intactos().m);
    intactos().textos.erase(ip.isEmpty() ? chave_padrao() : chave_robo(ip));
}

void senha_mudou_de_ip(const QString& antigo, const QString& novo) {
    std::lock_guard<std::mutex> l(intactos().m);
    auto& textos = intactos().textos;
    if (auto it = textos.find(chave_robo(antigo)); it != textos.end())
        textos[chave_robo(novo)] = it->second;
}

bool verdadeiro(const json& valor) {
    switch (valor.type()) {
    case json::value_t::null:
        return false;
    case json::value_t::boolean:
        return valor.get<bool>();
    case json::value_t::number_integer:
        return valor.get<long long>() != 0;
    case json::value_t::number_unsigned:
        return valor.get<unsigned long long>() != 0;
    case json::value_t::number_float:
        return valor.get<double>() != 0.0;
    case json::value_t::string:
        return !valor.get_ref<const std::string&>().empty();  // json::empty() is false for any text
    case json::value_t::array:
    case json::value_t::object:
        return !valor.empty();
    default:
        return true;
    }
}

const json* membro(const json& obj, const char* chave) {
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(chave);
    return it == obj.end() ? nullptr : &*it;
}

QString texto(const json& obj, const char* chave, const QString& fallback) {
    const json* v = membro(obj, chave);
    if (!v || !v->is_string())
        return fallback;
    return QString::fromStdString(v->get_ref<const std::string&>());
}

long long inteiro(const json& obj, const char* chave, long long fallback) {
    const json* v = membro(obj, chave);
    if (!v || !v->is_number_integer())
        return fallback;
    if (v->is_number_unsigned() && v->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        return fallback;
    return v->get<long long>();
}

bool booleano(const json& obj, const char* chave, bool fallback) {
    const json* v = membro(obj, chave);
    if (!v || !v->is_boolean())
        return fallback;
    return v->get<bool>();
}

QString qtexto(const json& valor) {
    if (!valor.is_string())
        return {};
    return QString::fromStdString(valor.get_ref<const std::string&>());
}

}  // namespace core::config
