#include "core/config.h"
#include "core/log.h"
#include "tests/support/apoio.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <ctime>
#include <thread>

namespace lg = core::log;
using core::config::json;

namespace {

class Log : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;
    void configurar(const json& log) {
        auto trava = core::config::trava_dados();
        core::config::config() = json::object();
        if (!log.is_null())
            core::config::config()["log"] = log;
    }
    QStringList drenar() { return apoio::drenar_log(); }
    void SetUp() override { drenar(); }
    void TearDown() override {
        configurar(json{{"arquivo", nullptr}});
        lg::setup_log();  // closes the file of the test
        drenar();
    }
    std::string arquivo_padrao() { return apoio::ler_arquivo(amb.dados() / "backup_comau.log"); }
};

TEST_F(Log, DefaultsWithoutLogEntry) {
    configurar(nullptr);
    lg::setup_log();
    EXPECT_EQ(lg::nivel(), lg::NIVEL_INFO);
    lg::info("primeira");
    lg::debug("oculta");
    const QStringList q = drenar();
    ASSERT_EQ(q.size(), 1);
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(
        R"([0-3][0-9]/[01][0-9]/[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9] \[INFO\] primeira)"));
    EXPECT_TRUE(forma.match(q[0]).hasMatch()) << q[0].toStdString();
    EXPECT_EQ(arquivo_padrao(), apoio::linhas_do_sistema(q[0].toStdString() + "\n"));
}

TEST_F(Log, LevelNames) {
    const std::pair<json, int> casos[] = {
        {"debug", lg::NIVEL_DEBUG}, {"warning", lg::NIVEL_WARNING}, {"Warn", lg::NIVEL_WARNING}, {"ERROR", lg::NIVEL_ERROR},
        {"critical", lg::NIVEL_CRITICAL}, {"FATAL", lg::NIVEL_CRITICAL}, {"NOTSET", lg::NIVEL_WARNING},
        {"verbose", lg::NIVEL_INFO}, {10, lg::NIVEL_INFO}, {nullptr, lg::NIVEL_INFO}};
    for (const auto& [nome, esperado] : casos) {
        configurar(json{{"nivel", nome}, {"arquivo", ""}});
        lg::setup_log();
        EXPECT_EQ(lg::nivel(), esperado) << nome.dump();
    }
}

TEST_F(Log, WarningThresholdDropsInfoFromBothDestinations) {
    configurar(json{{"nivel", "warning"}});
    lg::setup_log();
    lg::info("info");
    lg::warning("aviso");
    lg::error("erro");
    const QStringList q = drenar();
    ASSERT_EQ(q.size(), 2);
    EXPECT_TRUE(q[0].endsWith("[WARNING] aviso"));
    EXPECT_TRUE(q[1].endsWith("[ERROR] erro"));
    EXPECT_EQ(arquivo_padrao(), apoio::linhas_do_sistema((q[0] + "\n" + q[1] + "\n").toStdString()));
}

TEST_F(Log, NoFileWhenNameEmptyOrNull) {
    for (const json& a : {json(""), json(nullptr)}) {
        configurar(json{{"arquivo", a}});
        lg::setup_log();
        lg::info("so fila");
        EXPECT_EQ(drenar().size(), 1);
        EXPECT_FALSE(std::filesystem::exists(amb.dados() / "backup_comau.log"));
    }
}

TEST_F(Log, AppendsToExistingFileAndKeepsMessagesUnchanged) {
    const auto caminho = amb.raiz() / "abs.log";
    apoio::escrever_arquivo(caminho, "antes\n");
    configurar(json{{"arquivo", caminho.string()}});
    lg::setup_log();
    lg::info("100% {nome} {{x}} ção");
    const QStringList q = drenar();
    ASSERT_EQ(q.size(), 1);
    EXPECT_TRUE(q[0].endsWith(QString::fromUtf8("[INFO] 100% {nome} {{x}} ção")));
    EXPECT_EQ(apoio::ler_arquivo(caminho), "antes\n" + apoio::linhas_do_sistema(q[0].toStdString() + "\n"));
}

TEST_F(Log, ExceptionEntryCarriesTrace) {
    configurar(json{{"arquivo", "t.log"}});
    lg::setup_log();
    try {
        throw std::runtime_error("falhou aqui");
    } catch (...) {
        lg::exception("erro inesperado");
    }
    const QStringList q = drenar();
    ASSERT_EQ(q.size(), 1);
    const QStringList linhas = q[0].split('\n');
    ASSERT_GE(linhas.size(), 2);
    EXPECT_TRUE(linhas[0].endsWith("[ERROR] erro inesperado"));
    EXPECT_TRUE(q[0].contains("falhou aqui"));
    EXPECT_EQ(apoio::ler_arquivo(amb.dados() / "t.log"), apoio::linhas_do_sistema(q[0].toStdString() + "\n"));
}

TEST_F(Log, ControlCharactersInValuesNeverSplitAnEntry) {
    // A robot name from a hand-edited config.json, put into a message and into an error text.
    const struct {
        QString valor, escrito;
    } casos[] = {
        {QStringLiteral("R1\n01/01/2026 00:00:00 [ERROR] falso"), QStringLiteral("R1\\n01/01/2026 00:00:00 [ERROR] falso")},
        {QStringLiteral("a\r\nb\tc"), QStringLiteral("a\\r\\nb\\tc")},
        {QString(QChar(0x01)) + QChar(0x1b) + QChar(0x7f), QStringLiteral("\\x01\\x1b\\x7f")},
        {QString(QChar(0x85)) + QChar(0x9f), QStringLiteral("\\x85\\x9f")},
        {QString(QChar(0x2028)) + QChar(0x2029), QStringLiteral("\\u{2028}\\u{2029}")},
        {QString::fromUtf8("ção 中文 \\n já escrito"), QString::fromUtf8("ção 中文 \\n já escrito")},
    };
    configurar(json{{"arquivo", "c.log"}});
    lg::setup_log();
    std::string esperado;
    for (const auto& c : casos) {
        lg::warning(QStringLiteral("robo ") + c.valor);
        try {
            throw std::runtime_error(("falhou " + c.valor).toStdString());
        } catch (...) {
            lg::exception(QStringLiteral("erro"));
        }
        const QStringList q = drenar();
        ASSERT_EQ(q.size(), 2);
        EXPECT_TRUE(q[0].endsWith(QStringLiteral("[WARNING] robo ") + c.escrito)) << q[0].toStdString();
        EXPECT_FALSE(q[0].contains('\n'));
        // The trace keeps its own line feed before the error's text, and no other.
        const QStringList linhas = q[1].split('\n');
        ASSERT_EQ(linhas.size(), 2) << q[1].toStdString();
        EXPECT_TRUE(linhas[1].endsWith(QStringLiteral(": falhou ") + c.escrito)) << linhas[1].toStdString();
        esperado += (q[0] + "\n" + q[1] + "\n").toStdString();
    }
    EXPECT_EQ(apoio::ler_arquivo(amb.dados() / "c.log"), apoio::linhas_do_sistema(esperado));
}

TEST_F(Log, CatalogueLogTextsHoldNoControlCharacters) {
    // Messages are escaped whole: a log text of the catalogues may not rely on a line feed.
    for (const char* idioma : {"pt_BR", "en", "es", "zh_CN"}) {
        const json cat = json::parse(apoio::ler_arquivo(apoio::pasta_fontes() / "i18n" / (std::string(idioma) + ".json")));
        int n = 0;
        for (const auto& [chave, texto] : cat.items()) {
            if (chave.rfind("log.", 0) != 0 || !texto.is_string())
                continue;
            ++n;
            const QString q = QString::fromStdString(texto.get<std::string>());
            EXPECT_EQ(lg::escapar_controles(q), q) << idioma << " " << chave;
        }
        EXPECT_GT(n, 10) << idioma;
    }
}

TEST_F(Log, UnopenableFileFailsAndLeavesNoDestination) {
    configurar(json{{"arquivo", "falta/sub/x.log"}});
    EXPECT_THROW(lg::setup_log(), std::system_error);
    lg::error("perdida");
    EXPECT_TRUE(drenar().isEmpty());
    std::filesystem::create_directories(amb.dados() / "pasta.log");
    configurar(json{{"arquivo", "pasta.log"}});
    EXPECT_THROW(lg::setup_log(), std::system_error);
}

TEST_F(Log, ArquivoNumaPastaComLetrasNaoAsciiComAHoraLocal) {
    SOMENTE_WINDOWS("the log file through _wfopen and its time through localtime_s");
    // The C runtime reads a TZ variable as its own zone rule; Windows has none of its own (Wine
    // passes the Linux one through), so the system's zone decides, as on Windows.
    amb.unset("TZ");
    tzset();
    const std::filesystem::path appdata = amb.raiz() / QString::fromUtf8("Dados Ação Ünï 中文").toStdWString();
    amb.set("APPDATA", apoio::utf8(appdata));
    configurar(json{{"arquivo", "registro ção.log"}});
    lg::setup_log();
    const QDateTime antes = QDateTime::currentDateTime();
    lg::info(QString::fromUtf8("entrada ção"));
    const QDateTime depois = QDateTime::currentDateTime();
    ASSERT_EQ(drenar().size(), 1);
    const auto arquivo = appdata / "Pendral" / "Quorvex" / QString::fromUtf8("registro ção.log").toStdWString();
    ASSERT_TRUE(std::filesystem::is_regular_file(arquivo));
    const QString linha = QString::fromStdString(apoio::ler_arquivo(arquivo));
    EXPECT_TRUE(linha.endsWith(QString::fromUtf8(" [INFO] entrada ção\r\n"))) << linha.toStdString();
    // The time of the line is the local time of the entry (this run's zone is away from UTC).
    const QDateTime hora = QDateTime::fromString(linha.left(19), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    ASSERT_TRUE(hora.isValid()) << linha.toStdString();
    EXPECT_GE(hora, antes.addMSecs(-antes.time().msec()));
    EXPECT_LE(hora, depois);
    EXPECT_NE(antes.offsetFromUtc(), 0) << "the Windows run gives this test a zone away from UTC (TZ)";
}

TEST_F(Log, ConcurrentEntriesStayWhole) {
    configurar(json{{"arquivo", "c.log"}});
    lg::setup_log();
    const int por_thread = 300;
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([i] {
            for (int k = 0; k < por_thread; ++k)
                lg::info(QStringLiteral("thread %1 entrada %2 ").arg(i).arg(k) + QString(200, QChar('x' + i)));
        });
    for (auto& t : ts)
        t.join();
    const QStringList q = drenar();
    EXPECT_EQ(q.size(), 4 * por_thread);
    const QString arquivo = QString::fromStdString(apoio::ler_arquivo(amb.dados() / "c.log"));
    QStringList linhas = arquivo.split(QString::fromStdString(apoio::linhas_do_sistema("\n")));
    ASSERT_EQ(linhas.takeLast(), "");
    ASSERT_EQ(linhas.size(), 4 * por_thread);
    static const QRegularExpression inteira(QRegularExpression::anchoredPattern(
        R"(.{19} \[INFO\] thread ([0-3]) entrada [0-9]+ (x{200}|y{200}|z{200}|\{{200}))"));
    for (const QString& l : linhas)
        ASSERT_TRUE(inteira.match(l).hasMatch()) << l.left(80).toStdString();
}

}  // namespace
