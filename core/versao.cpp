#include "core/versao.h"

#include <QChar>
#include <QList>

namespace core::versao {

namespace {

// Digits of a run without leading zeros, each Unicode decimal digit by its value.
Numero numero(const QString& digitos) {
    qsizetype i = 0;
    while (i + 1 < digitos.size() && digitos[i] == QLatin1Char('0'))
        ++i;
    return digitos.mid(i);
}

}  // namespace

Tupla tupla(const std::optional<QString>& texto) {
    Tupla t{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    if (!texto)
        return t;
    int achados = 0;
    QString run;
    auto fechar = [&] {
        if (!run.isEmpty() && achados < 3)
            t[achados++] = numero(run);
        run.clear();
    };
    for (char32_t c : texto->toUcs4()) {
        if (QChar::isDigit(c)) {
            run += QChar(u'0' + QChar::digitValue(c));
        } else {
            fechar();
            if (achados == 3)
                break;
        }
    }
    fechar();
    return t;
}

int comparar(const Tupla& a, const Tupla& b) {
    for (int i = 0; i < 3; ++i) {
        if (a[i].size() != b[i].size())
            return a[i].size() < b[i].size() ? -1 : 1;
        if (int c = a[i].compare(b[i]); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

bool mais_nova(const std::optional<QString>& remota, const std::optional<QString>& local) {
    const std::optional<QString> base = local ? local : std::optional<QString>(QString::fromUtf8(VERSAO));
    return comparar(tupla(remota), tupla(base)) > 0;
}

}  // namespace core::versao
