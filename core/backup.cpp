// Backup of one robot: module-wide state, run folder, download, completeness and rename.
#include "core/backup.h"

#include "core/caminhos.h"
#include "core/config.h"
#include "core/ftp.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/nomes.h"
#include "platform/pastas.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace core::backup {

namespace fs = std::filesystem;
namespace pastas = plataforma::pastas;
using core::caminhos::dentro_de;
using core::caminhos::nome_seguro;
using core::caminhos::para_path;
using core::caminhos::para_qstring;
using core::i18n::t;
using json = nlohmann::ordered_json;

// ---- module-wide state ----

Evento scheduler_stop;
Resultados resultados;

void Evento::set() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        marcado_ = true;
    }
    cv_.notify_all();
}

void Evento::clear() {
    std::lock_guard<std::mutex> g(mutex_);
    marcado_ = false;
}

bool Evento::is_set() const {
    std::lock_guard<std::mutex> g(mutex_);
    return marcado_;
}

bool Evento::wait(std::chrono::milliseconds limite) {
    std::unique_lock<std::mutex> g(mutex_);
    cv_.wait_for(g, limite, [this] { return marcado_; });
    return marcado_;
}

void Resultados::clear() {
    std::lock_guard<std::mutex> g(mutex_);
    itens_.clear();
}

void Resultados::append(const ResultadoBackup& r) {
    std::lock_guard<std::mutex> g(mutex_);
    itens_.push_back(r);
}

std::vector<ResultadoBackup> Resultados::snapshot() const {
    std::lock_guard<std::mutex> g(mutex_);
    return itens_;
}

std::size_t Resultados::size() const {
    std::lock_guard<std::mutex> g(mutex_);
    return itens_.size();
}

bool Resultados::tem_ip(const QString& ip) const {
    std::lock_guard<std::mutex> g(mutex_);
    for (const auto& r : itens_)
        if (r.ip == ip)
            return true;
    return false;
}

Robo robo_de_json(const json& registro) {
    auto exigido = [&](const char* chave) {
        const json& v = registro.at(chave);  // throws when missing
        if (!v.is_string())
            throw std::runtime_error(std::string("robot record: '") + chave + "' is not text");
        return QString::fromStdString(v.get<std::string>());
    };
    Robo r;
    r.name = exigido("name");
    r.ip = exigido("ip");
    r.user = core::config::texto(registro, "user");
    r.password = core::config::texto(registro, "password");
    return r;
}

Robo robo_do_lote(const json& registro) {
    try {
        return robo_de_json(registro);
    } catch (const std::exception& e) {
        Robo r;
        r.name = core::config::texto(registro, "name");
        r.ip = core::config::texto(registro, "ip");
        r.user = core::config::texto(registro, "user");
        r.password = core::config::texto(registro, "password");
        r.defeito = QString::fromUtf8(e.what());
        if (r.defeito.isEmpty())
            r.defeito = QStringLiteral("malformed robot record");
        return r;
    }
}

// ---- run folder names ----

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

bool nome_de_execucao_parcial(const QString& nome) {
    const QLatin1String sufixo(SUFIXO_PARCIAL);
    return nome.endsWith(sufixo) && nome_de_execucao(nome.chopped(sufixo.size()));
}

namespace {

// Robot folders with a run in progress: a rename must not move a folder another run is
// still writing into (two robots of one area with the same name share it).
std::mutex g_pastas_mutex;
std::map<QString, int> g_pastas_ativas;

QString chave_pasta(const fs::path& p) {
    QString s = para_qstring(fs::absolute(p).lexically_normal());
#ifdef _WIN32
    s = s.toLower();
#endif
    return s;
}

int ativas(const QString& chave) {
    auto it = g_pastas_ativas.find(chave);
    return it == g_pastas_ativas.end() ? 0 : it->second;
}

class RegistroPasta {
public:
    explicit RegistroPasta(const fs::path& pasta) : chave_(chave_pasta(pasta)) {
        std::lock_guard<std::mutex> g(g_pastas_mutex);
        ++g_pastas_ativas[chave_];
    }
    ~RegistroPasta() {
        std::lock_guard<std::mutex> g(g_pastas_mutex);
        auto it = g_pastas_ativas.find(chave_);
        if (it != g_pastas_ativas.end() && --it->second <= 0)
            g_pastas_ativas.erase(it);
    }
    RegistroPasta(const RegistroPasta&) = delete;
    RegistroPasta& operator=(const RegistroPasta&) = delete;

private:
    QString chave_;
};

// The highest "_N" that a run folder of this second already has in the robot folder (1 for
// the plain name, 0 for none), whatever state it is in: a new run must sort after all of them.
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

// Creates the run folder exclusively, under its partial name: "<stamp>.parcial" until the copy
// ended well. When a run of the same robot folder took the same second, "_02", "_03", ...
// follow (sorting after the plain name and before the next second).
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
        } catch (const pastas::ErroArquivo&) {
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

// The run folder: reserved under its partial name, given its final name only when the copy
// ended well, so a run cut short (an error, a stop, a full disk, a killed program) never passes
// for a complete copy. A run that copied nothing leaves no run folder at all: an empty one would
// count as the newest copy and push a real one out at the next pruning. The area and robot
// folders this run made go too when they stay empty.
class PastaExecucao {
public:
    PastaExecucao() = default;
    PastaExecucao(const PastaExecucao&) = delete;
    PastaExecucao& operator=(const PastaExecucao&) = delete;
    ~PastaExecucao() { encerrar(); }
    void reservar(const fs::path& pasta_area, const fs::path& pasta_robo, const QString& base) {
        area_nova_ = pastas::tipo(pasta_area) == pastas::Tipo::nada;
        robo_nova_ = area_nova_ || pastas::tipo(pasta_robo) == pastas::Tipo::nada;
        area_ = pasta_area;
        robo_ = pasta_robo;
        pasta_ = reservar_execucao(pasta_robo, base);
        ativa_ = true;
    }
    const fs::path& caminho() const { return pasta_; }
    // After a copy that ended well: the run folder takes its final name (when it holds a file).
    void concluir() {
        if (!ativa_ || sem_arquivos(pasta_))
            return;
        const QString nome = para_qstring(pasta_.filename());
        const fs::path final = pasta_.parent_path() /
                               para_path(nome.chopped(static_cast<qsizetype>(qstrlen(SUFIXO_PARCIAL))));
        pastas::renomear(pasta_, final);
        pasta_ = final;
    }
    // Removes the run folder when no file is in it, then the area and robot folders this run
    // made when they are empty; a folder holding anything stays.
    void encerrar() noexcept {
        if (!ativa_)
            return;
        ativa_ = false;
        try {
            if (sem_arquivos(pasta_))
                pastas::remover_tudo(pasta_);
            std::lock_guard<std::mutex> g(g_pastas_mutex);
            // Another run still working in the robot folder keeps it.
            if (robo_nova_ && ativas(chave_pasta(robo_)) <= 1 && pastas::remover_pasta_vazia(robo_) &&
                area_nova_)
                pastas::remover_pasta_vazia(area_);
        } catch (...) {
        }
    }

private:
    fs::path area_, robo_, pasta_;
    bool area_nova_ = false, robo_nova_ = false;
    bool ativa_ = false;
};

// Renames a folder, never replacing or merging into an existing one.
void renomear_sem_substituir(const fs::path& de, const fs::path& para) {
    auto existente = [&] {
        return std::runtime_error(t("erro.pasta_existente", {{"caminho", para_qstring(para)}}).toStdString());
    };
    if (pastas::tipo(para) != pastas::Tipo::nada) {
        // On a file system that ignores letter case the new name may be the folder itself.
        std::error_code ec;
        if (!fs::equivalent(de, para, ec) || ec)
            throw existente();
#ifdef _WIN32
        // MoveFileEx takes a change of letter case of the folder itself.
        pastas::renomear(de, para);
#else
        if (!QDir().rename(para_qstring(de), para_qstring(para)))
            throw existente();
#endif
        return;
    }
    try {
        pastas::renomear(de, para);
    } catch (const pastas::ErroArquivo&) {
        if (pastas::tipo(para) != pastas::Tipo::nada)
            throw existente();
        throw;
    }
}

// The live record of this robot: area by name, robot by ip and old name. Data mutex held.
json* achar_registro(const QString& area_nome, const QString& ip, const QString& nome) {
    json& cfg = core::config::config();
    auto areas = cfg.find("areas");
    if (areas == cfg.end() || !areas->is_array())
        return nullptr;
    for (json& area : *areas) {
        if (!area.is_object() || core::config::qtexto(area.value("name", json())) != area_nome)
            continue;
        auto robots = area.find("robots");
        if (robots == area.end() || !robots->is_array())
            continue;
        for (json& r : *robots) {
            if (!r.is_object())
                continue;
            if (core::config::qtexto(r.value("ip", json())) == ip &&
                core::config::qtexto(r.value("name", json())) == nome)
                return &r;
        }
    }
    return nullptr;
}

// QUIT, or a plain close when that fails.
void fechar(core::ftp::Conexao& ftp) {
    try {
        ftp.quit();
    } catch (...) {
        ftp.close();
    }
}

// backup.timeout_segundos (30 when absent); the "backup" mapping is required.
double ler_timeout() {
    auto trava = core::config::trava_dados();
    const json& backup = core::config::config().at("backup");
    const json* v = core::config::membro(backup, "timeout_segundos");
    if (v && v->is_number())
        return v->get<double>();
    return 30.0;
}

}  // namespace

bool backup_robo(const QString& area_nome, const Robo& robot, const StatusCb& status_cb) {
    return interno::backup_robo(area_nome, robot, status_cb, core::ftp::PORTA_PADRAO);
}

namespace interno {

bool backup_robo(const QString& area_nome, const Robo& robot, const StatusCb& status_cb,
                 std::uint16_t porta) {
    // A record without a usable name or ip: nothing is logged or reported here.
    if (!robot.defeito.isEmpty())
        throw std::runtime_error(robot.defeito.toStdString());
    const QString nome = robot.name;
    const QString ip = robot.ip;
    const auto [usuario, senha] = core::ftp::obter_credential(robot);

    auto reportar = [&](const char* status) {
        if (status_cb)
            status_cb(nome, ip, QString::fromLatin1(status));
    };
    auto falha = [&] {
        resultados.append(ResultadoBackup{nome, ip, false, 0, false});
        return false;
    };

    const fs::path raiz = core::config::caminho_backups();
    const QString carimbo = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const bool nomes_ok = nome_seguro(area_nome) && nome_seguro(nome);
    const fs::path pasta_area = raiz / para_path(area_nome);
    const fs::path pasta_robo = pasta_area / para_path(nome);

    const double timeout = ler_timeout();

    core::log::info(t("log.conectando", {{"nome", nome}, {"ip", ip}}));

    // Area and robot names become folders: one that is not a single safe component (or that
    // would land outside the backup root) fails the robot before anything touches the disk.
    if (!nomes_ok || !dentro_de(raiz, pasta_robo / para_path(carimbo))) {
        core::log::error(t("log.nome_inseguro", {{"area", area_nome}, {"nome", nome}, {"ip", ip}}));
        reportar(STATUS_ERRO);
        return falha();
    }

    if (scheduler_stop.is_set()) {
        reportar(STATUS_ERRO);
        return falha();
    }

    reportar(STATUS_INICIADO);

    std::unique_ptr<core::ftp::Conexao> ftp;
    try {
        ftp = core::ftp::conectar_ftp(ip, usuario, senha, timeout, porta);
    } catch (const std::exception& e) {
        core::log::error(t("log.conexao_falhou",
                           {{"nome", nome}, {"ip", ip}, {"erro", QString::fromUtf8(e.what())}}));
        reportar(STATUS_ERRO);
        return falha();
    }

    core::log::info(t("log.conectado", {{"nome", nome}, {"ip", ip}}));

    try {
        ftp->cwd(QStringLiteral("UD:"));
        core::log::info(t("log.cwd_ok"));
    } catch (const std::exception&) {
        core::log::info(t("log.cwd_indisponivel"));
    }

    core::log::info(t("log.baixando_recursivo"));

    RegistroPasta registro(pasta_robo);
    PastaExecucao execucao;
    long long total = 0;
    try {
        execucao.reservar(pasta_area, pasta_robo, carimbo);
        total = core::ftp::baixar_pasta(*ftp, QStringLiteral("/"), execucao.caminho()).total;
        execucao.concluir();
    } catch (const std::exception& e) {
        execucao.encerrar();
        core::log::error(t("log.backup_interrompido",
                           {{"nome", nome}, {"ip", ip}, {"erro", QString::fromUtf8(e.what())}}));
        fechar(*ftp);
        reportar(STATUS_ERRO);
        return falha();
    }
    execucao.encerrar();
    const fs::path pasta_execucao = execucao.caminho();

    fechar(*ftp);
    ftp.reset();

    const bool completo = pastas::tipo(pasta_execucao / "STARTUP.cod") == pastas::Tipo::arquivo;

    if (total == 0 || !completo) {
        core::log::warning(t("log.backup_incompleto", {{"nome", nome}, {"ip", ip}, {"total", total}}));
        reportar(STATUS_INCOMPLETO);
    } else {
        reportar(STATUS_CONCLUIDO);
    }

    resultados.append(ResultadoBackup{nome, ip, true, total, completo});

    core::log::info(t("log.backup_concluido", {{"nome", nome}, {"ip", ip}, {"total", total}}));

    const QString novo_nome = core::nomes::extrair_nome_robo_local(pasta_execucao);

    if (!novo_nome.isEmpty() && novo_nome != nome) {
        try {
            const fs::path nova_pasta = pasta_area / para_path(novo_nome);
            if (!nome_seguro(novo_nome) || !dentro_de(raiz, nova_pasta))
                throw std::runtime_error(
                    t("erro.nome_invalido", {{"nome", novo_nome}}).toStdString());
            {
                std::lock_guard<std::mutex> g(g_pastas_mutex);
                if (ativas(chave_pasta(pasta_robo)) > 1 || ativas(chave_pasta(nova_pasta)) > 0)
                    throw std::runtime_error(
                        t("erro.pasta_em_uso", {{"caminho", para_qstring(pasta_robo)}}).toStdString());
                auto trava = core::config::trava_dados();
                json* reg = achar_registro(area_nome, ip, nome);
                if (!reg)
                    throw std::runtime_error(
                        t("erro.robo_fora_da_config", {{"nome", nome}, {"ip", ip}}).toStdString());
                renomear_sem_substituir(pasta_robo, nova_pasta);
                (*reg)["name"] = novo_nome.toStdString();
            }
            core::config::salvar_config();
            core::log::info(t("log.renomeado", {{"nome", nome}, {"ip", ip}, {"novo", novo_nome}}));
        } catch (const std::exception& e) {
            core::log::error(t("log.falha_renomear", {{"nome", nome},
                                                      {"ip", ip},
                                                      {"novo", novo_nome},
                                                      {"erro", QString::fromUtf8(e.what())}}));
        }
    }
    return true;
}

}  // namespace interno

}  // namespace core::backup
