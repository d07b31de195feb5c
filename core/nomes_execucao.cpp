// Run-folder names and forms.
#include "core/nomes_execucao.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace core::backup {

bool nome_de_execucao(const QString& nome) {
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})([0-9]{2})([0-9]{2})_"
                                                           "([0-9]{2})([0-9]{2})([0-9]{2})"
                                                           "(_[0-9]{2})?")));
    const auto m = re.match(nome);
    if (!m.hasMatch())
        return false;
    auto n = [&](int i) { return m.captured(i).toInt(); };
    return QDate::isValid(n(1), n(2), n(3)) && QTime::isValid(n(4), n(5), n(6));
}

namespace {

bool com_sufixo(const QString& nome, const char* sufixo) {
    const QLatin1String s(sufixo);
    return nome.endsWith(s) && nome_de_execucao(nome.chopped(s.size()));
}

}  // namespace

bool nome_de_execucao_parcial(const QString& nome) { return com_sufixo(nome, SUFIXO_PARCIAL); }

bool nome_de_execucao_lacunas(const QString& nome) { return com_sufixo(nome, SUFIXO_LACUNAS); }

FormaExecucao forma_de_execucao(const QString& nome) {
    if (nome_de_execucao(nome))
        return FormaExecucao::inteira;
    if (nome_de_execucao_lacunas(nome))
        return FormaExecucao::lacunas;
    if (nome_de_execucao_parcial(nome))
        return FormaExecucao::parcial;
    return FormaExecucao::nenhuma;
}

bool nome_removendo(const QString& nome) {
    const QLatin1String sufixo(SUFIXO_REMOVENDO);
    return nome.endsWith(sufixo) && forma_de_execucao(nome.chopped(sufixo.size())) != FormaExecucao::nenhuma;
}

}  // namespace core::backup
