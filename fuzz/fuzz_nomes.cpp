// The readers of the controller's own name: configuration records, ".BKP" file names, startup
// files, the name rule, and the search over a controller tree whose folder listings and file
// contents come from the input. Input: the first line lists the names in /sys/cnfg, the second
// those in /usr (separated by "|"); the rest is every file's contents.
#include "core/nomes.h"

#include "fuzz/apoio.h"

#include <QStringList>

#include <cstdint>

namespace {

namespace nomes = core::nomes;

// A found name is empty or "<3 or more digits>R<1 or more digits>".
void conferir(const QString& nome) {
    if (nome.isEmpty())
        return;
    const QList<uint> cps = nome.toUcs4();
    qsizetype r = -1;
    for (qsizetype i = 0; i < cps.size(); ++i) {
        if (cps[i] == U'R' && r < 0)
            r = i;
        else if (!QChar::isDigit(cps[i]))
            fuzz::falha("a robot name that is not digits, R, digits");
    }
    if (r < 3 || r + 1 >= cps.size())
        fuzz::falha("a robot name without three digits before R and one after");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bruto, std::size_t n) {
    const QByteArray dados(reinterpret_cast<const char*>(bruto), static_cast<qsizetype>(n));
    const QString texto = QString::fromUtf8(dados);

    conferir(nomes::normalizar_nome(texto));
    conferir(nomes::normalizar_nome(QString::fromLatin1(dados)));
    conferir(nomes::nome_de_startup(dados));
    try {
        conferir(nomes::nome_de_c5g(dados));
    } catch (const nomes::ErroNome&) {
    }
    try {
        (void)nomes::nome_de_bkp(texto);
    } catch (const nomes::ErroNome&) {
    }

    const qsizetype fim1 = dados.indexOf('\n');
    const qsizetype fim2 = fim1 < 0 ? -1 : dados.indexOf('\n', fim1 + 1);
    const QString cnfg = fim1 < 0 ? texto : QString::fromUtf8(dados.left(fim1));
    const QString usr = fim2 < 0 ? QString() : QString::fromUtf8(dados.mid(fim1 + 1, fim2 - fim1 - 1));
    const QByteArray conteudo = fim2 < 0 ? QByteArray() : dados.mid(fim2 + 1);
    const nomes::Listar listar = [&](const QString& pasta) {
        if (pasta == QLatin1String("/sys/cnfg"))
            return cnfg.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        if (pasta == QLatin1String("/usr"))
            return usr.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        fuzz::falha("a folder listed that the search does not use");
    };
    const nomes::Ler ler = [&](const QString&) { return conteudo; };
    try {
        conferir(nomes::extrair_nome_robo(listar, ler));
    } catch (const nomes::ErroNome&) {
    }
    return 0;
}
