// Copies cut short (a dead peer, a full disk, a killed program, the exit) and what the pruning
// makes of them; deep trees and names that differ only in letter case on Windows.
#include "core/backup.h"
#include "core/caminhos.h"
#include "core/config.h"
#include "core/ftp.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/pastas.h"
#include "platform/texto_erro.h"
#include "tests/support/apoio.h"
#include "tests/support/servidor_ftp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#include <sys/vfs.h>
#endif

namespace fs = std::filesystem;
namespace bk = core::backup;
namespace cfg = core::config;
namespace pastas = plataforma::pastas;
using Sessao = apoio::ServidorRoteirizado::Sessao;
using core::caminhos::para_path;
using core::caminhos::para_qstring;
using json = nlohmann::ordered_json;

namespace {

const std::string STARTUP = "PROGRAM startup\r\nEND\r\n";

std::string bytes(std::size_t n, char semente) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(semente + i * 7 + (i >> 9));
    return s;
}

// Relative path -> contents ("<dir>" for a folder), walked and read the way the program
// reaches deep trees on Windows.
void ler_arvore(const fs::path& raiz, const fs::path& rel, std::map<std::string, std::string>& m) {
    for (const pastas::Item& i : pastas::listar(raiz / rel)) {
        const fs::path r = rel / i.nome;
        const std::string chave = para_qstring(r).replace(QLatin1Char('\\'), QLatin1Char('/')).toStdString();
        if (i.tipo == pastas::Tipo::pasta) {
            m[chave] = "<dir>";
            ler_arvore(raiz, r, m);
        } else {
            QFile f(para_qstring(raiz / r));
            m[chave] = f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<unreadable>";
        }
    }
}
std::map<std::string, std::string> arvore(const fs::path& raiz) {
    std::map<std::string, std::string> m;
    ler_arvore(raiz, {}, m);
    return m;
}

std::vector<std::string> nomes_em(const fs::path& p) {
    std::vector<std::string> r;
    if (pastas::tipo(p) != pastas::Tipo::pasta)
        return r;
    for (const pastas::Item& i : pastas::listar(p))
        r.push_back(para_qstring(i.nome).toStdString());
    std::sort(r.begin(), r.end());
    return r;
}

bool tem_linha(const QStringList& l, const QString& trecho) {
    return std::any_of(l.begin(), l.end(), [&](const QString& s) { return s.contains(trecho); });
}

class Interrupcao : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;
    fs::path destino;
    std::vector<std::unique_ptr<apoio::ServidorRoteirizado>> servidores;

    void SetUp() override { preparar(amb.raiz() / "backups", 2); }
    void TearDown() override {
        core::ftp::interno::restaurar_conexoes();
        bk::scheduler_stop.clear();
        bk::resultados.clear();
        servidores.clear();
    }
    void preparar(const fs::path& d, int timeout) {
        destino = d;
        {
            auto trava = cfg::trava_dados();
            cfg::config() = apoio::config_de_teste(destino, timeout);
        }
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("en"));
        apoio::drenar_log();
        bk::resultados.clear();
        bk::scheduler_stop.clear();
        core::ftp::interno::restaurar_conexoes();
    }
    void max_copies(int n) {
        auto trava = cfg::trava_dados();
        cfg::config()["backup"]["max_copies"] = n;
    }

    // A controller whose root lists STARTUP.cod first, then a big file; `corte` may cut the big
    // file's transfer.
    apoio::ServidorRoteirizado& controlador(std::function<void(Sessao&)> corte = {}, std::size_t grande = 300000) {
        apoio::ServidorRoteirizado::Roteiro r;
        r.listagens["/"] = "-rw-r--r-- 1 u g 22 Jan 10 12:00 STARTUP.cod\r\n"
                           "-rw-r--r-- 1 u g 9 Jan 10 12:00 big.bin\r\n";
        r.arquivos["//STARTUP.cod"] = STARTUP;
        r.arquivos["//big.bin"] = bytes(grande, 'b');
        if (corte)
            r.especial = [corte](Sessao& s, const std::string& l) {
                if (l != "RETR //big.bin")
                    return false;
                s.responder("150 Here.");
                corte(s);
                return true;
            };
        servidores.push_back(std::make_unique<apoio::ServidorRoteirizado>(std::move(r), "127.0.0.1"));
        return *servidores.back();
    }
    bool backup(apoio::ServidorRoteirizado& srv, const QString& nome, const bk::StatusCb& cb = {}) {
        return bk::interno::backup_robo("A", {nome, srv.endereco(), "", ""}, cb, srv.porta());
    }
    fs::path robo(const std::string& nome) const { return destino / "A" / nome; }

    // A child's backup of robot R1 into the destination and controller its parent gave it;
    // nullopt when it was not started as a child.
    std::optional<bool> backup_do_pai(const bk::StatusCb& cb = {}) {
        const char* d = std::getenv("QUORVEX_TESTE_DESTINO");
        const char* alvo = std::getenv("QUORVEX_TESTE_ROBO");
        if (!d || !alvo)
            return std::nullopt;
        preparar(QString::fromUtf8(d).toStdU16String(), 60);
        pastas::interno::descarga_por_arquivo = std::getenv("QUORVEX_TESTE_POR_ARQUIVO") != nullptr;
        const QStringList partes = QString::fromUtf8(alvo).split(QLatin1Char(':'));
        return bk::interno::backup_robo("A", {"R1", partes[0], "", ""}, cb, static_cast<std::uint16_t>(partes[1].toUInt()));
    }

#ifndef _WIN32
    struct Rastro {
        std::string saida;  // the child's output
        QStringList linhas;  // strace's
    };
    // The child test `filtro` backing up `srv` into `para` under strace with `opcoes` (every
    // thread followed); with `por_arquivo` every file system is flushed file by file there.
    Rastro rastrear(const QString& filtro, const QStringList& opcoes, apoio::ServidorRoteirizado& srv,
                    const fs::path& para, bool por_arquivo = false) {
        const fs::path arquivo = amb.raiz() / ("rastro_" + std::to_string(++rastros_) + ".txt");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVEX_TESTE_DESTINO", para_qstring(para));
        env.insert("QUORVEX_TESTE_ROBO", srv.endereco() + QLatin1Char(':') + QString::number(srv.porta()));
        if (por_arquivo)
            env.insert("QUORVEX_TESTE_POR_ARQUIVO", "1");
        // LeakSanitizer cannot work under ptrace: in a sanitizer build the traced child checks no leaks.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("/usr/bin/strace", QStringList{"-f", "-o", para_qstring(arquivo)} + opcoes +
                                       QStringList{QCoreApplication::applicationFilePath(), "--gtest_also_run_disabled_tests",
                                                   "--gtest_filter=" + filtro});
        Rastro r;
        const bool acabou = p.waitForFinished(120000);
        r.saida = p.readAll().toStdString();
        if (!acabou)
            r.saida += "\n(the traced child did not end)";
        r.linhas = juntar_interrompidas(QString::fromStdString(apoio::ler_arquivo(arquivo)).split(QLatin1Char('\n')));
        return r;
    }
    // A call another thread interrupted comes in two lines ("... <unfinished ...>", then
    // "PID <... NAME resumed>..."): one line again, where the call ended, so that each call is
    // one line and "before" means it had returned.
    static QStringList juntar_interrompidas(const QStringList& linhas) {
        static const QString inacabada = QStringLiteral(" <unfinished ...>");
        static const QRegularExpression retomada(QStringLiteral("^(\\d+)\\s+<\\.\\.\\. \\w+ resumed>(.*)$"));
        QStringList r;
        std::map<QString, QString> abertas;  // pid: its unfinished call
        for (const QString& l : linhas) {
            const auto m = retomada.match(l);
            if (m.hasMatch()) {
                const auto it = abertas.find(m.captured(1));
                if (it != abertas.end()) {
                    r.push_back(it->second + m.captured(2));
                    abertas.erase(it);
                    continue;
                }
            } else if (l.endsWith(inacabada)) {
                abertas[l.section(QLatin1Char(' '), 0, 0)] = l.chopped(inacabada.size());
                continue;
            }
            r.push_back(l);
        }
        for (const auto& [pid, l] : abertas)
            r.push_back(l);  // never returned
        return r;
    }
    int rastros_ = 0;
#endif
};

// Child halves, run by the tests below (or the Windows registration) in a process of their own.
class InterrupcaoFilho : public Interrupcao {};

// ---- a copy cut after STARTUP.cod arrived ----

TEST_F(Interrupcao, CopiaCortadaNuncaPassaPorCompleta) {
    struct Caso {
        const char* nome;
        int max;
        int cortadas;
        std::function<void(Sessao&)> corte;
    };
    const std::vector<Caso> casos = {
        {"controlador morto duas vezes, max_copies 1", 1, 2,
         [](Sessao& s) {
             s.enviar_dados(bytes(100000, 'b'), false);
             s.fechar_controle();
         }},
        {"dez cortes com o limite padrao", 10, 10,
         [](Sessao& s) {
             s.enviar_dados(bytes(50000, 'b'));
             s.fechar_controle();
         }},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        max_copies(c.max);
        const QString nome = QStringLiteral("R%1").arg(n++);
        ASSERT_TRUE(backup(controlador(), nome));
        const auto boas = nomes_em(robo(nome.toStdString()));
        ASSERT_EQ(boas.size(), 1u);
        const fs::path boa = robo(nome.toStdString()) / boas[0];
        const auto copia_boa = arvore(boa);
        EXPECT_EQ(copia_boa.at("STARTUP.cod"), STARTUP);

        auto& srv = controlador(c.corte);
        for (int i = 0; i < c.cortadas; ++i) {
            std::vector<QString> status;
            EXPECT_FALSE(backup(srv, nome, [&](const QString&, const QString&, const QString& s) { status.push_back(s); }));
            EXPECT_EQ(status.back(), QString::fromLatin1(bk::STATUS_ERRO));
        }
        // Every cut run tells itself apart by its name and holds no file under a false name.
        const auto nomes = nomes_em(robo(nome.toStdString()));
        ASSERT_EQ(nomes.size(), static_cast<std::size_t>(c.cortadas) + 1);
        for (const auto& p : nomes) {
            if (p == boas[0])
                continue;
            EXPECT_TRUE(bk::nome_de_execucao_parcial(QString::fromStdString(p))) << p;
            EXPECT_EQ(nomes_em(robo(nome.toStdString()) / p), std::vector<std::string>{"STARTUP.cod"}) << p;
        }

        bk::limpar_backups();
        ASSERT_EQ(pastas::tipo(boa), pastas::Tipo::pasta) << "the only complete copy was pruned";
        EXPECT_EQ(arvore(boa), copia_boa);
        EXPECT_EQ(nomes_em(robo(nome.toStdString())).size(), static_cast<std::size_t>(std::min(c.max, c.cortadas)) + 1);
        // A later good run is a complete copy again, and the cut ones age out behind it.
        ASSERT_TRUE(backup(controlador(), nome));
        bk::limpar_backups();
        const auto fim = nomes_em(robo(nome.toStdString()));
        EXPECT_EQ(fim.size(), static_cast<std::size_t>(c.max)) << ::testing::PrintToString(fim);
        EXPECT_TRUE(bk::nome_de_execucao(QString::fromStdString(fim.back()))) << fim.back();
    }
}

// ---- a run that copies nothing leaves no folders behind ----

TEST_F(Interrupcao, ExecucaoSemCopiaNaoDeixaPastasVazias) {
    apoio::ServidorRoteirizado::Roteiro vazio;
    vazio.listagens["/"] = "";
    servidores.push_back(std::make_unique<apoio::ServidorRoteirizado>(vazio, "127.0.0.1"));
    auto& srv_vazio = *servidores.back();
    // A robot of a new area whose controller is empty: no area, no robot folder.
    EXPECT_TRUE(bk::interno::backup_robo("Nova", {"012R3", srv_vazio.endereco(), "", ""}, {}, srv_vazio.porta()));
    EXPECT_EQ(pastas::tipo(destino / "Nova"), pastas::Tipo::nada);
    // In an area that exists, the area stays; a robot folder with earlier runs stays too.
    apoio::escrever_arquivo(robo("R1") / "20240101_120000" / "STARTUP.cod", "x");
    EXPECT_TRUE(backup(srv_vazio, "R2"));
    EXPECT_TRUE(backup(srv_vazio, "R1"));
    EXPECT_EQ(nomes_em(destino / "A"), std::vector<std::string>{"R1"});
    EXPECT_EQ(nomes_em(robo("R1")), std::vector<std::string>{"20240101_120000"});

    // Another robot is renamed onto the name of the empty one: nothing is in its way.
    apoio::ServidorRoteirizado::Roteiro r;
    r.listagens["/"] = "-rw-r--r-- 1 u g 5 Jan 10 12:00 STARTUP.cod\r\n";
    r.arquivos["//STARTUP.cod"] = "check_main_a3 := 'PLC12R3'\r\n";
    servidores.push_back(std::make_unique<apoio::ServidorRoteirizado>(r, "127.0.0.1"));
    auto& srv = *servidores.back();
    {
        auto trava = cfg::trava_dados();
        cfg::config()["areas"] = json::array({{{"name", "Nova"}, {"robots", json::array({
            {{"name", "012R3"}, {"ip", srv_vazio.endereco().toStdString()}},
            {{"name", "velho"}, {"ip", srv.endereco().toStdString()}}})}}});
    }
    EXPECT_TRUE(bk::interno::backup_robo("Nova", {"012R3", srv_vazio.endereco(), "", ""}, {}, srv_vazio.porta()));
    apoio::drenar_log();
    EXPECT_TRUE(bk::interno::backup_robo("Nova", {"velho", srv.endereco(), "", ""}, {}, srv.porta()));
    const QStringList l = apoio::drenar_log();
    EXPECT_FALSE(tem_linha(l, QStringLiteral("[ERROR]"))) << l.join('\n').toStdString();
    EXPECT_EQ(nomes_em(destino / "Nova"), std::vector<std::string>{"012R3"});
    EXPECT_EQ(nomes_em(destino / "Nova" / "012R3").size(), 1u);
}

// ---- the system's reason for a refused connection, as the log shows it ----

// Run by the Windows test registration once per LC_ALL (code pages 1252 and 936 under Wine).
TEST_F(InterrupcaoFilho, ConexaoRecusadaNoIdioma) {
    if (qEnvironmentVariable("QUORVEX_IDIOMA_ESPERADO").isEmpty())
        GTEST_SKIP() << "runs only from the Windows test registration, with LC_ALL set";
#ifdef _WIN32
    // A port that nothing listens on any more.
    std::uint16_t porta = 0;
    {
        apoio::ServidorRoteirizado srv(apoio::ServidorRoteirizado::Roteiro{}, "127.0.0.1");
        porta = srv.porta();
    }
    EXPECT_FALSE(bk::interno::backup_robo("A", {"R1", "127.0.0.1", "", ""}, {}, porta));
    const QStringList l = apoio::drenar_log();
    const QString motivo = QString::fromStdString(plataforma::texto_win32(WSAECONNREFUSED));
    ASSERT_FALSE(motivo.isEmpty());
    EXPECT_TRUE(tem_linha(l, QStringLiteral("(127.0.0.1): ") + motivo)) << l.join('\n').toStdString();
    for (const QString& linha : l)
        EXPECT_FALSE(linha.contains(QChar::ReplacementCharacter)) << linha.toStdString();
    if (qEnvironmentVariable("QUORVEX_IDIOMA_ESPERADO") == QLatin1String("pt_BR"))
        EXPECT_TRUE(motivo.contains(QChar(0x00E3))) << motivo.toStdString();  // "ã"
    else
        EXPECT_TRUE(std::any_of(motivo.begin(), motivo.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }))
            << motivo.toStdString();
#endif
}

// ---- the exit cuts what the controllers never end ----

TEST_F(Interrupcao, CorteDaSaidaEncerraUmaTransferenciaParada) {
    preparar(destino, 30);
    core::i18n::carregar(QStringLiteral("zh_CN"));  // the log tells of the cut in its own language
    auto& srv = controlador([](Sessao& s) { s.dados_e_parar(bytes(4000, 'b')); });
    std::atomic<bool> fim{false};
    bool ok = true;
    std::thread t([&] {
        ok = backup(srv, "R1");
        fim = true;
    });
    // STARTUP.cod is in, the big file's transfer is under way and would wait out the 30 s time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto& p : nomes_em(robo("R1"))) {
            const auto f = nomes_em(robo("R1") / p);
            if (std::find(f.begin(), f.end(), "STARTUP.cod") != f.end() &&
                std::any_of(f.begin(), f.end(), [](const std::string& n) { return pastas::nome_temporario(n); }))
                return true;
        }
        return false;
    }, 10000));
    QElapsedTimer relogio;
    relogio.start();
    core::ftp::cortar_conexoes();
    const bool terminou = QTest::qWaitFor([&] { return fim.load(); }, 5000);
    t.join();
    ASSERT_TRUE(terminou);
    EXPECT_LT(relogio.elapsed(), 2000);
    EXPECT_FALSE(ok);
    const auto runs = nomes_em(robo("R1"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(bk::nome_de_execucao_parcial(QString::fromStdString(runs[0]))) << runs[0];
    const QStringList l = apoio::drenar_log();
    EXPECT_TRUE(tem_linha(l, core::i18n::t("erro.corte_saida"))) << l.join('\n').toStdString();
    EXPECT_FALSE(tem_linha(l, QStringLiteral("transfer cut"))) << l.join('\n').toStdString();
    // Once cut, nothing new connects.
    EXPECT_THROW(core::ftp::conectar_ftp(srv.endereco(), "yq", "yq", 5, srv.porta()), core::ftp::ErroConexao);
}

// ---- the program killed in the middle of a copy ----

TEST_F(InterrupcaoFilho, DISABLED_Copiar) {
    if (!backup_do_pai())
        GTEST_SKIP() << "runs only as the child of ProgramaMortoNoMeioDaCopia";
    ADD_FAILURE() << "the copy ended before the kill";
}

TEST_F(Interrupcao, ProgramaMortoNoMeioDaCopia) {
    max_copies(1);
    ASSERT_TRUE(backup(controlador(), "R1"));
    const auto boas = nomes_em(robo("R1"));
    ASSERT_EQ(boas.size(), 1u);
    const auto copia_boa = arvore(robo("R1") / boas[0]);

    const std::size_t enviados = 200000;
    auto& srv = controlador([enviados](Sessao& s) { s.dados_e_parar(bytes(enviados, 'b')); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVEX_TESTE_DESTINO", para_qstring(destino));
    env.insert("QUORVEX_TESTE_ROBO", srv.endereco() + QLatin1Char(':') + QString::number(srv.porta()));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=InterrupcaoFilho.DISABLED_Copiar"});
    ASSERT_TRUE(p.waitForStarted(20000));
    // Killed once the big file's bytes so far are on the disk.
    fs::path parcial;
    const bool chegou = QTest::qWaitFor([&] {
        for (const auto& r : nomes_em(robo("R1")))
            for (const auto& f : nomes_em(robo("R1") / r))
                if (pastas::nome_temporario(f)) {
                    QFile q(para_qstring(robo("R1") / r / f));
                    if (q.size() >= static_cast<qint64>(enviados)) {
                        parcial = robo("R1") / r;
                        return true;
                    }
                }
        return false;
    }, 30000);
    p.kill();
    p.waitForFinished(10000);
    ASSERT_TRUE(chegou) << p.readAll().toStdString();

    // The cut file never stands under its real name; the run is partial, also for a pruning
    // after the restart, which keeps the complete copy.
    EXPECT_TRUE(bk::nome_de_execucao_parcial(para_qstring(parcial.filename())));
    const auto dentro = nomes_em(parcial);
    EXPECT_TRUE(std::find(dentro.begin(), dentro.end(), "big.bin") == dentro.end());
    EXPECT_TRUE(std::find(dentro.begin(), dentro.end(), "STARTUP.cod") != dentro.end());
    bk::limpar_backups();
    ASSERT_EQ(pastas::tipo(robo("R1") / boas[0]), pastas::Tipo::pasta);
    EXPECT_EQ(arvore(robo("R1") / boas[0]), copia_boa);
}

// ---- a final name only over files that are on the disk ----

TEST_F(InterrupcaoFilho, DISABLED_CopiaInteira) {
    const std::optional<bool> ok = backup_do_pai();
    if (!ok)
        GTEST_SKIP() << "runs only as the child of NomeFinalSoDepoisDosDadosNoDisco";
    EXPECT_TRUE(*ok);
}

// After a power cut a final name must not stand over empty or short files: the system calls of a
// whole copy, as the kernel sees them, flush the run's file system before the run folder's
// rename, and the robot folder after it.
TEST_F(Interrupcao, NomeFinalSoDepoisDosDadosNoDisco) {
    SOMENTE_LINUX("strace of the copy's system calls");
#ifndef _WIN32
    if (QProcess::execute("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}) != 0)
        GTEST_SKIP() << "strace cannot trace processes here";
    const Rastro r = rastrear("InterrupcaoFilho.DISABLED_CopiaInteira",
                              {"-e", "trace=syncfs,fsync,fdatasync,sync,rename,renameat,renameat2"}, controlador(), destino);
    ASSERT_NE(r.saida.find("[  PASSED  ] 1 test"), std::string::npos) << r.saida;
    const auto runs = nomes_em(robo("R1"));
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(bk::nome_de_execucao(QString::fromStdString(runs[0]))) << runs[0];

    const QStringList& linhas = r.linhas;
    auto primeira = [&](const std::function<bool(const QString&)>& f, qsizetype desde = 0) {
        for (qsizetype i = desde; i < linhas.size(); ++i)
            if (f(linhas[i]))
                return i;
        return qsizetype(-1);
    };
    // The run folder's own rename: from its partial name, not a file's temporary one.
    const qsizetype renomeia = primeira([](const QString& l) {
        return l.contains(QLatin1String("rename")) && l.contains(QLatin1String(".parcial\"")) &&
               !l.contains(QLatin1String(".quorvex-"));
    });
    ASSERT_GE(renomeia, 0) << linhas.join('\n').toStdString();
    const qsizetype descarga = primeira([](const QString& l) { return l.contains(QLatin1String("syncfs(")); });
    EXPECT_GE(descarga, 0) << "the run's data never went to the disk";
    EXPECT_LT(descarga, renomeia) << linhas.join('\n').toStdString();
    EXPECT_GE(primeira([](const QString& l) { return l.contains(QLatin1String("fsync(")); }, renomeia + 1), 0)
        << "the rename itself was never put on the disk";
#endif
}

TEST_F(InterrupcaoFilho, DISABLED_CopiaQueNaoChegaAoDisco) {
    std::vector<QString> status;
    const std::optional<bool> ok =
        backup_do_pai([&](const QString&, const QString&, const QString& s) { status.push_back(s); });
    if (!ok)
        GTEST_SKIP() << "runs only as the child of DescargaQueFalhaDeixaAExecucaoInterrompida";
    EXPECT_FALSE(*ok);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), QString::fromLatin1(bk::STATUS_ERRO));
    const QStringList l = apoio::drenar_log();
    EXPECT_TRUE(tem_linha(l, QStringLiteral("[ERROR]")) && tem_linha(l, QString::fromStdString(plataforma::texto_errno(EIO))))
        << l.join('\n').toStdString();
}

// The disk reports a write-back failure when the run's data are flushed, through the file
// system's syncfs or through one file's own fsync (the way a FUSE or network file system is
// flushed): the run is interrupted, never given its final name.
TEST_F(Interrupcao, DescargaQueFalhaDeixaAExecucaoInterrompida) {
    SOMENTE_LINUX("strace fault injection");
#ifndef _WIN32
    if (QProcess::execute("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}) != 0)
        GTEST_SKIP() << "strace cannot trace processes here";
    struct Caso {
        const char* chamada;
        bool por_arquivo;
    };
    for (const Caso& c : {Caso{"syncfs", false}, Caso{"fsync", true}}) {
        SCOPED_TRACE(c.chamada);
        const QString chamada = QString::fromLatin1(c.chamada);
        const fs::path para = amb.raiz() / ("backups_" + std::string(c.chamada));
        const Rastro r = rastrear("InterrupcaoFilho.DISABLED_CopiaQueNaoChegaAoDisco",
                                  {"-e", "trace=" + chamada, "-e", "inject=" + chamada + ":error=EIO"}, controlador(), para,
                                  c.por_arquivo);
        EXPECT_NE(r.saida.find("[  PASSED  ] 1 test"), std::string::npos) << r.saida;
        EXPECT_TRUE(r.linhas.join('\n').contains(chamada + QStringLiteral("(")));
        const auto runs = nomes_em(para / "A" / "R1");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(bk::nome_de_execucao_parcial(QString::fromStdString(runs[0]))) << runs[0];
        EXPECT_EQ(nomes_em(para / "A" / "R1" / runs[0]), (std::vector<std::string>{"STARTUP.cod", "big.bin"}));
    }
#endif
}

// ---- a full disk and a folder that cannot be removed, on a small file system of their own ----

#ifndef _WIN32
// Runs one child test in a mount namespace of its own (root only), where it may mount.
void em_namespace(const char* filtro, const fs::path& pasta) {
    if (QProcess::execute("/usr/bin/unshare", {"-m", "/bin/true"}) != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVEX_TESTE_MONTAGEM", para_qstring(pasta));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("/usr/bin/unshare", {"-m", "--propagation", "private", QCoreApplication::applicationFilePath(),
                                 "--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=%1").arg(filtro)});
    const bool acabou = p.waitForFinished(120000);
    const std::string saida = p.readAll().toStdString();
    ASSERT_TRUE(acabou) << saida;
    EXPECT_EQ(p.exitCode(), 0) << saida;
    if (saida.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << saida;
    EXPECT_NE(saida.find("[  PASSED  ] 1 test"), std::string::npos) << saida;
}

const char* montagem() { return std::getenv("QUORVEX_TESTE_MONTAGEM"); }
#endif

TEST_F(Interrupcao, DiscoCheio) {
    SOMENTE_LINUX("a tmpfs in a mount namespace");
#ifndef _WIN32
    em_namespace("InterrupcaoFilho.DISABLED_DiscoCheio", amb.raiz() / "disco");
#endif
}

#ifndef _WIN32
TEST_F(Interrupcao, LimpezaSegueAposPastaQueNaoSaiEDepoisDiz) {
    em_namespace("InterrupcaoFilho.DISABLED_PastaPresa", amb.raiz() / "presa");
}
#endif

// A disk written through FUSE (exFAT as desktops mount it): syncfs reaches no daemon there, so
// each file of the run goes to the disk by its own fsync before the run folder's final name.
TEST_F(Interrupcao, NumDiscoFuseCadaArquivoVaiAoDiscoAntesDoNomeFinal) {
    SOMENTE_LINUX("an exFAT image through FUSE in a mount namespace");
#ifndef _WIN32
    em_namespace("InterrupcaoFilho.DISABLED_DiscoFuse", amb.raiz() / "exfat");
#endif
}

}  // namespace

#ifndef _WIN32
// A 256 KiB file system: the good copy fits, the big one fills it.
TEST_F(InterrupcaoFilho, DISABLED_DiscoCheio) {
    const char* m = montagem();
    if (!m)
        GTEST_SKIP() << "runs only as the child of DiscoCheio";
    fs::create_directories(m);
    ASSERT_EQ(::mount("tmpfs", m, "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    preparar(fs::path(m) / "backups", 2);
    max_copies(1);
    ASSERT_TRUE(backup(controlador({}, 1000), "R1"));
    const auto boas = nomes_em(robo("R1"));
    ASSERT_EQ(boas.size(), 1u);

    auto& cheio = controlador({}, 1024 * 1024);
    EXPECT_FALSE(backup(cheio, "R1"));
    const QStringList l = apoio::drenar_log();
    const QString motivo = QString::fromStdString(plataforma::texto_errno(ENOSPC));
    EXPECT_TRUE(tem_linha(l, QStringLiteral("//big.bin: ") + motivo)) << l.join('\n').toStdString();
    EXPECT_TRUE(tem_linha(l, QStringLiteral("[ERROR]")) && tem_linha(l, motivo));
    EXPECT_FALSE(tem_linha(l, QStringLiteral("Unknown error")));
    const auto nomes = nomes_em(robo("R1"));
    ASSERT_EQ(nomes.size(), 2u);
    EXPECT_TRUE(bk::nome_de_execucao_parcial(QString::fromStdString(nomes[1]))) << nomes[1];
    // The failure names the controller's file and where it was going, not the temporary file.
    const QString local = QDir::toNativeSeparators(para_qstring(robo("R1") / nomes[1] / "big.bin"));
    EXPECT_TRUE(tem_linha(l, core::i18n::t("erro.arquivo_local", {{"erro", motivo}, {"arquivo", "//big.bin"}, {"local", local}})))
        << l.join('\n').toStdString();
    EXPECT_FALSE(tem_linha(l, QStringLiteral(".quorvex-")));
    EXPECT_EQ(nomes_em(robo("R1") / nomes[1]), std::vector<std::string>{"STARTUP.cod"});

    // The operator prunes to free space: the good copy is what stays.
    bk::limpar_backups();
    EXPECT_EQ(nomes_em(robo("R1")), nomes);
    EXPECT_EQ(arvore(robo("R1") / boas[0]).at("big.bin"), bytes(1000, 'b'));
    ::umount(m);
}

// An exFAT image on a loop device, mounted by exfat-fuse at `m` for as long as it lives.
class ExFatMontado {
public:
    ExFatMontado(const fs::path& imagem, const char* m) : m_(m) {
        const QString losetup = QStandardPaths::findExecutable("losetup", {"/usr/sbin", "/sbin", "/usr/bin"});
        const QString mkfs = QStandardPaths::findExecutable("mkfs.exfat", {"/usr/sbin", "/sbin"});
        const QString montar = QStandardPaths::findExecutable("mount.exfat-fuse", {"/usr/sbin", "/sbin"});
        if (losetup.isEmpty() || mkfs.isEmpty() || montar.isEmpty() || !fs::exists("/dev/fuse")) {
            motivo_ = "exfat-fuse, exfatprogs, losetup or /dev/fuse is missing";
            return;
        }
        QFile f(para_qstring(imagem));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(32 * 1024 * 1024)) {
            motivo_ = "cannot make the image";
            return;
        }
        f.close();
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(mkfs, {para_qstring(imagem)});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            motivo_ = "mkfs.exfat failed: " + p.readAll().toStdString();
            return;
        }
        p.start(losetup, {"-f", "--show", para_qstring(imagem)});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            motivo_ = "no loop device: " + p.readAll().toStdString();
            return;
        }
        dispositivo_ = QString::fromLocal8Bit(p.readAll()).trimmed();
        losetup_ = losetup;
        fs::create_directories(m_);
        p.start(montar, {dispositivo_, para_qstring(m_)});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            motivo_ = "FUSE cannot mount here: " + p.readAll().toStdString();
            return;
        }
        montado_ = true;
        struct statfs sf;
        if (::statfs(m_.c_str(), &sf) != 0 || static_cast<unsigned long>(sf.f_type) != 0x65735546ul)
            motivo_ = "the mount is no FUSE file system";
    }
    ~ExFatMontado() {
        if (montado_)
            ::umount2(m_.c_str(), MNT_DETACH);
        if (!dispositivo_.isEmpty())
            QProcess::execute(losetup_, {"-d", dispositivo_});
    }
    // Empty once mounted; otherwise why not.
    const std::string& motivo() const { return motivo_; }

private:
    fs::path m_;
    QString dispositivo_, losetup_;
    bool montado_ = false;
    std::string motivo_;
};

TEST_F(InterrupcaoFilho, DISABLED_DiscoFuse) {
    const char* m = montagem();
    if (!m)
        GTEST_SKIP() << "runs only as the child of NumDiscoFuseCadaArquivoVaiAoDiscoAntesDoNomeFinal";
    if (QProcess::execute("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}) != 0)
        GTEST_SKIP() << "strace cannot trace processes here";
    const ExFatMontado disco(fs::path(m).parent_path() / "exfat.img", m);
    if (!disco.motivo().empty())
        GTEST_SKIP() << disco.motivo();
    const fs::path para = fs::path(m) / "backups";
    const Rastro r = rastrear("InterrupcaoFilho.DISABLED_CopiaInteira",
                              {"-y", "-e", "trace=syncfs,fsync,fdatasync,rename,renameat,renameat2"}, controlador(), para);
    ASSERT_NE(r.saida.find("[  PASSED  ] 1 test"), std::string::npos) << r.saida;
    const auto runs = nomes_em(para / "A" / "R1");
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(bk::nome_de_execucao(QString::fromStdString(runs[0]))) << runs[0];
    // Before the run folder's rename, one fsync of a file inside it (under its temporary name or
    // its own, whichever it had then) for each of its two files.
    int arquivos = 0;
    bool renomeada = false;
    for (const QString& l : r.linhas) {
        if (l.contains(QLatin1String("rename")) && l.contains(QLatin1String(".parcial\"")) && !l.contains(QLatin1String(".quorvex-"))) {
            renomeada = true;
            break;
        }
        if ((l.contains(QLatin1String("fsync(")) || l.contains(QLatin1String("fdatasync("))) && l.contains(QLatin1String(".parcial/")) &&
            l.contains(QLatin1String("= 0")))
            ++arquivos;
    }
    EXPECT_TRUE(renomeada) << r.linhas.join('\n').toStdString();
    EXPECT_GE(arquivos, 2) << r.linhas.join('\n').toStdString();
}

// One robot's old run is a mount point (it cannot be renamed or removed): the other robots are
// still pruned, then the failure names that folder; nothing of it looks removed.
TEST_F(InterrupcaoFilho, DISABLED_PastaPresa) {
    const char* m = montagem();
    if (!m)
        GTEST_SKIP() << "runs only as the child of LimpezaSegueAposPastaQueNaoSaiEDepoisDiz";
    preparar(fs::path(m) / "backups", 2);
    max_copies(1);
    for (const char* r : {"R1", "R2", "R3"})
        for (const char* run : {"20240101_120000", "20240102_120000"})
            apoio::escrever_arquivo(robo(r) / run / "STARTUP.cod", "x");
    const fs::path presa = robo("R2") / "20240101_120000";
    ASSERT_EQ(::mount("tmpfs", presa.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    apoio::escrever_arquivo(presa / "STARTUP.cod", "x");
    try {
        bk::limpar_backups();
        ADD_FAILURE() << "no failure reported";
    } catch (const bk::ErroLimpeza& e) {
        EXPECT_EQ(e.pasta, para_qstring(presa));
        EXPECT_FALSE(e.erro.isEmpty());
    }
    EXPECT_EQ(nomes_em(robo("R1")), std::vector<std::string>{"20240102_120000"});
    EXPECT_EQ(nomes_em(robo("R3")), std::vector<std::string>{"20240102_120000"});
    EXPECT_EQ(nomes_em(robo("R2")), (std::vector<std::string>{"20240101_120000", "20240102_120000"}));
    EXPECT_EQ(nomes_em(presa), std::vector<std::string>{"STARTUP.cod"});
    ::umount(presa.c_str());
}
#endif

// ---- Windows: deep trees, letter case, a file held open ----

class Windows : public Interrupcao {
protected:
    std::vector<std::unique_ptr<apoio::ServidorFtp>> reais;
    void TearDown() override {
        reais.clear();
        Interrupcao::TearDown();
    }
    QString robo_real(const fs::path& raiz) {
        apoio::ServidorFtp::Opcoes o;
        o.endereco = "127.0.7.2";
        reais.push_back(std::make_unique<apoio::ServidorFtp>(raiz, o));
        return reais.back()->endereco();
    }
    bool backup_real(const QString& nome) {
        return bk::interno::backup_robo("A", {nome, reais.back()->endereco(), "", ""}, {}, reais.back()->porta());
    }
    void renomear_na_config(const QString& ip, const char* nome) {
        auto trava = cfg::trava_dados();
        cfg::config()["areas"] = json::array({{{"name", "A"}, {"robots", json::array({{{"name", nome}, {"ip", ip.toStdString()}, {"user", ""}, {"password", ""}}})}}});
    }
};

// A controller tree whose local path passes 300 characters: copied byte for byte, renamed
// with its robot, pruned away completely.
TEST_F(Windows, ArvoreFundaCopiadaRenomeadaERemovida) {
    const fs::path ctrl = amb.raiz() / "ctrl";
    fs::path fundo = ctrl;
    for (int i = 0; i < 6; ++i)
        fundo /= "pasta_profunda_do_controlador_numero_" + std::to_string(i) + "_com_um_nome_longo";
    apoio::escrever_arquivo(ctrl / "STARTUP.cod", "check_main_a3 := 'PLC12R3'\r\n");
    apoio::escrever_arquivo(fundo / "dados.bin", bytes(70000, 'd'));
    apoio::escrever_arquivo(fundo.parent_path() / "meio.txt", "meio");
    const QString ip = robo_real(ctrl);
    renomear_na_config(ip, "VELHO");
    max_copies(1);

    ASSERT_TRUE(backup_real("VELHO"));
    const auto runs = nomes_em(robo("012R3"));
    ASSERT_EQ(runs.size(), 1u) << "renamed with its robot";
    EXPECT_EQ(pastas::tipo(robo("VELHO")), pastas::Tipo::nada);
    const fs::path copia = robo("012R3") / runs[0];
    EXPECT_GT(para_qstring(fs::absolute(copia / fs::relative(fundo, ctrl) / "dados.bin")).size(), 300);
    // What was written above, folder by folder (the served tree is as deep as the copy).
    std::map<std::string, std::string> esperado{{"STARTUP.cod", "check_main_a3 := 'PLC12R3'\r\n"}};
    std::string rel;
    for (const auto& parte : fs::relative(fundo, ctrl)) {
        rel += (rel.empty() ? "" : "/") + parte.string();
        esperado[rel] = "<dir>";
    }
    esperado[rel + "/dados.bin"] = bytes(70000, 'd');
    esperado[rel.substr(0, rel.rfind('/')) + "/meio.txt"] = "meio";
    EXPECT_EQ(arvore(copia), esperado);

    // A newer run pushes it out: nothing of it stays, not even its STARTUP.cod.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(backup_real("012R3"));
    ASSERT_EQ(nomes_em(robo("012R3")).size(), 2u);
    bk::limpar_backups();
    const auto fim = nomes_em(robo("012R3"));
    ASSERT_EQ(fim.size(), 1u);
    EXPECT_NE(fim[0], runs[0]);
    EXPECT_EQ(pastas::tipo(copia), pastas::Tipo::nada);
}

// "Dup.txt" and "dup.txt" in one controller folder: Windows keeps the first and says the second
// collides with it, so the run has gaps and the pruning keeps the earlier whole copy that holds
// "pasta/a.txt"; Linux keeps both.
TEST_F(Windows, NomesQueSoDiferemNaCaixa) {
    const std::string antiga = "20240101_120000";
    apoio::escrever_arquivo(robo("R1") / antiga / "STARTUP.cod", STARTUP);
    apoio::escrever_arquivo(robo("R1") / antiga / "pasta" / "a.txt", "lower");
    max_copies(1);
    apoio::ServidorRoteirizado::Roteiro r;
    r.listagens["/"] = "-rw-r--r-- 1 u g 5 Jan 10 12:00 STARTUP.cod\r\n"
                       "-rw-r--r-- 1 u g 5 Jan 10 12:00 Dup.txt\r\n"
                       "-rw-r--r-- 1 u g 5 Jan 10 12:00 dup.txt\r\n"
                       "drwxr-xr-x 2 u g 0 Jan 10 12:00 Pasta\r\n"
                       "drwxr-xr-x 2 u g 0 Jan 10 12:00 pasta\r\n";
    r.listagens["//Pasta"] = "-rw-r--r-- 1 u g 5 Jan 10 12:00 a.txt\r\n";
    r.listagens["//pasta"] = "-rw-r--r-- 1 u g 5 Jan 10 12:00 a.txt\r\n";
    r.arquivos["//STARTUP.cod"] = STARTUP;
    r.arquivos["//Dup.txt"] = "first";
    r.arquivos["//dup.txt"] = "second";
    r.arquivos["//Pasta/a.txt"] = "upper";
    r.arquivos["//pasta/a.txt"] = "lower";
    servidores.push_back(std::make_unique<apoio::ServidorRoteirizado>(std::move(r), "127.0.0.1"));
    ASSERT_TRUE(backup(*servidores.back(), "R1"));
    const QStringList l = apoio::drenar_log();
    const auto runs = nomes_em(robo("R1"));
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0], antiga);
    const QString nova = QString::fromStdString(runs[1]);
    EXPECT_TRUE(apoio::sob_wine() ? bk::nome_de_execucao_lacunas(nova) : bk::nome_de_execucao(nova)) << runs[1];
    const auto copia = arvore(robo("R1") / runs[1]);
    bk::limpar_backups();
    EXPECT_EQ(nomes_em(robo("R1")), apoio::sob_wine() ? runs : std::vector<std::string>{runs[1]});
    auto ignorado = [&](const char* nome, const char* pasta) {
        return tem_linha(l, core::i18n::t("log.nome_colide", {{"nome", nome}, {"pasta", pasta}}));
    };
    if (apoio::sob_wine()) {
        EXPECT_EQ(copia, (std::map<std::string, std::string>{
                             {"STARTUP.cod", STARTUP}, {"Dup.txt", "first"}, {"Pasta", "<dir>"}, {"Pasta/a.txt", "upper"}}));
        EXPECT_TRUE(ignorado("dup.txt", "/"));
        EXPECT_TRUE(ignorado("pasta", "/"));
        EXPECT_TRUE(tem_linha(l, QStringLiteral("[WARNING]")));
    } else {
        EXPECT_EQ(copia.size(), 7u);
        EXPECT_EQ(copia.at("dup.txt"), "second");
        EXPECT_EQ(copia.at("pasta/a.txt"), "lower");
        EXPECT_FALSE(ignorado("dup.txt", "/"));
    }
}

// A controller that calls itself "012R3" while its robot folder is "012r3": the folder and the
// record take the controller's letter case, on Windows too (where both names are one folder).
TEST_F(Windows, RenomearQueSoMudaACaixa) {
    apoio::ServidorRoteirizado::Roteiro r;
    r.listagens["/"] = "-rw-r--r-- 1 u g 26 Jan 10 12:00 STARTUP.cod\r\n";
    r.arquivos["//STARTUP.cod"] = "check_main_a3 := 'PLC12R3'\r\n";
    servidores.push_back(std::make_unique<apoio::ServidorRoteirizado>(std::move(r), "127.0.0.1"));
    renomear_na_config(servidores.back()->endereco(), "012r3");
    apoio::escrever_arquivo(robo("012r3") / "20240101_120000" / "STARTUP.cod", "old");
    ASSERT_TRUE(backup(*servidores.back(), "012r3"));
    const QStringList l = apoio::drenar_log();
    EXPECT_TRUE(tem_linha(l, core::i18n::t("log.renomeado", {{"nome", "012r3"}, {"ip", servidores.back()->endereco()}, {"novo", "012R3"}})))
        << l.join('\n').toStdString();
    EXPECT_EQ(nomes_em(destino / "A"), std::vector<std::string>{"012R3"});
    EXPECT_EQ(nomes_em(robo("012R3")).size(), 2u);
    auto trava = cfg::trava_dados();
    EXPECT_EQ(cfg::config()["areas"][0]["robots"][0]["name"], "012R3");
}

#ifdef _WIN32
// A file of an old run held open by another program: that run cannot go, every other robot's
// folder is still pruned, the failure names it, and the next pruning, once the file is
// closed, finishes the job. What stays meanwhile is never taken for a copy.
TEST_F(Windows, ArquivoAbertoNaoParaAsOutrasPastas) {
    max_copies(1);
    for (const char* r : {"R1", "R2", "R3"})
        for (const char* run : {"20240101_120000", "20240102_120000"})
            apoio::escrever_arquivo(robo(r) / run / "STARTUP.cod", "x");
    const fs::path presa = robo("R2") / "20240101_120000";
    HANDLE h = CreateFileW((presa / "STARTUP.cod").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    bool falhou = false;
    try {
        bk::limpar_backups();
    } catch (const bk::ErroLimpeza& e) {
        falhou = true;
        EXPECT_TRUE(e.pasta.startsWith(para_qstring(presa))) << e.pasta.toStdString();
    }
    CloseHandle(h);
    EXPECT_TRUE(falhou);
    EXPECT_EQ(nomes_em(robo("R1")), std::vector<std::string>{"20240102_120000"});
    EXPECT_EQ(nomes_em(robo("R3")), std::vector<std::string>{"20240102_120000"});
    for (const auto& n : nomes_em(robo("R2"))) {
        if (n != "20240102_120000") {
            EXPECT_FALSE(bk::nome_de_execucao(QString::fromStdString(n))) << n;
        }
    }
    bk::limpar_backups();
    EXPECT_EQ(nomes_em(robo("R2")), std::vector<std::string>{"20240102_120000"});
}
#endif
