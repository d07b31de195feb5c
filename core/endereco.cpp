/*
 * Splits an address at its dots and builds four bytes from the parts, giving up at the first part
 * that breaks the form.
 */
#include "core/endereco.h"

#include <QStringList>

namespace core::endereco {

std::optional<std::array<std::uint8_t, 4>> ipv4_decimal(const QString& ip) {
    const QStringList partes = ip.split(QLatin1Char('.'));
    if (partes.size() != 4)
        return std::nullopt;
    std::array<std::uint8_t, 4> b{};
    for (int i = 0; i < 4; ++i) {
        const QString& p = partes[i];
        // split keeps empty parts, so "10..1.2" gets past the count and stops here; three digits
        // cap v at 999.
        if (p.isEmpty() || p.size() > 3)
            return std::nullopt;
        int v = 0;
        for (const QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            v = v * 10 + (c.unicode() - u'0');
        }
        if (v > 255)
            return std::nullopt;
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    return b;
}

}  // namespace core::endereco
