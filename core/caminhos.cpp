#include "core/caminhos.h"

#include <QStringList>

namespace core::caminhos {

bool nome_seguro(const QString& nome) {
    if (nome.isEmpty() || nome == QLatin1String(".") || nome == QLatin1String(".."))
        return false;
    for (QChar c : nome) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f)
            return false;
        if (QStringLiteral("/\\:<>\"|?*").contains(c))
            return false;
    }
    if (nome.endsWith(QLatin1Char('.')) || nome.endsWith(QLatin1Char(' ')))
        return false;
    // Windows reserves device names with any extension ("NUL.txt" is the device too).
    static const QStringList reservados = {
        "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
        "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
        "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    const QString base = nome.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    if (reservados.contains(base))
        return false;
    return true;
}

bool dentro_de(const fs::path& raiz, const fs::path& caminho) {
    const fs::path r = fs::absolute(raiz).lexically_normal();
    const fs::path c = fs::absolute(caminho).lexically_normal();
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
