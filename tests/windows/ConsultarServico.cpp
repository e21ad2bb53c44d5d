// O que o sc query e o Visualizador de Eventos mostrariam, para o wine.sh (o sc.exe
// do Wine não tem query):
//   consultar_servico estado NOME        uma linha CHAVE=valor por fato do serviço;
//                                        saída 2 quando ele não existe
//   consultar_servico mensagem EXE ID T  o texto do evento ID da tabela de mensagens
//                                        de EXE com T no %1, como o Visualizador monta
//   consultar_servico parar NOME         manda STOP e diz em quanto tempo o serviço
//                                        chegou a STOPPED (PARADO_MS=), até 30 s
#include "platform/win32/Largo.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace zelq;

namespace {

// Queries or stops one Windows service, or formats one entry of a message table, and prints the
// result as CHAVE=valor lines on stdout. Main picks the command by its name and argument count,
// and each command returns the process exit code. A failed open, stop or format prints ERRO with
// the Win32 code and returns 2, while wrong usage returns 1. The caller therefore has to read both
// the exit code and the lines.
void Linha(const std::string& chave, const std::string& valor) {
    std::fputs((chave + "=" + valor + "\n").c_str(), stdout);
}

const char* NomeDoEstado(DWORD estado) {
    switch (estado) {
    case SERVICE_STOPPED:
        return "STOPPED";
    case SERVICE_START_PENDING:
        return "START_PENDING";
    case SERVICE_STOP_PENDING:
        return "STOP_PENDING";
    case SERVICE_RUNNING:
        return "RUNNING";
    default:
        return "OUTRO";
    }
}

struct TFecha {
    // Service handles need CloseServiceHandle, not delete; unique_ptr skips the deleter when the
    // handle is null.
    void operator()(SC_HANDLE h) const { ::CloseServiceHandle(h); }
};
using TServico = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, TFecha>;

int Estado(const std::wstring& nome) {
    // The connect right is enough to open a service by name, so the manager is asked for nothing
    // more.
    TServico gerenciador(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    TServico servico(gerenciador ? ::OpenServiceW(gerenciador.get(), nome.c_str(),
                                                  SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG)
                                 : nullptr);
    if (!servico) {
        Linha("ERRO", std::to_string(::GetLastError()));
        return 2;
    }
    SERVICE_STATUS_PROCESS estado{};
    DWORD n = 0;
    if (::QueryServiceStatusEx(servico.get(), SC_STATUS_PROCESS_INFO,
                               reinterpret_cast<BYTE*>(&estado), sizeof estado, &n)) {
        Linha("ESTADO", NomeDoEstado(estado.dwCurrentState));
        Linha("SAIDA", std::to_string(estado.dwWin32ExitCode));
        Linha("SAIDA_PROPRIA", std::to_string(estado.dwServiceSpecificExitCode));
        Linha("CONTROLES", std::to_string(estado.dwControlsAccepted));
        Linha("PID", std::to_string(estado.dwProcessId));
    }
    ::QueryServiceConfigW(servico.get(), nullptr, 0, &n);
    // The call above, with no buffer, only fills n with the size needed. The extra byte keeps the
    // vector non-empty even when n is 0.
    std::vector<BYTE> buf(n + 1);
    auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buf.data());
    // The strings that cfg points to lie inside buf, so buf must outlive the lines printed below.
    if (::QueryServiceConfigW(servico.get(), cfg, n, &n)) {
        Linha("INICIO", cfg->dwStartType == SERVICE_AUTO_START ? "AUTO" : "OUTRO");
        Linha("CONTA", cfg->lpServiceStartName ? Estreito(cfg->lpServiceStartName) : "");
        Linha("LINHA", Estreito(cfg->lpBinaryPathName));
        Linha("EXIBICAO", Estreito(cfg->lpDisplayName));
    }
    // Cleared so that a failed size query leaves 0, and not the size of the previous structure,
    // for the n > 0 test.
    n = 0;
    ::QueryServiceConfig2W(servico.get(), SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &n);
    std::vector<BYTE> falhas(n + 1);
    auto* acoes = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(falhas.data());
    if (n > 0 && ::QueryServiceConfig2W(servico.get(), SERVICE_CONFIG_FAILURE_ACTIONS,
                                        falhas.data(), n, &n)) {
        std::string texto;
        // Each action becomes type/delay in milliseconds plus a space: two restarts at 5000 and
        // 10000 give "RESTART/5000 RESTART/10000 ".
        for (DWORD i = 0; i < acoes->cActions; ++i)
            texto += (acoes->lpsaActions[i].Type == SC_ACTION_RESTART ? "RESTART/" : "OUTRA/") +
                     std::to_string(acoes->lpsaActions[i].Delay) + " ";
        Linha("FALHA", texto);
        Linha("ZERA", std::to_string(acoes->dwResetPeriod));
    }
    return 0;
}

int Parar(const std::wstring& nome) {
    TServico gerenciador(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    TServico servico(gerenciador ? ::OpenServiceW(gerenciador.get(), nome.c_str(),
                                                  SERVICE_STOP | SERVICE_QUERY_STATUS)
                                 : nullptr);
    SERVICE_STATUS estado{};
    // A service that is already stopped refuses the control, so it ends here with ERRO=1062 and
    // not with PARADO_MS=0.
    if (!servico || !::ControlService(servico.get(), SERVICE_CONTROL_STOP, &estado)) {
        Linha("ERRO", std::to_string(::GetLastError()));
        return 2;
    }
    // The clock starts once ControlService has returned, so PARADO_MS leaves out the time spent
    // delivering the control.
    const ULONGLONG inicio = ::GetTickCount64();
    while (::QueryServiceStatus(servico.get(), &estado) &&
           estado.dwCurrentState != SERVICE_STOPPED && ::GetTickCount64() - inicio < 30000)
        ::Sleep(10);
    // Running out of the 30 s also gets here and returns 0; ESTADO tells the caller whether
    // STOPPED was reached.
    Linha("ESTADO", NomeDoEstado(estado.dwCurrentState));
    Linha("PARADO_MS", std::to_string(::GetTickCount64() - inicio));
    return 0;
}

int Mensagem(const std::wstring& exe, const std::wstring& id, const std::wstring& texto) {
    // Loaded as data, the executable runs none of its code; only its message table is needed.
    HMODULE modulo = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!modulo) {
        Linha("ERRO", std::to_string(::GetLastError()));
        return 2;
    }
    // Base 0 accepts both notations: "16" and "0x10" give the same ID.
    const DWORD numero = std::wcstoul(id.c_str(), nullptr, 0);
    // There is a single insertion, so the chosen message may refer to %1 but to no higher number.
    const wchar_t* insercoes[] = {texto.c_str()};
    wchar_t* saida = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                         FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                     modulo, numero, 0, reinterpret_cast<LPWSTR>(&saida), 0,
                                     reinterpret_cast<va_list*>(const_cast<wchar_t**>(insercoes)));
    // Saved at once, because FreeLibrary may replace the last error.
    const DWORD erro = ::GetLastError();
    ::FreeLibrary(modulo);
    if (n == 0) {
        Linha("ERRO", std::to_string(erro));
        return 2;
    }
    // n does not count the terminator, and a line break stored in the message stays in the text.
    // The buffer came from FormatMessageW, hence the LocalFree after it.
    Linha("TEXTO", Estreito(std::wstring(saida, n)));
    ::LocalFree(saida);
    return 0;
}

} // namespace

int main() {
    int n = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    // The wide command line keeps characters that the code page of a narrow argv could lose. The
    // program name is skipped, and the copies let argv be freed.
    std::vector<std::wstring> args(argv + 1, argv + n);
    ::LocalFree(argv);
    if (args.size() == 2 && args[0] == L"estado")
        return Estado(args[1]);
    if (args.size() == 2 && args[0] == L"parar")
        return Parar(args[1]);
    if (args.size() == 4 && args[0] == L"mensagem")
        return Mensagem(args[1], args[2], args[3]);
    std::fputs("uso: consultar_servico estado NOME | parar NOME | mensagem EXE ID TEXTO\n", stderr);
    return 1;
}
