// Robot list files: the tolerant reader and the strict writer.
#include "core/bls.h"
#include "core/endereco.h"
#include "core/i18n.h"
#include "tests/support/apoio.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace fs = std::filesystem;
using namespace core::bls;
using core::endereco::ip_valido;
using core::i18n::t;

namespace {

// A UTF-16 literal as it stands (QString::fromUtf16 would drop a leading U+FEFF).
QString Q(const char16_t* s) {
    // The length is counted up to the terminating NUL, so a literal with U+0000 inside would be
    // cut there. The cast relies on QChar holding one 16-bit code unit, as char16_t does here.
    return QString(reinterpret_cast<const QChar*>(s), static_cast<qsizetype>(std::char_traits<char16_t>::length(s)));
}

// Areas in a compact form: "Area: name=ip, name=ip | Area 2: name=ip".
std::string resumo(const std::vector<Area>& areas) {
    // Nothing is escaped, so a name containing ", " or " | " would make two different results look
    // alike. An area without robots would still show, as "Name:".
    std::string s;
    for (const auto& a : areas) {
        if (!s.empty()) s += " | ";
        s += a.name.toStdString() + ":";
        bool primeiro = true;
        for (const auto& r : a.robots) {
            s += primeiro ? " " : ", ";
            s += r.name.toStdString() + "=" + r.ip.toStdString();
            primeiro = false;
        }
    }
    return s;
}

// The separator is added once the result is non-empty, so a leading empty string leaves no trace:
// an empty list and a list holding one empty string both give "".
std::string juntar(const std::vector<QString>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " / ") + x.toStdString();
    return s;
}

// GoogleTest builds a new fixture object for each test, so each gets its own temporary folder,
// which QTemporaryDir removes at the end. File names can therefore repeat between tests.
class Bls : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The texts must be loaded by then, because
    // several tests compare error messages with what t() returns.
    static void SetUpTestSuite() { core::i18n::carregar(QStringLiteral("en")); }
    fs::path pasta() const { return fs::path(dir_.path().toStdString()); }
    QTemporaryDir dir_;
};

// Lines in file order, with the robot list they give and the lines recorded as ignored.
struct CasoLeitura {
    const char* nome;
    const char16_t* texto;
    // Expected results in the formats of resumo() and juntar(), as UTF-8 bytes.
    const char* areas;
    const char* ignoradas;
};

const CasoLeitura LEITURAS[] = {
    {"sem marcas: da primeira a ultima linha", u"R1>10.0.0.1\nR2>10.0.0.2", "Importado: R1=10.0.0.1, R2=10.0.0.2", ""},
    {"so marca de fim", u"R1>10.0.0.1\nEND_COMAU_LIST\nR2>10.0.0.2", "Importado: R1=10.0.0.1", ""},
    {"so marca de inicio", u"R0>10.0.0.9\nCOMAU_LIST_START\nR1>10.0.0.1", "Importado: R1=10.0.0.1", ""},
    {"marca com espacos; marca em minusculas e linha comum",
     u"  COMAU_LIST_START \t\nR1>10.0.0.1\ncomau_list_start\n END_COMAU_LIST ", "Importado: R1=10.0.0.1",
     "comau_list_start"},
    {"fim antes do inicio nao encerra nada",
     u"END_COMAU_LIST\nCOMAU_LIST_START\nR1>10.0.0.1\nEND_COMAU_LIST\nR2>10.0.0.2", "Importado: R1=10.0.0.1", ""},
    {"segundo inicio dentro da lista e ignorado", u"COMAU_LIST_START\nR1>10.0.0.1\nCOMAU_LIST_START",
     "Importado: R1=10.0.0.1", "COMAU_LIST_START"},
    {"comentarios e linhas vazias", u"# a\n; b\n\n   \n\t\nR1>10.0.0.1", "Importado: R1=10.0.0.1", ""},
    {"linhas de robo invalidas",
     u"R1>10.0.0.1 ; nota\na>b>10.0.0.1\n>10.0.0.1\nR1>\nR4 10.0.0.4\nR1 > 010.000.000.001",
     "Importado: R1=010.000.000.001", "R1>10.0.0.1 ; nota / a>b>10.0.0.1 / >10.0.0.1 / R1> / R4 10.0.0.4"},
    {"linha com + e sempre area", u"+Linha>10.0.0.1\nR1>10.0.0.1", "Linha>10.0.0.1: R1=10.0.0.1", ""},
    {"areas: espaco apos + igual, caixa diferente",
     u"+Linha 1\nA>10.0.0.1\n+ Linha 1\nB>10.0.0.2\n+linha 1\nC>10.0.0.3",
     "Linha 1: A=10.0.0.1, B=10.0.0.2 | linha 1: C=10.0.0.3", ""},
    {"ip repetido na area fica o primeiro; em outra area fica em ambas",
     u"+A\nR1>10.0.0.1\nR2>10.0.0.1\n+B\nR3>10.0.0.1", "A: R1=10.0.0.1 | B: R3=10.0.0.1", ""},
    {"+ vazio e ignorado e a area continua", u"+A\n+  \nR1>10.0.0.1", "A: R1=10.0.0.1", "+"},
    {"area sem robos some; robos antes da primeira area", u"R0>10.0.0.9\n+Vazia\n+Importado\nR1>10.0.0.1",
     "Importado: R0=10.0.0.9, R1=10.0.0.1", ""},
    {"sem robo antes da primeira area nao cria a area padrao", u"+A\nR1>10.0.0.1", "A: R1=10.0.0.1", ""},
    // Every line boundary of the format, the pair CR LF as one; U+001F strips but does not split.
    {"quebras de linha",
     u"A>1.1.1.1\r\nB>1.1.1.2\rC>1.1.1.3\vD>1.1.1.4\fE>1.1.1.5\x1c" u"F>1.1.1.6\x1dG>1.1.1.7\x1eH>1.1.1.8"
     u"\x85I>1.1.1.9\u2028J>1.1.1.10\u2029K>1.1.1.11\r\n\r\n",
     "Importado: A=1.1.1.1, B=1.1.1.2, C=1.1.1.3, D=1.1.1.4, E=1.1.1.5, F=1.1.1.6, G=1.1.1.7, H=1.1.1.8, "
     "I=1.1.1.9, J=1.1.1.10, K=1.1.1.11",
     ""},
    {"espacos de Python nas pontas", u"\x1f\u00a0\u3000R1\u2003>\u202f10.0.0.1\x1f\u205f\n\u1680+ Z\u00a0\nR2>10.0.0.2",
     "Importado: R1=10.0.0.1 | Z: R2=10.0.0.2", ""},
    {"U+FEFF nao e espaco", u"\ufeffCOMAU_LIST_START\nR1>10.0.0.1", "Importado: R1=10.0.0.1",
     "\xef\xbb\xbf" "COMAU_LIST_START"},
};

}  // namespace

// Both outputs are checked for each row because some lines vanish without a report: blank lines,
// comments, lines outside the markers and a repeated address in an area. The ignored list holds
// the lines that were inside the list but could not be used.
TEST_F(Bls, LeituraTabela) {
    for (const auto& c : LEITURAS) {
        SCOPED_TRACE(c.nome);
        const auto r = parsear_bls(Q(c.texto));
        EXPECT_EQ(resumo(r.areas), c.areas);
        EXPECT_EQ(juntar(r.ignoradas), c.ignoradas);
    }
}

TEST_F(Bls, ExemploDoArquivoCell7) {
    const auto caminho = pasta() / "Cell 7.bls";
    // "Cell 7 robots" precedes the start marker and R7 follows the end marker, so both are left
    // out unreported. R1 comes before any "+" line and lands in the area named after the file. R3
    // repeats R2's address within Linha 2 and is dropped, while R6 repeats R1's address in another
    // area and stays. The lone "+" opens no area, and the second "+Linha 2" continues the first.
    apoio::escrever_arquivo(caminho,
                            "Cell 7 robots\r\nCOMAU_LIST_START\r\n; cell 7\r\nR1>10.0.0.1\r\n+Linha 2\r\n"
                            "R2 > 10.0.0.2\r\nR3>10.0.0.2\r\nR4 10.0.0.4\r\n+\r\n+Linha 2\r\nR5>010.0.0.5\r\n"
                            "R6>10.0.0.1\r\nEND_COMAU_LIST\r\nR7>10.0.0.7\r\n");
    const auto r = ler_bls(caminho);
    EXPECT_EQ(resumo(r.areas), "Cell 7: R1=10.0.0.1 | Linha 2: R2=10.0.0.2, R5=010.0.0.5, R6=10.0.0.1");
    EXPECT_EQ(juntar(r.ignoradas), "R4 10.0.0.4 / +");
}

// Five ways to end with no robot: empty text, blank lines, comments between markers, areas whose
// one robot has an invalid address, and a robot placed after the end marker. In the last one there
// is no start marker, so the end marker does close the list.
TEST_F(Bls, SemRobosLevantaBlsInvalido) {
    const char16_t* textos[] = {u"", u"\n\n  \n", u"COMAU_LIST_START\n# x\n; y\nEND_COMAU_LIST",
                                u"+A\n+B\nR1>256.0.0.1", u"END_COMAU_LIST\nR1>10.0.0.1"};
    for (const auto* texto : textos) {
        try {
            parsear_bls(Q(texto));
            // Without this line a call that returns normally would let the test pass, since the
            // checks sit in the catch block.
            ADD_FAILURE() << "no error for: " << Q(texto).toStdString();
        } catch (const BlsInvalido& e) {
            EXPECT_EQ(e.texto(), t("bls.erro_sem_robos"));
            EXPECT_NE(e.texto(), QStringLiteral("bls.erro_sem_robos"));  // translated, not the key
            // The binding compiles if BlsInvalido derives publicly from std::invalid_argument; the
            // next check then makes sure both views give the same what().
            const std::invalid_argument& base = e;  // a value error to callers that catch that
            EXPECT_STREQ(base.what(), e.what());
        }
    }
}

TEST_F(Bls, RegraDoEndereco) {
    struct {
        const char16_t* ip;
        bool valido;
    } casos[] = {
        {u"0.0.0.0", true},       {u"255.255.255.255", true}, {u"010.001.000.255", true},
        {u"256.1.1.1", false},    {u"1.2.3", false},          {u"1.2.3.4.5", false},
        {u"1.2.3.4 5", false},    {u"1..2.3", false},         {u" 1.2.3.4", false},
        {u"1.2.3.4\n", false},    {u"1.2.3.0004", false},     {u"+1.2.3.4", false},
        {u"1.2.3.", false},       {u".1.2.3", false},         {u"\uff11.2.3.4", false},  // fullwidth 1
        {u"", false},             {u"999.0.0.0", false},      {u"1.2.3.256", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ip_valido(Q(c.ip)), c.valido) << Q(c.ip).toStdString();
    }
}

// One leading byte-order mark is dropped and the bytes are read as strict UTF-8; a single invalid
// sequence anywhere turns the whole file into Latin-1. In the row with X\xff, the valid pair C3 A9
// thus becomes two characters, U+00C3 and U+00A9. The mark's own three bytes also become text in
// front of COMAU_LIST_START, so that line is no start marker and ends up among the ignored ones.
TEST_F(Bls, Codificacoes) {
    struct {
        const char* nome;
        // Filled from a C literal, which ends at its first NUL. A row with NUL bytes would be cut
        // short; the UTF-16 test appends them one at a time for that reason.
        std::string bytes;
        const char* areas;
        const char* ignoradas;
    } casos[] = {
        {"UTF-8 sem BOM", "COMAU_LIST_START\nJos\xc3\xa9>1.1.1.1\n", "L: Jos\xc3\xa9=1.1.1.1", ""},
        {"UTF-8 com BOM", "\xef\xbb\xbf" "COMAU_LIST_START\nJos\xc3\xa9>1.1.1.1\n", "L: Jos\xc3\xa9=1.1.1.1", ""},
        // A second mark is a character of the first line, so no start marker there.
        {"dois BOM", "\xef\xbb\xbf\xef\xbb\xbf" "COMAU_LIST_START\nR>1.1.1.1\n", "L: R=1.1.1.1",
         "\xef\xbb\xbf" "COMAU_LIST_START"},
        {"BOM e um byte invalido: Latin-1 inteiro",
         "\xef\xbb\xbf" "COMAU_LIST_START\nJos\xc3\xa9>1.1.1.1\nX\xff>1.1.1.2\n",
         "L: Jos\xc3\x83\xc2\xa9=1.1.1.1, X\xc3\xbf=1.1.1.2",
         "\xc3\xaf\xc2\xbb\xc2\xbf" "COMAU_LIST_START"},
        {"Latin-1: acentos, 0x85 quebra a linha, 0xA0 nas pontas",
         "+S\xe3o Paulo\x85\xa0Jo\xe3o\xa0>1.1.1.1\x85R2>1.1.1.2", "S\xc3\xa3o Paulo: Jo\xc3\xa3o=1.1.1.1, R2=1.1.1.2", ""},
        {"UTF-8 sobrelongo vira Latin-1", "A\xc0\xaf>1.1.1.1", "L: A\xc3\x80\xc2\xaf=1.1.1.1", ""},
        {"surrogate codificado vira Latin-1", "A\xed\xa0\x80>1.1.1.1", "L: A\xc3\xad\xc2\xa0\xc2\x80=1.1.1.1", ""},
        {"acima de U+10FFFF vira Latin-1", "A\xf4\x90\x80\x80>1.1.1.1",
         "L: A\xc3\xb4\xc2\x90\xc2\x80\xc2\x80=1.1.1.1", ""},
        {"UTF-8 de 4 bytes valido", "A\xf0\x9f\xa4\x96>1.1.1.1", "L: A\xf0\x9f\xa4\x96=1.1.1.1", ""},
        {"sequencia cortada no fim vira Latin-1", "R>1.1.1.1\n\xe2\x82", "L: R=1.1.1.1", "\xc3\xa2\xc2\x82"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The same file is rewritten for each row, and its name makes "L" the default area in the
        // expected results.
        const auto caminho = pasta() / "L.bls";
        apoio::escrever_arquivo(caminho, c.bytes);
        const auto r = ler_bls(caminho);
        EXPECT_EQ(resumo(r.areas), c.areas);
        EXPECT_EQ(juntar(r.ignoradas), c.ignoradas);
    }
}

TEST_F(Bls, Utf16NaoDaRobos) {
    // "R1>10.0.0.1" in UTF-16 LE with and without its mark: every line holds NUL characters.
    std::string le = "\xff\xfe", semmarca;
    // Each ASCII character becomes its own byte followed by a zero byte, which is its UTF-16 LE
    // form: 'R' gives 52 00.
    for (char c : std::string("COMAU_LIST_START\r\nR1>10.0.0.1\r\n")) {
        le += c, le += '\0';
        semmarca += c, semmarca += '\0';
    }
    for (const auto& bytes : {le, semmarca}) {
        const auto caminho = pasta() / "u16.bls";
        apoio::escrever_arquivo(caminho, bytes);
        // The two inputs take different decoding paths: FF cannot occur in UTF-8, so the marked
        // file falls back to Latin-1, while the unmarked one is valid UTF-8 with NULs. Neither may
        // yield a robot.
        EXPECT_THROW(ler_bls(caminho), BlsInvalido);
    }
}

// The area is the file name up to its last dot, unless only dots would remain before the
// extension; then the whole name is kept. "a..bls" gives "a.", but "..bls" stays whole, where
// fs::path::stem() would give ".".
TEST_F(Bls, AreaPadraoPeloNomeDoArquivo) {
    struct {
        const char* arquivo;
        const char* area;
    } casos[] = {{"Cell 7.bls", "Cell 7"}, {"lista.old.bls", "lista.old"}, {".bls", ".bls"},
                 {"sem_ponto", "sem_ponto"}, {"..bls", "..bls"}, {"a..bls", "a."}};
    for (const auto& c : casos) {
        const auto sub = pasta() / "sub";
        fs::create_directories(sub);
        apoio::escrever_arquivo(sub / c.arquivo, "R1>10.0.0.1\n");
        const auto r = ler_bls(sub / c.arquivo);
        // ASSERT rather than EXPECT, because the next line reads element 0 and must not run on an
        // empty list.
        ASSERT_EQ(r.areas.size(), 1u);
        EXPECT_EQ(r.areas[0].name.toStdString(), c.area) << c.arquivo;
        fs::remove_all(sub);
    }
}

// Failures of the file system arrive as filesystem_error, apart from the BlsInvalido used for
// unusable content, so a caller can tell the two cases apart. A folder with a .bls name belongs to
// the first kind.
TEST_F(Bls, ErrosDoSistemaDeArquivos) {
    EXPECT_THROW(ler_bls(pasta() / "nao_existe.bls"), fs::filesystem_error);
    fs::create_directories(pasta() / "pasta.bls");
    EXPECT_THROW(ler_bls(pasta() / "pasta.bls"), fs::filesystem_error);
}

TEST_F(Bls, ArquivoGrandeDemaisRecusado) {
    // The 16 is written by hand and must match the limit the reader puts in its message.
    const QString grande = t("bls.erro_arquivo_grande", {{"limite", 16}});
    EXPECT_NE(grande, QStringLiteral("bls.erro_arquivo_grande"));
    // At the bound the file is read; one byte more is refused before anything is read (the
    // big file is sparse: reading it would take the whole bound in memory first).
    const std::string lista = "R1>10.0.0.1\n#";
    const fs::path no_limite = pasta() / "no_limite.bls";
    // The list text ends in "#", so the padding forms one long comment line: it brings the size to
    // exactly MAX_BYTES without changing the result.
    apoio::escrever_arquivo(no_limite, lista + std::string(MAX_BYTES - lista.size(), 'x'));
    EXPECT_EQ(resumo(ler_bls(no_limite).areas), "no_limite: R1=10.0.0.1");
    const fs::path acima = pasta() / "acima.bls";
    apoio::escrever_arquivo(acima, lista);
    // Growing a file this way fills the new part with zero bytes. Those would also follow the "#",
    // so the refusal can come from the size and not from the content.
    fs::resize_file(acima, MAX_BYTES + 1);
    const fs::path enorme = pasta() / "enorme.bls";
    apoio::escrever_arquivo(enorme, lista);
    fs::resize_file(enorme, std::uintmax_t{150} * 1024 * 1024);
    std::vector<fs::path> casos = {acima, enorme};
#ifndef _WIN32
    casos.push_back("/dev/zero");  // no size to look at: the read itself stops at the bound
#endif
    for (const auto& p : casos) {
        try {
            ler_bls(p);
            ADD_FAILURE() << "no error for " << p;
        } catch (const BlsInvalido& e) {
            // The message is the same whether the size was known beforehand or the bound was
            // reached while reading.
            EXPECT_EQ(e.texto(), grande) << p;
        }
    }
}

// ---- writer ----

namespace {

// Each record exercises one rule of the writer. The address ending in 300 is out of range and its
// robot is dropped; Pintura has one robot with an empty address, so the whole area disappears. The
// user and password fields have no place in the output.
core::bls::json areas_do_exemplo() {
    return core::bls::json::parse(R"([
      {"name": "Linha 1", "robots": [
        {"name": "PLC001R01", "ip": "192.168.58.11", "user": "u", "password": "p"},
        {"name": "", "ip": "192.168.58.12"},
        {"name": "R3", "ip": "192.168.58.300"}]},
      {"name": " +Solda ", "robots": [{"name": "#R2>B", "ip": "192.168.58.21"}]},
      {"name": "Pintura", "robots": [{"name": "R9", "ip": ""}]}
    ])");
}

// An empty robot name is replaced by the address with underscores for dots: 192_168_58_12. "
// +Solda " is cleaned to "Solda" and "#R2>B" to "R2_B". A blank line stands before and after each
// area heading, and each line ends in CR LF.
const char* const BYTES_DO_EXEMPLO =
    "COMAU_LIST_START\r\n\r\n+Linha 1\r\n\r\nPLC001R01>192.168.58.11\r\n192_168_58_12>192.168.58.12\r\n"
    "\r\n+Solda\r\n\r\nR2_B>192.168.58.21\r\n\r\nEND_COMAU_LIST\r\n";

}  // namespace

TEST_F(Bls, GravarExemploBytesExatosEReleitura) {
    const auto alvo = pasta() / "robos.bls";
    const auto antes = areas_do_exemplo();
    const auto n = gravar_bls(alvo, antes);
    // The counts tell what was written and not what was passed in: three areas with five robots go
    // in, two areas with three robots come out.
    EXPECT_EQ(n.n_areas, 2);
    EXPECT_EQ(n.n_robos, 3);
    EXPECT_EQ(apoio::ler_arquivo(alvo), BYTES_DO_EXEMPLO);
    EXPECT_FALSE(fs::exists(pasta() / "robos.bls.part"));
    EXPECT_EQ(antes, areas_do_exemplo());  // the records are not changed

    const auto r = ler_bls(alvo);
    EXPECT_EQ(resumo(r.areas), "Linha 1: PLC001R01=192.168.58.11, 192_168_58_12=192.168.58.12 | Solda: R2_B=192.168.58.21");
    EXPECT_TRUE(r.ignoradas.empty());

    const auto g = gerar_bls(areas_do_exemplo());
    // gerar_bls() gives the text with bare LF; the CR LF pairs appear in the file that
    // gravar_bls() writes. The expected bytes are converted back before comparing.
    EXPECT_EQ(g.texto.toStdString(), QString::fromUtf8(BYTES_DO_EXEMPLO).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString());
}

// The names here need cleaning once and must then survive reading and writing unchanged. "  +x>y
// " loses its spaces and leading "+", then its ">" becomes "_", giving x_y. A missing name and a
// null name both fall back to the address.
TEST_F(Bls, IdaEVoltaComNomesLimpos) {
    const auto origem = core::bls::json::parse(R"([
      {"name": "Área Norte", "robots": [{"name": "Robô 1", "ip": "10.0.0.1"}, {"name": "R 2", "ip": "010.0.0.2"}]},
      {"name": ";#+ Célula", "robots": [{"name": "  +x>y  ", "ip": "10.0.0.3"}, {"ip": "10.0.0.4"},
                                          {"name": null, "ip": "10.0.0.5"}]},
      {"name": "中文", "robots": [{"name": "机器人", "ip": "255.255.255.255"}]}
    ])");
    const auto alvo = pasta() / "ida.bls";
    gravar_bls(alvo, origem);
    const std::string bytes = apoio::ler_arquivo(alvo);
    // A backward search from position 0 can match at the very start and nowhere else, so this is a
    // "starts with" test.
    EXPECT_EQ(bytes.rfind("COMAU_LIST_START", 0), 0u);  // no byte-order mark
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    const auto r = ler_bls(alvo);
    EXPECT_EQ(resumo(r.areas), "\xc3\x81rea Norte: Rob\xc3\xb4 1=10.0.0.1, R 2=010.0.0.2 | "
                               "C\xc3\xa9lula: x_y=10.0.0.3, 10_0_0_4=10.0.0.4, 10_0_0_5=10.0.0.5 | "
                               "\xe4\xb8\xad\xe6\x96\x87: \xe6\x9c\xba\xe5\x99\xa8\xe4\xba\xba=255.255.255.255");

    // The reader's areas written again give the same file.
    const auto alvo2 = pasta() / "ida2.bls";
    gravar_bls(alvo2, r.areas);
    // The names read back are already clean, so the second write has nothing left to change. A
    // cleaning rule that altered its own output would break this equality.
    EXPECT_EQ(apoio::ler_arquivo(alvo2), bytes);
    // The comparison covers the whole object, so an extra key from para_json() would fail here.
    // The address keeps its leading zero.
    EXPECT_EQ(para_json(r.areas)[0], core::bls::json::parse(
        R"({"name": "Área Norte", "robots": [{"name": "Robô 1", "ip": "10.0.0.1"}, {"name": "R 2", "ip": "010.0.0.2"}]})"));
}

TEST_F(Bls, GravarCasosDeNomesEAreas) {
    const auto g = gerar_bls(core::bls::json::parse(R"([
      {"name": "  ", "robots": [{"ip": "10.1.2.3"}, {"name": "A", "ip": "10.1.2.3"}, {"name": "B", "ip": " 10.1.2.4"}]},
      {"name": "Sem robots"},
      {"robots": [{"name": "C", "ip": 17}, {"name": 5, "ip": "10.9.9.9"}]},
      {"name": "X", "robots": [{"name": "+++", "ip": "1.1.1.1"}]},
      {"name": "X", "robots": [{"name": "Y", "ip": "1.1.1.2"}]}
    ])"));
    EXPECT_EQ(g.texto.toStdString(),
              "COMAU_LIST_START\n\n+Area\n\n10_1_2_3>10.1.2.3\nA>10.1.2.3\n\n+Area\n\n10_9_9_9>10.9.9.9\n\n"
              "+X\n\n1_1_1_1>1.1.1.1\n\n+X\n\nY>1.1.1.2\n\nEND_COMAU_LIST\n");
    // Blocks are counted, not distinct names: "Area" and "X" each appear twice.
    EXPECT_EQ(g.n_areas, 4);
    EXPECT_EQ(g.n_robos, 5);
    // Two blocks of the same name are one area when read back.
    const auto r = parsear_bls(g.texto);
    // Robot A is gone after reading: the writer keeps a repeated address within an area, but the
    // reader keeps the first one, 10_1_2_3.
    EXPECT_EQ(resumo(r.areas), "Area: 10_1_2_3=10.1.2.3, 10_9_9_9=10.9.9.9 | X: 1_1_1_1=1.1.1.1, Y=1.1.1.2");
}

// Whitespace at both ends and any leading mix of "+", "#" and ";" are removed, and each ">"
// becomes "_". Left in place, a leading "+" would be read back as an area, "#" or ";" as a
// comment, and ">" would spoil the split between name and address. Inside a name those three signs
// are harmless, so "a+#b" is unchanged. The result can be empty, and the caller then needs a
// substitute.
TEST_F(Bls, NomeSeguro) {
    struct {
        const char16_t* entrada;
        const char16_t* saida;
    } casos[] = {{u" Robo>A ", u"Robo_A"}, {u"+# Linha 1", u"Linha 1"}, {u"# ;R2", u"R2"}, {u"+++", u""},
                 {u"\x1f+\u3000#x y\u00a0", u"x y"}, {u"a+#b", u"a+#b"}, {u">x", u"_x"}, {u"", u""}};
    for (const auto& c : casos) {
        EXPECT_EQ(nome_seguro(Q(c.entrada)), Q(c.saida))
            << Q(c.entrada).toStdString();
    }
}

TEST_F(Bls, NadaParaExportarNaoCriaArquivo) {
    const core::bls::json vazios[] = {
        core::bls::json::array(),
        core::bls::json::parse(R"([{"name": "A", "robots": [{"name": "R", "ip": "300.1.1.1"}, {"name": "S"}]},
                                   {"name": "B", "robots": []}, {"name": "C"}])"),
    };
    const auto alvo = pasta() / "nada.bls";
    for (const auto& areas : vazios) {
        try {
            gravar_bls(alvo, areas);
            ADD_FAILURE() << "no error";
        } catch (const BlsInvalido& e) {
            EXPECT_EQ(e.texto(), t("bls.erro_nada_exportar"));
            EXPECT_NE(e.texto(), QStringLiteral("bls.erro_nada_exportar"));
        }
        // The content has to be checked before any file is opened, or an empty target or a
        // leftover ".part" would remain.
        EXPECT_FALSE(fs::exists(alvo));
        EXPECT_FALSE(fs::exists(pasta() / "nada.bls.part"));
    }
    // An existing target is not touched either.
    apoio::escrever_arquivo(alvo, "velho");
    EXPECT_THROW(gravar_bls(alvo, vazios[1]), BlsInvalido);
    EXPECT_EQ(apoio::ler_arquivo(alvo), "velho");
}

TEST_F(Bls, SubstituiAlvoEReusaParte) {
    const auto alvo = pasta() / "robos.bls";
    // Both old files are longer than the new content, so the exact comparison below would reveal
    // any leftover tail. An abandoned ".part" from an earlier run must not block the write either.
    apoio::escrever_arquivo(alvo, std::string(5000, 'x'));
    apoio::escrever_arquivo(pasta() / "robos.bls.part", std::string(9000, 'y'));
    gravar_bls(alvo, areas_do_exemplo());
    EXPECT_EQ(apoio::ler_arquivo(alvo), BYTES_DO_EXEMPLO);
    EXPECT_FALSE(fs::exists(pasta() / "robos.bls.part"));
}

TEST_F(Bls, FalhaDoRenomearDeixaAlvoSemParte) {
    // A folder where the file should go makes the rename fail (permissions do not, as root).
    const auto alvo = pasta() / "robos.bls";
    // The inner folder keeps the target from being empty, so it cannot simply be replaced. By the
    // time the rename fails the ".part" file has been written, and the writer has to remove it
    // before the error leaves.
    fs::create_directories(alvo / "dentro");
    EXPECT_THROW(gravar_bls(alvo, areas_do_exemplo()), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(alvo / "dentro"));
    EXPECT_FALSE(fs::exists(pasta() / "robos.bls.part"));
}

TEST_F(Bls, FalhaAoCriarParte) {
    // Missing folder: nothing is created.
    EXPECT_THROW(gravar_bls(pasta() / "falta" / "robos.bls", areas_do_exemplo()), fs::filesystem_error);
    // The writer does not create missing parent folders.
    EXPECT_FALSE(fs::exists(pasta() / "falta"));
    // The temporary name taken by a folder: the old target stays whole.
    const auto alvo = pasta() / "r.bls";
    apoio::escrever_arquivo(alvo, "antigo");
    // Here the failure comes before the rename, at the opening of the temporary file, so the
    // target has not been touched.
    fs::create_directories(pasta() / "r.bls.part");
    EXPECT_THROW(gravar_bls(alvo, areas_do_exemplo()), fs::filesystem_error);
    EXPECT_EQ(apoio::ler_arquivo(alvo), "antigo");
}

// ---- a full disk: a 64 KiB file system of its own, in a mount namespace ----

#ifndef _WIN32
namespace {

// A list larger than the file system: 5,000 robot lines of some 20 bytes.
core::bls::json areas_grandes() {
    core::bls::json robos = core::bls::json::array();
    // Quotient and remainder by 250 keep every address valid and distinct: i = 4999 gives
    // 10.0.19.249. With invalid addresses the writer would drop the robots and the list would no
    // longer fill the disk.
    for (int i = 0; i < 5000; ++i)
        robos.push_back({{"name", "R" + std::to_string(i)}, {"ip", "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250)}});
    return core::bls::json::array({{{"name", "Linha"}, {"robots", robos}}});
}

std::vector<std::string> nomes_em(const fs::path& p) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(p))
        r.push_back(e.path().filename().string());
    // directory_iterator gives entries in no fixed order; sorting makes the result comparable with
    // a literal list.
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace
#endif

// The mount must not affect the test process, so this test starts its own executable again inside
// a new mount namespace and runs BlsFilho.DISABLED_DiscoCheio there. It then judges the child by
// its exit code and its output.
TEST_F(Bls, DiscoCheioNaoDeixaParteEGuardaOAntigo) {
    SOMENTE_LINUX("a tmpfs in a mount namespace");
#ifndef _WIN32
    // A trial run first: a non-zero result covers both a refused namespace and an unshare that
    // cannot be started, and the test is skipped instead of failing.
    if (QProcess::execute("/usr/bin/unshare", {"-m", "/bin/true"}) != 0)
        GTEST_SKIP() << "no mount namespace can be made here (unshare -m needs root)";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Tells the child where to mount, and also that it was started by this test. The path lies in
    // this test's temporary folder.
    env.insert("QUORVEX_TESTE_MONTAGEM", QString::fromStdString((pasta() / "disco").string()));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Private propagation keeps the child's mount out of the parent's view, and the mount goes
    // away with the namespace even if the child stops early.
    p.start("/usr/bin/unshare", {"-m", "--propagation", "private", QCoreApplication::applicationFilePath(),
                                 "--gtest_also_run_disabled_tests", "--gtest_filter=BlsFilho.DISABLED_DiscoCheio"});
    const bool acabou = p.waitForFinished(60000);
    // Read before the assertion so that a child that timed out still shows what it printed.
    const std::string saida = p.readAll().toStdString();
    ASSERT_TRUE(acabou) << saida;
    EXPECT_EQ(p.exitCode(), 0) << saida;
    // The exit code is not enough: a child that skipped its test, or a filter that matched none,
    // also exits with 0. This line requires one test to have really passed.
    EXPECT_NE(saida.find("[  PASSED  ] 1 test"), std::string::npos) << saida;
#endif
}

#ifndef _WIN32
// The DISABLED_ prefix keeps it out of ordinary runs; the parent enables it by flag. It does not
// use the Bls fixture, so it loads the language itself.
TEST(BlsFilho, DISABLED_DiscoCheio) {
    const char* m = std::getenv("QUORVEX_TESTE_MONTAGEM");
    if (!m)
        GTEST_SKIP() << "runs only as the child of Bls.DiscoCheioNaoDeixaParteEGuardaOAntigo";
    core::i18n::carregar(QStringLiteral("en"));
    const fs::path disco(m);
    fs::create_directories(disco);
    // ASSERT stops here if the mount fails; otherwise the writes below would go to the ordinary
    // disk, which has room for them.
    ASSERT_EQ(::mount("tmpfs", m, "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    const auto alvo = disco / "lista.bls";
    // The small list fits in 64 KiB and becomes the old file that the failed writes must leave
    // intact.
    gravar_bls(alvo, areas_do_exemplo());
    // The first pass tries to replace an existing file and the second to create a new one; after
    // both, the folder must hold the old file alone.
    for (const auto& destino : {alvo, disco / "nova.bls"}) {
        try {
            gravar_bls(destino, areas_grandes());
            ADD_FAILURE() << "no error on a full disk";
        } catch (const fs::filesystem_error& e) {
            // The cause must reach the caller: a general write error without the "no space" code
            // would fail here.
            EXPECT_EQ(e.code(), std::errc::no_space_on_device) << e.what();
        }
        // The old file whole, and nothing of the new one: no ".part" file, no new file.
        EXPECT_EQ(nomes_em(disco), std::vector<std::string>{"lista.bls"});
        EXPECT_EQ(apoio::ler_arquivo(alvo), BYTES_DO_EXEMPLO);
    }
    ::umount(m);
}
#endif
