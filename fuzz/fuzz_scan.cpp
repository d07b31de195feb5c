// The local network prefix read from an ipconfig output: none, or three dotted groups of ASCII
// digits taken from an IPv4 line of the text.
#include "core/scan.h"

#include "fuzz/apoio.h"

#include <QRegularExpression>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const QByteArray bytes(reinterpret_cast<const char*>(dados), static_cast<qsizetype>(n));
    for (const QString& texto : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        const auto p = core::scan::prefix_de_ipconfig(texto);
        if (!p)
            continue;
        static const QRegularExpression forma(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+")));
        if (!forma.match(*p).hasMatch() || !texto.contains(*p + QLatin1Char('.')))
            fuzz::falha("a prefix that is not three dotted groups of the text");
    }
    return 0;
}
