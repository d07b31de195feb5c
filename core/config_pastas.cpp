// Program folders: where the executable, the data, the documents and the backups live.
#include "core/caminhos.h"
#include "core/config.h"
#include "platform/pastas.h"
#include "platform/programa.h"
#include "platform/texto_erro.h"

#include <QFile>
#include <QStringDecoder>

#include <system_error>

namespace core::config {

using caminhos::para_path;
using caminhos::para_qstring;

namespace {

// Variables set but empty count as unset.
QString ambiente(const char* nome) { return qEnvironmentVariable(nome); }

// Path equality as the folder rules mean it: "." segments, repeated and trailing separators
// make no difference; ".." stays.
fs::path simplificado(const fs::path& p) {
    fs::path r;
    auto parte = p.begin();
#ifdef _WIN32
    // A network path's two leading separators (a program folder on a share) are a root the
    // standard library here does not see: it reads them as one separator.
    const std::wstring& s = p.native();
    const auto barra = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (s.size() >= 2 && barra(s[0]) && barra(s[1]) && parte != p.end()) {
        r = L"\\\\";
        ++parte;
    }
#endif
    for (; parte != p.end(); ++parte) {
        if (parte->empty() || *parte == ".")
            continue;
        r /= *parte;
    }
    return r;
}

bool espaco(char16_t c) {
    return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

bool fim_de_linha(char16_t c) {
    return c == '\n' || c == '\r' || c == 0x0b || c == 0x0c || c == 0x1c || c == 0x1d || c == 0x1e ||
           c == 0x85 || c == 0x2028 || c == 0x2029;
}

QString aparado(const QString& s) {
    qsizetype i = 0, j = s.size();
    while (i < j && espaco(s[i].unicode()))
        ++i;
    while (j > i && espaco(s[j - 1].unicode()))
        --j;
    return s.mid(i, j - i);
}

// Every line of a text; LF, CR LF, CR and the other Unicode line separators end a line.
std::vector<QString> linhas(const QString& texto) {
    std::vector<QString> r;
    qsizetype ini = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto[i].unicode();
        if (!fim_de_linha(c))
            continue;
        r.push_back(texto.mid(ini, i - ini));
        if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == QLatin1Char('\n'))
            ++i;
        ini = i + 1;
    }
    if (ini < texto.size())
        r.push_back(texto.mid(ini));
    return r;
}

// The user folders file as text; unreadable or not UTF-8 counts as empty.
QString ler_user_dirs(const fs::path& arquivo) {
    std::error_code ec;
    if (fs::is_directory(arquivo, ec))
        return {};
    QFile f(para_qstring(arquivo));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString texto = dec.decode(bytes);
    if (dec.hasError())
        return {};
    return texto;
}

}  // namespace

bool pelo_apt() {
    return qEnvironmentVariableIsSet("PENDRAL_PACOTE") && ambiente("PENDRAL_PACOTE") == QLatin1String("apt");
}

// This code only ever runs as the built executable.
bool empacotado() { return true; }

fs::path dir_programa() { return plataforma::caminho_executavel().parent_path(); }

fs::path dir_dados() {
    fs::path pasta;
    if (pelo_apt()) {
        const QString xdg = ambiente("XDG_CONFIG_HOME");
        pasta = (xdg.isEmpty() ? plataforma::pasta_pessoal() / ".config" : para_path(xdg)) / NOME_PACOTE;
    } else {
        const QString appdata = ambiente("APPDATA");
        pasta = appdata.isEmpty() ? plataforma::pasta_pessoal() / ".quorvex" : para_path(appdata) / "Pendral" / "Quorvex";
    }
    std::error_code ec;
    fs::create_directories(pasta, ec);  // again at every call: the folder may have been deleted
    if (ec)
        throw plataforma::ErroArquivo(ec, pasta);
    return pasta;
}

fs::path dir_documentos() {
    const fs::path home = plataforma::pasta_pessoal();
    const QString xdg = ambiente("XDG_CONFIG_HOME");
    const fs::path conf = xdg.isEmpty() ? home / ".config" : para_path(xdg);
    const QString texto_home = para_qstring(home);
    const fs::path home_simples = simplificado(home);

    for (const QString& bruta : linhas(ler_user_dirs(conf / "user-dirs.dirs"))) {
        const QString linha = aparado(bruta);
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        const QString chave = igual < 0 ? linha : linha.left(igual);
        if (chave != QLatin1String("XDG_DOCUMENTS_DIR"))
            continue;
        QString valor = igual < 0 ? QString() : linha.mid(igual + 1);
        qsizetype i = 0, j = valor.size();
        while (i < j && valor[i] == QLatin1Char('"'))
            ++i;
        while (j > i && valor[j - 1] == QLatin1Char('"'))
            --j;
        valor = valor.mid(i, j - i);
        valor.replace(QLatin1String("$HOME"), texto_home);
        const fs::path p = para_path(valor);
        std::error_code ec;
        if (p.is_absolute() && simplificado(p) != home_simples && fs::is_directory(p, ec))
            return simplificado(p);
    }
    return home;
}

QString destino_padrao() {
    if (pelo_apt())
        return para_qstring(dir_documentos() / "Quorvex");
    return QString::fromStdString(PADRAO().at("backup").at("destino").get<std::string>());
}

fs::path caminho_backups() {
    QString destino;
    {
        auto trava = trava_dados();
        const json* backup = membro(config(), "backup");
        if (backup)
            destino = texto(*backup, "destino");
    }
    if (destino.isEmpty())
        destino = destino_padrao();
    const fs::path p = para_path(destino);
    // A network path (\\nas\backups) is as absolute as D:\backups.
    if (plataforma::pastas::absoluto(p))
        return p;
    // "." segments vanish ("./backups" is the base's "backups"); ".." stays; on Windows a rooted
    // path without a drive takes the base's drive.
    return simplificado((pelo_apt() ? dir_documentos() : dir_programa()) / p);
}

fs::path resource_path(const QString& nome) { return dir_programa() / para_path(nome); }

fs::path caminho_config() { return dir_dados() / "config.json"; }

}  // namespace core::config
