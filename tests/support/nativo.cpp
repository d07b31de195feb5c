/*
 * Starts Linux programs from a test and collects their results, with one set of functions for the
 * Windows build under Wine and another for Linux. Under Wine a program is reached through /bin/sh
 * and reports back through files, which are polled with a time limit; on Linux QProcess does the
 * same work directly. Paths handed to a Linux program pass through the native-name conversion
 * first. The Windows part also builds a network folder out of a link in the Wine prefix and looks
 * for names at the drive roots.
 */
#include "tests/support/nativo.h"

#include "tests/support/apoio.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace apoio {

namespace fs = std::filesystem;

// The condition is tested before the clock, so it runs at least once even with a limit of 0, and
// once more after the last sleep. The steady clock keeps the limit unaffected by changes of the
// system time.
bool esperar_ate(int limite_ms, const std::function<bool()>& condicao) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limite_ms);
    for (;;) {
        if (condicao())
            return true;
        if (std::chrono::steady_clock::now() > fim)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

#ifdef _WIN32

namespace {

// One argument as the Windows command line quotes it (Wine splits it back the same way).
std::wstring citado(const std::wstring& a) {
    // An empty argument must go through the quoting below, or it would vanish from the command
    // line. Backslashes alone need no quotes: they are literal unless a double quote follows them.
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return a;
    std::wstring r = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t barras = 0;
        while (i < a.size() && a[i] == L'\\') {
            ++i;
            ++barras;
        }
        // Trailing backslashes end up before the closing quote, so they are doubled to keep it a
        // delimiter: `a b\` becomes `"a b\\"`.
        if (i == a.size()) {
            r.append(barras * 2, L'\\');
            break;
        }
        // A quote inside the argument takes twice the backslashes before it plus one for itself:
        // one backslash and a quote become three backslashes and a quote. Before any other
        // character they stay as they are.
        if (a[i] == L'"')
            r.append(barras * 2 + 1, L'\\');
        else
            r.append(barras, L'\\');
        r += a[i];
    }
    return r + L"\"";
}

std::wstring largo(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

}  // namespace

std::string caminho_nativo(const fs::path& p) {
    // Wine's own export: the Unix name of a Windows path.
    using Funcao = char*(CDECL*)(LPCWSTR);
    // Looked up once per process; a null result is kept too, so each later call throws as well.
    static const auto f = reinterpret_cast<Funcao>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!f)
        throw std::runtime_error("not running under Wine: no Linux side to start programs on");
    const fs::path absoluto = fs::absolute(p);
    char* u = f(absoluto.wstring().c_str());
    if (!u)
        throw std::runtime_error("no Unix name for " + absoluto.string());
    // The name is copied before its buffer, which belongs to the process heap, is released.
    std::string r(u);
    HeapFree(GetProcessHeap(), 0, u);
    return r;
}

// The inner script takes the error file as $1, shifts it away and replaces itself with the program
// and its arguments, so no shell stays between them. The word `sh` after the script only fills $0.
void lancar_nativo(const std::string& programa, const std::vector<std::string>& args, const fs::path& erros) {
    // Through the shell, which sends standard error to the file and closes standard input.
    std::wstring linha = L"Z:\\bin\\sh -c " + citado(L"e=$1; shift; exec \"$@\" </dev/null 2>>\"$e\"") + L" sh " +
                         citado(largo(caminho_nativo(erros))) + L" " + citado(largo(programa));
    for (const auto& a : args)
        linha += L" " + citado(largo(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // With no application name, the program is the first word of the command line. CreateProcessW
    // may write into that buffer, hence data() on a local string and not a constant one.
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        throw std::runtime_error("cannot start " + programa + " (error " + std::to_string(GetLastError()) + ")");
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (pi.hThread)
        CloseHandle(pi.hThread);
}

// The exit code and the output come back as files in a temporary folder that lives as long as this
// call. A timeout returns the untouched result: rc -1 and an empty saida.
ResultadoNativo executar_nativo(const std::string& programa, const std::vector<std::string>& args,
                                const fs::path& pasta, int limite_ms) {
    QTemporaryDir controle;
    if (!controle.isValid())
        throw std::runtime_error("no temporary folder");
    const fs::path base = fs::path(controle.path().toStdWString());
    const fs::path fim = base / "rc";
    // $1 is the working folder and $2 the result file; after the shift, "$@" is the program with
    // its arguments. The exit code is written under another name and then renamed, so `rc` appears
    // only when complete. Written in place, it could be found while still empty and std::stoi
    // would throw.
    std::vector<std::string> a{"-c",
                               "cd \"$1\" || exit 1; f=$2; shift 2; \"$@\" >\"$f.saida\" 2>&1; echo $? >\"$f.tmp\"; "
                               "mv \"$f.tmp\" \"$f\"",
                               "sh", caminho_nativo(pasta), caminho_nativo(fim), programa};
    a.insert(a.end(), args.begin(), args.end());
    lancar_nativo("/bin/sh", a, base / "erros");
    ResultadoNativo r;
    if (!esperar_ate(limite_ms, [&] { return fs::exists(fim); }))
        return r;
    r.rc = std::stoi(ler_arquivo(fim));
    // The program's own output and errors are in rc.saida; `erros` holds what the shell around it
    // printed.
    r.saida = ler_arquivo(base / "rc.saida") + ler_arquivo(base / "erros");
    return r;
}

fs::path pasta_de_rede(const fs::path& pasta) {
    fs::create_directories(pasta);
    // One name per call: the test programs share the prefix and run at once.
    std::random_device aleatorio;
    char nome[24];
    // "q" and 16 hexadecimal digits take 17 characters, 18 with the terminator, so they fit in
    // nome.
    std::snprintf(nome, sizeof nome, "q%08x%08x", aleatorio(), aleatorio());
    const ResultadoNativo r = executar_nativo(
        "/bin/sh",
        {"-c", "d=\"${WINEPREFIX:-$HOME/.wine}/dosdevices/unc/nas/backups\" && mkdir -p \"$d\" && ln -sfn \"$1\" \"$d/$2\"",
         "sh", caminho_nativo(pasta), nome},
        pasta);
    if (r.rc != 0)
        throw std::runtime_error("cannot serve " + caminho_nativo(pasta) + " as a network folder: " + r.saida);
    return fs::path(L"\\\\nas\\backups") / nome;
}

std::vector<fs::path> na_raiz_das_unidades(const std::wstring& nome) {
    std::vector<fs::path> r;
    // One bit per drive, A: being bit 0: a mask of 0x0C means C: and D:.
    const DWORD unidades = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(unidades & (1u << i)))
            continue;
        const fs::path p = std::wstring{static_cast<wchar_t>(L'A' + i), L':', L'\\'} + nome;
        if (GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES)
            r.push_back(p);
    }
    return r;
}

#else

std::string caminho_nativo(const fs::path& p) { return fs::absolute(p).string(); }

// The process is detached, so it outlives the QProcess object that started it. Its standard output
// is discarded.
void lancar_nativo(const std::string& programa, const std::vector<std::string>& args, const fs::path& erros) {
    QStringList a;
    for (const auto& s : args)
        a << QString::fromStdString(s);
    QProcess p;
    p.setProgram(QString::fromStdString(programa));
    p.setArguments(a);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QString::fromStdString(erros.string()), QIODevice::Append);
    if (!p.startDetached())
        throw std::runtime_error("cannot start " + programa);
}

ResultadoNativo executar_nativo(const std::string& programa, const std::vector<std::string>& args,
                                const fs::path& pasta, int limite_ms) {
    QStringList a;
    for (const auto& s : args)
        a << QString::fromStdString(s);
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(pasta.string()));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(programa), a);
    ResultadoNativo r;
    // This also fails when the program could not start, which leaves rc at -1. After a timeout the
    // program is killed and the output it had produced so far is still returned.
    if (!p.waitForFinished(limite_ms)) {
        p.kill();
        p.waitForFinished(5000);
        r.saida = p.readAll().toStdString();
        return r;
    }
    r.saida = p.readAll().toStdString();
    // The exit code of a crashed program has no meaning, so a crash is reported as -1 too.
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

#endif

}  // namespace apoio
