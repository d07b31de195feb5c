// The bounded JSON reader shared by config.json, the catalogues and the update manifest.
#include "core/json_limite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::json_limite::analisar;
using core::json_limite::Falha;
using core::json_limite::PROFUNDIDADE_MAXIMA;

// Runs the bounded parser over a table of accepted texts and a table of refused ones. Accepted
// values are serialised again and compared, so a silent change of number or structure shows up.
// Refused texts must yield no value and fill Falha with a position and a short description that
// repeats none of the input. The nesting helper builds texts exactly at the depth limit and beyond
// it.
std::string aninhado(int niveis, const std::string& dentro = "1") {
    return std::string(niveis, '[') + dentro + std::string(niveis, ']');
}

TEST(JsonLimite, AceitaOQueSeGuardaExatamente) {
    struct Caso {
        std::string texto;
        // It can differ from the input: 1e3 comes back as 1000.0, -0 as 0, and a repeated key
        // keeps its last value.
        std::string gravado;  // dump() of the value read
    } casos[] = {
        {" \t\r\n{\"a\": [1, {\"b\": null}]} \n", R"({"a":[1,{"b":null}]})"},
        {aninhado(PROFUNDIDADE_MAXIMA), aninhado(PROFUNDIDADE_MAXIMA)},
        {"[18446744073709551615, -9223372036854775808, 0, -0]", "[18446744073709551615,-9223372036854775808,0,0]"},
        {"[1.5, 1e3, 5e-324, 1.7976931348623157e308, 0e99999]", "[1.5,1000.0,5e-324,1.7976931348623157e+308,0.0]"},
        {"[true, false, null, \"e1\\\"[[[\"]", R"([true,false,null,"e1\"[[["])"},
        {"{\"a\": 1, \"a\": 2}", R"({"a":2})"},
    };
    for (const auto& c : casos) {
        Falha f;
        const auto v = analisar(c.texto, &f);
        // Must be fatal, because v is dereferenced next.
        ASSERT_TRUE(v) << c.texto << ": " << f.descricao;
        EXPECT_EQ(v->dump(), c.gravado);
    }
}

TEST(JsonLimite, RecusaComPosicaoESemOConteudo) {
    const std::string segredo = "segredo-123";
    struct Caso {
        const char* nome;
        std::string texto;
        // Counted from 1: in "[1e400]" the number starts at byte 2. In the deep object, 16 bytes
        // precede the first bracket and the object is itself one level, so bracket number
        // PROFUNDIDADE_MAXIMA is the one refused.
        std::size_t byte;  // 0: any
    } casos[] = {
        {"one level too deep", aninhado(PROFUNDIDADE_MAXIMA + 1), PROFUNDIDADE_MAXIMA + 1},
        {"deep object", "{\"" + segredo + "\": " + aninhado(100000) + "}", 16 + PROFUNDIDADE_MAXIMA},
        {"NUL after the value", std::string("{\"k\": \"v\"}\0 junk {", 19), 11},
        {"NUL in white space", std::string("[1,\0 2]", 7), 4},
        {"text after the value", "{} {\"" + segredo + "\"", 0},
        {"byte-order mark", "\xEF\xBB\xBF{}", 1},
        {"integer beyond 64 bits", "{\"x\": 18446744073709551616}", 7},
        {"negative beyond 64 bits", "[-9223372036854775809]", 2},
        {"overflow", "[1e400]", 2},
        {"negative overflow", "[-1e400]", 2},
        {"non-zero read as zero", "[1e-400]", 2},
        {"a million digits", "[" + std::string(1000000, '7') + "]", 2},
        {"a million digits of a fraction", "[1." + std::string(1000000, '7') + "e400]", 2},
        {"not JSON", "{\"a\": " + segredo, 0},
        {"empty", "", 0},
    };
    for (const auto& c : casos) {
        Falha f;
        EXPECT_FALSE(analisar(c.texto, &f)) << c.nome;
        if (c.byte)
            EXPECT_EQ(f.byte, c.byte) << c.nome << ": " << f.descricao;
        EXPECT_FALSE(f.descricao.empty()) << c.nome;
        // The million-digit inputs would break this bound if the description quoted the number.
        EXPECT_LT(f.descricao.size(), 200u) << c.nome;
        // Each piece occurs in at least one refused text; "7777" stands for the long digit runs.
        for (const std::string& pedaco : {segredo, std::string("7777"), std::string("junk"), std::string("1e400")})
            EXPECT_EQ(f.descricao.find(pedaco), std::string::npos) << c.nome << ": " << f.descricao;
    }
}

}  // namespace
