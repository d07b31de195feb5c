// Backup of one robot and batches, against real FTP servers on loopback (one per fake robot).
#include "core/backup.h"
#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "tests/support/apoio.h"
#include "tests/support/nativo.h"
#include "tests/support/servidor_ftp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace fs = std::filesystem;
namespace bk = core::backup;
namespace cfg = core::config;
using json = nlohmann::ordered_json;
using namespace std::string_literals;

namespace {

// ---- controller trees ----

std::string bytes_aleatorios(std::size_t n, unsigned semente) {
    std::mt19937 g(semente);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(g() & 0xff);
    return s;
}

// A small controller device: nested folders, binary files (CR LF and NUL bytes included), an
// empty folder, a name with a blank, and STARTUP.cod at the root unless told otherwise.
void arvore_controlador(const fs::path& raiz, unsigned semente, bool com_startup = true,
                        const std::string& startup = "PROGRAM startup\r\nEND\r\n") {
    fs::create_directories(raiz);
    if (com_startup)
        apoio::escrever_arquivo(raiz / "STARTUP.cod", startup);
    apoio::escrever_arquivo(raiz / "sys" / "cnfg" / "cfg.txt", "line1\r\nline2\n\0x"s);
    apoio::escrever_arquivo(raiz / "sys" / "cnfg" / "blob.bin", bytes_aleatorios(70000, semente));
    apoio::escrever_arquivo(raiz / "usr" / "prog a.pdl", "ROUTINE x\n");
    apoio::escrever_arquivo(raiz / "usr" / "deep" / "er" / "z.var", bytes_aleatorios(3, semente + 1));
    apoio::escrever_arquivo(raiz / "vazio.txt", "");
    fs::create_directories(raiz / "pasta_vazia");
}

// Relative path -> contents ("<dir>" for a folder) of every entry under raiz.
std::map<std::string, std::string> conteudo(const fs::path& raiz) {
    std::map<std::string, std::string> m;
    for (auto& e : fs::recursive_directory_iterator(raiz)) {
        const std::string rel = fs::relative(e.path(), raiz).generic_string();
        m[rel] = e.is_directory() ? "<dir>" : apoio::ler_arquivo(e.path());
    }
    return m;
}

std::vector<fs::path> pastas_em(const fs::path& p) {
    std::vector<fs::path> r;
    if (!fs::is_directory(p))
        return r;
    for (auto& e : fs::directory_iterator(p))
        if (e.is_directory())
            r.push_back(e.path());
    std::sort(r.begin(), r.end());
    return r;
}

// ---- recorded callbacks ----

struct Status {
    QString nome, ip, status;
    bool operator==(const Status&) const = default;
};

struct Gravador {
    std::mutex m;
    std::vector<Status> status;
    std::vector<std::pair<int, int>> progresso;
    std::function<void(const Status&)> ao_status;  // runs after recording

    bk::StatusCb status_cb() {
        return [this](const QString& n, const QString& ip, const QString& s) {
            {
                std::lock_guard<std::mutex> g(m);
                status.push_back({n, ip, s});
            }
            if (ao_status)
                ao_status({n, ip, s});
        };
    }
    bk::ProgressCb progress_cb() {
        return [this](int d, int t) {
            std::lock_guard<std::mutex> g(m);
            progresso.emplace_back(d, t);
        };
    }
    std::vector<QString> de(const QString& ip) {
        std::lock_guard<std::mutex> g(m);
        std::vector<QString> r;
        for (auto& s : status)
            if (s.ip == ip)
                r.push_back(s.status);
        return r;
    }
};

std::vector<QString> L(std::initializer_list<const char*> v) {
    std::vector<QString> r;
    for (auto* s : v)
        r.push_back(QString::fromLatin1(s));
    return r;
}

// ---- fixture: a temporary home, a configuration of our own, logging into the queue ----

class Motor : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;
    fs::path destino;
    std::vector<std::unique_ptr<apoio::ServidorFtp>> servidores;
    bk::MapaPortas portas;

    void SetUp() override {
        destino = amb.raiz() / "backups";
        {
            auto trava = cfg::trava_dados();
            cfg::config() = apoio::config_de_teste(destino, 5);
        }
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("en"));
        logs();
        bk::resultados.clear();
        bk::scheduler_stop.clear();
    }
    void TearDown() override {
        bk::scheduler_stop.clear();
        bk::resultados.clear();
        servidores.clear();
    }

    // A fake robot on its own loopback address serving `raiz`.
    QString robo_ftp(const fs::path& raiz, int n, const std::string& senha = "yq") {
        apoio::ServidorFtp::Opcoes o;
        o.endereco = "127.0.0." + std::to_string(n);
        o.senha = senha;
        servidores.push_back(std::make_unique<apoio::ServidorFtp>(raiz, o));
        const QString ip = servidores.back()->endereco();
        portas[ip] = servidores.back()->porta();
        return ip;
    }

    void areas(const json& a) {
        auto trava = cfg::trava_dados();
        cfg::config()["areas"] = a;
    }
    json config_copia() {
        auto trava = cfg::trava_dados();
        return cfg::config();
    }

    bool backup(const QString& area, const bk::Robo& r, const bk::StatusCb& cb = {}) {
        auto p = portas.find(r.ip);
        return bk::interno::backup_robo(area, r, cb, p == portas.end() ? 21 : p->second);
    }

    // Every log line since the last call.
    static QStringList logs() { return apoio::drenar_log(); }
    // True when a line holds the text of `chave` with any values in its placeholders.
    static bool tem(const QStringList& linhas, const char* chave) {
        static const QRegularExpression marcador(QStringLiteral("\\{[a-z_]+\\}"));
        QStringList partes;
        for (const QString& p : core::i18n::t(chave).split(marcador))
            partes << QRegularExpression::escape(p);
        const QRegularExpression re(partes.join(QStringLiteral(".*")),
                                    QRegularExpression::DotMatchesEverythingOption);
        for (auto& l : linhas)
            if (re.match(l).hasMatch())
                return true;
        return false;
    }
};

void espera_resultado(const bk::ResultadoBackup& r, const QString& nome, const QString& ip, bool sucesso,
                      long long total, bool completo) {
    EXPECT_EQ(r.nome, nome);
    EXPECT_EQ(r.ip, ip);
    EXPECT_EQ(r.sucesso, sucesso);
    EXPECT_EQ(r.total, total);
    EXPECT_EQ(r.completo, completo);
}

// ================= one robot =================

TEST_F(Motor, CopiaCompletaIgualAoControlador) {
    const fs::path ctrl = amb.raiz() / "ctrl";
    arvore_controlador(ctrl, 7);
    const QString ip = robo_ftp(ctrl, 2);
    Gravador g;
    ASSERT_TRUE(backup("Linha 1", {"R1", ip, "", ""}, g.status_cb()));

    EXPECT_EQ(g.de(ip), L({"iniciado", "concluido"}));
    auto res = bk::resultados.snapshot();
    ASSERT_EQ(res.size(), 1u);
    espera_resultado(res[0], "R1", ip, true, 6, true);

    const auto runs = pastas_em(destino / "Linha 1" / "R1");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(bk::nome_de_execucao(QString::fromStdString(runs[0].filename().string())))
        << runs[0].filename();
    EXPECT_EQ(conteudo(runs[0]), conteudo(ctrl));

    const QStringList l = logs();
    for (const char* k : {"log.conectando", "log.conectado", "log.cwd_ok", "log.baixando_recursivo",
                          "log.backup_concluido"})
        EXPECT_TRUE(tem(l, k)) << k;
    EXPECT_FALSE(tem(l, "log.backup_incompleto"));
    // No name in the controller files: no rename.
    EXPECT_TRUE(fs::is_directory(destino / "Linha 1" / "R1"));
}

// A network folder as the backup root: the copy and the pruning reach the share, never a folder
// of that name on the current drive.
TEST_F(Motor, PastaDeRedeRecebeACopiaEALimpeza) {
    SOMENTE_WINDOWS("network paths (Wine serves \\\\nas\\backups from its prefix)");
#ifdef _WIN32
    const fs::path partilha = amb.raiz() / "partilha";
    const fs::path rede = apoio::pasta_de_rede(partilha) / "q";
    {
        auto trava = cfg::trava_dados();
        cfg::config()["backup"]["destino"] = apoio::utf8(rede);
        cfg::config()["backup"]["max_copies"] = 1;
    }
    EXPECT_EQ(cfg::caminho_backups(), rede);
    const fs::path ctrl = amb.raiz() / "ctrl";
    arvore_controlador(ctrl, 7);
    const QString ip = robo_ftp(ctrl, 2);
    ASSERT_TRUE(backup("Linha 1", {"R1", ip, "", ""}));
    const fs::path robo = partilha / "q" / "Linha 1" / "R1";
    const auto runs = pastas_em(robo);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(conteudo(runs[0]), conteudo(ctrl));

    // Two older runs beside it: the pruning keeps the newest whole one and tells the network path.
    apoio::escrever_arquivo(robo / "20240101_120000" / "STARTUP.cod", "x");
    apoio::escrever_arquivo(robo / "20240102_120000" / "sub" / "f.bin", "y");
    logs();
    bk::limpar_backups();
    const QStringList l = logs();
    EXPECT_EQ(pastas_em(robo), runs);
    for (const char* velha : {"20240101_120000", "20240102_120000"}) {
        const QString removida = core::i18n::t(
            "log.removido", {{"caminho", core::caminhos::para_qstring(rede / "Linha 1" / "R1" / velha)}});
        EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const QString& s) { return s.endsWith(removida); }))
            << velha << "\n" << l.join('\n').toStdString();
    }
    EXPECT_TRUE(apoio::na_raiz_das_unidades(L"nas").empty());
#endif
}

TEST_F(Motor, CopiaIncompleta) {
    struct Caso {
        const char* nome;
        std::function<void(const fs::path&)> montar;
        long long total;
        bool pasta_execucao;
    };
    const std::vector<Caso> casos = {
        // Nothing copied leaves no run folder: it would count as the newest copy.
        {"sem arquivos", [](const fs::path& r) { fs::create_directories(r); }, 0, false},
        {"so pastas vazias", [](const fs::path& r) { fs::create_directories(r / "sys" / "cnfg"); }, 0, false},
        {"STARTUP.cod so numa subpasta",
         [](const fs::path& r) {
             arvore_controlador(r, 3, false);
             apoio::escrever_arquivo(r / "usr" / "STARTUP.cod", "x");
         },
         6, true},
        {"sem STARTUP.cod", [](const fs::path& r) { arvore_controlador(r, 4, false); }, 5, true},
    };
    int n = 2;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        bk::resultados.clear();
        const fs::path ctrl = amb.raiz() / ("ctrl" + std::to_string(n));
        c.montar(ctrl);
        const QString ip = robo_ftp(ctrl, n);
        const QString nome = QStringLiteral("R%1").arg(n++);
        Gravador g;
        EXPECT_TRUE(backup("A", {nome, ip, "", ""}, g.status_cb()));
        EXPECT_EQ(g.de(ip), L({"iniciado", "incompleto"}));
        auto res = bk::resultados.snapshot();
        ASSERT_EQ(res.size(), 1u);
        espera_resultado(res[0], nome, ip, true, c.total, false);
        const QStringList l = logs();
        EXPECT_TRUE(tem(l, "log.backup_incompleto"));
        EXPECT_TRUE(tem(l, "log.backup_concluido"));
        const auto runs = pastas_em(destino / "A" / nome.toStdString());
        EXPECT_EQ(runs.size(), c.pasta_execucao ? 1u : 0u);
        if (c.pasta_execucao && runs.size() == 1) {
            EXPECT_EQ(conteudo(runs[0]), conteudo(ctrl));
        }
    }
}

// A controller that sends STARTUP.cod short (100 of the 5,148 bytes its listing gives), closes
// the data connection and answers 226: the file is a failed one, so the run is incomplete.
TEST_F(Motor, StartupCurtoDaIncompleto) {
    apoio::ServidorRoteirizado::Roteiro r;
    r.listagens["/"] = "-rw-r--r-- 1 u g 5148 Jan 10 12:00 STARTUP.cod\r\n"
                       "-rw-r--r-- 1 u g 2 Jan 10 12:00 a.txt\r\n";
    r.arquivos["//STARTUP.cod"] = std::string(100, 's');
    r.arquivos["//a.txt"] = "aa";
    apoio::ServidorRoteirizado srv(r, "127.0.0.1");
    portas[srv.endereco()] = srv.porta();
    Gravador g;
    EXPECT_TRUE(backup("A", {"R1", srv.endereco(), "", ""}, g.status_cb()));
    EXPECT_EQ(g.de(srv.endereco()), L({"iniciado", "incompleto"}));
    const auto res = bk::resultados.snapshot();
    ASSERT_EQ(res.size(), 1u);
    espera_resultado(res[0], "R1", srv.endereco(), true, 1, false);
    const auto runs = pastas_em(destino / "A" / "R1");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(conteudo(runs[0]), (std::map<std::string, std::string>{{"a.txt", "aa"}}));
    const QStringList l = logs();
    EXPECT_TRUE(tem(l, "log.transferencia_curta"));
    EXPECT_TRUE(tem(l, "log.backup_incompleto"));
}

TEST_F(Motor, ExecucaoDoMesmoSegundoNaoMistura) {
    // Run folders of this second and the next ones already exist (another run of the same
    // area and robot name took them): the new run gets a folder of its own.
    const fs::path robo = destino / "A" / "R1";
    const QDateTime agora = QDateTime::currentDateTime();
    std::set<fs::path> ocupadas;
    for (int s = -1; s <= 10; ++s) {
        const fs::path p = robo / agora.addSecs(s).toString("yyyyMMdd_HHmmss").toStdString();
        apoio::escrever_arquivo(p / "outro.txt", "other run");
        ocupadas.insert(p);
    }
    const fs::path ctrl = amb.raiz() / "ctrl";
    arvore_controlador(ctrl, 5);
    const QString ip = robo_ftp(ctrl, 2);
    ASSERT_TRUE(backup("A", {"R1", ip, "", ""}));
    std::vector<fs::path> novas;
    for (auto& p : pastas_em(robo))
        if (!ocupadas.count(p))
            novas.push_back(p);
    ASSERT_EQ(novas.size(), 1u);
    const QString nome = QString::fromStdString(novas[0].filename().string());
    EXPECT_TRUE(nome.endsWith("_02")) << nome.toStdString();
    EXPECT_TRUE(bk::nome_de_execucao(nome));
    EXPECT_EQ(conteudo(novas[0]), conteudo(ctrl));
    for (auto& p : ocupadas)
        EXPECT_EQ(conteudo(p).size(), 1u) << p;
}

TEST_F(Motor, LoginRecusadoEParadaAntesDoInicio) {
    const fs::path ctrl = amb.raiz() / "ctrl";
    arvore_controlador(ctrl, 1);
    const QString ip = robo_ftp(ctrl, 2, "outra");

    Gravador g;
    EXPECT_FALSE(backup("A", {"R1", ip, "", "segredo-do-robo"}, g.status_cb()));
    EXPECT_EQ(g.de(ip), L({"iniciado", "erro"}));
    auto res = bk::resultados.snapshot();
    ASSERT_EQ(res.size(), 1u);
    espera_resultado(res[0], "R1", ip, false, 0, false);
    QStringList l = logs();
    EXPECT_TRUE(tem(l, "log.conexao_falhou"));
    EXPECT_FALSE(tem(l, "segredo-do-robo")) << l.join('\n').toStdString();
    EXPECT_FALSE(fs::exists(destino / "A" / "R1"));

    // Stop already set: logged, "erro" alone, a failure record, no traffic, no folder.
    bk::resultados.clear();
    bk::scheduler_stop.set();
    Gravador g2;
    EXPECT_FALSE(backup("A", {"R2", "127.0.0.99", "", ""}, g2.status_cb()));
    EXPECT_EQ(g2.de("127.0.0.99"), L({"erro"}));
    res = bk::resultados.snapshot();
    ASSERT_EQ(res.size(), 1u);
    espera_resultado(res[0], "R2", "127.0.0.99", false, 0, false);
    l = logs();
    EXPECT_TRUE(tem(l, "log.conectando"));
    EXPECT_FALSE(tem(l, "log.conexao_falhou"));
    EXPECT_FALSE(fs::exists(destino / "A" / "R2"));
}

TEST_F(Motor, NomesInsegurosFalhamSemTocarODisco) {
    std::vector<std::pair<QString, QString>> casos = {
        {"..", "R1"}, {"A", ".."}, {"A", "x/../../fora"}, {"A", "a\\b"}, {"", "R1"}, {"A", "c:x"}, {"A/B", "R1"},
    };
    // Names only Windows refuses; elsewhere the robot is backed up under them.
    const std::vector<std::pair<QString, QString>> so_windows = {
        {"A", "CON"}, {"A", "nome."}, {"A", "fim "}, {"NUL", "R1"}, {"A", "com1.txt"}, {"Aux", "R1"},
        {"A", "lpt9 "}, {"A", "CONIN$"}, {"A", "a?b"}, {"A. ", "R1"},
    };
    if (apoio::sob_wine())
        casos.insert(casos.end(), so_windows.begin(), so_windows.end());
    for (const auto& [area, nome] : casos) {
        SCOPED_TRACE((area + " | " + nome).toStdString());
        bk::resultados.clear();
        Gravador g;
        EXPECT_FALSE(backup(area, {nome, "127.0.0.98", "", ""}, g.status_cb()));
        EXPECT_EQ(g.de("127.0.0.98"), L({"erro"}));
        auto res = bk::resultados.snapshot();
        ASSERT_EQ(res.size(), 1u);
        espera_resultado(res[0], nome, "127.0.0.98", false, 0, false);
        EXPECT_TRUE(tem(logs(), "log.nome_inseguro"));
    }
    EXPECT_FALSE(fs::exists(destino));
    EXPECT_FALSE(fs::exists(amb.raiz() / "fora"));
    if (apoio::sob_wine())
        return;
    const fs::path ctrl = amb.raiz() / "ctrl";
    arvore_controlador(ctrl, 7);
    const QString ip = robo_ftp(ctrl, 2);
    for (const auto& [area, nome] : so_windows) {
        SCOPED_TRACE((area + " | " + nome).toStdString());
        bk::resultados.clear();
        EXPECT_TRUE(backup(area, {nome, ip, "", ""}));
        auto res = bk::resultados.snapshot();
        ASSERT_EQ(res.size(), 1u);
        espera_resultado(res[0], nome, ip, true, 6, true);
        const auto runs = pastas_em(destino / core::caminhos::para_path(area) / core::caminhos::para_path(nome));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(conteudo(runs[0]), conteudo(ctrl));
        EXPECT_FALSE(tem(logs(), "log.nome_inseguro"));
    }
}

// The exact exchange with a controller that refuses "CWD UD:", and a download cut off by the
// controller: already copied files stay, the run fails.
TEST_F(Motor, CwdRecusadoEDownloadInterrompido) {
    apoio::ServidorRoteirizado::Roteiro r;
    r.respostas["CWD UD:"] = "550 No such device.\r\n";
    r.listagens["/"] = "-rw-r--r-- 1 u g 5 Jan 10 12:00 STARTUP.cod\r\n"
                       "drwxr-xr-x 2 u g 0 Jan 10 12:00 sys\r\n";
    r.listagens["//sys"] = "";
    r.arquivos["//STARTUP.cod"] = "hello";
    apoio::ServidorRoteirizado srv(r, "127.0.0.1");
    portas[srv.endereco()] = srv.porta();

    Gravador g;
    ASSERT_TRUE(backup("A", {"R1", srv.endereco(), "", ""}, g.status_cb()));
    EXPECT_EQ(g.de(srv.endereco()), L({"iniciado", "concluido"}));
    const std::vector<std::string> esperado = {
        "USER yq", "PASS yq", "CWD UD:", "TYPE A", "PASV", "LIST /", "TYPE I", "PASV", "RETR //STARTUP.cod",
        "TYPE A", "PASV", "LIST //sys", "QUIT"};
    EXPECT_EQ(srv.comandos(), esperado);
    QStringList l = logs();
    EXPECT_TRUE(tem(l, "log.cwd_indisponivel"));
    EXPECT_FALSE(tem(l, "log.cwd_ok"));
    auto res = bk::resultados.snapshot();
    ASSERT_EQ(res.size(), 1u);
    espera_resultado(res[0], "R1", srv.endereco(), true, 1, true);

    // The controller drops the connection in the middle of the second file.
    bk::resultados.clear();
    apoio::ServidorRoteirizado::Roteiro r2;
    r2.listagens["/"] = "-rw-r--r-- 1 u g 1 Jan 10 12:00 a.txt\r\n"
                        "-rw-r--r-- 1 u g 1 Jan 10 12:00 STARTUP.cod\r\n";
    r2.arquivos["//a.txt"] = "a";
    r2.especial = [](apoio::ServidorRoteirizado::Sessao& s, const std::string& linha) {
        if (linha != "RETR //STARTUP.cod")
            return false;
        s.responder("150 Opening data connection.");
        s.fechar_controle();
        return true;
    };
    apoio::ServidorRoteirizado srv2(r2, "127.0.0.3");
    portas[srv2.endereco()] = srv2.porta();
    Gravador g2;
    EXPECT_FALSE(backup("A", {"R2", srv2.endereco(), "", ""}, g2.status_cb()));
    EXPECT_EQ(g2.de(srv2.endereco()), L({"iniciado", "erro"}));
    res = bk::resultados.snapshot();
    ASSERT_EQ(res.size(), 1u);
    espera_resultado(res[0], "R2", srv2.endereco(), false, 0, false);
    l = logs();
    EXPECT_TRUE(tem(l, "log.backup_interrompido"));
    EXPECT_FALSE(tem(l, "log.backup_concluido"));
    const auto runs = pastas_em(destino / "A" / "R2");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(apoio::ler_arquivo(runs[0] / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(runs[0] / "STARTUP.cod"));

    // A device root that cannot be listed: incomplete, nothing copied, no run folder.
    bk::resultados.clear();
    apoio::ServidorRoteirizado srv3(apoio::ServidorRoteirizado::Roteiro{}, "127.0.0.4");
    portas[srv3.endereco()] = srv3.porta();
    Gravador g3;
    EXPECT_TRUE(backup("A", {"R3", srv3.endereco(), "", ""}, g3.status_cb()));
    EXPECT_EQ(g3.de(srv3.endereco()), L({"iniciado", "incompleto"}));
    res = bk::resultados.snapshot();
    ASSERT_EQ(res.size(), 1u);
    espera_resultado(res[0], "R3", srv3.endereco(), true, 0, false);
    l = logs();
    EXPECT_TRUE(tem(l, "log.pasta_inexistente"));
    EXPECT_TRUE(tem(l, "log.backup_incompleto"));
    EXPECT_TRUE(tem(l, "log.backup_concluido"));
    EXPECT_TRUE(pastas_em(destino / "A" / "R3").empty());
}

// A run that copies nothing leaves no run folder, whatever ends it, so failures of a flaky
// controller never push its last good copy out at the next pruning.
TEST_F(Motor, ExecucaoSemCopiaNaoDeixaPasta) {
    {
        auto trava = cfg::trava_dados();
        cfg::config()["backup"]["timeout_segundos"] = 1;
        cfg::config()["backup"]["max_copies"] = 1;
    }
    using Sessao = apoio::ServidorRoteirizado::Sessao;
    const std::string raiz = "drwxr-xr-x 2 u g 0 Jan 10 12:00 sys\r\n"
                             "-rw-r--r-- 1 u g 5 Jan 10 12:00 STARTUP.cod\r\n";
    auto roteiro = [&](std::function<bool(Sessao&, const std::string&)> especial) {
        apoio::ServidorRoteirizado::Roteiro r;
        r.listagens["/"] = raiz;
        r.listagens["//sys"] = "";
        r.arquivos["//STARTUP.cod"] = "hello";
        r.especial = std::move(especial);
        return r;
    };
    auto em = [](const std::string& comando, std::function<void(Sessao&)> f) {
        return [=](Sessao& s, const std::string& l) {
            if (l != comando)
                return false;
            f(s);
            return true;
        };
    };
    // One good copy first.
    {
        apoio::ServidorRoteirizado srv(roteiro({}), "127.0.0.1");
        portas[srv.endereco()] = srv.porta();
        ASSERT_TRUE(backup("A", {"R1", srv.endereco(), "", ""}));
    }
    const auto boa = pastas_em(destino / "A" / "R1");
    ASSERT_EQ(boa.size(), 1u);
    const auto copia_boa = conteudo(boa[0]);

    struct Caso {
        const char* nome;
        std::function<bool(Sessao&, const std::string&)> especial;
        std::map<std::string, std::string> listagens;
        std::vector<QString> status;
        const char* log;
    };
    const std::vector<Caso> casos = {
        {"LIST recusado com 425", em("LIST /", [](Sessao& s) { s.responder("425 Cannot open data connection."); }),
         {}, L({"iniciado", "erro"}), "log.backup_interrompido"},
        {"LIST sem resposta", em("LIST /", [](Sessao& s) { s.parar_de_responder(); }), {},
         L({"iniciado", "erro"}), "log.backup_interrompido"},
        {"LIST parado nos dados", em("LIST /", [](Sessao& s) {
             s.responder("150 Here.");
             s.dados_e_parar("drwxr-xr-x 2 u g 0 Jan 10 12:00 sys\r\n");
         }), {}, L({"iniciado", "erro"}), "log.backup_interrompido"},
        // The folder is made, then the only file stops in its middle: the partial file goes,
        // the empty folder with it.
        {"falha no meio do arquivo", em("RETR //STARTUP.cod", [](Sessao& s) {
             s.responder("150 Here.");
             s.dados_e_parar("hel");
         }), {}, L({"iniciado", "erro"}), "log.backup_interrompido"},
        {"controle fechado no meio do arquivo", em("RETR //STARTUP.cod", [](Sessao& s) {
             s.responder("150 Here.");
             s.enviar_dados("hel", false);
             s.fechar_controle();
         }), {}, L({"iniciado", "erro"}), "log.backup_interrompido"},
        {"raiz vazia", {}, {{"/", ""}}, L({"iniciado", "incompleto"}), "log.backup_incompleto"},
        {"raiz recusada", em("LIST /", [](Sessao& s) { s.responder("550 No."); }), {},
         L({"iniciado", "incompleto"}), "log.pasta_inexistente"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto r = roteiro(c.especial);
        for (const auto& [k, v] : c.listagens)
            r.listagens[k] = v;
        apoio::ServidorRoteirizado srv(r, "127.0.0.1");
        portas[srv.endereco()] = srv.porta();
        Gravador g;
        backup("A", {"R1", srv.endereco(), "", ""}, g.status_cb());
        EXPECT_EQ(g.de(srv.endereco()), c.status);
        EXPECT_TRUE(tem(logs(), c.log));
        EXPECT_EQ(pastas_em(destino / "A" / "R1"), boa);
    }

    // With max_copies 1 the good copy is what pruning keeps.
    bk::limpar_backups();
    ASSERT_EQ(pastas_em(destino / "A" / "R1"), boa);
    EXPECT_EQ(conteudo(boa[0]), copia_boa);
}

// A file that does not arrive whole (cut by a 426, or refused after the listing named it), or an
// entry skipped for its name (taken by one copied before it, unusable here), still gives
// "Completed", under a name of its own; with max_copies 1 the pruning keeps the earlier whole
// copy beside it until a whole run comes again.
TEST_F(Motor, CopiaComLacunasNaoApagaAInteira) {
    {
        auto trava = cfg::trava_dados();
        cfg::config()["backup"]["timeout_segundos"] = 2;
        cfg::config()["backup"]["max_copies"] = 1;
    }
    using Sessao = apoio::ServidorRoteirizado::Sessao;
    // `antes`: listing lines ahead of the tree's own, with their files.
    auto roteiro = [](std::function<bool(Sessao&, const std::string&)> especial,
                      std::map<std::string, std::string> respostas, const std::string& antes = {},
                      const std::map<std::string, std::string>& arquivos = {}) {
        apoio::ServidorRoteirizado::Roteiro r;
        r.listagens["/"] = antes + "drwxr-xr-x 2 u g 0 Jan 10 12:00 sys\r\n"
                                   "-rw-r--r-- 1 u g 5 Jan 10 12:00 STARTUP.cod\r\n";
        r.listagens["//sys"] = "-rw-r--r-- 1 u g 6000 Jan 10 12:00 a.bin\r\n";
        r.arquivos = arquivos;
        r.arquivos["//STARTUP.cod"] = "hello";
        r.arquivos["//sys/a.bin"] = std::string(6000, 'a');
        r.especial = std::move(especial);
        r.respostas = std::move(respostas);
        return r;
    };
    struct Caso {
        const char* nome;
        std::function<bool(Sessao&, const std::string&)> especial;
        std::map<std::string, std::string> respostas;
        std::string antes = {};
        std::map<std::string, std::string> arquivos = {};
        std::map<std::string, std::string> copia = {{"STARTUP.cod", "hello"}, {"sys", "<dir>"}};
        long long total = 1;
    };
    const std::vector<Caso> casos = {
        {"426 no meio do arquivo",
         [](Sessao& s, const std::string& l) {
             if (l != "RETR //sys/a.bin")
                 return false;
             s.responder("150 Here.");
             s.enviar_dados(std::string(3000, 'a'));
             s.responder("426 Connection closed; transfer aborted.");
             return true;
         },
         {}},
        {"recusado depois da listagem", {}, {{"RETR //sys/a.bin", "550 Permission denied.\r\n"}}},
        // A file "sys" copied first: the folder of that name cannot be made, sys/a.bin is lacking.
        {"pasta cujo nome um arquivo tomou", {}, {}, "-rw-r--r-- 1 u g 5 Jan 10 12:00 sys\r\n",
         {{"//sys", "file!"}}, {{"STARTUP.cod", "hello"}, {"sys", "file!"}}, 2},
        {"nome inutilizavel", {}, {}, "-rw-r--r-- 1 u g 1 Jan 10 12:00 a\\b\r\n", {{"//a\\b", "x"}},
         {{"STARTUP.cod", "hello"}, {"sys", "<dir>"}, {"sys/a.bin", std::string(6000, 'a')}}, 2},
    };
    const fs::path robo = destino / "A" / "R1";
    auto rodar = [&](const apoio::ServidorRoteirizado::Roteiro& r, Gravador& g) {
        apoio::ServidorRoteirizado srv(r, "127.0.0.1");
        portas[srv.endereco()] = srv.porta();
        return backup("A", {"R1", srv.endereco(), "", ""}, g.status_cb());
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove_all(robo);
        Gravador g0;
        ASSERT_TRUE(rodar(roteiro({}, {}), g0));
        const auto inteira = pastas_em(robo);
        ASSERT_EQ(inteira.size(), 1u);
        EXPECT_TRUE(bk::nome_de_execucao(QString::fromStdString(inteira[0].filename().string())));

        bk::resultados.clear();
        Gravador g;
        ASSERT_TRUE(rodar(roteiro(c.especial, c.respostas, c.antes, c.arquivos), g));
        // Verdict and status as for any run that ended with STARTUP.cod.
        EXPECT_EQ(g.de("127.0.0.1"), L({"iniciado", "concluido"}));
        ASSERT_EQ(bk::resultados.size(), 1u);
        espera_resultado(bk::resultados.snapshot()[0], "R1", "127.0.0.1", true, c.total, true);
        auto runs = pastas_em(robo);
        ASSERT_EQ(runs.size(), 2u);
        const QString nome = QString::fromStdString(runs[1].filename().string());
        EXPECT_TRUE(bk::nome_de_execucao_lacunas(nome)) << nome.toStdString();
        EXPECT_EQ(bk::forma_de_execucao(nome), bk::FormaExecucao::lacunas);
        EXPECT_EQ(conteudo(runs[1]), c.copia);
        logs();

        bk::limpar_backups();
        EXPECT_TRUE(tem(logs(), "log.mantida_inteira"));
        EXPECT_EQ(pastas_em(robo), runs);

        // A whole run again: the older ones go.
        Gravador g2;
        ASSERT_TRUE(rodar(roteiro({}, {}), g2));
        runs = pastas_em(robo);
        ASSERT_EQ(runs.size(), 3u);
        bk::limpar_backups();
        const auto fim = pastas_em(robo);
        ASSERT_EQ(fim.size(), 1u);
        EXPECT_EQ(fim[0], runs[2]);
        EXPECT_EQ(conteudo(fim[0]).at("sys/a.bin"), std::string(6000, 'a'));
    }
}

// ---- rename after the controller's own name ----

class Renomear : public Motor {
protected:
    QString ip;
    fs::path ctrl;
    void SetUp() override {
        Motor::SetUp();
        ctrl = amb.raiz() / "ctrl";
        arvore_controlador(ctrl, 9, true, "VAR check_main_a3 := 'PLC12R3'\r\nEND\r\n");
        ip = robo_ftp(ctrl, 2);
        areas(json::parse(R"([{"name":"Solda","robots":[{"name":"velho","ip":")" + ip.toStdString() +
                          R"(","user":"","password":""}]}])"));
        // An earlier run kept under the old name.
        apoio::escrever_arquivo(destino / "Solda" / "velho" / "20240110_120000" / "STARTUP.cod", "old");
    }
    std::string nome_na_config() {
        return config_copia()["areas"][0]["robots"][0]["name"].get<std::string>();
    }
};

TEST_F(Renomear, PastaComTodasAsExecucoesERegistro) {
    Gravador g;
    ASSERT_TRUE(backup("Solda", {"velho", ip, "", ""}, g.status_cb()));
    // Statuses and the record carry the name the run started with.
    EXPECT_EQ(g.de(ip), L({"iniciado", "concluido"}));
    EXPECT_EQ(bk::resultados.snapshot().at(0).nome, "velho");

    EXPECT_FALSE(fs::exists(destino / "Solda" / "velho"));
    const auto runs = pastas_em(destino / "Solda" / "012R3");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].filename(), "20240110_120000");
    EXPECT_EQ(apoio::ler_arquivo(runs[0] / "STARTUP.cod"), "old");
    EXPECT_EQ(conteudo(runs[1]), conteudo(ctrl));

    EXPECT_EQ(nome_na_config(), "012R3");
    EXPECT_NE(apoio::ler_arquivo(cfg::caminho_config()).find("\"012R3\""), std::string::npos);
    EXPECT_TRUE(tem(logs(), "log.renomeado"));

    // The next run under the new name finds the same name: no second rename.
    Gravador g2;
    ASSERT_TRUE(backup("Solda", {"012R3", ip, "", ""}, g2.status_cb()));
    EXPECT_EQ(pastas_em(destino / "Solda" / "012R3").size(), 3u);
    const QStringList l = logs();
    EXPECT_FALSE(tem(l, "log.renomeado"));
    EXPECT_FALSE(tem(l, "log.falha_renomear"));
}

TEST_F(Renomear, NuncaSubstituiNemMistura) {
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
    };
    const std::vector<Caso> casos = {
        // Folder of the new name already there (an empty one too: a plain rename would replace it).
        {"pasta cheia", [&] { apoio::escrever_arquivo(destino / "Solda" / "012R3" / "x.txt", "keep"); }},
        {"pasta vazia", [&] { fs::create_directories(destino / "Solda" / "012R3"); }},
        // The record was removed from the configuration while the robot was being backed up.
        {"registro ausente", [&] { areas(json::array()); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const json antes = config_copia();
        c.preparar();
        const auto conteudo_alvo = fs::exists(destino / "Solda" / "012R3")
                                       ? conteudo(destino / "Solda" / "012R3")
                                       : std::map<std::string, std::string>{};
        const std::size_t runs_antes = pastas_em(destino / "Solda" / "velho").size();
        Gravador g;
        EXPECT_TRUE(backup("Solda", {"velho", ip, "", ""}, g.status_cb()));
        EXPECT_TRUE(tem(logs(), "log.falha_renomear"));
        EXPECT_EQ(pastas_em(destino / "Solda" / "velho").size(), runs_antes + 1);
        if (fs::exists(destino / "Solda" / "012R3")) {
            EXPECT_EQ(conteudo(destino / "Solda" / "012R3"), conteudo_alvo);
        }
        fs::remove_all(destino / "Solda" / "012R3");
        areas(antes["areas"]);
        EXPECT_EQ(nome_na_config(), "velho");
    }
}

// The refusal while another run writes names the folder in use: the robot's own when another
// run shares it, the new name's when a run is writing there.
TEST_F(Renomear, RecusaNomeiaAPastaEmUso) {
    for (const char* ocupada : {"velho", "012R3"}) {
        SCOPED_TRACE(ocupada);
        const fs::path pasta = destino / "Solda" / ocupada;
        bk::RegistroExecucao outra(pasta);
        Gravador g;
        ASSERT_TRUE(backup("Solda", {"velho", ip, "", ""}, g.status_cb()));
        const QStringList l = logs();
        const QString recusa = core::i18n::t("erro.pasta_em_uso", {{"caminho", core::caminhos::para_qstring(pasta)}});
        EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const QString& s) { return s.contains(recusa); }))
            << l.join('\n').toStdString();
        EXPECT_EQ(nome_na_config(), "velho");
        EXPECT_FALSE(fs::exists(destino / "Solda" / "012R3"));
    }
}

// A rename that comes while a pruning works in the robot folder waits for it: the pruning
// removes what it chose under the old name, then the folder moves whole, with nothing of the
// removed run under the new name.
TEST_F(Renomear, EsperaALimpezaDaPasta) {
    {
        auto trava = cfg::trava_dados();
        cfg::config()["backup"]["max_copies"] = 1;
    }
    const fs::path velho = destino / "Solda" / "velho";
    const fs::path antiga = velho / "20240101_000000";
    for (int i = 0; i < 50; ++i)
        apoio::escrever_arquivo(antiga / "usr" / ("f" + std::to_string(i)), "x");
    apoio::escrever_arquivo(antiga / "STARTUP.cod", "older");

    std::promise<void> esperando;
    auto esperando_f = esperando.get_future();
    std::thread copia;
    bool velho_durante = false, novo_durante = true;
    bk::interno::ao_esperar_pasta = [&](const fs::path& p) {
        EXPECT_EQ(p, velho);
        esperando.set_value();
    };
    bk::interno::antes_de_remover = [&](const fs::path&) {
        if (copia.joinable())
            return;
        copia = std::thread([&] { backup("Solda", {"velho", ip, "", ""}); });
        // The backup has copied and come to its rename, which waits for this pruning.
        ASSERT_EQ(esperando_f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        velho_durante = fs::exists(velho);
        novo_durante = fs::exists(destino / "Solda" / "012R3");
    };
    bk::limpar_backups();
    if (copia.joinable())
        copia.join();
    bk::interno::ao_esperar_pasta = nullptr;
    bk::interno::antes_de_remover = nullptr;

    EXPECT_TRUE(velho_durante);
    EXPECT_FALSE(novo_durante);
    const QStringList l = logs();
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const QString& s) {
        return s.endsWith(core::i18n::t("log.removido", {{"caminho", core::caminhos::para_qstring(antiga)}}));
    }));
    EXPECT_FALSE(tem(l, "log.limpeza_pasta_falhou"));
    EXPECT_TRUE(tem(l, "log.renomeado"));
    EXPECT_FALSE(fs::exists(velho));
    // The kept run and the new one, nothing else.
    const auto runs = pastas_em(destino / "Solda" / "012R3");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].filename(), "20240110_120000");
    EXPECT_TRUE(bk::nome_de_execucao(QString::fromStdString(runs[1].filename().string())));
    EXPECT_EQ(nome_na_config(), "012R3");
}

// ================= batches =================

class Lote : public Motor {
protected:
    // n fake robots on 127.0.0.2, 127.0.0.3, ... each serving a tree of its own.
    std::vector<bk::ItemLote> robos(int n, const QString& area = "A", bool mesmo_nome = false,
                                    const std::string& startup = "PROGRAM x\nEND\n") {
        std::vector<bk::ItemLote> itens;
        for (int i = 0; i < n; ++i) {
            const fs::path ctrl = amb.raiz() / ("ctrl" + std::to_string(i));
            arvore_controlador(ctrl, 100 + i, true, startup);
            const QString ip = robo_ftp(ctrl, 2 + i);
            itens.push_back({area, {mesmo_nome ? QString("R") : QStringLiteral("R%1").arg(i), ip, "", ""}});
        }
        return itens;
    }
    void lote(const std::vector<bk::ItemLote>& itens, Gravador& g) {
        bk::interno::executar_lote(itens, g.progress_cb(), g.status_cb(), portas);
    }
};

TEST_F(Lote, ConcorrenciaOrdemEProgresso) {
    {
        auto trava = cfg::trava_dados();
        cfg::config()["backup"]["max_concurrent"] = 2;
    }
    const auto itens = robos(5);
    Gravador g;
    std::mutex m;
    int ativos = 0, pico = 0;
    g.ao_status = [&](const Status& s) {
        std::lock_guard<std::mutex> lk(m);
        if (s.status == "iniciado")
            pico = std::max(pico, ++ativos);
        else
            --ativos;
    };
    lote(itens, g);

    EXPECT_LE(pico, 2);
    std::vector<QString> inicio;
    for (auto& s : g.status)
        if (s.status == "iniciado")
            inicio.push_back(s.ip);
    ASSERT_EQ(inicio.size(), 5u);
    // Robots start in list order, two at a time: the first two starts are robots 0 and 1.
    EXPECT_EQ((std::set<QString>{inicio[0], inicio[1]}), (std::set<QString>{itens[0].second.ip, itens[1].second.ip}));
    EXPECT_EQ(inicio[4], itens[4].second.ip);
    for (auto& it : itens)
        EXPECT_EQ(g.de(it.second.ip), L({"iniciado", "concluido"}));
    const std::vector<std::pair<int, int>> esperado = {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {5, 5}};
    EXPECT_EQ(g.progresso, esperado);
    EXPECT_EQ(bk::resultados.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(conteudo(pastas_em(destino / "A" / ("R" + std::to_string(i))).at(0)),
                  conteudo(amb.raiz() / ("ctrl" + std::to_string(i))));
}

TEST_F(Lote, PararCancelaOsQueNaoComecaram) {
    {
        auto trava = cfg::trava_dados();
        cfg::config()["backup"]["max_concurrent"] = 1;
    }
    const auto itens = robos(4);
    Gravador g;
    g.ao_status = [](const Status& s) {
        if (s.status == "concluido")
            bk::scheduler_stop.set();  // Stop pressed while the first robot ends
    };
    lote(itens, g);
    EXPECT_EQ(g.de(itens[0].second.ip), L({"iniciado", "concluido"}));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(g.de(itens[i].second.ip).empty()) << i;
    EXPECT_EQ(bk::resultados.size(), 1u);
    const std::vector<std::pair<int, int>> esperado = {{1, 4}, {1, 4}};
    EXPECT_EQ(g.progresso, esperado);

    // A batch started while the event is still set: the first robot a thread takes up ends at
    // its own stop test, the rest never start.
    bk::resultados.clear();
    Gravador g2;
    lote(itens, g2);
    EXPECT_EQ(g2.de(itens[0].second.ip), L({"erro"}));
    EXPECT_EQ(g2.status.size(), 1u);
    const std::vector<std::pair<int, int>> esperado2 = {{1, 4}, {1, 4}};
    EXPECT_EQ(g2.progresso, esperado2);
    EXPECT_EQ(bk::resultados.size(), 1u);
}

TEST_F(Lote, ErroInesperadoVaiParaOCatchAll) {
    const auto itens = robos(3);
    const QString ip0 = itens[0].second.ip, ip1 = itens[1].second.ip, ip2 = itens[2].second.ip;
    // ip2 already has a record from an earlier, uncleared batch.
    bk::resultados.append({"antigo", ip2, true, 1, true});
    Gravador g;
    g.ao_status = [&](const Status& s) {
        if ((s.ip == ip0 && s.status == "iniciado") || (s.ip == ip2 && s.status == "concluido") ||
            (s.ip == ip1 && s.status == "concluido"))
            throw std::runtime_error("falha de teste");
    };
    lote(itens, g);

    EXPECT_EQ(g.de(ip0), L({"iniciado", "erro"}));
    EXPECT_EQ(g.de(ip1), L({"iniciado", "concluido", "erro"}));
    EXPECT_EQ(g.de(ip2), L({"iniciado", "concluido", "erro"}));
    EXPECT_EQ(g.progresso.size(), 4u);
    EXPECT_EQ(g.progresso.back(), std::make_pair(3, 3));

    std::map<QString, std::vector<bk::ResultadoBackup>> por_ip;
    for (auto& r : bk::resultados.snapshot())
        por_ip[r.ip].push_back(r);
    ASSERT_EQ(por_ip[ip0].size(), 1u);
    espera_resultado(por_ip[ip0][0], "R0", ip0, false, 0, false);
    ASSERT_EQ(por_ip[ip1].size(), 1u);
    espera_resultado(por_ip[ip1][0], "R1", ip1, false, 0, false);
    ASSERT_EQ(por_ip[ip2].size(), 1u);  // only the earlier record
    EXPECT_EQ(por_ip[ip2][0].nome, "antigo");

    int com_traco = 0;
    for (auto& l : logs())
        if (tem({l}, "log.backup_interrompido") && l.contains("falha de teste") && l.contains('\n'))
            ++com_traco;
    EXPECT_EQ(com_traco, 3);
}

TEST_F(Lote, LoteDaConfigETamanhoDoPool) {
    // Empty batch: no callback at all.
    Gravador vazio;
    bk::backup_selecionados({}, vazio.progress_cb(), vazio.status_cb());
    EXPECT_TRUE(vazio.progresso.empty());
    EXPECT_TRUE(vazio.status.empty());

    areas(json::parse(R"([{"name":"A","robots":[{"name":"a1","ip":"127.0.0.91"},{"name":"a2","ip":"127.0.0.92"}]},
                          {"robots":[]},
                          {"name":"B","robots":[{"name":"b1","ip":"127.0.0.93","user":"u"}]}])"));
    const auto itens = bk::itens_da_config();
    ASSERT_EQ(itens.size(), 3u);
    EXPECT_EQ(itens[2].first, "B");
    EXPECT_EQ(itens[2].second.user, "u");

    // max_concurrent below 1: the batch fails before any robot starts.
    for (int n : {0, -1}) {
        {
            auto trava = cfg::trava_dados();
            cfg::config()["backup"]["max_concurrent"] = n;
        }
        Gravador g;
        EXPECT_THROW(bk::backup_todos(g.progress_cb(), g.status_cb()), std::invalid_argument);
        EXPECT_TRUE(g.progresso.empty());
        EXPECT_TRUE(g.status.empty());
    }

    // Without the "backup" mapping the pool has 3 threads and every robot fails inside its
    // backup (the time-out is a required read): "erro", a failure record, N + 1 progress calls.
    {
        auto trava = cfg::trava_dados();
        cfg::config().erase("backup");
    }
    EXPECT_EQ(bk::n_workers(), 3);
    Gravador g;
    bk::backup_todos(g.progress_cb(), g.status_cb());
    EXPECT_EQ(g.progresso.size(), 4u);
    EXPECT_EQ(g.progresso.back(), std::make_pair(3, 3));
    for (const char* ip : {"127.0.0.91", "127.0.0.92", "127.0.0.93"})
        EXPECT_EQ(g.de(ip), L({"erro"})) << ip;
    EXPECT_EQ(bk::resultados.size(), 3u);

    // An area with robots but no name makes the call fail before anything starts.
    areas(json::parse(R"([{"robots":[{"name":"x","ip":"127.0.0.94"}]}])"));
    Gravador g3;
    EXPECT_ANY_THROW(bk::backup_todos(g3.progress_cb(), g3.status_cb()));
    EXPECT_TRUE(g3.status.empty());
}

TEST_F(Lote, MesmaAreaEMesmoNomeNaoSeMisturam) {
    // Two robots of one area with the same configured name, started together; both
    // controllers also report the same own name, so both try the rename.
    const auto itens = robos(2, "A", true, "check_main_a3 = \"7R2\"\n");
    // The second robot has much more to copy, and the first one finishes only once the second
    // is writing into the shared robot folder: its rename must not move that folder away.
    for (int i = 0; i < 400; ++i)
        apoio::escrever_arquivo(amb.raiz() / "ctrl1" / "muitos" / ("f" + std::to_string(i)), std::to_string(i));
    json lista = json::array();
    for (auto& it : itens)
        lista.push_back({{"name", "R"}, {"ip", it.second.ip.toStdString()}});
    areas(json::array({{{"name", "A"}, {"robots", lista}}}));
    Gravador g;
    g.ao_status = [&](const Status& s) {
        if (s.ip == itens[0].second.ip && s.status == "concluido")
            for (int i = 0; i < 1000 && pastas_em(destino / "A" / "R").size() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    lote(itens, g);
    EXPECT_EQ(g.de(itens[0].second.ip), L({"iniciado", "concluido"}));
    EXPECT_EQ(g.de(itens[1].second.ip), L({"iniciado", "concluido"}));

    // Every run survives whole, in a run folder of its own, wherever the renames left it.
    std::vector<fs::path> runs;
    for (const char* robo : {"R", "007R2"})
        for (auto& p : pastas_em(destino / "A" / robo)) {
            EXPECT_TRUE(bk::nome_de_execucao(QString::fromStdString(p.filename().string()))) << p;
            runs.push_back(p);
        }
    ASSERT_EQ(runs.size(), 2u);
    std::set<std::map<std::string, std::string>> copias, fontes;
    for (auto& r : runs)
        copias.insert(conteudo(r));
    fontes.insert(conteudo(amb.raiz() / "ctrl0"));
    fontes.insert(conteudo(amb.raiz() / "ctrl1"));
    EXPECT_EQ(copias, fontes);
}

// A hand-edited robot record without its ip or name fails alone through the catch-all; the
// other robots of the batch still run.
TEST_F(Lote, RegistroMalformadoFalhaSozinho) {
    const auto itens = robos(1);
    const QString ip0 = itens[0].second.ip;
    areas(json::parse(R"([{"name":"A","robots":[{"name":"semip"},{"ip":"127.0.0.77"},"lixo",)"
                      R"({"name":"R0","ip":")" + ip0.toStdString() + R"("}]}])"));
    const auto lista = bk::itens_da_config();
    ASSERT_EQ(lista.size(), 4u);
    Gravador g;
    lote(lista, g);

    EXPECT_EQ(g.de(ip0), L({"iniciado", "concluido"}));
    std::vector<Status> erros;
    for (auto& st : g.status)
        if (st.ip != ip0)
            erros.push_back(st);
    std::sort(erros.begin(), erros.end(), [](auto& a, auto& b) { return a.nome + a.ip < b.nome + b.ip; });
    const std::vector<Status> esperado = {
        {"", "", "erro"}, {"", "127.0.0.77", "erro"}, {"semip", "", "erro"}};
    EXPECT_EQ(erros, esperado);
    EXPECT_EQ(g.progresso.size(), 5u);
    EXPECT_EQ(g.progresso.back(), std::make_pair(4, 4));
    // One failure record per ip: the two records without an ip share "".
    std::map<QString, int> por_ip;
    for (auto& r : bk::resultados.snapshot())
        ++por_ip[r.ip];
    EXPECT_EQ(por_ip, (std::map<QString, int>{{"", 1}, {"127.0.0.77", 1}, {ip0, 1}}));
    int interrompidos = 0;
    for (auto& l : logs())
        if (tem({l}, "log.backup_interrompido") && l.contains('\n'))
            ++interrompidos;
    EXPECT_EQ(interrompidos, 3);
}

// backup_area and backup_especifico against robots where nothing listens: every robot that
// runs ends in "erro" at its connection, so the records tell which ones ran.
TEST_F(Lote, AreaERoboPorNome) {
    areas(json::parse(R"([{"name":"Solda","robots":[{"name":"s1","ip":"127.0.0.81"},{"name":"s2","ip":"127.0.0.82"}]},
                          {"name":"SOLDA","robots":[{"name":"x1","ip":"127.0.0.83"}]},
                          {"name":"Vazia"},
                          {"name":"Pintura","robots":[{"name":"Robo-P","ip":"127.0.0.84"},{"name":"p2","ip":"127.0.0.84"}]}])"));
    auto ips = [] {
        std::vector<QString> r;
        for (auto& x : bk::resultados.snapshot())
            r.push_back(x.ip);
        std::sort(r.begin(), r.end());
        return r;
    };

    // Another letter case finds the first matching area only.
    Gravador g;
    bk::backup_area("sOLDA", g.progress_cb(), g.status_cb());
    EXPECT_EQ(ips(), L({"127.0.0.81", "127.0.0.82"}));
    EXPECT_EQ(g.progresso.size(), 3u);

    // An area without robots: no callback; no area of that name: logged.
    bk::resultados.clear();
    Gravador g2;
    bk::backup_area("vazia", g2.progress_cb(), g2.status_cb());
    EXPECT_TRUE(g2.progresso.empty());
    EXPECT_TRUE(g2.status.empty());
    logs();
    bk::backup_area("Nenhuma", g2.progress_cb(), g2.status_cb());
    EXPECT_TRUE(g2.status.empty());
    EXPECT_TRUE(tem(logs(), "log.area_nao_encontrada"));

    // A robot by name in any letter case (the first in configuration order) or by exact ip.
    bk::resultados.clear();
    bk::backup_especifico("robo-p");
    auto res = bk::resultados.snapshot();
    ASSERT_EQ(res.size(), 1u);
    espera_resultado(res[0], "Robo-P", "127.0.0.84", false, 0, false);
    bk::resultados.clear();
    bk::backup_especifico("127.0.0.82");
    res = bk::resultados.snapshot();
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res[0].nome, "s2");
    bk::resultados.clear();
    logs();
    for (const char* s : {"127.0.0.082", "S3"})
        bk::backup_especifico(s);
    EXPECT_EQ(bk::resultados.size(), 0u);
    EXPECT_TRUE(tem(logs(), "log.robo_nao_encontrado"));
}

TEST(NomeDeExecucao, Formatos) {
    for (const char* s : {"20240110_120000", "20250303_140509", "20240110_120000_02", "20240229_235959"})
        EXPECT_TRUE(bk::nome_de_execucao(s)) << s;
    for (const char* s : {"", "2024011_120000", "20240110-120000", "20240110_120000_2", "20240110_120000_",
                          "20241310_120000", "20240230_120000", "20240110_250000", "20240110_120000\n",
                          "manual", "20240110_120000_02_03", "\xd9\xa2" "0240110_120000"})
        EXPECT_FALSE(bk::nome_de_execucao(QString::fromUtf8(s))) << s;
}

}  // namespace
