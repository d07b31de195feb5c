// Every key the sources look up exists in all four catalogues, with the same placeholders.
#include "core/backup.h"
#include "tests/support/apoio.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

namespace {

// Compares the translation catalogues with one another and with the keys the sources pass to t or
// N_. Each test parses the catalogues afresh from the i18n folder, so the tests share no state.
// Keys come from a regular expression run over the source text, and placeholders are compared as
// sets of names. Each test loops over this list, whose entries are also the catalogue file names.
const char* const IDIOMAS[] = {"pt_BR", "en", "zh_CN", "es"};

QString texto_json(const nlohmann::json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // A value that is neither text nor array ends as empty text. An element that is not text
    // becomes U+0001, which holds its line but adds no placeholder.
    QStringList linhas;
    if (v.is_array())
        for (const auto& l : v)
            linhas << (l.is_string() ? QString::fromStdString(l.get<std::string>()) : QStringLiteral("\x01"));
    return linhas.join('\n');
}

QSet<QString> marcadores(const QString& texto) {
    static const QRegularExpression re(R"(\{([^{}]*)\})");
    QString sem_duplas = texto;
    // Doubled braces stand for literal ones and go first: "{{x}} {n}" becomes "x {n}" and yields
    // only n.
    sem_duplas.replace("{{", "").replace("}}", "");
    QSet<QString> nomes;
    for (auto it = re.globalMatch(sem_duplas); it.hasNext();)
        nomes.insert(it.next().captured(1));
    return nomes;
}

nlohmann::json ler_catalogo(const char* codigo) {
    const auto bytes = apoio::ler_arquivo(apoio::pasta_fontes() / "i18n" / (std::string(codigo) + ".json"));
    return nlohmann::json::parse(bytes);
}

QSet<QString> chaves_das_fontes() {
    // The lookbehind stops names that merely end in t, such as format("x"), from matching as
    // t("x"). A literal holding a backslash does not match.
    static const QRegularExpression re(R"((?<![A-Za-z0-9_])(?:t|N_)\(\s*(?:QStringLiteral\(\s*)?"([^"\\]+)\")");
    QSet<QString> chaves;
    const QString raiz = QString::fromStdString(apoio::pasta_fontes().string());
    QStringList arquivos{raiz + "/backup_comau.cpp"};
    for (const char* sub : {"core", "ui", "platform", "bench"}) {
        QDirIterator it(raiz + "/" + sub, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            arquivos << it.next();
    }
    for (const QString& caminho : arquivos) {
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString fonte = QString::fromUtf8(f.readAll());
        for (auto m = re.globalMatch(fonte); m.hasNext();)
            chaves.insert(m.next().captured(1));
    }
    return chaves;
}

TEST(Catalogos, EveryCatalogueIsAFlatObjectOfTexts) {
    for (const char* codigo : IDIOMAS) {
        const auto cat = ler_catalogo(codigo);
        ASSERT_TRUE(cat.is_object()) << codigo;
        for (auto it = cat.begin(); it != cat.end(); ++it) {
            // An empty array passes too, because all_of is true for no elements.
            const bool lista_de_textos = it->is_array() &&
                std::all_of(it->begin(), it->end(), [](const auto& l) { return l.is_string(); });
            EXPECT_TRUE(it->is_string() || lista_de_textos) << codigo << ": " << it.key();
        }
    }
}

TEST(Catalogos, SourceKeysExistInAllLanguages) {
    const QSet<QString> chaves = chaves_das_fontes();
    // A known key proves the scan reached the sources; with an empty set the loop below would pass
    // without checking anything.
    ASSERT_TRUE(chaves.contains("log.app_iniciado"));
    for (const char* codigo : IDIOMAS) {
        const auto cat = ler_catalogo(codigo);
        for (const QString& chave : chaves)
            EXPECT_TRUE(cat.contains(chave.toStdString())) << codigo << " lacks " << chave.toStdString();
    }
}

TEST(Catalogos, SameKeysAndPlaceholdersAsPortuguese) {
    const auto pt = ler_catalogo("pt_BR");
    for (const char* codigo : IDIOMAS) {
        const auto cat = ler_catalogo(codigo);
        // Equal sizes plus the loop's check of each Portuguese key mean equal key sets. A surplus
        // key shows only in this count.
        EXPECT_EQ(cat.size(), pt.size()) << codigo;
        for (auto it = pt.begin(); it != pt.end(); ++it) {
            if (!cat.contains(it.key())) {
                ADD_FAILURE() << codigo << " lacks " << it.key();
                continue;
            }
            EXPECT_EQ(marcadores(texto_json(cat[it.key()])), marcadores(texto_json(*it)))
                << codigo << ": " << it.key();
        }
    }
}

// Closing during a run cuts the copies under way: the question says so in every language,
// naming the mark their folders keep.
TEST(Catalogos, CloseQuestionTellsThatRunningCopiesAreCut) {
    for (const char* codigo : IDIOMAS) {
        // A missing key reads as null here, which becomes empty text and fails the check below.
        const QString s = texto_json(ler_catalogo(codigo)["fechar.ocupado"]);
        EXPECT_TRUE(s.contains(QString::fromLatin1(core::backup::SUFIXO_PARCIAL))) << codigo << ": " << s.toStdString();
    }
}

}  // namespace
