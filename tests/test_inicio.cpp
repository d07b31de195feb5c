// The built program, started as a user would start it, with a temporary home.
#include "tests/support/apoio.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

namespace {

class Inicio : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;
    QProcess proc;
    void SetUp() override {
        amb.unset("LC_ALL");
        amb.unset("LC_CTYPE");
        amb.set("LANG", "pt_BR.UTF-8");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc.setProcessEnvironment(env);
        proc.setProgram(QString::fromStdString((apoio::pasta_bin() / apoio::programa("quorvex")).string()));
    }
    void TearDown() override {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    // A first start checks for an update on the build's host: run the program in a network
    // namespace of its own, so the check stays on this machine. False where none can be made.
    bool sem_rede() {
        QProcess sonda;
        sonda.start("unshare", {"-rn", "true"});
        if (!sonda.waitForFinished(5000) || sonda.exitStatus() != QProcess::NormalExit || sonda.exitCode() != 0)
            return false;
        proc.setArguments(QStringList{"-rn", proc.program()} + proc.arguments());
        proc.setProgram("unshare");
        return true;
    }
    std::filesystem::path config() const { return amb.dados() / "config.json"; }
    std::string log() const { return apoio::ler_arquivo(amb.dados() / "backup_comau.log"); }
};

TEST_F(Inicio, FirstStartWritesConfigAndLogsStart) {
    sem_rede();
    proc.start();
    ASSERT_TRUE(proc.waitForStarted(5000));
    const bool iniciou = QTest::qWaitFor([&] { return log().find("[INFO] ") != std::string::npos; }, 20000);
    EXPECT_TRUE(iniciou) << proc.readAllStandardError().toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running);
    const std::string cfg = apoio::ler_arquivo(config());
    EXPECT_NE(cfg.find("\"idioma\": \"pt_BR\""), std::string::npos) << cfg;
    // The start line is the Portuguese text of the key, the only line of a first start.
    const std::string linhas = log();
    EXPECT_EQ(std::count(linhas.begin(), linhas.end(), '\n'), 1) << linhas;
    EXPECT_NE(linhas.find("[INFO] Aplica"), std::string::npos) << linhas;
}

TEST_F(Inicio, ExistingConfigIsLoadedAndNotRewritten) {
    const std::string cfg =
        R"({"idioma": "en", "log": {"nivel": "INFO", "arquivo": "x.log"}, "atualizacao": {"verificar_ao_iniciar": false}})";
    apoio::escrever_arquivo(config(), cfg);
    proc.start();
    ASSERT_TRUE(proc.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return apoio::ler_arquivo(amb.dados() / "x.log").find("Application started.") != std::string::npos;
    }, 20000));
    EXPECT_EQ(apoio::ler_arquivo(config()), cfg);
}

TEST_F(Inicio, MigrationNoteIsLoggedUnchangedBeforeTheStartLine) {
    // A copy of the program in a folder of its own, whose name holds a per cent sign and braces,
    // with an older configuration beside it.
    namespace fs = std::filesystem;
    const fs::path prog = amb.raiz() / "Prog 100% {x}";
    fs::create_directories(prog / "i18n");
    fs::copy_file(apoio::pasta_bin() / apoio::programa("quorvex"), prog / apoio::programa("quorvex"));
    for (const auto& e : fs::directory_iterator(apoio::pasta_bin() / "i18n"))
        fs::copy_file(e.path(), prog / "i18n" / e.path().filename());
    const std::string antigo = R"({"idioma": "en", "atualizacao": {"verificar_ao_iniciar": false}})";
    apoio::escrever_arquivo(prog / "config.json", antigo);
    proc.setProgram(QString::fromStdString((prog / apoio::programa("quorvex")).string()));
    proc.start();
    ASSERT_TRUE(proc.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log().find("Application started.") != std::string::npos; }, 20000))
        << proc.readAllStandardError().toStdString();
    const QStringList linhas =
        QString::fromStdString(log()).split(QString::fromStdString(apoio::linhas_do_sistema("\n")), Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 2) << log();
    const QString nota = QStringLiteral("Configuracao migrada de ") + QString::fromStdString((prog / "config.json").string()) +
                         QStringLiteral(" para ") + QString::fromStdString(config().string()) + QStringLiteral(".");
    EXPECT_TRUE(linhas[0].endsWith(QStringLiteral(" [INFO] ") + nota)) << linhas[0].toStdString();
    EXPECT_TRUE(linhas[1].endsWith(QStringLiteral(" [INFO] Application started."))) << linhas[1].toStdString();
    EXPECT_EQ(apoio::ler_arquivo(prog / "config.json"), antigo);
}

TEST_F(Inicio, InvalidConfigEndsWithExitCodeOneAndLeavesFile) {
    // Deep nesting once overflowed the stack at load; a NUL once ended the file early; a huge
    // number once put its own digits on standard error.
    const std::string fundo = std::string(100000, '[') + std::string(100000, ']');
    const std::string casos[] = {"[1, 2]",
                                 "{\"a\": ",
                                 "\xEF\xBB\xBF{}",
                                 "{\"a\": \"\xff\"}",
                                 "{\"x\": " + fundo + "}",
                                 "{\"x\": " + fundo + ", \"idioma\": \"en\"}",
                                 std::string("{\"idioma\": \"en\"}\0 {\"x\": [", 22),
                                 "{\"idioma\": \"en\", \"x\": " + std::string(1000000, '9') + "}"};
    for (const std::string& bytes : casos) {
        apoio::escrever_arquivo(config(), bytes);
        proc.start();
        ASSERT_TRUE(proc.waitForFinished(20000));
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 1);
        const std::string erro = proc.readAllStandardError().toStdString();
        EXPECT_NE(erro.find(config().string()), std::string::npos) << erro.substr(0, 300);
        EXPECT_LT(erro.size(), config().string().size() + 300) << erro.substr(0, 300);
        EXPECT_EQ(erro.find("999"), std::string::npos) << erro.substr(0, 300);
        EXPECT_EQ(apoio::ler_arquivo(config()), bytes);
        EXPECT_FALSE(std::filesystem::exists(amb.dados() / "backup_comau.log"));
    }
}

// A display of its own for one test. /tmp is shared with other jobs (network namespaces too),
// so the number is taken through its lock file, far above the numbers -displayfd hands out, and
// the server counts as ours only when the lock names it and it answers.
class TelaVirtual {
public:
    TelaVirtual() {
        for (int tentativa = 0; tentativa < 10 && nome_.isEmpty(); ++tentativa) {
            const int n = 300 + static_cast<int>((QCoreApplication::applicationPid() * 7 + tentativa * 37) % 600);
            const QString trava = QStringLiteral("/tmp/.X%1-lock").arg(n);
            if (QFile::exists(trava))
                continue;
            xvfb_.start("Xvfb", {QStringLiteral(":%1").arg(n), "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
            if (!xvfb_.waitForStarted(5000))
                return;
            const QString nome = QStringLiteral(":%1").arg(n);
            const bool pronto = QTest::qWaitFor([&] {
                if (xvfb_.state() == QProcess::NotRunning)
                    return true;
                QFile f(trava);
                if (!f.open(QIODevice::ReadOnly) || f.readAll().trimmed().toLongLong() != xvfb_.processId())
                    return false;
                QProcess x;
                x.start("xwininfo", {"-display", nome, "-root"});
                return x.waitForFinished(5000) && x.exitCode() == 0;
            }, 20000);
            if (pronto && xvfb_.state() == QProcess::Running)
                nome_ = nome;
            else
                parar();
        }
    }
    ~TelaVirtual() { parar(); }
    QString nome() const { return nome_; }  // empty when no server could be had
    // The id of the top-level window titled `titulo`, or an empty text.
    QString janela(const QString& titulo) const {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C.UTF-8");  // titles in UTF-8 (the only locale this machine has)
        x.setProcessEnvironment(env);
        x.start("xwininfo", {"-display", nome_, "-root", "-children"});
        x.waitForFinished(5000);
        for (const QString& l : QString::fromUtf8(x.readAllStandardOutput()).split('\n'))
            if (l.contains(QLatin1Char('"') + titulo + QStringLiteral("\":")))
                return l.trimmed().section(QLatin1Char(' '), 0, 0);
        return {};
    }
    // Gives the window the keyboard and presses Return (the box's one button).
    bool enter(const QString& id) const {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", nome_);
        x.setProcessEnvironment(env);
        x.start("xdotool", {"windowfocus", "--sync", id, "key", "Return"});
        return x.waitForFinished(10000) && x.exitCode() == 0;
    }

private:
    QProcess xvfb_;
    QString nome_;
    void parar() {
        if (xvfb_.state() == QProcess::NotRunning)
            return;
        xvfb_.terminate();  // so that it removes its socket and lock
        if (!xvfb_.waitForFinished(5000)) {
            xvfb_.kill();
            xvfb_.waitForFinished(5000);
        }
    }
};

TEST_F(Inicio, FailedStartShowsABoxOnADisplayThenEndsWithExitCodeOne) {
    SOMENTE_LINUX("the program under Xvfb");
    for (const char* ferramenta : {"Xvfb", "xwininfo", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(ferramenta)).isEmpty())
            GTEST_SKIP() << ferramenta << " is missing (scripts/setup installs it)";
    TelaVirtual tela;
    ASSERT_FALSE(tela.nome().isEmpty()) << "no Xvfb display of our own";
    QProcessEnvironment env = proc.processEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    env.insert("DISPLAY", tela.nome());
    proc.setProcessEnvironment(env);

    // The language of a file that cannot be read is not known: the system's (LANG, Portuguese).
    const struct {
        std::string config;
        const char* titulo;
        std::string nomeado;
    } casos[] = {
        {R"({"idioma": "en",, "areas": []})", "O Quorvex não pode iniciar", config().string()},
        {"\xEF\xBB\xBF{\"idioma\": \"en\"}", "O Quorvex não pode iniciar", config().string()},
        {R"([{"idioma": "en"}])", "O Quorvex não pode iniciar", config().string()},
        {R"({"idioma": "es", "log": {"arquivo": "sem/pasta.log"}})", "Quorvex no puede iniciarse",
         (amb.dados() / "sem" / "pasta.log").string()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.config);
        apoio::escrever_arquivo(config(), c.config);
        proc.start();
        ASSERT_TRUE(proc.waitForStarted(5000));
        QString id;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            id = tela.janela(QString::fromUtf8(c.titulo));
            return !id.isEmpty() || proc.state() == QProcess::NotRunning;
        }, 20000));
        ASSERT_FALSE(id.isEmpty()) << "no box; " << proc.readAllStandardError().toStdString();
        QTest::qWait(300);
        EXPECT_EQ(proc.state(), QProcess::Running) << "the box waits for the operator";
        EXPECT_TRUE(tela.enter(id));
        ASSERT_TRUE(proc.waitForFinished(10000));
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 1);
        const std::string erro = proc.readAllStandardError().toStdString();
        EXPECT_NE(erro.find("Quorvex: "), std::string::npos) << erro;
        EXPECT_NE(erro.find(c.nomeado), std::string::npos) << erro;
        EXPECT_EQ(apoio::ler_arquivo(config()), c.config);
    }
}

TEST_F(Inicio, FirstStartPrintsNoGLibWarning) {
    // The update check at a first start ends its thread after using Qt Network.
    if (!sem_rede())
        GTEST_SKIP() << "no network namespace here (unshare -rn)";
    proc.start();
    ASSERT_TRUE(proc.waitForStarted(5000));
    // The check starts 3 s after the window and fails at once without a network.
    const bool verificou = QTest::qWaitFor([&] { return log().find("[WARNING] ") != std::string::npos; }, 20000);
    EXPECT_TRUE(verificou) << log();
    QTest::qWait(1000);  // the thread's end comes after its report
    EXPECT_EQ(proc.state(), QProcess::Running);
    proc.kill();
    proc.waitForFinished(5000);
    const std::string erro = proc.readAllStandardError().toStdString();
    EXPECT_EQ(erro.find("GLib"), std::string::npos) << erro;
}

TEST_F(Inicio, UnopenableLogFileEndsWithExitCodeOne) {
    apoio::escrever_arquivo(config(), R"({"idioma": "en", "log": {"arquivo": "sem/pasta.log"}})");
    proc.start();
    ASSERT_TRUE(proc.waitForFinished(20000));
    EXPECT_EQ(proc.exitCode(), 1);
}

}  // namespace
