// Backup of one robot: module-wide state, download, completeness and rename (the run folder and
// the robot folders in use: core/execucao).
#include "core/backup.h"

#include "core/caminhos.h"
#include "core/config.h"
#include "core/ftp.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/nomes.h"
#include "platform/pastas.h"

#include <QDateTime>

#include <memory>
#include <stdexcept>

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

// The flag changes under the mutex, so a waiter cannot test it, miss the change and then sleep.
// The notify comes after the inner block has released the mutex, so a woken thread need not block
// on it again.
void Evento::set() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        marcado_ = true;
    }
    cv_.notify_all();
}

// No notify here: waiters wait for the flag to become true, so clearing it gives them nothing to
// wake for.
void Evento::clear() {
    std::lock_guard<std::mutex> g(mutex_);
    marcado_ = false;
}

bool Evento::is_set() const {
    std::lock_guard<std::mutex> g(mutex_);
    return marcado_;
}

// Returns at once when the flag is already set. The predicate sends a spurious wake-up back to
// waiting for the rest of the time, and the result is read under the same lock that tested it.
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

// Hands out a copy, so the caller walks it without the mutex; results appended later do not show
// in it.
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

// `exigido` is strict for name and ip, while user and password go through the lenient `texto`,
// since an empty one falls back to the configured default.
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
        // A non-empty `defeito` is the only mark of a refused record: `backup_robo` throws on it.
        // Hence the fixed text below when the exception brings none.
        r.defeito = QString::fromUtf8(e.what());
        if (r.defeito.isEmpty())
            r.defeito = QStringLiteral("malformed robot record");
        return r;
    }
}

namespace {

// The live record of this robot: area by name, robot by ip and old name. Data mutex held.
json* achar_registro(const QString& area_nome, const QString& ip, const QString& nome) {
    // The pointer returned leads into the live configuration, so it holds only while the caller
    // keeps the data mutex and nobody reshapes the lists. All comparisons are exact, letter case
    // included, and the first match wins.
    json& cfg = core::config::config();
    auto areas = cfg.find("areas");
    if (areas == cfg.end() || !areas->is_array())
        return nullptr;
    // The object test has to come first: `value()` throws on an element that is not an object, and
    // one odd entry must not end the search.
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
    // Whatever `quit()` throws stops here, so a failed goodbye does not turn a finished download
    // into an error.
    try {
        ftp.quit();
    } catch (...) {
        ftp.close();
    }
}

// backup.timeout_segundos (30 when absent); the "backup" mapping is required.
double ler_timeout() {
    // The lock lasts until the number has been copied out. A value of 45 gives 45.0, while the
    // text "45" is no number and gives 30.0.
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
    // Records the failed outcome and supplies the return value, so every early exit is `return
    // falha()`. The status is reported separately, before it.
    auto falha = [&] {
        resultados.append(ResultadoBackup{nome, ip, false, 0, false});
        return false;
    };

    const fs::path raiz = core::config::caminho_backups();
    // Fixed width with the year first makes name order equal time order; the pruning sorts run
    // folders by name to find the newest.
    const QString carimbo = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const bool nomes_ok = nome_seguro(area_nome) && nome_seguro(nome);
    const fs::path pasta_area = raiz / para_path(area_nome);
    const fs::path pasta_robo = pasta_area / para_path(nome);

    // Throws when the "backup" mapping is missing. That happens before any status or result, so
    // the caller has to report it.
    const double timeout = ler_timeout();

    core::log::info(t("log.conectando", {{"nome", nome}, {"ip", ip}}));

    // Area and robot names become folders: one that is not a single safe component (or that
    // would land outside the backup root) fails the robot before anything touches the disk.
    if (!nomes_ok || !dentro_de(raiz, pasta_robo / para_path(carimbo))) {
        core::log::error(t("log.nome_inseguro", {{"area", area_nome}, {"nome", nome}, {"ip", ip}}));
        reportar(STATUS_ERRO);
        return falha();
    }

    // The one place where this function tests the stop event: past this point the robot runs to
    // its end. A robot stopped here reports an error without ever having reported the start.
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

    // A controller that refuses this directory is still backed up: the download below names its
    // own starting point, "/".
    try {
        ftp->cwd(QStringLiteral("UD:"));
        core::log::info(t("log.cwd_ok"));
    } catch (const std::exception&) {
        core::log::info(t("log.cwd_indisponivel"));
    }

    core::log::info(t("log.baixando_recursivo"));

    // The run folder's life: reserved, written, concluded under its final name, or left partial.
    RegistroExecucao registro(pasta_robo);
    // Declared outside the try, like `registro`, because the checks and the rename after it need
    // them. `execucao` lives inside, so an aborted download has already destroyed it when the
    // catch runs.
    fs::path pasta_execucao;
    long long total = 0;
    try {
        PastaExecucao execucao(registro, pasta_area, pasta_robo, carimbo);
        const core::ftp::Copia copia = core::ftp::baixar_pasta(*ftp, QStringLiteral("/"), execucao.caminho());
        total = copia.total;
        // The name changes here according to what failed, so only the returned path may be used
        // from now on.
        pasta_execucao = execucao.concluir(copia.falhas);
    } catch (const std::exception& e) {
        core::log::error(t("log.backup_interrompido",
                           {{"nome", nome}, {"ip", ip}, {"erro", QString::fromUtf8(e.what())}}));
        fechar(*ftp);
        reportar(STATUS_ERRO);
        return falha();
    }

    // The controller's session ends before the local work, which needs no connection.
    fechar(*ftp);
    ftp.reset();

    const bool completo = pastas::tipo(pasta_execucao / "STARTUP.cod") == pastas::Tipo::arquivo;

    // 120 files without "STARTUP.cod" are reported as incomplete. Other files that failed do not
    // change this status; they show in the run folder's name.
    if (total == 0 || !completo) {
        core::log::warning(t("log.backup_incompleto", {{"nome", nome}, {"ip", ip}, {"total", total}}));
        reportar(STATUS_INCOMPLETO);
    } else {
        reportar(STATUS_CONCLUIDO);
    }

    // Recorded before the rename, so the entry carries the old name and a failing rename cannot
    // alter the outcome.
    resultados.append(ResultadoBackup{nome, ip, true, total, completo});

    core::log::info(t("log.backup_concluido", {{"nome", nome}, {"ip", ip}, {"total", total}}));

    // The name found in the copied files is compared with the record's; an empty one means there
    // is nothing to rename to.
    const QString novo_nome = core::nomes::extrair_nome_robo_local(pasta_execucao);

    if (!novo_nome.isEmpty() && novo_nome != nome) {
        try {
            // The new name comes from downloaded data, so it passes the same checks as a
            // configured one before it becomes a folder.
            const fs::path nova_pasta = pasta_area / para_path(novo_nome);
            if (!nome_seguro(novo_nome) || !dentro_de(raiz, nova_pasta))
                throw std::runtime_error(
                    t("erro.nome_invalido", {{"nome", novo_nome}}).toStdString());
            {
                // Exclusive use of both folders is taken first, then the data mutex, and both last
                // until the record is changed. The record is looked up again because the
                // configuration may have changed during the download; if it is gone, the folder
                // stays where it is.
                ExclusividadeRenomeacao renomeacao(pasta_robo, nova_pasta);
                auto trava = core::config::trava_dados();
                json* reg = achar_registro(area_nome, ip, nome);
                if (!reg)
                    throw std::runtime_error(
                        t("erro.robo_fora_da_config", {{"nome", nome}, {"ip", ip}}).toStdString());
                // Folder first, record second: when the move throws, the record still has the name
                // its folder has.
                renomeacao.renomear();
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
