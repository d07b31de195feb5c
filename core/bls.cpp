/*
 * Turns robot list files into areas of robots and back. Reading goes from bytes to text to lines
 * to records: ler_bls bounds and loads the file, decodificar picks the encoding, and parsear_bls
 * sorts the lines into areas and keeps aside those it cannot use. Writing goes the other way:
 * gerar_bls filters config records and builds the whole text in memory, then gravar_bls encodes it
 * and replaces the file. Both directions share aparar and ip_valido, and nome_seguro keeps written
 * names from being read back as another kind of line. No state is kept between calls.
 */
#include "core/bls.h"

#include "core/caminhos.h"
#include "core/endereco.h"
#include "core/i18n.h"
#include "platform/arquivos.h"
#include "platform/texto_erro.h"

#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace core::bls {

using core::endereco::ip_valido;
using core::i18n::t;

namespace {

// Python's str.isspace() set: what the format strips from both ends of a line or a name.
bool espaco(char16_t c) {
    switch (c) {
    case u'\t': case u'\n': case u'\v': case u'\f': case u'\r':
    case 0x1c: case 0x1d: case 0x1e: case 0x1f:
    case u' ': case 0x85: case 0xa0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}

// Python's str.splitlines() boundaries except the pair CR LF, handled by the caller.
bool fim_de_linha(char16_t c) {
    // Each of these is also in espaco, so aparar removes them at the ends of a name. 0x1f is the
    // reverse case: white space there, but no line end here.
    switch (c) {
    case u'\n': case u'\r': case u'\v': case u'\f':
    case 0x1c: case 0x1d: case 0x1e: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Strict UTF-8 (RFC 3629): no over-long forms, no surrogates, nothing above U+10FFFF.
bool utf8_valido(const std::string& b, std::size_t i) {
    const auto n = b.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned char min2 = 0x80, max2 = 0xbf;  // allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
        } else if (c == 0xe0) {
            // E0 9F BF would encode U+07FF, which fits in two bytes, so the second byte starts at
            // 0xa0.
            extra = 2, min2 = 0xa0;
        } else if ((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef) {
            extra = 2;
        } else if (c == 0xed) {
            // ED A0 80 would be U+D800, the first surrogate, so the second byte stops at 0x9f.
            extra = 2, max2 = 0x9f;
        } else if (c == 0xf0) {
            extra = 3, min2 = 0x90;
        } else if (c >= 0xf1 && c <= 0xf3) {
            extra = 3;
        } else if (c == 0xf4) {
            // F4 90 80 80 would be U+110000, one past the last code point.
            extra = 3, max2 = 0x8f;
        } else {
            // Left over are continuation bytes without a lead (0x80 to 0xbf), 0xc0 and 0xc1, which
            // could only begin over-long forms, and 0xf5 upwards.
            return false;
        }
        // A sequence cut off by the end of the data is invalid. Since i < n, the subtraction
        // cannot wrap.
        if (n - i - 1 < static_cast<std::size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(b[i + k]);
            const unsigned char lo = k == 1 ? min2 : 0x80, hi = k == 1 ? max2 : 0xbf;
            if (d < lo || d > hi) return false;
        }
        i += 1 + extra;
    }
    return true;
}

// Tries UTF-8 first because the check can fail, while Latin-1 gives every byte a character and so
// must come last. One invalid sequence anywhere sends the whole file to Latin-1, including a
// leading byte-order mark.
QString decodificar(const std::string& bytes) {
    std::size_t inicio = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) inicio = 3;
    if (utf8_valido(bytes, inicio)) {
        // Only the first mark is dropped; a second one stays a character (QString::fromUtf8
        // would drop it too).
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return utf8(QByteArrayView(bytes.data() + inicio, static_cast<qsizetype>(bytes.size() - inicio)));
    }
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The file name without its last extension, as Python's os.path.splitext cuts it: leading
// dots belong to the name.
QString sem_extensao(const QString& nome) {
    const auto ponto = nome.lastIndexOf(u'.');
    // Covers both no dot (-1) and a single leading dot (0): ".bls" stays ".bls", while "a.b.bls"
    // goes on and becomes "a.b".
    if (ponto <= 0) return nome;
    for (qsizetype i = 0; i < ponto; ++i) {
        if (nome[i] != u'.') return nome.left(ponto);
    }
    return nome;
}

// what() is the system's reason and the path, in UTF-8, on every platform.
[[noreturn]] void erro_arquivo(const fs::path& caminho, std::error_code ec, const fs::path& outro = {}) {
    throw plataforma::ErroArquivo(ec, caminho, outro);
}
[[noreturn]] void erro_arquivo(const fs::path& caminho, int err) {
    // An error_code of value 0 means success, so a failure that left errno at zero is reported as
    // EIO.
    erro_arquivo(caminho, std::error_code(err ? err : EIO, std::generic_category()));
}

// The characters that make parsear_bls take a line as an area or a comment when they come first.
bool marca(QChar c) {
    return c == u'+' || c == u'#' || c == u';';
}

// A json text member as QString; anything else (absent, null, another type) is empty.
QString texto_membro(const json& obj, const char* chave) {
    if (!obj.is_object()) return {};
    const auto it = obj.find(chave);
    if (it == obj.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

QString aparar(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && espaco(s[a].unicode())) ++a;
    while (b > a && espaco(s[b - 1].unicode())) --b;
    return s.mid(a, b - a);
}

std::vector<QString> dividir_linhas(const QString& texto) {
    std::vector<QString> linhas;
    const auto n = texto.size();
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = texto[i].unicode();
        if (!fim_de_linha(c)) continue;
        linhas.push_back(texto.mid(inicio, i - inicio));
        // Takes CR LF as one break. In "a\r\nb" the CR at 1 ends "a", i moves on to 2 and the next
        // line starts at 3; otherwise an empty line would appear between them.
        if (c == u'\r' && i + 1 < n && texto[i + 1] == u'\n') ++i;
        inicio = i + 1;
    }
    // A break at the very end adds no empty last line, and empty text gives no lines.
    if (inicio < n) linhas.push_back(texto.mid(inicio));
    return linhas;
}

QString nome_seguro(const QString& nome) {
    QString s = nome;
    s.replace(u'>', u'_');
    s = aparar(s);
    // Trimming can bring another mark to the front, hence the loop: "+ #R1" becomes "#R1", then
    // "R1". Each pass removes at least one character, so it ends.
    while (!s.isEmpty() && marca(s[0])) {
        qsizetype i = 0;
        while (i < s.size() && marca(s[i])) ++i;
        s = aparar(s.mid(i));
    }
    return s;
}

// Works in two steps: find the range between the markers, then read that range line by line with
// one current area. Unusable lines do not stop the reading; the call fails only when no robot is
// found at all.
Leitura parsear_bls(const QString& texto, const QString& area_padrao) {
    const QString inicio = QString::fromUtf8(MARCA_INICIO), fim = QString::fromUtf8(MARCA_FIM);
    auto linhas = dividir_linhas(texto);

    // Without a start marker reading begins at the first line. The marker must be the whole
    // trimmed line, and the first match counts.
    std::size_t de = 0;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        if (aparar(linhas[i]) == inicio) {
            de = i + 1;
            break;
        }
    }
    std::size_t ate = linhas.size();
    // Searching from `de` means an end marker above the start marker has no effect. Without one,
    // reading runs to the last line.
    for (std::size_t i = de; i < linhas.size(); ++i) {
        if (aparar(linhas[i]) == fim) {
            ate = i;
            break;
        }
    }

    Leitura r;
    std::ptrdiff_t idx_atual = -1;  // an index: the area list grows under it
    for (std::size_t i = de; i < ate; ++i) {
        const QString linha = aparar(linhas[i]);
        if (linha.isEmpty() || linha.startsWith(u'#') || linha.startsWith(u';')) continue;
        if (linha.startsWith(u'+')) {
            const QString nome = aparar(linha.mid(1));
            if (nome.isEmpty()) {
                // A bare "+" leaves the current area as it is, so robots below it still join the
                // area before it.
                r.ignoradas.push_back(linha);
                continue;
            }
            idx_atual = -1;
            // A repeated area name resumes the existing area, so its robots are gathered in one
            // place and names stay unique in the result.
            for (std::size_t k = 0; k < r.areas.size(); ++k) {
                if (r.areas[k].name == nome) {
                    idx_atual = static_cast<std::ptrdiff_t>(k);
                    break;
                }
            }
            if (idx_atual < 0) {
                r.areas.push_back(Area{nome, {}});
                idx_atual = static_cast<std::ptrdiff_t>(r.areas.size() - 1);
            }
            continue;
        }
        const auto seta = linha.indexOf(u'>');
        const QString nome = seta < 0 ? QString() : aparar(linha.left(seta));
        const QString ip = seta < 0 ? QString() : aparar(linha.mid(seta + 1));
        if (seta < 0 || nome.isEmpty() || !ip_valido(ip)) {
            r.ignoradas.push_back(linha);
            continue;
        }
        // Reached only by a valid robot line before any named area, so the default area is not
        // created for comments or ignored lines.
        if (idx_atual < 0) {
            r.areas.push_back(Area{area_padrao, {}});
            idx_atual = static_cast<std::ptrdiff_t>(r.areas.size() - 1);
        }
        // Taken after the push_back above, which may move the vector's elements. The pointer must
        // not be kept across another change to r.areas.
        Area* atual = &r.areas[static_cast<std::size_t>(idx_atual)];
        // The address identifies a robot within its area: the first name wins, and the repeat is
        // dropped without going to `ignoradas`. The same address may still appear in another area.
        bool repetido = false;
        for (const auto& robo : atual->robots) {
            if (robo.ip == ip) {
                repetido = true;
                break;
            }
        }
        if (!repetido) atual->robots.push_back(Robo{nome, ip});
    }

    // Must wait until all lines are read, since an area may get its robots under a later repeat of
    // its name. It shifts the elements, so idx_atual means nothing afterwards.
    std::erase_if(r.areas, [](const Area& a) { return a.robots.empty(); });
    if (r.areas.empty()) throw BlsInvalido(t("bls.erro_sem_robos"));
    return r;
}

Leitura ler_bls(const fs::path& caminho) {
    // Far beyond any real list: refused before it is read, so it neither holds the interface
    // nor fills the memory. The read is bounded too (a file that grows, a device).
    const auto grande = [] {
        return BlsInvalido(t("bls.erro_arquivo_grande", {{"limite", static_cast<long long>(MAX_BYTES / (1024 * 1024))}}));
    };
    std::error_code ec;
    if (fs::is_directory(caminho, ec)) erro_arquivo(caminho, EISDIR);
    const auto tamanho = fs::file_size(caminho, ec);
    // A failed size query is not an error here: the open below reports a missing file, and the
    // loop bounds whatever has no size.
    if (!ec && tamanho > MAX_BYTES) throw grande();
    // Cleared so that an earlier, unrelated failure is not reported as the reason.
    errno = 0;
    std::ifstream in(caminho, std::ios::binary);
    if (!in.is_open()) erro_arquivo(caminho, errno);
    std::string bytes;
    char bloco[64 * 1024];
    // The last, shorter block makes read() fail yet still holds data, so gcount() decides. A file
    // of 100,000 bytes gives 65,536, then 34,464, then 0, which ends the loop.
    while (in.read(bloco, sizeof bloco) || in.gcount() > 0) {
        bytes.append(bloco, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > MAX_BYTES) throw grande();
    }
    // Reaching the end sets only the eof and fail bits; bad() tells a real read error from it.
    if (in.bad()) erro_arquivo(caminho, errno);
    const QString nome = core::caminhos::para_qstring(caminho.filename());
    return parsear_bls(decodificar(bytes), sem_extensao(nome));
}

// Entries of the wrong type or without a valid address are skipped silently, so the returned
// counts are of what was written, not of what was passed in.
Gerado gerar_bls(const json& areas) {
    std::vector<QString> blocos;
    int n_robos = 0;
    if (areas.is_array()) {
        for (const auto& area : areas) {
            if (!area.is_object()) continue;
            QStringList linhas_robos;
            const auto it = area.find("robots");
            if (it != area.end() && it->is_array()) {
                for (const auto& robo : *it) {
                    const QString ip = texto_membro(robo, "ip");
                    if (!ip_valido(ip)) continue;
                    QString nome = nome_seguro(texto_membro(robo, "name"));
                    if (nome.isEmpty()) nome = QString(ip).replace(u'.', u'_');
                    linhas_robos << nome + u'>' + ip;
                }
            }
            if (linhas_robos.isEmpty()) continue;
            QString nome_area = nome_seguro(texto_membro(area, "name"));
            if (nome_area.isEmpty()) nome_area = QStringLiteral("Area");
            blocos.push_back(u'+' + nome_area + QStringLiteral("\n\n") + linhas_robos.join(u'\n'));
            n_robos += static_cast<int>(linhas_robos.size());
        }
    }
    if (blocos.empty()) throw BlsInvalido(t("bls.erro_nada_exportar"));

    QString texto = QString::fromUtf8(MARCA_INICIO);
    // Every block, and the end marker after them, is set off by one blank line, which the reader
    // skips.
    for (const auto& b : blocos) texto += QStringLiteral("\n\n") + b;
    texto += QStringLiteral("\n\n") + QString::fromUtf8(MARCA_FIM) + u'\n';
    return Gerado{texto, static_cast<int>(blocos.size()), n_robos};
}

Contagem gravar_bls(const fs::path& caminho, const json& areas) {
    const Gerado g = gerar_bls(areas);
    QString crlf = g.texto;
    // Only the file gets CR LF, on every platform; Gerado keeps LF.
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const QByteArray bytes = crlf.toUtf8();

    // Through "<file>.part" beside it, renamed over the file in one step; on any failure the
    // ".part" file is removed and the old file stays whole.
    plataforma::GravacaoSegura::Opcoes opcoes;
    fs::path parte = caminho.filename();
    // += extends the name itself ("lista.bls" to "lista.bls.part"), where /= would add a path
    // component.
    parte += ".part";
    opcoes.temporario = parte;
    // The view points into `bytes`, which has to outlive this call.
    plataforma::gravar_arquivo(caminho, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), opcoes);
    return Contagem{g.n_areas, g.n_robos};
}

json para_json(const std::vector<Area>& areas) {
    json lista = json::array();
    for (const auto& a : areas) {
        // An explicit array, so an area without robots becomes [] and not null.
        json robos = json::array();
        for (const auto& r : a.robots) {
            robos.push_back(json{{"name", r.name.toStdString()}, {"ip", r.ip.toStdString()}});
        }
        json area = json::object();
        // ordered_json keeps insertion order, so the name comes before the robots.
        area["name"] = a.name.toStdString();
        area["robots"] = std::move(robos);
        lista.push_back(std::move(area));
    }
    return lista;
}

// Goes through the records so that areas built in code pass the same address and name checks as
// the configuration's.
Contagem gravar_bls(const fs::path& caminho, const std::vector<Area>& areas) {
    return gravar_bls(caminho, para_json(areas));
}

}  // namespace core::bls
