#include "core/versao.h"
#include "tests/support/apoio.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace core::versao;

namespace {

std::string mostrar(const Tupla& t) {
    return t[0].toStdString() + "," + t[1].toStdString() + "," + t[2].toStdString();
}

TEST(Versao, Constant) { EXPECT_STREQ(VERSAO, "2.4.1"); }

TEST(Versao, ExecutableVersionRecordStatesTheSameVersion) {
    const QString rc = QString::fromStdString(apoio::ler_arquivo(apoio::pasta_fontes() / "resources" / "versao_rc.h"));
    const QString v = QString::fromLatin1(VERSAO);
    const QRegularExpression bin(QStringLiteral("#define QUORVEX_VERSAO_BIN ([0-9, ]+)\\n"));
    const QRegularExpression texto(QStringLiteral("#define QUORVEX_VERSAO_TEXTO \"([^\"]*)\""));
    EXPECT_EQ(bin.match(rc).captured(1).remove(' '), QString(v).replace('.', ',') + QStringLiteral(",0")) << rc.toStdString();
    EXPECT_EQ(texto.match(rc).captured(1), v + QStringLiteral(".0")) << rc.toStdString();
}

TEST(Versao, TuplaTable) {
    const std::pair<std::optional<QString>, const char*> casos[] = {
        {QStringLiteral("2.4.1"), "2,4,1"}, {QStringLiteral("v2.5"), "2,5,0"},
        {QStringLiteral("2.4.1.9"), "2,4,1"}, {QString(), "0,0,0"}, {std::nullopt, "0,0,0"},
        {QStringLiteral("abc"), "0,0,0"}, {QStringLiteral("10.0"), "10,0,0"},
        {QStringLiteral("2.04.1"), "2,4,1"}, {QStringLiteral("2..4"), "2,4,0"},
        {QStringLiteral("2.4.1-rc3"), "2,4,1"}, {QStringLiteral("rc3"), "3,0,0"},
        {QStringLiteral("000.0"), "0,0,0"},
        // Other scripts' decimal digits count by value (Arabic-Indic, fullwidth, mathematical).
        {QString::fromUtf8("٢.٤.١"), "2,4,1"}, {QString::fromUtf8("３.１"), "3,1,0"},
        {QString::fromUtf8("\xf0\x9d\x9f\x90.1"), "2,1,0"},
        {QStringLiteral("123456789012345678901234567890.1"), "123456789012345678901234567890,1,0"},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(mostrar(tupla(texto)), esperado) << (texto ? texto->toStdString() : "<null>");
}

TEST(Versao, MaisNovaTable) {
    struct Caso { std::optional<QString> remota; std::optional<QString> local; bool esperado; };
    const Caso casos[] = {
        {QStringLiteral("2.4.2"), std::nullopt, true}, {QStringLiteral("2.5"), std::nullopt, true},
        {QStringLiteral("2.4.1"), std::nullopt, false}, {QStringLiteral("v2.4.1"), std::nullopt, false},
        {QStringLiteral("2.4.1.9"), std::nullopt, false}, {QStringLiteral("2.4.0"), std::nullopt, false},
        {QString(), std::nullopt, false}, {std::nullopt, std::nullopt, false},
        {QStringLiteral("abc"), std::nullopt, false}, {QStringLiteral("10.0"), QStringLiteral("9.9.9"), true},
        {QStringLiteral("2.4"), QStringLiteral("2.4.0"), false}, {QStringLiteral("1.0"), QString(), true},
        // Runs beyond 64 bits compare exactly, without wrapping.
        {QStringLiteral("18446744073709551617.0"), QStringLiteral("18446744073709551616.0"), true},
        {QStringLiteral("18446744073709551616.0"), QStringLiteral("99999999999999999999.0"), false},
        {QStringLiteral("0100.0"), QStringLiteral("99.0"), true},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(mais_nova(c.remota, c.local), c.esperado)
            << (c.remota ? c.remota->toStdString() : "<null>") << " vs " << (c.local ? c.local->toStdString() : "<null>");
}

}  // namespace
