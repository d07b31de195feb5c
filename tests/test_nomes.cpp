// Robot name from controller files: the readers, the search order, a local copy and FTP.
#include "core/ftp.h"
#include "core/nomes.h"
#include "tests/support/apoio.h"
#include "tests/support/servidor_ftp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace core::nomes;
using apoio::ServidorRoteirizado;
using Sessao = apoio::ServidorRoteirizado::Sessao;

namespace {

// A configuration record: key, 5 bytes not read, length (LE 32-bit), value.
QByteArray registro(const QByteArray& valor, std::optional<quint32> n = std::nullopt) {
    const quint32 len = n.value_or(static_cast<quint32>(valor.size()));
    QByteArray b("CUSTOM_CNTRL_ID");
    b += QByteArray("\x01\x02\x03\x04\x05", 5);
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((len >> (8 * i)) & 0xff);
    return b + valor;
}

TEST(NomeRobo, Normalizar) {
    const std::pair<QString, QString> casos[] = {
        {"PLC12R3", "012R3"},   {"12R3", "012R3"},       {"ROBOT_12R3", "012R3"},
        {"AB0012R3", "0012R3"}, {"1234R56", "1234R56"},  {"1R2R3", "002R3"},
        {"12r3", ""},           {"12R3 ", ""},           {"12R3\n", "012R3"},
        {"12R3\n\n", ""},       {"", ""},                {"plz7R1", "007R1"},
        {"R3", ""},             {"12R", ""},             {"xPLC5R1", "005R1"},
    };
    for (const auto& [raw, esperado] : casos)
        EXPECT_EQ(normalizar_nome(raw), esperado) << raw.toStdString();
}

TEST(NomeRobo, RegistroDeConfiguracao) {
    EXPECT_EQ(nome_de_c5g(QByteArray()), "");
    EXPECT_EQ(nome_de_c5g("no key here"), "");
    EXPECT_EQ(nome_de_c5g("junk" + registro(QByteArray("PLC7R1\0\0\0", 9)) + "tail"), "007R1");
    EXPECT_EQ(nome_de_c5g(registro("PLC7R1", 0)), "");
    EXPECT_EQ(nome_de_c5g(registro("PLC7R1", 1000)), "007R1");            // cut at the end of the buffer
    EXPECT_EQ(nome_de_c5g(registro("PLC7R1", 0xffffffffu)), "007R1");     // no overflow
    EXPECT_EQ(nome_de_c5g(registro("9R9") + registro("PLC7R1")), "009R9");  // only the first key
    EXPECT_EQ(nome_de_c5g(registro("\xb5" "3R4")), "003R4");               // Latin-1, any byte
    // Only two bytes of the length field: malformed.
    EXPECT_THROW(nome_de_c5g(QByteArray("CUSTOM_CNTRL_ID\x01\x02\x03\x04\x05\x09\x00", 22)), ErroNome);
    EXPECT_THROW(nome_de_c5g(QByteArray("xxCUSTOM_CNTRL_ID")), ErroNome);
}

TEST(NomeRobo, NomesBkpEStartup) {
    const std::pair<QString, QString> bkp[] = {
        {"PLC12R3.BKP", "12R3"},   {"x_cof5R2.bkp", "5R2"},     {"COF_PLC1R1.BKP", "1R1"},
        {"PLC1R1.BKP.BKP", "1R1.BKP"}, {"PLC.BKP", ""},          {"NAME.BKP", ""},
        {"PLC12R3.TXT", ""},       {"ppp9R9_old.Bkp", "9R9_old"},
    };
    for (const auto& [nome, esperado] : bkp)
        EXPECT_EQ(nome_de_bkp(nome), esperado) << nome.toStdString();
    EXPECT_THROW(nome_de_bkp("A.BKP_PLC1"), ErroNome);

    const std::pair<QByteArray, QString> startup[] = {
        {"x := 1;\ncheck_main_a3 := 'PLZ3R1';\n", "003R1"},
        {"check_main_a3=\"7R2\"", "007R2"},
        {"check_main_a3\r\n  :=\n\t'5R5'", "005R5"},
        {"check_main_a3 := 'ABC'", ""},
        {"nothing here", ""},
        {QByteArray(), ""},
        {"check_main_a3 := '' check_main_a3 = \"4R4'", "004R4"},  // mixed quotes; an empty value does not match
        {"check_main_a3 := 'x\n12R3\"", "012R3"},                  // the value may span lines
        {"CHECK_MAIN_A3 = '1R1'", ""},                              // case-sensitive
        {"check_main_a3 : = '1R1'", ""},
        {"check_main_a3 = '1R1", ""},                               // no closing quote
    };
    for (const auto& [buf, esperado] : startup)
        EXPECT_EQ(nome_de_startup(buf), esperado) << buf.toStdString();
}

// A controller tree in memory for the search itself.
struct Fonte {
    std::map<QString, QStringList> pastas;
    std::map<QString, QByteArray> arquivos;
    QStringList lidos;
    QString buscar() {
        return extrair_nome_robo(
            [this](const QString& p) { return pastas.count(p) ? pastas[p] : QStringList(); },
            [this](const QString& c) {
                lidos.push_back(c);
                return arquivos.count(c) ? arquivos[c] : QByteArray();
            });
    }
};

TEST(NomeRobo, OrdemDaBusca) {
    {  // .BK5 listed before .C5G is read first; a file without a name is passed over.
        Fonte f;
        f.pastas["/sys/cnfg"] = {"z.txt", "vazio.c5g", "a.BK5", "b.C5G"};
        f.arquivos["/sys/cnfg/vazio.c5g"] = "nothing";
        f.arquivos["/sys/cnfg/a.BK5"] = registro("PLC1R1");
        f.arquivos["/sys/cnfg/b.C5G"] = registro("PLC2R2");
        EXPECT_EQ(f.buscar(), "001R1");
        EXPECT_EQ(f.lidos, (QStringList{"/sys/cnfg/vazio.c5g", "/sys/cnfg/a.BK5"}));
    }
    {  // /usr: the shortest kept name, the first of equal lengths; startup files not read.
        Fonte f;
        f.pastas["/usr"] = {"PPP9R9_OLD.BKP", "PLC12R3.BKP", "outro.txt"};
        f.arquivos["/STARTUP.cod"] = "check_main_a3 := '5R5'";
        EXPECT_EQ(f.buscar(), "012R3");
        EXPECT_TRUE(f.lidos.isEmpty());
        f.pastas["/usr"] = {"PLC1R1.BKP", "PLC2R2.BKP"};
        EXPECT_EQ(f.buscar(), "001R1");
        f.pastas["/usr"] = {"PLC1R1.BKP.BKP", "PLC1R1x.BKP"};  // "1R1.BKP" vs "1R1x": the shorter does not normalise
        EXPECT_EQ(f.buscar(), "");
        f.pastas["/usr"] = {"PLC1R1.BKP", "A.BKP_PLC1"};  // one bad name anywhere in /usr fails the search
        EXPECT_THROW(f.buscar(), ErroNome);
    }
    {  // Startup files: .bkc only when .cod gives nothing.
        Fonte f;
        f.arquivos["/STARTUP.cod"] = "check_main_a3 := 'nodigits'";
        f.arquivos["/STARTUP.bkc"] = "check_main_a3 := 'PLC8R8'";
        EXPECT_EQ(f.buscar(), "008R8");
        EXPECT_EQ(f.lidos, (QStringList{"/STARTUP.cod", "/STARTUP.bkc"}));
        f.arquivos["/STARTUP.cod"] = "check_main_a3 := '6R6'";
        f.lidos.clear();
        EXPECT_EQ(f.buscar(), "006R6");
        EXPECT_EQ(f.lidos, QStringList{"/STARTUP.cod"});
        EXPECT_EQ(Fonte{}.buscar(), "");
    }
}

TEST(NomeRobo, CopiaLocal) {
    apoio::AmbienteTemp amb;
    const fs::path run = amb.raiz() / "run";
    EXPECT_EQ(extrair_nome_robo_local(run), "");  // missing folder: no error
    fs::create_directories(run / "sys" / "cnfg" / "pasta.C5G");  // a folder is not listed
    apoio::escrever_arquivo(run / "STARTUP.cod", "check_main_a3 := 'PLC4R2'");
    EXPECT_EQ(extrair_nome_robo_local(run), "004R2");
    apoio::escrever_arquivo(run / "usr" / "COF77R1.BKP", "");
    EXPECT_EQ(extrair_nome_robo_local(QString::fromStdString(run.string())), "077R1");
    const QByteArray r = registro("PLC3R9");
    apoio::escrever_arquivo(run / "sys" / "cnfg" / "real.c5g", std::string(r.constData(), r.size()));
    if (apoio::criar_link(run / "sys" / "cnfg" / "real.c5g", run / "sys" / "cnfg" / "link.C5G")) {
        EXPECT_EQ(extrair_nome_robo_local(run), "003R9");
        fs::remove(run / "sys" / "cnfg" / "real.c5g");  // a dangling link reads as nothing
        EXPECT_EQ(extrair_nome_robo_local(run), "077R1");
    }
}

// ------------------------------------------------------------------ over FTP

std::string unix_linha(const std::string& nome, bool pasta = false) {
    return std::string(pasta ? "drwxr-xr-x" : "-rw-r--r--") + "   1 owner    group        10 Jan 10 12:00 " + nome + "\r\n";
}

std::unique_ptr<core::ftp::Conexao> conectar(const ServidorRoteirizado& s) {
    return core::ftp::conectar_ftp(s.endereco(), "yq", "yq", 2.0, s.porta());
}

TEST(NomeRoboFtp, ServidorReal) {
    apoio::AmbienteTemp amb;
    const fs::path ud = amb.raiz() / "ud";
    const QByteArray r = registro(QByteArray("PLC12R7\0\0", 9));
    apoio::escrever_arquivo(ud / "sys" / "cnfg" / "robot.C5G", std::string(r.constData(), r.size()));
    apoio::escrever_arquivo(ud / "STARTUP.cod", "check_main_a3 := '1R1'");
    fs::create_directories(ud / "sys" / "cnfg" / "dir.C5G");
    apoio::ServidorFtp srv(ud, {.endereco = "127.0.0.4"});
    auto ftp = core::ftp::conectar_ftp(srv.endereco(), "yq", "yq", 5.0, srv.porta());
    EXPECT_EQ(extrair_nome_robo_ftp(*ftp), "012R7");
    ftp->quit();

    fs::remove(ud / "sys" / "cnfg" / "robot.C5G");
    auto ftp2 = core::ftp::conectar_ftp(srv.endereco(), "yq", "yq", 5.0, srv.porta());
    EXPECT_EQ(extrair_nome_robo_ftp(*ftp2), "001R1");  // no /usr: the startup file
}

TEST(NomeRoboFtp, SequenciaETamanhos) {
    const std::string nome_ok = std::string(registro("PLC5R5").constData(), registro("PLC5R5").size());
    ServidorRoteirizado::Roteiro r;
    r.listagens["/sys/cnfg"] = unix_linha("grande.C5G") + unix_linha("exato.C5G") + unix_linha("sub.C5G", true);
    r.arquivos["/sys/cnfg/grande.C5G"] = std::string(registro("PLC9R9").constData(), registro("PLC9R9").size());
    r.arquivos["/sys/cnfg/exato.C5G"] = nome_ok;
    r.respostas["SIZE /sys/cnfg/grande.C5G"] = "213 2000001\r\n";
    r.respostas["SIZE /sys/cnfg/exato.C5G"] = "213 2000000\r\n";
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv);
    EXPECT_EQ(extrair_nome_robo_ftp(*ftp), "005R5");
    EXPECT_EQ(srv.comandos(), (std::vector<std::string>{
        "USER yq", "PASS yq", "TYPE I", "CWD UD:", "TYPE A", "PASV", "LIST /sys/cnfg",
        "SIZE /sys/cnfg/grande.C5G", "SIZE /sys/cnfg/exato.C5G", "TYPE I", "PASV", "RETR /sys/cnfg/exato.C5G"}));
}

TEST(NomeRoboFtp, SemTamanhoOLimiteCortaATransferencia) {
    // SIZE refused, malformed or missing: the file is read, but never beyond max_bytes.
    ServidorRoteirizado::Roteiro r;
    r.listagens["/sys/cnfg"] = unix_linha("a.C5G") + unix_linha("b.C5G") + unix_linha("c.C5G");
    r.arquivos["/sys/cnfg/a.C5G"] = std::string(registro("PLC1R1").constData(), registro("PLC1R1").size()) + std::string(5000, 'x');
    r.arquivos["/sys/cnfg/b.C5G"] = "nothing";
    r.arquivos["/sys/cnfg/c.C5G"] = std::string(registro("PLC3R3").constData(), registro("PLC3R3").size());
    r.respostas["SIZE"] = "550 SIZE not allowed in ASCII mode.\r\n";
    r.respostas["SIZE /sys/cnfg/b.C5G"] = "213 abc\r\n";
    r.respostas["CWD"] = "550 No such device.\r\n";
    r.respostas["TYPE I"] = "504 No.\r\n";  // the first TYPE I is ignored; the reads then fail
    {
        ServidorRoteirizado srv(r);
        auto ftp = conectar(srv);
        EXPECT_EQ(extrair_nome_robo_ftp(*ftp, 1000), "");
    }
    r.respostas.erase("TYPE I");
    ServidorRoteirizado srv(r);
    auto ftp = conectar(srv);
    // a.C5G passes 1000 bytes: cut and read as nothing; b.C5G has no name; c.C5G gives it. The
    // connection stays in step after the cut transfer.
    EXPECT_EQ(extrair_nome_robo_ftp(*ftp, 1000), "003R3");
    std::vector<std::string> retr;
    for (const auto& c : srv.comandos())
        if (c.rfind("RETR", 0) == 0)
            retr.push_back(c);
    EXPECT_EQ(retr, (std::vector<std::string>{"RETR /sys/cnfg/a.C5G", "RETR /sys/cnfg/b.C5G", "RETR /sys/cnfg/c.C5G"}));

    // Endless data without SIZE: the transfer stops at the limit.
    ServidorRoteirizado::Roteiro sem_fim;
    sem_fim.listagens["/sys/cnfg"] = unix_linha("x.C5G");
    sem_fim.especial = [](Sessao& s, const std::string& l) {
        if (l.rfind("SIZE", 0) == 0) {
            s.responder("502 No SIZE here.");
            return true;
        }
        if (l.rfind("RETR", 0) != 0)
            return false;
        s.responder("150 Here.");
        s.dados_sem_fim();
        s.responder("426 Aborted.");
        return true;
    };
    ServidorRoteirizado srv2(sem_fim);
    auto ftp2 = conectar(srv2);
    EXPECT_EQ(extrair_nome_robo_ftp(*ftp2), "");
    EXPECT_TRUE(ftp2->aberta());
}

TEST(NomeRoboFtp, ListagensRecusadasEConexaoPerdida) {
    // A LIST refused with 5xx is an empty folder; the startup file still gives the name.
    ServidorRoteirizado::Roteiro r;
    r.respostas["LIST /sys/cnfg"] = "550 No.\r\n";
    r.respostas["LIST /usr"] = "550 No.\r\n";
    r.arquivos["/STARTUP.cod"] = "check_main_a3 := 'PPZ2R4'";
    {
        ServidorRoteirizado srv(r);
        auto ftp = conectar(srv);
        EXPECT_EQ(extrair_nome_robo_ftp(*ftp), "002R4");
    }
    // A LIST that loses the connection (or answers 4xx) fails the search.
    for (const char* falha : {"fechar", "450"}) {
        SCOPED_TRACE(falha);
        ServidorRoteirizado::Roteiro r2;
        const std::string f = falha;
        r2.especial = [f](Sessao& s, const std::string& l) {
            if (l != "LIST /sys/cnfg")
                return false;
            if (f == "fechar")
                s.fechar_controle();
            else
                s.responder("450 Busy.");
            return true;
        };
        ServidorRoteirizado srv(r2);
        auto ftp = conectar(srv);
        EXPECT_THROW(extrair_nome_robo_ftp(*ftp), core::ftp::Erro);
    }
}

}  // namespace
