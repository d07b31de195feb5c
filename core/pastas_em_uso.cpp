// The registry of robot folders in use and the exclusive holds of a pruning or a rename.
#include "core/pastas_em_uso.h"

#include "core/caminhos.h"
#include "core/i18n.h"
#include "platform/pastas.h"

#include <QDir>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <stdexcept>
#include <system_error>

namespace core::backup {

namespace fs = std::filesystem;
namespace pastas = plataforma::pastas;
using core::caminhos::para_path;
using core::caminhos::para_qstring;
using core::i18n::t;

namespace interno {
std::function<void(const fs::path&)> ao_esperar_pasta;
}  // namespace interno

namespace {

struct Uso {
    int execucoes = 0;      // runs writing into the folder
    bool ocupada = false;   // a pruning holds it
    std::multiset<QString> nomes;  // run folders the runs reserved (chave_nome)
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

RegistroExecucao::RegistroExecucao(const fs::path& pasta_robo) : chave_(chave_pasta(pasta_robo)) {
    std::lock_guard<std::mutex> g(g_mutex);
    ++g_pastas[chave_].execucoes;
}

RegistroExecucao::~RegistroExecucao() {
    std::lock_guard<std::mutex> g(g_mutex);
    auto it = g_pastas.find(chave_);
    if (it != g_pastas.end()) {
        for (const QString& n : nomes_)
            if (auto i = it->second.nomes.find(n); i != it->second.nomes.end())
                it->second.nomes.erase(i);
        --it->second.execucoes;
        esquecer_se_livre(it);
    }
}

void RegistroExecucao::reservar_nome(const QString& nome) {
    const QString k = chave_nome(nome);
    std::lock_guard<std::mutex> g(g_mutex);
    nomes_.push_back(k);
    g_pastas[chave_].nomes.insert(k);
}

void RegistroExecucao::liberar_nome(const QString& nome) {
    const QString k = chave_nome(nome);
    std::lock_guard<std::mutex> g(g_mutex);
    auto n = std::find(nomes_.begin(), nomes_.end(), k);
    if (n == nomes_.end())
        return;
    nomes_.erase(n);
    auto it = g_pastas.find(chave_);
    if (it != g_pastas.end())
        if (auto i = it->second.nomes.find(k); i != it->second.nomes.end())
            it->second.nomes.erase(i);
}

QString chave_nome(const QString& nome) {
#ifdef _WIN32
    return nome.toLower();
#else
    return nome;
#endif
}

std::set<QString> nomes_em_escrita(const fs::path& pasta_robo) {
    const QString chave = chave_pasta(pasta_robo);
    std::lock_guard<std::mutex> g(g_mutex);
    const auto it = g_pastas.find(chave);
    return it == g_pastas.end() ? std::set<QString>{} : std::set<QString>(it->second.nomes.begin(), it->second.nomes.end());
}

ExclusividadeLimpeza::ExclusividadeLimpeza(const fs::path& pasta_robo) : chave_(chave_pasta(pasta_robo)) {
    std::unique_lock<std::mutex> g(g_mutex);
    g_livre.wait(g, [&] { return !uso(chave_).ocupada; });
    g_pastas[chave_].ocupada = true;
}

ExclusividadeLimpeza::~ExclusividadeLimpeza() {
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

void se_so_desta_execucao(const fs::path& pasta_robo, const std::function<void()>& f) {
    std::lock_guard<std::mutex> g(g_mutex);
    const Uso u = uso(chave_pasta(pasta_robo));
    if (u.execucoes <= 1 && !u.ocupada)
        f();
}

ExclusividadeRenomeacao::ExclusividadeRenomeacao(const fs::path& de, const fs::path& para)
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

void ExclusividadeRenomeacao::renomear() {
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

}  // namespace core::backup
