#include "core/i18n.h"
#include "platform/idioma_ui.h"
#include "tests/support/apoio.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

using namespace core::i18n;

namespace {

class I18n : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::filesystem::path pasta() const { return std::filesystem::path(dir.path().toStdString()); }
    void catalogo(const char* codigo, const std::string& bytes) {
        apoio::escrever_arquivo(pasta() / (std::string(codigo) + ".json"), bytes);
    }
    void SetUp() override {
        interno::definir_pasta_catalogos(pasta());
        interno::reiniciar();
        catalogo("pt_BR", R"({
            "so_pt": "Só em português",
            "vazio_en": "texto pt",
            "nulo_en": "reserva pt",
            "lista": ["linha um", "olá {nome}"],
            "marcas": "{a} e {{literal}} {b}",
            "dup": "primeiro", "dup": "segundo"
        })");
        catalogo("en", R"({"vazio_en": "", "nulo_en": null, "marcas": "{a} and {{literal}} {b}", "numero": 5})");
    }
    void TearDown() override {
        interno::definir_pasta_catalogos({});
        interno::reiniciar();
    }
};

TEST_F(I18n, StartStateGivesKeys) {
    EXPECT_EQ(t("so_pt"), "so_pt");
    EXPECT_EQ(idioma_atual(), "pt_BR");
}

TEST_F(I18n, LookupFallsBackFromCurrentToPortugueseToKey) {
    EXPECT_EQ(carregar(QStringLiteral("en")), "en");
    EXPECT_EQ(t("vazio_en"), "");                  // empty text is present
    EXPECT_EQ(t("nulo_en"), "reserva pt");         // null counts as missing
    EXPECT_EQ(t("so_pt"), QString::fromUtf8("Só em português"));
    EXPECT_EQ(t("numero"), "numero");              // not a text: missing, and not in pt_BR
    EXPECT_EQ(t("nao.existe"), "nao.existe");
    EXPECT_EQ(t("nao.existe", {{"x", 1}}), "nao.existe");
    EXPECT_EQ(t("dup"), "segundo");               // the later duplicate counts
}

TEST_F(I18n, PlaceholderTable) {
    carregar(QStringLiteral("pt_BR"));
    // No values: nothing is interpreted.
    EXPECT_EQ(t("marcas"), "{a} e {{literal}} {b}");
    EXPECT_EQ(t("marcas", {{"a", "A"}, {"b", 7}, {"sobra", "x"}}), "A e {literal} 7");
    // A value that is not given leaves the whole text unfilled.
    EXPECT_EQ(t("marcas", {{"a", "A"}}), "{a} e {{literal}} {b}");
    EXPECT_EQ(t("lista", {{"nome", "Ana"}}), QString::fromUtf8("linha um\nolá Ana"));
    EXPECT_EQ(t("lista"), QString::fromUtf8("linha um\nolá {nome}"));
}

TEST_F(I18n, MalformedPlaceholdersLeaveTextUnfilled) {
    const char* casos[] = {"{}", "x {0} y", "{a.b}", "{a[0]}", "{a!r}", "{a:>5}", "{a", "a}", "{a{b}}"};
    for (const char* texto : casos) {
        catalogo("pt_BR", std::string(R"({"k": ")") + texto + "\"}");
        interno::reiniciar();
        carregar(QStringLiteral("pt_BR"));
        EXPECT_EQ(t("k", {{"a", "A"}, {"b", "B"}}), QString::fromUtf8(texto)) << texto;
    }
}

TEST_F(I18n, CarregarKeepsFallbackAndReadsTheLanguageAgain) {
    EXPECT_EQ(carregar(QStringLiteral("pt_BR")), "pt_BR");
    EXPECT_EQ(t("marcas"), "{a} e {{literal}} {b}");
    EXPECT_EQ(carregar(QStringLiteral("en")), "en");
    EXPECT_EQ(t("marcas"), "{a} and {{literal}} {b}");
    // The fallback was read once; changing its file now does not change it.
    catalogo("pt_BR", R"({"so_pt": "mudou"})");
    catalogo("en", R"({"novo": "new"})");
    EXPECT_EQ(carregar(QStringLiteral("en")), "en");
    EXPECT_EQ(t("novo"), "new");
    EXPECT_EQ(t("so_pt"), QString::fromUtf8("Só em português"));
    for (auto tag : {std::optional<QString>{}, std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("fr"))}) {
        EXPECT_EQ(carregar(tag), "en");
        EXPECT_EQ(idioma_atual(), "en");
    }
}

TEST_F(I18n, BrokenCataloguesReadAsEmpty) {
    const std::string casos[] = {
        "\xEF\xBB\xBF{\"k\": \"bom\"}",                                         // byte-order mark
        "{\"k\": \"\xff\"}",                                                    // not UTF-8
        "[\"k\"]",                                                              // not an object
        std::string("{\"k\": \"v\"}\0 junk {", 19),                                // a NUL, then more
        "{\"k\": \"v\"} {}",                                                      // a second value
        "{\"k\": \"v\", \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}",  // too deep
        "{\"k\": \"v\", \"x\": 1e400}",                                           // number overflow
    };
    for (const std::string& bytes : casos) {
        catalogo("en", bytes);
        carregar(QStringLiteral("en"));
        EXPECT_EQ(t("k"), "k") << bytes.substr(0, 30);
        EXPECT_EQ(t("so_pt"), QString::fromUtf8("Só em português")) << bytes.substr(0, 30);
    }
}

TEST_F(I18n, MissingFallbackIsTriedAgainAtEveryLoad) {
    std::filesystem::remove(pasta() / "pt_BR.json");
    carregar(QStringLiteral("en"));
    EXPECT_EQ(t("so_pt"), "so_pt");
    catalogo("pt_BR", R"({"so_pt": "voltou"})");
    carregar(QStringLiteral("en"));
    EXPECT_EQ(t("so_pt"), "voltou");
}

TEST(I18nNormalizar, Table) {
    const std::pair<std::optional<QString>, const char*> casos[] = {
        {std::nullopt, "en"}, {QString(), "en"}, {QStringLiteral("pt-BR"), "pt_BR"},
        {QStringLiteral("pt_br"), "pt_BR"}, {QStringLiteral("PT"), "pt_BR"}, {QStringLiteral("pt_PT"), "pt_BR"},
        {QStringLiteral("zh_TW"), "zh_CN"}, {QStringLiteral("zh-Hant-TW"), "zh_CN"}, {QStringLiteral("es_MX"), "es"},
        {QStringLiteral("en_GB"), "en"}, {QStringLiteral("fr_FR"), "en"}, {QStringLiteral("C"), "en"},
        {QStringLiteral("zh_CN"), "zh_CN"}, {QStringLiteral("ZH_CN"), "zh_CN"}, {QStringLiteral("5"), "en"}};
    for (const auto& [tag, esperado] : casos)
        EXPECT_EQ(normalizar(tag), esperado) << (tag ? tag->toStdString() : "<absent>");
}

TEST(I18nNomes, DisplayNames) {
    EXPECT_EQ(nome_do_idioma("es"), QString::fromUtf8("Español"));
    EXPECT_EQ(nome_do_idioma("zh_CN"), QString::fromUtf8("中文（简体）"));
    EXPECT_EQ(nome_do_idioma("pt-BR"), "pt-BR");
    ASSERT_EQ(IDIOMAS.size(), 4u);
    EXPECT_STREQ(IDIOMAS[0].codigo, "pt_BR");
    EXPECT_STREQ(IDIOMAS[3].codigo, "es");
}

TEST(I18nDeteccao, EnvironmentOrder) {
    SOMENTE_LINUX("the process locale decides there; Windows asks GetUserDefaultUILanguage first");
    apoio::AmbienteTemp amb;
    struct Caso { const char* lc_all; const char* lc_ctype; const char* lang; const char* esperado; };
    const Caso casos[] = {
        {nullptr, nullptr, "pt_BR.UTF-8", "pt_BR"},
        {"C.UTF-8", nullptr, "pt_BR.UTF-8", "en"},
        {"es_ES.UTF-8", nullptr, "pt_BR.UTF-8", "es"},
        {nullptr, "zh_CN.GB18030", "en_US.UTF-8", "zh_CN"},
        {nullptr, nullptr, nullptr, "en"},
        {"C", nullptr, "pt_BR.UTF-8", "en"},
        {"", nullptr, "es_AR.UTF-8@euro", "es"},
    };
    for (const Caso& c : casos) {
        c.lc_all ? amb.set("LC_ALL", c.lc_all) : amb.unset("LC_ALL");
        c.lc_ctype ? amb.set("LC_CTYPE", c.lc_ctype) : amb.unset("LC_CTYPE");
        c.lang ? amb.set("LANG", c.lang) : amb.unset("LANG");
        EXPECT_EQ(detectar_idioma_sistema(), c.esperado)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace

// Run by the Windows test registration once per LC_ALL (Wine answers GetUserDefaultUILanguage
// from the locale the process starts with), with the answers expected for it.
TEST(I18nUiFilho, IdiomaDaInterfaceDoWindows) {
    const QString esperado = qEnvironmentVariable("QUORVEX_IDIOMA_ESPERADO");
    const QString locale = qEnvironmentVariable("QUORVEX_LOCALE_ESPERADO");
    if (esperado.isEmpty())
        GTEST_SKIP() << "runs only from the Windows test registration, with LC_ALL set";
    // The process environment no longer decides.
    apoio::AmbienteTemp amb;
    amb.set("LC_ALL", "C");
    amb.set("LANG", "pt_BR.UTF-8");
    EXPECT_EQ(plataforma::idioma_ui_usuario(), std::optional<std::string>(locale.toStdString()));
    EXPECT_EQ(detectar_idioma_sistema(), esperado);
}
