#include "platform/ipconfig.h"

#include <windows.h>

#include <string>

namespace plataforma {

namespace {

// ipconfig answers in well under a second; a hung one is ended after this.
constexpr DWORD ESPERA_MS = 30000;
constexpr DWORD PASSO_MS = 10;

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { fechar(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    HANDLE* endereco() { return &h_; }
    bool valido() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    void fechar() {
        if (valido()) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// Moves whatever the pipe holds now into `saida`. False once every writer has closed it.
bool drenar(HANDLE leitura, std::string& saida) {
    for (;;) {
        DWORD disponivel = 0;
        if (!PeekNamedPipe(leitura, nullptr, 0, nullptr, &disponivel, nullptr)) return false;
        if (disponivel == 0) return true;
        char buf[4096];
        DWORD lidos = 0;
        const DWORD pedir = disponivel < sizeof buf ? disponivel : static_cast<DWORD>(sizeof buf);
        if (!ReadFile(leitura, buf, pedir, &lidos, nullptr)) return false;
        saida.append(buf, lidos);
    }
}

std::optional<std::u16string> oem_para_utf16(const std::string& bytes) {
    if (bytes.empty()) return std::u16string();
    const int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring largo(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), largo.data(), n) != n) {
        return std::nullopt;
    }
    return std::u16string(largo.begin(), largo.end());
}

}  // namespace

std::optional<std::u16string> saida_ipconfig() {
    // By its absolute path in the system folder, never through a shell or the search path.
    wchar_t pasta[MAX_PATH];
    const UINT tam = GetSystemDirectoryW(pasta, MAX_PATH);
    if (tam == 0 || tam >= MAX_PATH) return std::nullopt;
    const std::wstring exe = std::wstring(pasta, tam) + L"\\ipconfig.exe";
    std::wstring linha = L"\"" + exe + L"\"";

    SECURITY_ATTRIBUTES herdavel{};
    herdavel.nLength = sizeof herdavel;
    herdavel.bInheritHandle = TRUE;
    Handle leitura, escrita;
    if (!CreatePipe(leitura.endereco(), escrita.endereco(), &herdavel, 0)) return std::nullopt;
    if (!SetHandleInformation(leitura.get(), HANDLE_FLAG_INHERIT, 0)) return std::nullopt;
    Handle nulo(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &herdavel, OPEN_EXISTING, 0, nullptr));
    if (!nulo.valido()) return std::nullopt;

    // Only the two handles meant for the child are inherited.
    HANDLE herdados[2] = {escrita.get(), nulo.get()};
    SIZE_T tam_lista = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &tam_lista);
    std::string memoria(tam_lista, '\0');
    auto lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
    if (!InitializeProcThreadAttributeList(lista, 1, 0, &tam_lista)) return std::nullopt;
    struct Lista {
        LPPROC_THREAD_ATTRIBUTE_LIST l;
        ~Lista() { DeleteProcThreadAttributeList(l); }
    } guarda{lista};
    if (!UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdados, sizeof herdados,
                                   nullptr, nullptr)) {
        return std::nullopt;
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nulo.get();
    si.StartupInfo.hStdOutput = escrita.get();
    si.StartupInfo.hStdError = nulo.get();
    si.lpAttributeList = lista;

    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), linha.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &si.StartupInfo, &pi)) {
        return std::nullopt;
    }
    Handle processo(pi.hProcess), linha_exec(pi.hThread);
    escrita.fechar();  // the child holds the only write end now
    nulo.fechar();

    std::string saida;
    bool terminou = false;
    for (DWORD esperado = 0;; esperado += PASSO_MS) {
        const bool aberto = drenar(leitura.get(), saida);
        if (WaitForSingleObject(processo.get(), 0) == WAIT_OBJECT_0) {
            terminou = true;
            drenar(leitura.get(), saida);
            break;
        }
        if (!aberto) {  // output complete: only the exit is left to wait for
            terminou = WaitForSingleObject(processo.get(), ESPERA_MS - esperado) == WAIT_OBJECT_0;
            break;
        }
        if (esperado >= ESPERA_MS) break;
        Sleep(PASSO_MS);
    }
    if (!terminou) {
        TerminateProcess(processo.get(), 1);
        WaitForSingleObject(processo.get(), 5000);
        return std::nullopt;
    }
    DWORD codigo = 1;
    if (!GetExitCodeProcess(processo.get(), &codigo) || codigo != 0) return std::nullopt;
    return oem_para_utf16(saida);
}

}  // namespace plataforma
