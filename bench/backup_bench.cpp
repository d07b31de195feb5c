// Backs up robots through the same batch code the window uses and reports how long it took.
//
//   backup_bench --dest DIR --concurrent N [--timeout S] [--user U --password P] ROBOT...
//
// ROBOT is IP or IP:PORT. The robots are "r1", "r2", ... of one area "bench". The program
// works on a configuration of its own in a temporary data folder, never the user's. It prints
// one line per robot with its final status and ends with "files=N bytes=B seconds=S"; the
// exit code is 1 when a robot ended in "erro", 2 on a usage error.
#include "bench/casa.h"
#include "core/backup.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/pastas.h"

#include <QCoreApplication>
#include <QHostAddress>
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
                 "[--user U --password P] ROBOT...\n  ROBOT: IP or IP:PORT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dest, user = "yq", password = "yq";
    long long concurrent = 0;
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
    std::error_code ec;
    if (fs::exists(destino, ec) && !fs::is_empty(destino, ec))
        return uso("--dest must be a new or empty folder (the byte count covers all of it)");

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
                       {"max_copies", 10},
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

    while (auto l = core::log::log_q().get_nowait())
        std::fprintf(stderr, "%s\n", l->toLocal8Bit().constData());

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
    unsigned long long bytes = 0;
    if (fs::exists(destino))
        for (auto& e : fs::recursive_directory_iterator(destino))
            if (e.is_regular_file())
                bytes += e.file_size();
    std::printf("files=%lld bytes=%llu seconds=%.3f\n", arquivos, bytes, segundos);
    return algum_erro ? 1 : 0;
}
