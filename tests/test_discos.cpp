// Copies onto disks other than the system's own, as operators plug them in: an NTFS disk mounted
// by ntfs-3g with windows_names (as desktops mount them) and an exFAT disk through FUSE, each an
// image file mounted in a mount namespace of a child process; and the rename that never
// replaces where a file system has neither the no-replace flag nor hard links, under fault
// injection.
#include "core/backup.h"
#include "core/config.h"
#include "core/execucao.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/pastas.h"
#include "platform/texto_erro.h"
#include "tests/support/apoio.h"
#include "tests/support/servidor_ftp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
namespace bk = core::backup;
namespace cfg = core::config;
namespace pastas = plataforma::pastas;

namespace {

#ifndef _WIN32
// Runs `filtro`, a child test of this program, under `programa` (unshare, strace) with `env`
// added; its own skip becomes the parent's.
void filho(const QString& programa, QStringList args, const char* filtro,
           const std::map<QString, QString>& env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [k, v] : env)
        e.insert(k, v);
    // LeakSanitizer cannot work under ptrace: a traced child of a sanitizer build checks no leaks.
    const QString asan = e.value("ASAN_OPTIONS");
    e.insert("ASAN_OPTIONS", asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    QProcess p;
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    args << QCoreApplication::applicationFilePath() << "--gtest_also_run_disabled_tests"
         << QStringLiteral("--gtest_filter=%1").arg(filtro);
    p.start(programa, args);
    const bool acabou = p.waitForFinished(180000);
    const std::string saida = p.readAll().toStdString();
    ASSERT_TRUE(acabou) << saida;
    const auto pulou = saida.find("SKIPPED ] 1 test");
    if (pulou != std::string::npos) {
        const auto motivo = saida.find("Skipped\n");
        GTEST_SKIP() << (motivo != std::string::npos ? saida.substr(motivo + 8, saida.find('\n', motivo + 8) - motivo - 8)
                                                     : saida);
    }
    EXPECT_EQ(p.exitCode(), 0) << saida;
    EXPECT_NE(saida.find("[  PASSED  ] 1 test"), std::string::npos) << saida;
}

std::map<std::string, std::string> arvore(const fs::path& raiz) {
    std::map<std::string, std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(raiz))
        r[fs::relative(e.path(), raiz).generic_string()] = e.is_directory() ? std::string("<dir>") : apoio::ler_arquivo(e.path());
    return r;
}

std::vector<std::string> nomes_em(const fs::path& p) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(p))
        r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

bool tem_linha(const QStringList& l, const QString& texto) {
    return std::any_of(l.begin(), l.end(), [&](const QString& s) { return s.endsWith(texto); });
}

int rodar(const QString& programa, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, args);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
#endif

}  // namespace

// ---- a Windows-formatted and an exFAT disk ----

// A controller file whose name the disk refuses is skipped with a WARNING naming it and is a gap:
// the rest is copied, the run is "<stamp>.lacunas", and the pruning keeps the older whole copy.
TEST(Discos, NomesQueODiscoRecusa) {
    SOMENTE_LINUX("NTFS and exFAT images mounted through FUSE");
#ifndef _WIN32
    if (QProcess::execute("/usr/bin/unshare", {"-m", "/bin/true"}) != 0)
        GTEST_SKIP() << "no mount namespace can be made here (unshare -m needs root)";
    for (const char* disco : {"ntfs", "exfat"}) {
        SCOPED_TRACE(disco);
        apoio::AmbienteTemp amb;
        filho("/usr/bin/unshare", {"-m", "--propagation", "private"}, "DiscosFilho.DISABLED_NomesRecusados",
              {{"QUORVEX_TESTE_DISCO", disco}, {"QUORVEX_TESTE_MONTAGEM", QString::fromStdString(amb.raiz().string())}});
        if (testing::Test::IsSkipped())
            return;
    }
#endif
}

#ifndef _WIN32
TEST(DiscosFilho, DISABLED_NomesRecusados) {
    const char* disco = std::getenv("QUORVEX_TESTE_DISCO");
    const char* pasta = std::getenv("QUORVEX_TESTE_MONTAGEM");
    if (!disco || !pasta)
        GTEST_SKIP() << "runs only as the child of Discos.NomesQueODiscoRecusa";
    const bool ntfs = std::string(disco) == "ntfs";
    const fs::path raiz(pasta), imagem = raiz / "disco.img", montagem = raiz / "disco";
    fs::create_directories(montagem);
    apoio::escrever_arquivo(imagem, "");
    fs::resize_file(imagem, 32 << 20);
    if (ntfs) {
        ASSERT_EQ(rodar("/usr/sbin/mkntfs", {"-F", "-f", "-q", QString::fromStdString(imagem.string())}), 0);
        if (rodar("/usr/bin/ntfs-3g", {"-o", "windows_names", QString::fromStdString(imagem.string()),
                                       QString::fromStdString(montagem.string())}) != 0)
            GTEST_SKIP() << "ntfs-3g cannot mount here (no FUSE)";
    } else {
        ASSERT_EQ(rodar("/usr/sbin/mkfs.exfat", {QString::fromStdString(imagem.string())}), 0);
        // exfat-fuse wants a block device: a loop device, let go at once so that it goes with
        // the mount.
        QProcess l;
        l.start("/usr/sbin/losetup", {"-f", "--show", QString::fromStdString(imagem.string())});
        if (!l.waitForFinished(60000) || l.exitCode() != 0)
            GTEST_SKIP() << "no loop device for the exFAT image";
        const QString dispositivo = QString::fromLocal8Bit(l.readAllStandardOutput()).trimmed();
        const int montou = rodar("/usr/sbin/mount.exfat-fuse", {dispositivo, QString::fromStdString(montagem.string())});
        rodar("/usr/sbin/losetup", {"-d", dispositivo});
        if (montou != 0)
            GTEST_SKIP() << "exfat-fuse cannot mount here (no FUSE)";
    }
    struct Desmontar {
        fs::path m;
        ~Desmontar() { rodar("/usr/bin/umount", {QString::fromStdString(m.string())}); }
    } desmontar{montagem};

    const fs::path destino = montagem / "backups", ctrl = raiz / "ctrl";
    {
        auto trava = cfg::trava_dados();
        cfg::config() = apoio::config_de_teste(destino, 10);
        cfg::config()["backup"]["max_copies"] = 1;
    }
    core::log::setup_log();
    core::i18n::carregar(QStringLiteral("en"));
    apoio::drenar_log();
    const std::map<std::string, std::string> inteira = {
        {"STARTUP.cod", "PROGRAM startup\r\n"}, {"a.txt", "lower"}, {"sys/one.var", std::string(70000, 'v')}};
    for (const auto& [n, b] : inteira)
        apoio::escrever_arquivo(ctrl / n, b);
    apoio::ServidorFtp srv(ctrl, {.endereco = "127.0.0.2"});
    const fs::path robo = destino / "A" / "R1";
    auto backup = [&] { return bk::interno::backup_robo("A", {"R1", srv.endereco(), "", ""}, {}, srv.porta()); };

    ASSERT_TRUE(backup());
    const auto primeira = nomes_em(robo);
    ASSERT_EQ(primeira.size(), 1u);
    ASSERT_TRUE(bk::nome_de_execucao(QString::fromStdString(primeira[0]))) << primeira[0];

    // Names each disk refuses; "A.txt" beside "a.txt" is one name on exFAT, which folds case.
    const std::vector<std::string> recusados =
        ntfs ? std::vector<std::string>{"CON.VAR", "a|b.pdl", "q?.pdl", "trailing.", "pasta|x"}
             : std::vector<std::string>{"a|b.pdl", "q?.pdl", "pasta|x"};
    for (const char* n : {"CON.VAR", "a|b.pdl", "q?.pdl", "trailing.", "A.txt", "sys/dentro.var"})
        apoio::escrever_arquivo(ctrl / n, std::string("bytes of ") + n);
    apoio::escrever_arquivo(ctrl / "pasta|x" / "f.txt", "in a refused folder");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    apoio::drenar_log();
    ASSERT_TRUE(backup());
    const QStringList log = apoio::drenar_log();
    auto runs = nomes_em(robo);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(bk::nome_de_execucao_lacunas(QString::fromStdString(runs[1]))) << runs[1];
    std::map<std::string, std::string> esperada = {{"STARTUP.cod", "PROGRAM startup\r\n"}, {"a.txt", "lower"},
                                                   {"sys", "<dir>"}, {"sys/one.var", std::string(70000, 'v')},
                                                   {"sys/dentro.var", "bytes of sys/dentro.var"}};
    for (const char* n : {"CON.VAR", "a|b.pdl", "q?.pdl", "trailing.", "A.txt"})
        if (std::find(recusados.begin(), recusados.end(), n) == recusados.end())
            esperada[n] = std::string("bytes of ") + n;
    const auto obtida = arvore(robo / runs[1]);
    // On exFAT the one of "A.txt" and "a.txt" that the listing gave first; the other is the gap.
    const std::string colide = obtida.count("A.txt") ? "a.txt" : "A.txt";
    if (!ntfs)
        esperada.erase(colide);
    EXPECT_EQ(obtida, esperada);
    // ntfs-3g refuses with EINVAL, exFAT through FUSE with ENOENT: the reason is the system's.
    const QString motivo = QString::fromStdString(plataforma::texto_errno(ntfs ? EINVAL : ENOENT));
    for (const std::string& n : recusados)
        EXPECT_TRUE(tem_linha(log, core::i18n::t("log.nome_recusado",
                                                 {{"nome", QString::fromStdString(n)}, {"pasta", "/"}, {"erro", motivo}})))
            << n << "\n" << log.join('\n').toStdString();
    if (!ntfs) {
        EXPECT_TRUE(tem_linha(log, core::i18n::t("log.nome_colide", {{"nome", QString::fromStdString(colide)}, {"pasta", "/"}})))
            << log.join('\n').toStdString();
    }

    // The pruning at max_copies 1 keeps the whole copy beside the newest one; once a whole run
    // comes again both older ones go.
    bk::limpar_backups();
    EXPECT_EQ(nomes_em(robo), runs);
    EXPECT_EQ(arvore(robo / runs[0]).at("sys/one.var"), std::string(70000, 'v'));
    for (const std::string& n : recusados)
        fs::remove_all(ctrl / n);
    fs::remove(ctrl / "A.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(backup());
    runs = nomes_em(robo);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(bk::nome_de_execucao(QString::fromStdString(runs[2]))) << runs[2];
    bk::limpar_backups();
    EXPECT_EQ(nomes_em(robo), std::vector<std::string>{runs[2]});
}
#endif

// ---- the rename where the file system has neither the no-replace flag nor hard links ----

// Under strace the flag answers EINVAL and hard links EPERM, and each plain rename waits a while:
// a name taken before is refused and kept whole, a new one arrives, and an entry that appears
// under the name while the rename waits is never replaced or merged into.
TEST(Discos, RenomearSemOpcaoNemLinksNuncaSubstitui) {
    SOMENTE_LINUX("strace fault injection");
#ifndef _WIN32
    if (QProcess::execute("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}) != 0)
        GTEST_SKIP() << "strace cannot trace processes here";
    apoio::AmbienteTemp amb;
    filho("/usr/bin/strace",
          {"-f", "-o", "/dev/null", "-e", "inject=renameat2:error=EINVAL", "-e", "inject=link,linkat:error=EPERM",
           "-e", "inject=rename,renameat:delay_enter=1500000"},
          "DiscosFilho.DISABLED_RenomearSemOpcao", {{"QUORVEX_TESTE_MONTAGEM", QString::fromStdString(amb.raiz().string())}});
#endif
}

#ifndef _WIN32
TEST(DiscosFilho, DISABLED_RenomearSemOpcao) {
    const char* pasta = std::getenv("QUORVEX_TESTE_MONTAGEM");
    if (!pasta)
        GTEST_SKIP() << "runs only as the child of Discos.RenomearSemOpcaoNemLinksNuncaSubstitui";
    const fs::path d(pasta);
    apoio::escrever_arquivo(d / "nosso", "ours");
    apoio::escrever_arquivo(d / "antigo", "old contents");
    EXPECT_THROW(pastas::renomear(d / "nosso", d / "antigo"), pastas::ErroExistente);
    EXPECT_EQ(apoio::ler_arquivo(d / "antigo"), "old contents");
    EXPECT_EQ(apoio::ler_arquivo(d / "nosso"), "ours");
    fs::create_directories(d / "pasta_nossa" / "dentro");
    fs::create_directories(d / "pasta_antiga");
    EXPECT_THROW(pastas::renomear(d / "pasta_nossa", d / "pasta_antiga"), pastas::ErroExistente);
    EXPECT_TRUE(fs::is_empty(d / "pasta_antiga"));

    pastas::renomear(d / "nosso", d / "novo");
    EXPECT_EQ(apoio::ler_arquivo(d / "novo"), "ours");
    EXPECT_FALSE(fs::exists(d / "nosso"));
    pastas::renomear(d / "pasta_nossa", d / "pasta_nova");
    EXPECT_TRUE(fs::is_directory(d / "pasta_nova" / "dentro"));

    // Another writer makes the name, exclusively, while the rename waits: whichever took the
    // name first keeps it, and nothing either wrote is lost.
    struct Caso {
        const char* nome;
        bool pasta;
    };
    for (const Caso c : {Caso{"corrida", false}, Caso{"pasta_corrida", true}}) {
        SCOPED_TRACE(c.nome);
        const fs::path de = d / (std::string(c.nome) + ".de"), para = d / c.nome;
        c.pasta ? (void)fs::create_directories(de / "nosso") : apoio::escrever_arquivo(de, "ours");
        std::atomic<bool> terminou{false}, antes{false};
        bool criou = false;
        std::thread outro([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            antes = !terminou;
            if (c.pasta) {
                criou = ::mkdir(para.c_str(), 0777) == 0;
            } else {
                const int fd = ::open(para.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                criou = fd >= 0 && ::write(fd, "theirs", 6) == 6 && ::close(fd) == 0;
            }
        });
        bool renomeou = true;
        try {
            pastas::renomear(de, para);
        } catch (const pastas::ErroExistente&) {
            renomeou = false;
        }
        terminou = true;
        outro.join();
        ASSERT_TRUE(antes) << "the other writer came after the rename ended";
        EXPECT_NE(criou, renomeou) << "both took the name";
        if (criou) {
            EXPECT_TRUE(c.pasta ? fs::is_empty(para) : apoio::ler_arquivo(para) == "theirs");
            EXPECT_TRUE(c.pasta ? fs::is_directory(de / "nosso") : apoio::ler_arquivo(de) == "ours");
        } else {
            EXPECT_TRUE(c.pasta ? fs::is_directory(para / "nosso") : apoio::ler_arquivo(para) == "ours");
        }
    }
}
#endif
