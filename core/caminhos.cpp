#include "core/caminhos.h"

#include "platform/pastas.h"

#include <QStringList>

namespace core::caminhos {

bool nome_seguro(const QString& nome) {
    // One folder name may hold 255 UTF-16 units on Windows, 255 bytes on Linux.
#ifdef _WIN32
    if (nome.size() > MAX_COMPONENTE)
        return false;
#else
    if (nome.toUtf8().size() > MAX_COMPONENTE)
        return false;
#endif
    return nome_seguro_sem_limite(nome);
}

bool nome_seguro_sem_limite(const QString& nome) {
    if (nome.isEmpty() || nome == QLatin1String(".") || nome == QLatin1String(".."))
        return false;
    for (QChar c : nome) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f)
            return false;
        if (QStringLiteral("/\\:").contains(c))
            return false;
    }
#ifdef _WIN32
    // The rules of Windows names. Elsewhere these names are files like any: a controller's
    // "CON.VAR" or "OLD." is copied.
    for (QChar c : nome)
        if (QStringLiteral("<>\"|?*").contains(c))
            return false;
    if (nome.endsWith(QLatin1Char('.')) || nome.endsWith(QLatin1Char(' ')))
        return false;
    // Windows reserves device names with any extension ("NUL.txt" is the device too), the
    // ports with 0 to 9 and with a superscript 1, 2 or 3.
    static const QStringList reservados = [] {
        QStringList r = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
        for (const char* porta : {"COM", "LPT"}) {
            for (char d = '0'; d <= '9'; ++d)
                r << QString::fromLatin1(porta) + QLatin1Char(d);
            for (char16_t s : {u'\u00b9', u'\u00b2', u'\u00b3'})
                r << QString::fromLatin1(porta) + QChar(s);
        }
        return r;
    }();
    const QString base = nome.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    if (reservados.contains(base))
        return false;
#endif
    return true;
}

bool dentro_de(const fs::path& raiz, const fs::path& caminho) {
    const fs::path r = plataforma::pastas::caminho_absoluto(raiz);
    const fs::path c = plataforma::pastas::caminho_absoluto(caminho);
    auto ri = r.begin(), ci = c.begin();
    for (; ri != r.end(); ++ri, ++ci) {
        if (ri->empty() && std::next(ri) == r.end())
            break;  // trailing separator of the root
        if (ci == c.end() || *ri != *ci)
            return false;
    }
    return true;
}

}  // namespace core::caminhos
