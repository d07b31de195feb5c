/*
 * Installs Qt's own translation for one language at a time. aplicar() sends aplicar_de() to the
 * PASTA folder beside the executable; arquivo_de() names the file, and em_uso() owns the installed
 * translator.
 */
#include "ui/traducao_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include <memory>

namespace ui::traducao_qt {

namespace {

std::unique_ptr<QTranslator>& em_uso() {
    static std::unique_ptr<QTranslator> tradutor;
    return tradutor;
}

}  // namespace

QString arquivo_de(const QString& idioma) {
    for (const char* codigo : {"pt_BR", "es", "zh_CN"})
        if (idioma == QLatin1String(codigo))
            return QStringLiteral("qtbase_") + idioma + QStringLiteral(".qm");
    return QString();
}

bool aplicar_de(const QString& idioma, const QString& pasta) {
    std::unique_ptr<QTranslator>& atual = em_uso();
    // Runs before any early return, so a language without a file also drops the previous texts.
    // Removal precedes destruction because the application holds only a plain pointer.
    if (atual) {
        QCoreApplication::removeTranslator(atual.get());
        atual.reset();
    }
    const QString arquivo = arquivo_de(idioma);
    if (arquivo.isEmpty() || !QCoreApplication::instance())
        return false;
    auto novo = std::make_unique<QTranslator>();
    if (!novo->load(arquivo, pasta) || !QCoreApplication::installTranslator(novo.get()))
        return false;
    atual = std::move(novo);
    return true;
}

bool aplicar(const QString& idioma) {
    return aplicar_de(idioma, QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(PASTA)));
}

}  // namespace ui::traducao_qt
