// Pruning of old copies on a real backup tree in a temporary folder.
#include "core/backup.h"
#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/pastas.h"
#include "tests/support/apoio.h"
#include "tests/support/nativo.h"
#include "tests/support/servidor_ftp.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
namespace bk = core::backup;
namespace cfg = core::config;
using json = nlohmann::ordered_json;

namespace {

class Limpeza : public ::testing::Test {
protected:
    apoio::AmbienteTemp amb;
    fs::path destino;

    void SetUp() override {
        destino = amb.raiz() / "backups";
        {
            auto trava = cfg::trava_dados();
            cfg::config() = json::object();
            cfg::config()["backup"] = {{"destino", destino.string()}, {"max_copies", 10}};
            cfg::config()["log"] = {{"nivel", "INFO"}, {"arquivo", ""}};
            cfg::config()["atualizacao"] = {{"verificar_ao_iniciar", false}};
        }
        core::log::setup_log();
        core::i18n::carregar(QStringLiteral("en"));
        logs();
    }
    void max_copies(const json& v) {
        auto trava = cfg::trava_dados();
        if (v.is_null())
            cfg::config()["backup"].erase("max_copies");
        else
            cfg::config()["backup"]["max_copies"] = v;
    }
    static QStringList logs() { return apoio::drenar_log(); }
    // run folders 20240101_000000 + i for i in [0, n)
    static std::vector<std::string> execucoes(const fs::path& robo, int n) {
        std::vector<std::string> nomes;
        for (int i = 0; i < n; ++i) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "202401%02d_120000", i + 1);
            nomes.emplace_back(buf);
            apoio::escrever_arquivo(robo / buf / "STARTUP.cod", "x");
            apoio::escrever_arquivo(robo / buf / "sub" / "f.bin", std::string(100, 'a'));
        }
        return nomes;
    }
    static std::vector<std::string> nomes_em(const fs::path& p) {
        std::vector<std::string> r;
        for (auto& e : fs::directory_iterator(p))
            r.push_back(e.path().filename().string());
        std::sort(r.begin(), r.end());
        return r;
    }
    static QString texto(const char* chave) { return core::i18n::t(chave); }
    static QString removido(const fs::path& p) {
        return core::i18n::t("log.removido", {{"caminho", core::caminhos::para_qstring(p)}});
    }
    // The lines that tell a removal, and the paths they tell.
    static std::vector<QString> removidos(const QStringList& l) {
        const QString modelo = texto("log.removido");
        const QString antes = modelo.left(modelo.indexOf(QLatin1String("{caminho}")));
        std::vector<QString> r;
        for (auto& s : l)
            if (s.contains(antes))
                r.push_back(s);
        return r;
    }
};

TEST_F(Limpeza, RaizInexistenteOuVazia) {
    bk::limpar_backups();
    QStringList l = logs();
    ASSERT_EQ(l.size(), 1);
    EXPECT_TRUE(l[0].endsWith(texto("log.pasta_backup_inexistente")));

    fs::create_directories(destino);
    bk::limpar_backups();
    l = logs();
    ASSERT_EQ(l.size(), 2);
    EXPECT_TRUE(l[0].endsWith(core::i18n::t("log.limpando", {{"maximo", 10}})));
    EXPECT_TRUE(l[1].endsWith(texto("log.limpeza_concluida")));
}

TEST_F(Limpeza, MantemAsMaisNovasENaoSegueLinks) {
    const fs::path r1 = destino / "B" / "R1";
    auto runs = execucoes(r1, 12);
    // A second run of the same second sorts after its plain name and is a run like the others.
    apoio::escrever_arquivo(r1 / "20240112_120000_02" / "STARTUP.cod", "y");
    // Not run folders: kept and not counted.
    apoio::escrever_arquivo(r1 / "manual" / "keep.txt", "k");
    apoio::escrever_arquivo(r1 / "notas.txt", "n");
    apoio::escrever_arquivo(r1 / "20240101_120000.zip", "z");
    // A link named like the oldest run, pointing outside: neither counted nor followed.
    const fs::path fora = amb.raiz() / "fora";
    apoio::escrever_arquivo(fora / "precioso.txt", "p");
    const bool links = apoio::criar_link(fora, r1 / "20230101_000000");
    // A link inside a run folder that will be removed: the link goes, its target stays.
    if (links)
        apoio::criar_link(fora, r1 / runs[0] / "link");
    // A robot folder with exactly max_copies runs and some files is left alone.
    const fs::path r2 = destino / "A" / "R2";
    execucoes(r2, 10);
    for (int i = 0; i < 5; ++i)
        apoio::escrever_arquivo(r2 / ("f" + std::to_string(i)), "f");
    // A robot folder reached through a link is not pruned.
    const fs::path fora_robo = amb.raiz() / "fora_robo";
    execucoes(fora_robo, 12);
    if (links)
        apoio::criar_link(fora_robo, destino / "B" / "R0link");
    // Plain files at the upper levels stay.
    apoio::escrever_arquivo(destino / "leia.txt", "r");
    apoio::escrever_arquivo(destino / "B" / "x.txt", "x");

    bk::limpar_backups();

    // 13 runs, 10 kept: the three oldest go, newest of them first.
    const QStringList l = logs();
    const auto rem = removidos(l);
    ASSERT_EQ(rem.size(), 3u);
    EXPECT_TRUE(rem[0].endsWith(removido(r1 / runs[2]))) << rem[0].toStdString();
    EXPECT_TRUE(rem[1].endsWith(removido(r1 / runs[1])));
    EXPECT_TRUE(rem[2].endsWith(removido(r1 / runs[0])));
    EXPECT_TRUE(l.first().endsWith(core::i18n::t("log.limpando", {{"maximo", 10}})));
    EXPECT_TRUE(l.last().endsWith(texto("log.limpeza_concluida")));

    std::vector<std::string> esperado(runs.begin() + 3, runs.end());
    esperado.insert(esperado.end(), {"20240101_120000.zip", "20240112_120000_02", "manual", "notas.txt"});
    if (links)
        esperado.push_back("20230101_000000");
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(nomes_em(r1), esperado);
    EXPECT_EQ(apoio::ler_arquivo(fora / "precioso.txt"), "p");
    EXPECT_EQ(nomes_em(fora), std::vector<std::string>{"precioso.txt"});
    EXPECT_EQ(nomes_em(r2).size(), 15u);
    EXPECT_EQ(nomes_em(fora_robo).size(), 12u);
    EXPECT_TRUE(fs::exists(destino / "leia.txt"));
    EXPECT_TRUE(fs::exists(destino / "B" / "x.txt"));
}

TEST_F(Limpeza, OrdemDosRegistrosELimite) {
    // Areas, then robots, in ascending name order; max_copies absent keeps 10.
    for (const char* p : {"Z/r", "A/s", "A/b"})
        execucoes(destino / p, 11);
    max_copies(nullptr);
    bk::limpar_backups();
    const auto rem = removidos(logs());
    ASSERT_EQ(rem.size(), 3u);
    EXPECT_TRUE(rem[0].endsWith(removido(destino / "A" / "b" / "20240101_120000")));
    EXPECT_TRUE(rem[1].endsWith(removido(destino / "A" / "s" / "20240101_120000")));
    EXPECT_TRUE(rem[2].endsWith(removido(destino / "Z" / "r" / "20240101_120000")));

    // A hand-edited limit below 1 still keeps the newest copy.
    for (int v : {0, -3}) {
        max_copies(v);
        bk::limpar_backups();
        EXPECT_EQ(nomes_em(destino / "A" / "b"), std::vector<std::string>{"20240111_120000"});
    }
}

// Failed, incomplete runs or runs with gaps after the last whole copy never push it out; where
// no copy is whole, the newest complete one stays.
TEST_F(Limpeza, CopiaCompletaMaisNovaFica) {
    // Runs of each robot folder, oldest first: "c" complete and whole (STARTUP.cod at its top,
    // plain name, as earlier versions wrote every finished run), "l" complete with gaps (some
    // file did not arrive: ".lacunas"), "p" cut short with STARTUP.cod (".parcial"), "i"
    // incomplete (files, no STARTUP.cod there), "v" empty (a failed run of an older version).
    struct Caso {
        const char* nome;
        std::string historico;
        int max;
        std::string ficam;  // the runs left, oldest first, as letters of their positions
        char mantida;       // the line telling the copy kept beyond the limit: 'c' whole, 'l' complete
    };
    const Caso casos[] = {
        {"so falhas apos a boa", "cccvivivi", 1, "..C.....I", 'c'},
        {"limite 3", "civivi", 3, "C..IVI", 'c'},
        {"boa dentro do limite", "iiicvi", 3, "...CVI", 0},
        {"nenhuma completa", "iviv", 2, "..IV", 0},
        {"limite cobre tudo", "cvv", 3, "CVV", 0},
        {"lacunas apos a inteira", "clli", 2, "C.LI", 'c'},
        {"parcial apos a inteira", "ccp", 1, ".CP", 'c'},
        {"inteira dentro do limite", "lcl", 2, ".CL", 0},
        {"nenhuma inteira", "llii", 1, ".L.I", 'l'},
        {"lacunas dentro do limite sem inteira", "lli", 2, ".LI", 0},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        max_copies(c.max);
        const fs::path robo = destino / "A" / ("R" + std::to_string(n++));
        std::vector<std::string> nomes;
        for (std::size_t i = 0; i < c.historico.size(); ++i) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "202402%02d_080000", static_cast<int>(i + 1));
            const char h = c.historico[i];
            nomes.push_back(buf + std::string(h == 'l' ? bk::SUFIXO_LACUNAS : h == 'p' ? bk::SUFIXO_PARCIAL : ""));
            const fs::path run = robo / nomes.back();
            fs::create_directories(run);
            if (h == 'c' || h == 'l' || h == 'p')
                apoio::escrever_arquivo(run / "STARTUP.cod", "x");
            if (h == 'i')
                apoio::escrever_arquivo(run / "sub" / "STARTUP.cod", "only in a subfolder");
        }
        bk::limpar_backups();
        const QStringList l = logs();
        std::string ficam;
        for (std::size_t i = 0; i < nomes.size(); ++i)
            ficam += fs::exists(robo / nomes[i]) ? static_cast<char>(std::toupper(c.historico[i])) : '.';
        EXPECT_EQ(ficam, c.ficam);
        for (const char tipo : {'c', 'l'}) {
            // The kept one is the oldest survivor of its kind.
            const std::size_t boa = c.ficam.find(static_cast<char>(std::toupper(tipo)));
            const QString linha = core::i18n::t(
                tipo == 'c' ? "log.mantida_inteira" : "log.mantida_completa",
                {{"caminho", core::caminhos::para_qstring(robo / nomes[boa == std::string::npos ? 0 : boa])}});
            EXPECT_EQ(std::count_if(l.begin(), l.end(), [&](const QString& s) { return s.endsWith(linha); }),
                      c.mantida == tipo ? 1 : 0)
                << tipo;
        }
        const std::size_t ficaram = static_cast<std::size_t>(std::count_if(c.ficam.begin(), c.ficam.end(), [](char x) { return x != '.'; }));
        EXPECT_EQ(removidos(l).size(), nomes.size() - ficaram);
        fs::remove_all(robo);
    }
}

// A removal that finds its folder gone (moved away by something else once the pruning took it
// out of the run-folder form) is no removal: it is told as a failure, never as "Removed".
TEST_F(Limpeza, PastaSumidaNaoEhDadaPorRemovida) {
    max_copies(1);
    const fs::path r1 = destino / "A" / "R1";
    const auto runs = execucoes(r1, 2);
    const fs::path movida = destino / "A" / "R9";
    bk::interno::antes_de_remover = [&](const fs::path& p) {
        EXPECT_EQ(p.filename().string(), runs[0] + bk::SUFIXO_REMOVENDO);
        fs::rename(r1, movida);
    };
    EXPECT_THROW(bk::limpar_backups(), bk::ErroLimpeza);
    bk::interno::antes_de_remover = nullptr;
    const QStringList l = logs();
    EXPECT_TRUE(removidos(l).empty()) << l.join('\n').toStdString();
    EXPECT_FALSE(l.last().endsWith(texto("log.limpeza_concluida")));
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const QString& s) { return s.contains(texto("erro.pasta_sumiu")); }));
    EXPECT_EQ(nomes_em(movida), (std::vector<std::string>{runs[0] + bk::SUFIXO_REMOVENDO, runs[1]}));
}

// Under Wine a Unix symbolic link is a reparse point with tag 0: a link like any other, never
// taken for a run folder, renamed or entered, whatever it points to.
TEST_F(Limpeza, LinksDoUnixSobWineFicamComSeusAlvos) {
    SOMENTE_WINDOWS("Wine's view of a Unix symbolic link");
#ifdef _WIN32
    namespace pastas = plataforma::pastas;
    max_copies(1);
    const fs::path robo = destino / "A" / "R";
    const auto runs = execucoes(robo, 3);
    // ext1 looks like a whole run; the link to it is named as the oldest run.
    const fs::path ext1 = amb.raiz() / "ext1", ext2 = amb.raiz() / "ext2";
    apoio::escrever_arquivo(ext1 / "STARTUP.cod", "1");
    apoio::escrever_arquivo(ext1 / "sub" / "f.bin", "1");
    apoio::escrever_arquivo(ext2 / "precioso.txt", "2");
    const fs::path link_execucao = robo / "20230101_000000", link_dentro = robo / runs[0] / "link";
    for (const auto& [alvo, link] : {std::pair{ext1, link_execucao}, std::pair{ext2, link_dentro}}) {
        const auto r = apoio::executar_nativo("/bin/ln", {"-s", apoio::caminho_nativo(alvo), apoio::caminho_nativo(link)},
                                              amb.raiz());
        ASSERT_EQ(r.rc, 0) << r.saida;
        const DWORD atributos = GetFileAttributesW(link.c_str());
        ASSERT_TRUE(atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_REPARSE_POINT));
    }

    // Wine cannot remove a Unix link to a folder that holds something (it checks the target):
    // then the run that holds the link stays out of the run form with the link, and the pruning
    // says so.
    bool falhou = false;
    try {
        bk::limpar_backups();
    } catch (const bk::ErroLimpeza& e) {
        falhou = true;
        EXPECT_NE(std::string(e.what()).find(runs[0] + bk::SUFIXO_REMOVENDO), std::string::npos) << e.what();
    }
    const QStringList l = logs();
    std::vector<std::string> esperado = {"20230101_000000", runs[2]};
    if (falhou) {
        esperado.insert(esperado.begin() + 1, runs[0] + bk::SUFIXO_REMOVENDO);
        const auto resto = nomes_em(robo / (runs[0] + bk::SUFIXO_REMOVENDO));
        EXPECT_NE(std::find(resto.begin(), resto.end(), "link"), resto.end());
    }
    EXPECT_EQ(nomes_em(robo), esperado) << l.join('\n').toStdString();
    EXPECT_EQ(pastas::tipo(link_execucao), pastas::Tipo::link);
    EXPECT_EQ(nomes_em(ext1), (std::vector<std::string>{"STARTUP.cod", "sub"}));
    EXPECT_EQ(apoio::ler_arquivo(ext1 / "sub" / "f.bin"), "1");
    EXPECT_EQ(nomes_em(ext2), std::vector<std::string>{"precioso.txt"});
    EXPECT_EQ(apoio::ler_arquivo(ext2 / "precioso.txt"), "2");
    EXPECT_TRUE(std::none_of(l.begin(), l.end(), [](const QString& s) { return s.contains("20230101_000000"); }))
        << l.join('\n').toStdString();
#endif
}

// A copy running while the operator prunes (two robots of one area with one name share their
// robot folder, so a batch may be copying into it): its folder is no copy yet, so the pruning
// neither counts nor touches it, and the copy ends well. The running folder sorts behind a copy
// made with the clock set ahead (alone beyond the limit, it was removed), or newest, ahead of
// two whole copies (it pushed the older one out).
TEST_F(Limpeza, CopiaEmCursoNaoEhContadaNemTocada) {
    struct Caso {
        const char* nome;
        int maximo;
        std::vector<std::string> copias;
    };
    const std::vector<Caso> casos = {
        {"atras de uma copia adiantada", 1, {"20991231_120000"}},
        {"a mais nova", 2, {"20240101_120000", "20240102_120000"}},
    };
    const std::string startup = "PROGRAM startup\r\nEND\r\n";
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        {
            auto trava = cfg::trava_dados();
            cfg::config() = apoio::config_de_teste(destino, 30);
            cfg::config()["backup"]["max_copies"] = c.maximo;
        }
        const fs::path robo = destino / "A" / "R1";
        fs::remove_all(robo);
        for (const auto& n : c.copias)
            apoio::escrever_arquivo(robo / n / "STARTUP.cod", "x");

        // The controller holds its one file's transfer until the pruning is done.
        std::promise<void> na_copia, segue;
        std::shared_future<void> segue_f = segue.get_future().share();
        apoio::ServidorRoteirizado::Roteiro r;
        r.listagens["/"] = "-rw-r--r-- 1 u g 22 Jan 10 12:00 STARTUP.cod\r\n";
        r.arquivos["//STARTUP.cod"] = startup;
        r.especial = [&](apoio::ServidorRoteirizado::Sessao& s, const std::string& l) {
            if (l != "RETR //STARTUP.cod")
                return false;
            s.responder("150 Here.");
            na_copia.set_value();
            segue_f.wait_for(std::chrono::seconds(60));
            s.enviar_dados(startup);
            s.responder("226 Transfer complete.");
            return true;
        };
        apoio::ServidorRoteirizado srv(std::move(r), "127.0.0.1");
        bool ok = false;
        std::thread copia([&] { ok = bk::interno::backup_robo("A", {"R1", srv.endereco(), "", ""}, {}, srv.porta()); });
        const bool chegou = na_copia.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        // The run's folder: the one that is not among the copies.
        auto nova = [&] {
            std::string r;
            for (const auto& n : nomes_em(robo))
                if (std::find(c.copias.begin(), c.copias.end(), n) == c.copias.end())
                    r = n;
            return r;
        };
        if (chegou) {
            const std::string em_curso = nova();
            EXPECT_TRUE(bk::nome_de_execucao_parcial(QString::fromStdString(em_curso))) << em_curso;
            logs();
            EXPECT_NO_THROW(bk::limpar_backups());
            const QStringList l = logs();
            EXPECT_TRUE(removidos(l).empty()) << l.join('\n').toStdString();
            EXPECT_EQ(nomes_em(robo).size(), c.copias.size() + 1);
            EXPECT_EQ(nova(), em_curso);
        }
        segue.set_value();
        copia.join();
        ASSERT_TRUE(chegou);
        EXPECT_TRUE(ok);
        EXPECT_EQ(nomes_em(robo).size(), c.copias.size() + 1);
        EXPECT_TRUE(bk::nome_de_execucao(QString::fromStdString(nova()))) << nova();
        EXPECT_EQ(apoio::ler_arquivo(robo / nova() / "STARTUP.cod"), startup);
    }
}

// A batch started while a pruning works: a run folder reserved then (here under a second older
// than the copies, as after the clock was set back) is never touched by it.
TEST_F(Limpeza, ExecucaoReservadaDuranteALimpezaFica) {
    max_copies(1);
    execucoes(destino / "A" / "R1", 2);  // pruned first: its removal is where the run starts
    const fs::path r2 = destino / "A" / "R2";
    const auto copias = execucoes(r2, 2);
    std::optional<bk::RegistroExecucao> registro;
    std::optional<bk::PastaExecucao> execucao;
    bk::interno::antes_de_remover = [&](const fs::path&) {
        if (execucao)
            return;
        registro.emplace(r2);
        execucao.emplace(*registro, destino / "A", r2, QStringLiteral("20230101_120000"));
        apoio::escrever_arquivo(execucao->caminho() / "STARTUP.cod", "x");
    };
    bk::limpar_backups();
    bk::interno::antes_de_remover = nullptr;
    ASSERT_TRUE(execucao);
    EXPECT_EQ(nomes_em(r2), (std::vector<std::string>{"20230101_120000.parcial", copias[1]}));
    EXPECT_EQ(execucao->concluir(0), r2 / "20230101_120000");
    execucao.reset();
    registro.reset();
    EXPECT_EQ(nomes_em(r2), (std::vector<std::string>{"20230101_120000", copias[1]}));
}

// The benchmark chains a run into a destination that holds earlier ones, then prunes it as the
// window's button does and tells each removal.
TEST_F(Limpeza, BenchmarkEncadeiaEPoda) {
    const fs::path arvore = amb.raiz() / "controlador";
    apoio::escrever_arquivo(arvore / "STARTUP.cod", "PROGRAM startup\r\nEND\r\n");
    apoio::escrever_arquivo(arvore / "usr" / "a.pdl", "abc");
    apoio::ServidorFtp srv(arvore);
    const fs::path robo = destino / "bench" / "r1";
    const auto antigas = execucoes(robo, 3);
    QProcess p;
    p.start(core::caminhos::para_qstring(apoio::pasta_bin() / "backup_bench"),
            {"--dest", core::caminhos::para_qstring(destino), "--concurrent", "1", "--prune", "2",
             srv.endereco() + ":" + QString::number(srv.porta())});
    ASSERT_TRUE(p.waitForFinished(120000));
    // Lines end in CR LF on Windows.
    const QStringList saida = QString::fromUtf8(p.readAllStandardOutput()).remove('\r').split('\n', Qt::SkipEmptyParts);
    const std::string tudo = (saida.join('\n') + "\n" + QString::fromUtf8(p.readAllStandardError())).toStdString();
    EXPECT_EQ(p.exitCode(), 0) << tudo;
    ASSERT_GE(saida.size(), 5) << tudo;
    EXPECT_TRUE(saida[0].startsWith("r1 " + srv.endereco() + " concluido ")) << tudo;
    EXPECT_TRUE(saida[1].startsWith("files=2 bytes=25 ")) << tudo;
    // The older of the two, removed one after the other, newest first.
    for (int i : {0, 1}) {
        EXPECT_TRUE(saida[2 + i].startsWith("removed ")) << tudo;
        EXPECT_TRUE(saida[2 + i].endsWith(QString::fromStdString(antigas[1 - i]))) << tudo;
    }
    EXPECT_TRUE(saida[4].startsWith("pruned=2 failures=0 ")) << tudo;
    const auto ficaram = nomes_em(robo);
    ASSERT_EQ(ficaram.size(), 2u);
    EXPECT_EQ(ficaram[0], antigas[2]);
}

TEST_F(Limpeza, SemMapaBackupFalhaAntesDeTudo) {
    execucoes(destino / "A" / "R", 12);
    {
        auto trava = cfg::trava_dados();
        cfg::config().erase("backup");
    }
    EXPECT_ANY_THROW(bk::limpar_backups());
    EXPECT_TRUE(logs().isEmpty());
    EXPECT_EQ(nomes_em(destino / "A" / "R").size(), 12u);
}

}  // namespace
