/*
 * Turns messages into time-stamped entries and sends each to an optional log file and to an
 * in-memory queue. A message passes the level threshold, has its control characters escaped, and
 * is then written to whichever destinations setup_log has put in force; before that call there are
 * none, so entries are dropped. The destinations are shared between threads: a short lock picks
 * them, and each then guards its own output. Exception texts and traces are built from the
 * exception being handled, so those functions depend on being called inside a catch block.
 */
#include "core/log.h"
#include "platform/pastas.h"
#include "platform/texto_erro.h"

#include "core/config.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <memory>
#include <system_error>
#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace core::log {

namespace {

std::atomic<int> g_nivel{NIVEL_WARNING};  // the logging facility's default until set-up

// Each destination serialises its own output; the logger holds no lock across both.
struct Arquivo {
    // Held for a whole write and flush, so entries from different threads do not mix in the file.
    std::mutex mutex;
    std::FILE* f = nullptr;
    ~Arquivo() {
        if (f)
            std::fclose(f);
    }
};
std::mutex g_destinos;  // guards the pointers below (set-up only)
// Shared ownership lets emitir finish a write on a file that setup_log has just detached; the file
// closes when the last holder lets go.
std::shared_ptr<Arquivo> g_arquivo;
std::atomic<bool> g_fila{false};

const char* nome_nivel(int nivel) {
    switch (nivel) {
    case NIVEL_DEBUG: return "DEBUG";
    case NIVEL_INFO: return "INFO";
    case NIVEL_WARNING: return "WARNING";
    case NIVEL_ERROR: return "ERROR";
    case NIVEL_CRITICAL: return "CRITICAL";
    default: return "INFO";
    }
}

// The localtime variants fill a local structure, so threads logging at once do not overwrite each
// other's time. The text is 19 characters long, well within the buffer.
QString agora() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
    return QString::fromLatin1(buf);
}

void escrever_arquivo(Arquivo& a, const QString& texto) {
    QByteArray bytes = texto.toUtf8();
    bytes += '\n';
#if defined(_WIN32)
    // The file is opened in binary mode, so line ends are converted here, including those between
    // the lines of a trace.
    bytes.replace("\n", "\r\n");
#endif
    std::lock_guard<std::mutex> g(a.mutex);
    if (!a.f)
        return;
    // Flushing after each entry hands it to the system at once, instead of leaving it in the
    // program's buffer if the program dies.
    if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), a.f) !=
            static_cast<size_t>(bytes.size()) ||
        std::fflush(a.f) != 0) {
        // A failed write never reaches the caller; the entry still reaches the queue.
        std::fprintf(stderr, "--- Logging error: could not write the log file ---\n");
        // The stream's error mark stays set until cleared; the next entry then starts from a clean
        // state.
        std::clearerr(a.f);
    }
}

// `traco` is added as it stands, because its line feeds are meant; traco_atual has already escaped
// the error texts in it.
void emitir(int nivel, const QString& msg, const QString* traco = nullptr) {
    if (nivel < g_nivel.load())
        return;
    QString texto = agora() + QStringLiteral(" [") + QLatin1String(nome_nivel(nivel)) +
                    QStringLiteral("] ") + escapar_controles(msg);
    if (traco)
        texto += QLatin1Char('\n') + *traco;
    std::shared_ptr<Arquivo> arq;
    bool fila;
    {
        // Both destinations are read under one lock, then used after it is released, so a slow
        // disk does not hold up setup_log or other threads choosing theirs.
        std::lock_guard<std::mutex> g(g_destinos);
        arq = g_arquivo;
        fila = g_fila.load();
    }
    if (arq)
        escrever_arquivo(*arq, texto);
    if (fila)
        log_q().put(texto);
}

QString nome_tipo(const std::type_info& ti) {
#if defined(__GNUG__)
    int st = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
    // fails, the raw name is returned.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(ti.name(), nullptr, nullptr, &st), std::free);
    if (st == 0 && d)
        return QString::fromUtf8(d.get());
#endif
    return QString::fromUtf8(ti.name());
}

// An exception's text in UTF-8: a file error's what() holds the system's reason in the ANSI code
// page on Windows, so its text is made again from its code and paths.
QString texto_da_excecao(const std::exception& e) {
    if (const auto* f = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
        return QString::fromStdString(plataforma::texto_erro(*f));
    return QString::fromUtf8(e.what());
}

QString traco_atual() {
    std::exception_ptr ep = std::current_exception();
    if (!ep)
        return QStringLiteral("(no exception being handled)");
    try {
        // Rethrowing is how the exception's type is recovered from the pointer; the catch below
        // then reads its real dynamic type.
        std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        // The trace's own line feeds part its lines; an error text never adds one.
        QString linhas = QStringLiteral("Exception ") + nome_tipo(typeid(e)) + QStringLiteral(": ") +
                         escapar_controles(texto_da_excecao(e));
        // Nested causes, innermost last.
        const std::exception* atual = &e;
        // std::throw_with_nested creates an object that is also a std::nested_exception, so this
        // cast finds out whether there is a cause to follow.
        while (auto* n = dynamic_cast<const std::nested_exception*>(atual)) {
            // rethrow_nested ends the program when nothing is stored, so an empty pointer must be
            // ruled out first.
            if (!n->nested_ptr())
                break;
            try {
                n->rethrow_nested();
            } catch (const std::exception& interna) {
                linhas += QStringLiteral("\nCaused by ") + nome_tipo(typeid(interna)) +
                          QStringLiteral(": ") + escapar_controles(texto_da_excecao(interna));
                atual = &interna;
                // Goes round the loop with the cause as the new outer error; other paths reach the
                // break, since a cause of unknown type cannot be followed further.
                continue;
            } catch (...) {
                linhas += QStringLiteral("\nCaused by an unknown error");
            }
            break;
        }
        return linhas;
    } catch (...) {
        return QStringLiteral("Exception of an unknown type");
    }
}

}  // namespace

QString escapar_controles(const QString& texto) {
    auto controle = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    };
    // Ordinary text is returned without building a new string.
    if (std::none_of(texto.begin(), texto.end(), [&](QChar c) { return controle(c.unicode()); }))
        return texto;
    QString r;
    r.reserve(texto.size() + 8);
    for (QChar ch : texto) {
        const char16_t c = ch.unicode();
        if (!controle(c)) {
            r += ch;
            continue;
        }
        switch (c) {
        case u'\n': r += QLatin1String("\\n"); break;
        case u'\r': r += QLatin1String("\\r"); break;
        case u'\t': r += QLatin1String("\\t"); break;
        default:
            if (c <= 0xff)
                r += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
            else
                r += QStringLiteral("\\u{%1}").arg(unsigned(c), 4, 16, QLatin1Char('0'));
        }
    }
    return r;
}

void LogQueue::put(QString linha) {
    std::lock_guard<std::mutex> g(mutex_);
    linhas_.push_back(std::move(linha));
}

// Tests and takes under one lock, so a consumer needs no call to empty() first; that answer may be
// out of date by the time it is used.
std::optional<QString> LogQueue::get_nowait() {
    std::lock_guard<std::mutex> g(mutex_);
    if (linhas_.empty())
        return std::nullopt;
    QString l = std::move(linhas_.front());
    linhas_.pop_front();
    return l;
}

bool LogQueue::empty() const {
    std::lock_guard<std::mutex> g(mutex_);
    return linhas_.empty();
}

LogQueue& log_q() {
    // Created on first use, so logging does not depend on the order in which global objects are
    // initialised.
    static LogQueue fila;
    return fila;
}

ErroArquivoLog::ErroArquivoLog(int erro, const std::filesystem::path& arquivo)
    : std::system_error(erro, std::generic_category(),
                        "cannot open the log file " + QString::fromStdU16String(arquivo.u16string()).toStdString()),
      caminho(arquivo) {}

void setup_log() {
    using config::json;
    json cfg = json::object();
    {
        // The section is copied while the configuration lock is held, so the parsing and file
        // opening below run without it. A missing section, or one that is no object, leaves the
        // defaults.
        auto trava = config::trava_dados();
        if (const json* l = config::membro(config::config(), "log"); l && l->is_object())
            cfg = *l;
    }
    QString nivel_txt = QStringLiteral("INFO");
    // A value that is no string is compared as its JSON text: the number 10 becomes "10", matches
    // no name and ends as INFO.
    if (const json* n = config::membro(cfg, "nivel"))
        nivel_txt = n->is_string() ? QString::fromStdString(n->get<std::string>())
                                   : QString::fromStdString(n->dump());
    nivel_txt = nivel_txt.toUpper();

    QString arquivo = QStringLiteral("backup_comau.log");
    // Null or an empty string means no file, only the queue. A missing entry or a value of another
    // type keeps the default name.
    if (const json* a = config::membro(cfg, "arquivo")) {
        if (a->is_null())
            arquivo.clear();
        else if (a->is_string())
            arquivo = QString::fromStdString(a->get<std::string>());
    }

    int nivel = NIVEL_INFO;
    if (nivel_txt == QLatin1String("DEBUG")) nivel = NIVEL_DEBUG;
    else if (nivel_txt == QLatin1String("INFO")) nivel = NIVEL_INFO;
    else if (nivel_txt == QLatin1String("WARNING") || nivel_txt == QLatin1String("WARN")) nivel = NIVEL_WARNING;
    else if (nivel_txt == QLatin1String("ERROR")) nivel = NIVEL_ERROR;
    else if (nivel_txt == QLatin1String("CRITICAL") || nivel_txt == QLatin1String("FATAL")) nivel = NIVEL_CRITICAL;
    else if (nivel_txt == QLatin1String("NOTSET")) nivel = NIVEL_WARNING;
    g_nivel.store(nivel);

    {
        // The old destinations are dropped before the new file is opened, so a failed open leaves
        // none in force. Entries logged in between are lost.
        std::lock_guard<std::mutex> g(g_destinos);
        g_arquivo.reset();
        g_fila.store(false);
    }

    std::shared_ptr<Arquivo> novo;
    if (!arquivo.isEmpty()) {
        // Built from UTF-16 so that accented names do not pass through the Windows code page. A
        // relative name is placed in the data folder, not the current one.
        std::filesystem::path caminho(arquivo.toStdU16String());
        if (!plataforma::pastas::absoluto(caminho))  // a network path too
            caminho = config::dir_dados() / caminho;
        novo = std::make_shared<Arquivo>();
#if defined(_WIN32)
        novo->f = _wfopen(caminho.c_str(), L"ab");
#else
        novo->f = std::fopen(caminho.c_str(), "ab");
#endif
        // errno is read straight after the failed open, before another call can change it.
        if (!novo->f)
            throw ErroArquivoLog(errno, caminho);
    }
    // The file and the queue are switched on under the same lock, so emitir sees both or neither.
    std::lock_guard<std::mutex> g(g_destinos);
    g_arquivo = novo;
    g_fila.store(true);
}

int nivel() { return g_nivel.load(); }

QString texto_excecao_atual() {
    try {
        // Rethrows the current exception to reach its text; with none being handled, this
        // statement ends the program.
        throw;
    } catch (const std::exception& e) {
        return texto_da_excecao(e);
    } catch (...) {
        return QStringLiteral("?");
    }
}

void debug(const QString& msg) { emitir(NIVEL_DEBUG, msg); }
void info(const QString& msg) { emitir(NIVEL_INFO, msg); }
void warning(const QString& msg) { emitir(NIVEL_WARNING, msg); }
void error(const QString& msg) { emitir(NIVEL_ERROR, msg); }
void exception(const QString& msg) {
    // Checked here as well as in emitir to avoid building a trace that would be thrown away, as
    // happens when the threshold is CRITICAL.
    if (NIVEL_ERROR < g_nivel.load())
        return;
    const QString traco = traco_atual();
    emitir(NIVEL_ERROR, msg, &traco);
}

}  // namespace core::log
