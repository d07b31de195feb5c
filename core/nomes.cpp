// The robot's own name from controller files: configuration records, ".BKP" names, startup files.
#include "core/nomes.h"

#include "core/caminhos.h"
#include "core/ftp.h"
#include "core/ftp_interno.h"

#include <QFile>

#include <optional>
#include <string_view>
#include <system_error>

namespace core::nomes {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view CHAVE_C5G = "CUSTOM_CNTRL_ID";
constexpr std::string_view CHAVE_STARTUP = "check_main_a3";

// Local copies are read whole; a file this large is no controller's name file and is passed
// over, so a hostile copy cannot exhaust the memory.
constexpr qint64 MAX_LOCAL = 64LL * 1024 * 1024;

// Thrown by the FTP receiver when a file passes the size limit.
struct Excedido {};

bool comeca_com_prefixo(const QString& s, const char* prefixo) {
    const QLatin1String p(prefixo);
    return s.size() >= p.size() && s.left(p.size()).compare(p, Qt::CaseInsensitive) == 0;
}

bool espaco_ascii(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

QString latin1(const char* dados, qsizetype n) { return QString::fromLatin1(dados, n); }

// Strips every leading and trailing "/" of a controller path.
QString sem_barras(const QString& caminho) {
    qsizetype ini = 0, fim = caminho.size();
    while (ini < fim && caminho[ini] == QLatin1Char('/'))
        ++ini;
    while (fim > ini && caminho[fim - 1] == QLatin1Char('/'))
        --fim;
    return caminho.mid(ini, fim - ini);
}

QString nome_local(const fs::path& p) {
#ifdef _WIN32
    return QString::fromStdWString(p.wstring());
#else
    return ftp::interno::texto_utf8(p.native());
#endif
}

}  // namespace

QString normalizar_nome(const QString& raw) {
    QString s = raw;
    for (const char* p : PREFIXOS_ROBO) {
        if (comeca_com_prefixo(s, p)) {
            s = s.mid(3);
            break;
        }
    }
    // (\d+)R(\d+)$ : "$" also matches just before a final line feed.
    const QList<uint> cps = s.toUcs4();
    qsizetype fim = cps.size();
    if (fim > 0 && cps[fim - 1] == U'\n')
        --fim;
    qsizetype i = fim;
    while (i > 0 && QChar::isDigit(cps[i - 1]))
        --i;
    if (i == fim || i == 0 || cps[i - 1] != U'R')
        return QString();
    const qsizetype r = i - 1;
    qsizetype j = r;
    while (j > 0 && QChar::isDigit(cps[j - 1]))
        --j;
    if (j == r)
        return QString();
    QString primeiro = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.data()) + j, r - j);
    const QString segundo = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.data()) + i, fim - i);
    const qsizetype largura = r - j;
    if (largura < 3)
        primeiro.prepend(QString(3 - largura, QLatin1Char('0')));
    return primeiro + QLatin1Char('R') + segundo;
}

QString nome_de_c5g(const QByteArray& buf) {
    if (buf.isEmpty())
        return QString();
    const qsizetype ini = buf.indexOf(QByteArrayView(CHAVE_C5G.data(), CHAVE_C5G.size()));
    if (ini < 0)
        return QString();
    if (buf.size() - ini < 24)
        throw ErroNome("configuration record cut before its length field");
    const auto* p = reinterpret_cast<const unsigned char*>(buf.constData() + ini + 20);
    const quint64 n = quint64(p[0]) | (quint64(p[1]) << 8) | (quint64(p[2]) << 16) | (quint64(p[3]) << 24);
    const qsizetype resto = buf.size() - (ini + 24);
    const qsizetype tam = n < quint64(resto) ? qsizetype(n) : resto;
    QString valor = latin1(buf.constData() + ini + 24, tam);
    while (!valor.isEmpty() && valor.back() == QChar(0))
        valor.chop(1);
    return normalizar_nome(valor);
}

QString nome_de_bkp(const QString& filename) {
    const QString up = filename.toUpper();
    if (!up.contains(QLatin1String(".BKP")))
        return QString();
    for (const char* p : PREFIXOS_ROBO) {
        const qsizetype pos = up.indexOf(QLatin1String(p));
        if (pos < 0)
            continue;
        const QString resto = filename.mid(pos + 3);
        const qsizetype corte = resto.toUpper().lastIndexOf(QLatin1String(".BKP"));
        if (corte < 0)
            throw ErroNome("no \".BKP\" after the robot prefix in a file name");
        return resto.left(corte);
    }
    return QString();
}

QString nome_de_startup(const QByteArray& buf) {
    if (buf.isEmpty())
        return QString();
    const std::string_view b(buf.constData(), static_cast<std::size_t>(buf.size()));
    auto aspas = [](char c) { return c == '\'' || c == '"'; };
    for (std::size_t pos = b.find(CHAVE_STARTUP); pos != std::string_view::npos;
         pos = b.find(CHAVE_STARTUP, pos + 1)) {
        // check_main_a3\s*:?=\s*['"]([^'"]+)['"]
        std::size_t i = pos + CHAVE_STARTUP.size();
        while (i < b.size() && espaco_ascii(b[i]))
            ++i;
        if (i < b.size() && b[i] == ':')
            ++i;
        if (i >= b.size() || b[i] != '=')
            continue;
        ++i;
        while (i < b.size() && espaco_ascii(b[i]))
            ++i;
        if (i >= b.size() || !aspas(b[i]))
            continue;
        const std::size_t ini = ++i;
        while (i < b.size() && !aspas(b[i]))
            ++i;
        if (i >= b.size() || i == ini)
            continue;
        return normalizar_nome(latin1(b.data() + ini, static_cast<qsizetype>(i - ini)));
    }
    return QString();
}

QString extrair_nome_robo(const Listar& listar, const Ler& ler) {
    for (const QString& nome : listar(QStringLiteral("/sys/cnfg"))) {
        const QString up = nome.toUpper();
        if (up.endsWith(QLatin1String(".C5G")) || up.endsWith(QLatin1String(".BK5"))) {
            const QString achado = nome_de_c5g(ler(QStringLiteral("/sys/cnfg/") + nome));
            if (!achado.isEmpty())
                return achado;
        }
    }

    QStringList candidatos;
    for (const QString& nome : listar(QStringLiteral("/usr"))) {
        const QString c = nome_de_bkp(nome);
        if (!c.isEmpty())
            candidatos.push_back(c);
    }
    if (!candidatos.isEmpty()) {
        const QString* menor = &candidatos.front();
        qsizetype menor_tam = menor->toUcs4().size();
        for (const QString& c : candidatos) {
            const qsizetype tam = c.toUcs4().size();
            if (tam < menor_tam) {
                menor = &c;
                menor_tam = tam;
            }
        }
        return normalizar_nome(*menor);
    }

    for (const char* arquivo : {"/STARTUP.cod", "/STARTUP.bkc"}) {
        const QString achado = nome_de_startup(ler(QString::fromLatin1(arquivo)));
        if (!achado.isEmpty())
            return achado;
    }
    return QString();
}

QString extrair_nome_robo_local(const fs::path& pasta_destino) {
    const Listar listar = [&](const QString& pasta) {
        QStringList nomes;
        const fs::path p = pasta_destino / caminhos::para_path(sem_barras(pasta));
        std::error_code ec;
        if (!fs::is_directory(p, ec))
            return nomes;
        // Errors while reading the folder itself go on to the caller.
        for (const fs::directory_entry& e : fs::directory_iterator(p)) {
            std::error_code ec2;
            if (e.is_regular_file(ec2))
                nomes.push_back(nome_local(e.path().filename()));
        }
        return nomes;
    };
    const Ler ler = [&](const QString& caminho) {
        try {
            const fs::path p = pasta_destino / caminhos::para_path(sem_barras(caminho));
            std::error_code ec;
            if (!fs::is_regular_file(p, ec))
                return QByteArray();
            QFile f(caminhos::para_qstring(p));
            if (f.size() > MAX_LOCAL || !f.open(QIODevice::ReadOnly))
                return QByteArray();
            QByteArray dados = f.read(MAX_LOCAL + 1);
            if (f.error() != QFileDevice::NoError || dados.size() > MAX_LOCAL)
                return QByteArray();
            return dados;
        } catch (...) {
            return QByteArray();
        }
    };
    return extrair_nome_robo(listar, ler);
}

QString extrair_nome_robo_local(const QString& pasta_destino) {
    return extrair_nome_robo_local(caminhos::para_path(pasta_destino));
}

QString extrair_nome_robo_ftp(core::ftp::Conexao& ftp, long long max_bytes) {
    try {
        ftp.voidcmd("TYPE I");
    } catch (...) {
    }
    try {
        ftp.cwd(QStringLiteral("UD:"));
    } catch (...) {
    }
    const Listar listar = [&](const QString& pasta) {
        QStringList nomes;
        const auto itens = core::ftp::list_dir(ftp, pasta);
        if (itens)
            for (const auto& e : *itens)
                if (!e.is_dir)
                    nomes.push_back(e.name);
        return nomes;
    };
    const Ler ler = [&](const QString& caminho) {
        std::optional<long long> tamanho;
        try {
            tamanho = ftp.size(caminho);
        } catch (...) {
        }
        if (tamanho && *tamanho > max_bytes)
            return QByteArray();
        QByteArray dados;
        try {
            ftp.voidcmd("TYPE I");
            ftp.retrbinary("RETR " + caminho.toStdString(), [&](const char* d, std::size_t n) {
                // Without a usable SIZE the transfer itself is cut at the limit.
                if (dados.size() + static_cast<long long>(n) > max_bytes)
                    throw Excedido{};
                dados.append(d, static_cast<qsizetype>(n));
            });
        } catch (...) {
            return QByteArray();
        }
        return dados;
    };
    return extrair_nome_robo(listar, ler);
}

}  // namespace core::nomes
