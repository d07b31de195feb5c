// Backs up robots through the same batch code the window uses and reports how long it took;
// optionally prunes old copies afterwards, as the window's "Remove old copies" does.
//
//   backup_bench --dest DIR --concurrent N [--timeout S] [--user U --password P] [--prune N]
//                ROBOT...
//
// ROBOT is IP or IP:PORT. The robots are "r1", "r2", ... of one area "bench". The program
// works on a configuration of its own in a temporary data folder, never the user's. DIR may
// hold earlier runs (a chain of runs into one destination): they are kept and are not counted.
// It prints one line per robot with its final status and then "files=N bytes=B seconds=S", B
// being what this batch added to DIR. With --prune N, after the batch the whole destination is
// pruned with max_copies N: one line "removed PATH" per removed folder, "failed PATH: REASON"
// per folder that could not be read or removed, then "pruned=K failures=F seconds=S". The exit
// code is 1 when a robot ended in "erro" or the pruning failed, 2 on a usage error.
#include "bench/casa.h"
#include "core/backup.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/pastas.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace bk = core::backup;
using json = nlohmann::ordered_json;

namespace {

int uso(const char* msg) {
    std::fprintf(stderr, "backup_bench: %s\n", msg);
    std::fprintf(stderr,
                 "usage: backup_bench --dest DIR --concurrent N [--timeout S] "
                 "[--user U --password P] [--prune N] ROBOT...\n  ROBOT: IP or IP:PORT\n");
    return 2;
}

unsigned long long bytes_em(const fs::path& pasta) {
    unsigned long long n = 0;
    std::error_code ec;
    if (fs::exists(pasta, ec))
        for (auto& e : fs::recursive_directory_iterator(pasta))
            if (e.is_regular_file())
                n += e.file_size();
    return n;
}

// The log's entries so far, each also written to stderr.
QStringList drenar_log() {
    QStringList r;
    while (auto l = core::log::log_q().get_nowait()) {
        std::fprintf(stderr, "%s\n", l->toLocal8Bit().constData());
        r.append(*l);
    }
    return r;
}

// What follows the fixed start of `chave`'s text in an entry's message ("[LEVEL] " ends the
// entry's head); empty when the entry is no such line.
QString depois_de(const QString& entrada, const char* chave) {
    const QString modelo = core::i18n::t(chave);
    const QString inicio = modelo.left(modelo.indexOf(QLatin1Char('{')));
    const qsizetype cabeca = entrada.indexOf(QLatin1String("] "));
    if (cabeca < 0 || inicio.isEmpty())
        return {};
    const QString msg = entrada.mid(cabeca + 2);
    return msg.startsWith(inicio) ? msg.mid(inicio.size()) : QString();
}

}  // namespace

int main(int argc, char** argv) {
    std::string dest, user = "yq", password = "yq";
    long long concurrent = 0, prune = 0;
    double timeout = 30;
    std::vector<std::pair<QString, std::uint16_t>> robots;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto valor = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--dest") {
            if (!(v = valor())) return uso("--dest needs a folder");
            dest = v;
        } else if (a == "--concurrent") {
            if (!(v = valor())) return uso("--concurrent needs a number");
            char* fim = nullptr;
            concurrent = std::strtoll(v, &fim, 10);
            if (*fim || concurrent < 1) return uso("--concurrent must be a whole number >= 1");
        } else if (a == "--timeout") {
            if (!(v = valor())) return uso("--timeout needs seconds");
            char* fim = nullptr;
            timeout = std::strtod(v, &fim);
            if (*fim || !(timeout > 0)) return uso("--timeout must be a positive number");
        } else if (a == "--prune") {
            if (!(v = valor())) return uso("--prune needs a number of copies");
            char* fim = nullptr;
            prune = std::strtoll(v, &fim, 10);
            if (*fim || prune < 1 || prune > 999) return uso("--prune must be a whole number from 1 to 999");
        } else if (a == "--user") {
            if (!(v = valor())) return uso("--user needs a name");
            user = v;
        } else if (a == "--password") {
            if (!(v = valor())) return uso("--password needs a value");
            password = v;
        } else if (a.rfind("--", 0) == 0) {
            return uso(("unknown option " + a).c_str());
        } else {
            QString ip = QString::fromStdString(a);
            std::uint16_t porta = 21;
            const qsizetype dp = ip.lastIndexOf(QLatin1Char(':'));
            if (dp >= 0) {
                bool ok = false;
                const uint p = ip.mid(dp + 1).toUInt(&ok);
                if (!ok || p == 0 || p > 65535) return uso(("bad port in " + a).c_str());
                porta = static_cast<std::uint16_t>(p);
                ip = ip.left(dp);
            }
            if (QHostAddress(ip).protocol() != QAbstractSocket::IPv4Protocol)
                return uso(("not an IPv4 address: " + a).c_str());
            robots.emplace_back(ip, porta);
        }
    }
    if (dest.empty()) return uso("--dest is required");
    if (concurrent < 1) return uso("--concurrent is required");
    if (robots.empty()) return uso("no robot given");

    // Robot records carry no port: the batch takes one per address.
    bk::MapaPortas portas;
    for (const auto& [ip, porta] : robots) {
        auto [it, novo] = portas.emplace(ip, porta);
        if (!novo && it->second != porta)
            return uso("one address with two ports: give each robot its own address");
    }

    // A network folder stays one (the standard library's absolute() puts it on the current drive).
    const fs::path destino = plataforma::pastas::caminho_absoluto(fs::path(dest));

    // A data folder of our own before anything touches the configuration.
    QTemporaryDir casa;
    if (!casa.isValid()) {
        std::fprintf(stderr, "backup_bench: no temporary folder\n");
        return 2;
    }
    const std::string raiz = casa.path().toStdString();
    bench::usar_casa(raiz);

    QCoreApplication app(argc, argv);

    json areas = json::array();
    {
        json lista = json::array();
        for (std::size_t i = 0; i < robots.size(); ++i)
            lista.push_back({{"name", "r" + std::to_string(i + 1)},
                             {"ip", robots[i].first.toStdString()},
                             {"user", ""},
                             {"password", ""}});
        areas.push_back({{"name", "bench"}, {"robots", lista}});
    }
    {
        auto trava = core::config::trava_dados();
        json& c = core::config::config();
        c = json::object();
        c["idioma"] = "en";
        c["ftp_default_user"] = user;
        c["ftp_default_password"] = password;
        c["areas"] = areas;
        c["backup"] = {{"destino", destino.string()},
                       {"max_copies", prune > 0 ? prune : 10},
                       {"max_concurrent", concurrent},
                       {"timeout_segundos", timeout}};
        c["log"] = {{"nivel", "WARNING"}, {"arquivo", ""}};
        c["atualizacao"] = {{"verificar_ao_iniciar", false}};
    }
    try {
        core::i18n::carregar(QStringLiteral("en"));
        core::log::setup_log();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "backup_bench: %s\n", e.what());
        return 2;
    }

    std::vector<bk::ItemLote> itens = bk::itens_da_config();
    std::mutex m;
    std::map<QString, QString> final;  // robot name (r1, r2, ...) -> last status
    std::map<QString, std::chrono::steady_clock::time_point> inicio, fim;
    auto status_cb = [&](const QString& nome, const QString&, const QString& s) {
        const auto agora = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> g(m);
        final[nome] = s;
        if (s == QLatin1String(bk::STATUS_INICIADO))
            inicio[nome] = agora;
        else
            fim[nome] = agora;
    };

    const unsigned long long bytes_antes = bytes_em(destino);
    bk::resultados.clear();
    bk::scheduler_stop.clear();
    const auto t0 = std::chrono::steady_clock::now();
    try {
        bk::interno::executar_lote(itens, {}, status_cb, portas);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "backup_bench: %s\n", e.what());
        return 2;
    }
    const double segundos =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    drenar_log();

    bool algum_erro = false;
    for (const auto& [area, robo] : itens) {
        const QString s = final.count(robo.name) ? final[robo.name] : QStringLiteral("(none)");
        if (s == QLatin1String(bk::STATUS_ERRO) || !final.count(robo.name))
            algum_erro = true;
        double dur = 0;
        if (inicio.count(robo.name) && fim.count(robo.name))
            dur = std::chrono::duration<double>(fim[robo.name] - inicio[robo.name]).count();
        std::printf("%s %s %s %.3fs\n", robo.name.toUtf8().constData(), robo.ip.toUtf8().constData(),
                    s.toUtf8().constData(), dur);
    }

    long long arquivos = 0;
    for (const auto& r : bk::resultados.snapshot())
        arquivos += r.total;
    // Renames after a controller's name move runs, never copy them: the difference is this batch's.
    const unsigned long long bytes_depois = bytes_em(destino);
    std::printf("files=%lld bytes=%llu seconds=%.3f\n", arquivos,
                bytes_depois > bytes_antes ? bytes_depois - bytes_antes : 0ULL, segundos);
    std::fflush(stdout);
    if (prune == 0)
        return algum_erro ? 1 : 0;

    // The pruning tells its removals at INFO; the batch ran at WARNING so as not to fill the
    // queue with its own lines. No other thread runs now.
    {
        auto trava = core::config::trava_dados();
        core::config::config()["log"]["nivel"] = "INFO";
    }
    core::log::setup_log();
    bool limpeza_falhou = false;
    const auto t1 = std::chrono::steady_clock::now();
    try {
        bk::limpar_backups();
    } catch (const bk::ErroLimpeza&) {
        limpeza_falhou = true;  // each failure is a line of the log too
    } catch (const std::exception& e) {
        limpeza_falhou = true;
        std::fprintf(stderr, "backup_bench: %s\n", e.what());
    }
    const double seg_limpeza = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    int removidas = 0, falhas = 0;
    for (const QString& l : drenar_log()) {
        if (const QString p = depois_de(l, "log.removido"); !p.isEmpty()) {
            std::printf("removed %s\n", p.toUtf8().constData());
            ++removidas;
        } else if (const QString f = depois_de(l, "log.limpeza_pasta_falhou"); !f.isEmpty()) {
            std::printf("failed %s\n", f.toUtf8().constData());
            ++falhas;
        }
    }
    std::printf("pruned=%d failures=%d seconds=%.3f\n", removidas, falhas, seg_limpeza);
    return algum_erro || limpeza_falhou ? 1 : 0;
}
