// The run folder of one backup and the coordination of the robot folders in use.
#include "core/execucao.h"

#include "core/caminhos.h"
#include "core/i18n.h"
#include "platform/pastas.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>

namespace core::backup {

namespace fs = std::filesystem;
namespace pastas = plataforma::pastas;
using core::caminhos::para_path;
using core::caminhos::para_qstring;
using core::i18n::t;

// ---- run-folder names ----

bool nome_de_execucao(const QString& nome) {
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})([0-9]{2})([0-9]{2})_"
                                                           "([0-9]{2})([0-9]{2})([0-9]{2})"
                                                           "(_[0-9]{2})?")));
    const auto m = re.match(nome);
    if (!m.hasMatch())
        return false;
    auto n = [&](int i) { return m.captured(i).toInt(); };
    return QDate::isValid(n(1), n(2), n(3)) && QTime::isValid(n(4), n(5), n(6));
}

namespace {

bool com_sufixo(const QString& nome, const char* sufixo) {
    const QLatin1String s(sufixo);
    return nome.endsWith(s) && nome_de_execucao(nome.chopped(s.size()));
}

}  // namespace

bool nome_de_execucao_parcial(const QString& nome) { return com_sufixo(nome, SUFIXO_PARCIAL); }

bool nome_de_execucao_lacunas(const QString& nome) { return com_sufixo(nome, SUFIXO_LACUNAS); }

FormaExecucao forma_de_execucao(const QString& nome) {
    if (nome_de_execucao(nome))
        return FormaExecucao::inteira;
    if (nome_de_execucao_lacunas(nome))
        return FormaExecucao::lacunas;
    if (nome_de_execucao_parcial(nome))
        return FormaExecucao::parcial;
    return FormaExecucao::nenhuma;
}

bool nome_removendo(const QString& nome) {
    const QLatin1String sufixo(SUFIXO_REMOVENDO);
    return nome.endsWith(sufixo) && forma_de_execucao(nome.chopped(sufixo.size())) != FormaExecucao::nenhuma;
}

// ---- robot folders in use ----

namespace interno {
std::function<void(const fs::path&)> ao_esperar_pasta;
std::function<void(const fs::path&)> antes_de_remover;
}  // namespace interno

namespace {

struct Uso {
    int execucoes = 0;      // runs writing into the folder
    bool ocupada = false;   // a pruning holds it
};

// One lock for the whole registry; a rename holds it for its whole step, a pruning only while it
// marks and unmarks its folder.
std::mutex g_mutex;
std::condition_variable g_livre;
std::map<QString, Uso> g_pastas;

QString chave_pasta(const fs::path& p) {
    QString s = para_qstring(pastas::caminho_absoluto(p));
#ifdef _WIN32
    // The folder names Windows takes for one (letter case folded).
    s = s.toLower();
#endif
    return s;
}

Uso uso(const QString& chave) {
    auto it = g_pastas.find(chave);
    return it == g_pastas.end() ? Uso{} : it->second;
}

void esquecer_se_livre(std::map<QString, Uso>::iterator it) {
    if (it->second.execucoes <= 0 && !it->second.ocupada)
        g_pastas.erase(it);
}

}  // namespace

RegistroPasta::RegistroPasta(const fs::path& pasta_robo) : chave_(chave_pasta(pasta_robo)) {
    std::lock_guard<std::mutex> g(g_mutex);
    ++g_pastas[chave_].execucoes;
}

RegistroPasta::~RegistroPasta() {
    std::lock_guard<std::mutex> g(g_mutex);
    auto it = g_pastas.find(chave_);
    if (it != g_pastas.end()) {
        --it->second.execucoes;
        esquecer_se_livre(it);
    }
}

LimpezaPasta::LimpezaPasta(const fs::path& pasta_robo) : chave_(chave_pasta(pasta_robo)) {
    std::unique_lock<std::mutex> g(g_mutex);
    g_livre.wait(g, [&] { return !uso(chave_).ocupada; });
    g_pastas[chave_].ocupada = true;
}

LimpezaPasta::~LimpezaPasta() {
    {
        std::lock_guard<std::mutex> g(g_mutex);
        auto it = g_pastas.find(chave_);
        if (it != g_pastas.end()) {
            it->second.ocupada = false;
            esquecer_se_livre(it);
        }
    }
    g_livre.notify_all();
}

RenomeacaoPasta::RenomeacaoPasta(const fs::path& de, const fs::path& para)
    : trava_(g_mutex), de_(de), para_(para) {
    const QString k_de = chave_pasta(de), k_para = chave_pasta(para);
    // Where the file system takes both names for one folder (a change of letter case on
    // Windows) the new name's runs are this folder's own.
    const bool mesma = k_de == k_para;
    auto livre = [&] { return !uso(k_de).ocupada && (mesma || !uso(k_para).ocupada); };
    if (!livre()) {
        if (interno::ao_esperar_pasta) {
            trava_.unlock();
            interno::ao_esperar_pasta(de);
            trava_.lock();
        }
        g_livre.wait(trava_, livre);
    }
    auto em_uso = [](const fs::path& p) {
        return std::runtime_error(t("erro.pasta_em_uso", {{"caminho", para_qstring(p)}}).toStdString());
    };
    if (uso(k_de).execucoes > 1)
        throw em_uso(de);
    if (!mesma && uso(k_para).execucoes > 0)
        throw em_uso(para);
}

namespace {

#ifdef _WIN32
// The name the folder's entry has on disk, in its own letter case (empty when absent).
QString nome_no_disco(const fs::path& p) {
    const QString procurado = para_qstring(p.filename()).toLower();
    for (const pastas::Item& i : pastas::listar(p.parent_path()))
        if (para_qstring(i.nome).toLower() == procurado)
            return para_qstring(i.nome);
    return {};
}
#endif

}  // namespace

void RenomeacaoPasta::renomear() {
    auto existente = [&] {
        return std::runtime_error(t("erro.pasta_existente", {{"caminho", para_qstring(para_)}}).toStdString());
    };
    if (pastas::tipo(para_) != pastas::Tipo::nada) {
        // On a file system that ignores letter case the new name may be the folder itself.
        std::error_code ec;
        if (!fs::equivalent(de_, para_, ec) || ec)
            throw existente();
#ifdef _WIN32
        // MoveFileEx takes a change of letter case of the folder itself; some file systems
        // (Wine's, some network shares) answer it with success and keep the old name: there the
        // folder goes through a name of its own.
        pastas::renomear(de_, para_);
        if (nome_no_disco(para_) != para_qstring(para_.filename())) {
            const fs::path meio = de_.parent_path() / para_path(para_qstring(de_.filename()) + QStringLiteral(".renomeando"));
            pastas::renomear(de_, meio);
            try {
                pastas::renomear(meio, para_);
            } catch (...) {
                try {
                    pastas::renomear(meio, de_);
                } catch (...) {
                }
                throw;
            }
        }
#else
        if (!QDir().rename(para_qstring(de_), para_qstring(para_)))
            throw existente();
#endif
        return;
    }
    try {
        pastas::renomear(de_, para_);
    } catch (const plataforma::ErroArquivo&) {
        if (pastas::tipo(para_) != pastas::Tipo::nada)
            throw existente();
        throw;
    }
}

// ---- the run folder ----

namespace {

// The highest "_N" that a run folder of this second already has in the robot folder (1 for
// the plain name, 0 for none), whatever form it has (partial, with gaps, being removed): a new
// run must sort after all of them.
int maior_indice(const fs::path& pasta_robo, const QString& base) {
    int maior = 0;
    for (const pastas::Item& item : pastas::listar(pasta_robo)) {
        QString nome = para_qstring(item.nome);
        if (!nome.startsWith(base))
            continue;
        nome = nome.mid(base.size());
        const qsizetype ponto = nome.indexOf(QLatin1Char('.'));
        if (ponto >= 0)
            nome.truncate(ponto);
        if (nome.isEmpty())
            maior = std::max(maior, 1);
        else if (nome.size() == 3 && nome[0] == QLatin1Char('_') && nome[1].isDigit() && nome[2].isDigit())
            maior = std::max(maior, nome.mid(1).toInt());
    }
    return maior;
}

// Creates the run folder exclusively under its partial name. When a run of the same robot
// folder took the same second, "_02", "_03", ... follow (sorting after the plain name and
// before the next second).
fs::path reservar_execucao(const fs::path& pasta_robo, const QString& base) {
    for (int tentativa = 0;; ++tentativa) {
        try {
            pastas::criar_pastas(pasta_robo);
            for (int i = maior_indice(pasta_robo, base) + 1; i <= 99; ++i) {
                const QString nome =
                    i == 1 ? base : base + QStringLiteral("_%1").arg(i, 2, 10, QLatin1Char('0'));
                const fs::path p = pasta_robo / para_path(nome + QLatin1String(SUFIXO_PARCIAL));
                if (pastas::criar_pasta(p))
                    return p;
            }
            throw std::runtime_error("no free run folder name [" +
                                     para_qstring(pasta_robo / para_path(base)).toStdString() + "]");
        } catch (const plataforma::ErroArquivo&) {
            // Another run may have removed an empty area or robot folder in between.
            if (tentativa >= 2 || pastas::tipo(pasta_robo) == pastas::Tipo::pasta)
                throw;
        }
    }
}

// True when `pasta` holds nothing but folders, at any depth: no file was copied into it.
bool sem_arquivos(const fs::path& pasta) {
    try {
        for (const pastas::Item& i : pastas::listar(pasta))
            if (i.tipo != pastas::Tipo::pasta || !sem_arquivos(pasta / i.nome))
                return false;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

PastaExecucao::PastaExecucao(const fs::path& pasta_area, const fs::path& pasta_robo, const QString& base)
    : area_(pasta_area), robo_(pasta_robo) {
    area_nova_ = pastas::tipo(pasta_area) == pastas::Tipo::nada;
    robo_nova_ = area_nova_ || pastas::tipo(pasta_robo) == pastas::Tipo::nada;
    pasta_ = reservar_execucao(pasta_robo, base);
}

const fs::path& PastaExecucao::concluir(long long falhas) {
    if (!nome_de_execucao_parcial(para_qstring(pasta_.filename())) || sem_arquivos(pasta_))
        return pasta_;
    const QString nome = para_qstring(pasta_.filename());
    QString final = nome.chopped(static_cast<qsizetype>(qstrlen(SUFIXO_PARCIAL)));
    if (falhas > 0)
        final += QLatin1String(SUFIXO_LACUNAS);
    const fs::path destino = pasta_.parent_path() / para_path(final);
    // The name vouches for the files: their data reach the disk before it does, and the
    // rename itself after them.
    pastas::sincronizar_dados(pasta_);
    pastas::renomear(pasta_, destino);
    pasta_ = destino;
    try {
        pastas::sincronizar_pasta(pasta_.parent_path());
    } catch (const plataforma::ErroArquivo&) {
        // The data are safe; a rename lost in a power cut leaves the partial name, never a
        // final name over missing data.
    }
    return pasta_;
}

PastaExecucao::~PastaExecucao() {
    try {
        if (sem_arquivos(pasta_))
            pastas::remover_tudo(pasta_);
        std::lock_guard<std::mutex> g(g_mutex);
        // Another run still working in the robot folder keeps it, and so does a pruning in it.
        const Uso u = uso(chave_pasta(robo_));
        if (robo_nova_ && u.execucoes <= 1 && !u.ocupada && pastas::remover_pasta_vazia(robo_) && area_nova_)
            pastas::remover_pasta_vazia(area_);
    } catch (...) {
    }
}

}  // namespace core::backup
