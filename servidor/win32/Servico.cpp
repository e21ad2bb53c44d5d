// O serviço do Windows: registro no gerenciador de serviços, o laço de estados
// que ele espera (START_PENDING, RUNNING, STOP_PENDING, STOPPED) e o Visualizador
// de Eventos (log Aplicativo, origem "ZELQ").
#include "servidor/Servico.h"

#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "platform/Sistema.h"
#include "platform/win32/Largo.h"
#include "servidor/Diario.h"

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zelq {

namespace {

// Creation, opening, removal and the control handler all go by this name, which must stay equal to
// NomeDoServico in the header. Changing it would leave an installed service out of reach of
// RemoverServico.
const wchar_t* const Nome = L"ZELQServidor";
const wchar_t* const NomeDeExibicao = L"ZELQ: servidor de peso da balança";
const wchar_t* const Descricao =
    L"Serve o peso da balança do caixa por HTTP local ao PDV que roda no navegador "
    L"(http://127.0.0.1:8089/peso). A configuração fica em %ProgramData%\\ZELQ\\ZELQ.INI.";
// A conta embutida com menos direitos que abre uma porta COM (o dispositivo deixa
// qualquer conta abrir) e escuta no loopback: nenhum direito de administrador,
// nenhuma credencial na rede.
const wchar_t* const Conta = L"NT AUTHORITY\\LocalService";
const wchar_t* const FonteDeEventos = L"ZELQ";
const wchar_t* const ChaveDaFonte =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ZELQ";
// Os três textos de packaging/windows/mensagens.mc ("%1"), com a gravidade nos
// dois bits altos: o Visualizador de Eventos mostra a frase que o programa deu.
constexpr DWORD EventoDeInformacao = 0x40000001;
// Top bits 10 mean warning and the low part is message 2; the information and error identifiers
// pair 01 with 1 and 11 with 3. Each must match an entry in the message table.
constexpr DWORD EventoDeAviso = 0x80000002;
constexpr DWORD EventoDeErro = 0xC0000003;
// Só administradores e o sistema gravam; o serviço (LocalService) e os usuários leem.
const wchar_t* const AcessoDaPasta =
    L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;LS)(A;OICI;FRFX;;;BU)";

// Lets unique_ptr close service handles on every exit, exceptions included. It is not called for a
// null handle, so a failed open needs no special care.
struct TFechaServico {
    void operator()(SC_HANDLE h) const { ::CloseServiceHandle(h); }
};
using TServico = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, TFechaServico>;

std::string TextoDoErro(DWORD erro) {
    return TextoDoSistema(static_cast<int>(erro));
}

// Never returns an empty handle: failure becomes an exception, and a denied access gets its own
// text telling the user what to do.
TServico AbrirGerenciador(DWORD acesso) {
    TServico g(::OpenSCManagerW(nullptr, nullptr, acesso));
    if (!g) {
        const DWORD erro = ::GetLastError();
        if (erro == ERROR_ACCESS_DENIED)
            throw std::runtime_error(
                "instalar ou remover o serviço pede direitos de administrador: abra o Prompt de "
                "Comando como administrador (\"Executar como administrador\") e rode de novo.");
        throw std::runtime_error("o gerenciador de serviços não abriu: " + TextoDoErro(erro));
    }
    return g;
}

// Entre aspas quando precisa, pelas regras do CommandLineToArgvW.
std::wstring Citado(const std::wstring& a) {
    // An empty argument must go on to the quoted form, as "", or it would vanish from the command
    // line and shift the ones after it.
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return a;
    std::wstring r = L"\"";
    // Backslashes are counted first and written later, because their meaning depends on what
    // follows them. The loop has no end condition of its own: it leaves when the text runs out,
    // after any trailing backslashes are counted.
    for (size_t i = 0;; ++i) {
        size_t barras = 0;
        while (i < a.size() && a[i] == L'\\') {
            ++i;
            ++barras;
        }
        if (i == a.size()) {
            r.append(barras * 2, L'\\');
            break;
        }
        if (a[i] == L'"') {
            // Backslashes before a quote are doubled and one more escapes the quote itself: one
            // before it becomes three, none becomes one. Before other characters they stay as they
            // are.
            r.append(barras * 2 + 1, L'\\');
        } else {
            r.append(barras, L'\\');
        }
        r.push_back(a[i]);
    }
    r.push_back(L'"');
    return r;
}

std::wstring Executavel() {
    const std::string exe = CaminhoDoExecutavel();
    if (exe.empty())
        throw std::runtime_error("o caminho deste programa não se lê.");
    return Largo(exe);
}

// When the query fails the state comes back as 0, which is no real service state, so waits end at
// once and comparisons with RUNNING or STOPPED fail.
SERVICE_STATUS_PROCESS Estado(SC_HANDLE servico) {
    SERVICE_STATUS_PROCESS estado{};
    DWORD n = 0;
    if (!::QueryServiceStatusEx(servico, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&estado),
                                sizeof estado, &n))
        estado.dwCurrentState = 0;
    return estado;
}

// Espera o serviço sair dos estados de passagem; devolve o último.
SERVICE_STATUS_PROCESS EsperarEstado(SC_HANDLE servico, DWORD deixar, std::chrono::seconds prazo) {
    const auto fim = std::chrono::steady_clock::now() + prazo;
    SERVICE_STATUS_PROCESS estado = Estado(servico);
    // Polls every 100 ms while the state is still 'deixar'. Reaching the deadline is not an error
    // here: the caller compares the returned state with the one it wanted.
    while (estado.dwCurrentState == deixar && std::chrono::steady_clock::now() < fim) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        estado = Estado(servico);
    }
    return estado;
}

// Returns only with the service stopped, which both reconfiguring and removing rely on. A service
// that wasn't running counts as success; a refusal, or 20 s without reaching STOPPED, throws.
void Parar(SC_HANDLE servico) {
    SERVICE_STATUS status{};
    if (!::ControlService(servico, SERVICE_CONTROL_STOP, &status)) {
        const DWORD erro = ::GetLastError();
        if (erro == ERROR_SERVICE_NOT_ACTIVE)
            return;
        throw std::runtime_error("o serviço não parou: " + TextoDoErro(erro));
    }
    if (EsperarEstado(servico, SERVICE_STOP_PENDING, std::chrono::seconds(20)).dwCurrentState !=
        SERVICE_STOPPED)
        throw std::runtime_error("o serviço não parou em 20 s.");
}

// The executable itself is registered as the message file, so its path goes in plain, without
// command-line quotes. An existing key is opened and its values overwritten, which lets a
// reinstall from another folder update the path.
void RegistrarFonteDeEventos(const std::wstring& exe) {
    HKEY chave = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, ChaveDaFonte, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &chave, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("a origem \"ZELQ\" do Visualizador de Eventos não se registrou.");
    const DWORD tipos = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    ::RegSetValueExW(chave, L"EventMessageFile", 0, REG_EXPAND_SZ,
                     reinterpret_cast<const BYTE*>(exe.c_str()),
                     static_cast<DWORD>((exe.size() + 1) * sizeof(wchar_t)));
    ::RegSetValueExW(chave, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&tipos),
                     sizeof tipos);
    ::RegCloseKey(chave);
}

// O que o serviço em execução guarda para o tratador do gerenciador.
struct TExecucao {
    // Borrowed pointers to RodarComoServico's arguments. They stay valid because that function
    // blocks in the dispatcher until the service has stopped.
    const TCorpoDoServico* corpo = nullptr;
    TPedidoDeFim* fim = nullptr;
    SERVICE_STATUS_HANDLE status = nullptr;
    SERVICE_STATUS estado{};
    // Guards 'estado' and the status report, since Controlar and Principal call Informar from
    // different threads. RodarComoServico must initialise it before the dispatcher starts.
    CRITICAL_SECTION trava;
    HANDLE eventos = nullptr;
    int saida = 0;
};
// Global because the dispatcher calls Principal with no context pointer of ours. It holds one
// service, so the process can run only one.
TExecucao gExecucao;

// Single place that reports state to the manager. 'espera' is the hint, in milliseconds, of how
// long the manager should wait for the next progress; 'saidaPropria' counts only together with
// ERROR_SERVICE_SPECIFIC_ERROR.
void Informar(DWORD estado, DWORD espera, DWORD saida = NO_ERROR, DWORD saidaPropria = 0) {
    ::EnterCriticalSection(&gExecucao.trava);
    SERVICE_STATUS& s = gExecucao.estado;
    // O gerenciador sabe que um estado de passagem anda pelo ponto que sobe.
    const bool passagem = estado != SERVICE_RUNNING && estado != SERVICE_STOPPED;
    // The first report of a passing state gives 1 and repeats give 2, 3 and so on; RUNNING and
    // STOPPED give 0. The comparison needs the previous state, so this must come before
    // dwCurrentState is assigned.
    s.dwCheckPoint = !passagem ? 0 : (estado == s.dwCurrentState ? s.dwCheckPoint + 1 : 1);
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = estado;
    // Once stopping, no further stop or shutdown is accepted, so the manager doesn't send a second
    // request during the wind-down.
    s.dwControlsAccepted =
        estado == SERVICE_STOP_PENDING ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    s.dwWin32ExitCode = saida;
    s.dwServiceSpecificExitCode = saidaPropria;
    s.dwWaitHint = espera;
    ::SetServiceStatus(gExecucao.status, &s);
    ::LeaveCriticalSection(&gExecucao.trava);
}

// Installed as the diary's output while the service runs. Without an event source the line is
// dropped, so a failed RegisterEventSourceW doesn't keep the service from working.
void RelatarEvento(TGravidade gravidade, const std::string& linha) {
    if (!gExecucao.eventos)
        return;
    const std::wstring texto = Largo(linha);
    const wchar_t* textos[] = {texto.c_str()};
    WORD tipo = EVENTLOG_INFORMATION_TYPE;
    DWORD id = EventoDeInformacao;
    if (gravidade == TGravidade::Aviso) {
        tipo = EVENTLOG_WARNING_TYPE;
        id = EventoDeAviso;
    } else if (gravidade == TGravidade::Erro) {
        tipo = EVENTLOG_ERROR_TYPE;
        id = EventoDeErro;
    }
    ::ReportEventW(gExecucao.eventos, tipo, 0, id, nullptr, 1, 0, textos, nullptr);
}

// Runs on the dispatcher's thread while the body runs on Principal's, so it only reports and
// signals; waiting here for the body to end would hold up later controls.
DWORD WINAPI Controlar(DWORD controle, DWORD, LPVOID, LPVOID) {
    switch (controle) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        // O fim limpo leva menos de 2 s: a leitura em curso é abandonada e quem
        // espera um item recebe o 504 "O servidor está parando".
        Informar(SERVICE_STOP_PENDING, 3000);
        // Asked only after STOP_PENDING was reported. In the opposite order the body could finish
        // and Principal report STOPPED first, and the late STOP_PENDING would overwrite it.
        gExecucao.fim->Pedir();
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// Entry point the dispatcher calls on a thread of its own. It takes the service from START_PENDING
// to STOPPED, with the body running in between.
void WINAPI Principal(DWORD, LPWSTR*) {
    gExecucao.status = ::RegisterServiceCtrlHandlerExW(Nome, Controlar, nullptr);
    if (!gExecucao.status) {
        gExecucao.saida = 1;
        return;
    }
    Informar(SERVICE_START_PENDING, 10000);
    // Stays 1 if the body throws, so the exception is logged and then reported as a failed stop.
    int saida = 1;
    try {
        // Blocks here until the body ends. RUNNING is reported only when the body calls its
        // callback, which is the moment InstalarServico is waiting for.
        saida = (*gExecucao.corpo)([] { Informar(SERVICE_RUNNING, 0); });
    } catch (const std::exception& e) {
        Registrar(e.what(), TGravidade::Erro);
    }
    // Stored before STOPPED is reported, because that report lets the dispatcher return and
    // RodarComoServico read this value from the other thread.
    gExecucao.saida = saida;
    if (saida == 0)
        Informar(SERVICE_STOPPED, 0);
    else
        Informar(SERVICE_STOPPED, 0, ERROR_SERVICE_SPECIFIC_ERROR, static_cast<DWORD>(saida));
}

} // namespace

std::string ArquivoDaMaquina() {
    std::string base;
    // Must be freed even when the call fails, hence the free outside the condition; freeing null
    // does nothing.
    PWSTR pasta = nullptr;
    if (::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &pasta) == S_OK)
        base = Estreito(pasta);
    ::CoTaskMemFree(pasta);
    if (base.empty())
        base = "C:\\ProgramData";
    return base + "\\ZELQ\\ZELQ.INI";
}

std::string ArquivoDaMaquinaParaGravar() {
    // Checked first so that a user without rights gets the clear message about administrator
    // rights rather than a failure creating the folder.
    ConferirAdministrador();
    const std::string arquivo = ArquivoDaMaquina();
    PrepararArquivoDaMaquina(arquivo);
    return arquivo;
}

void ConferirAdministrador() {
    // Tests the rights by asking for them: the full-access handle is closed at once, and a refusal
    // leaves as AbrirGerenciador's exception.
    AbrirGerenciador(SC_MANAGER_ALL_ACCESS);
}

void PrepararArquivoDaMaquina(const std::string& arquivo) {
    // Everything before the last separator of either kind. Only this last folder is created below,
    // so its parent must already exist.
    const std::string pasta = arquivo.substr(0, arquivo.find_last_of("\\/"));
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(AcessoDaPasta, SDDL_REVISION_1,
                                                                &descritor, nullptr))
        throw std::runtime_error("as permissões da pasta " + pasta +
                                 " não se montaram: " + TextoDoErro(::GetLastError()));
    // The descriptor was allocated by Windows and is released with LocalFree. The owner must
    // outlive both uses of it, in creating the folder and in resetting its permissions.
    std::unique_ptr<void, decltype(&::LocalFree)> dono(descritor, &::LocalFree);
    SECURITY_ATTRIBUTES atributos{sizeof atributos, descritor, FALSE};
    const std::wstring largo = Largo(pasta);
    if (!::CreateDirectoryW(largo.c_str(), &atributos)) {
        const DWORD erro = ::GetLastError();
        if (erro != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("a pasta " + pasta + " não se criou: " + TextoDoErro(erro));
        // Uma pasta que já existia (de outra instalação, ou criada à mão) fica
        // com as mesmas permissões: ninguém além dos administradores troca o
        // arquivo que o serviço lê.
        ::SetFileSecurityW(largo.c_str(),
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                           descritor);
    }
    const std::wstring destino = Largo(arquivo);
    // An existing machine file is never replaced, so a reinstall keeps the configuration. The copy
    // below also refuses to overwrite, should the file appear after this check.
    if (::GetFileAttributesW(destino.c_str()) != INVALID_FILE_ATTRIBUTES)
        return;
    const std::string doUsuario = ResolverArquivoIni("ZELQ.INI");
    // With no user file either, the function ends normally with the folder ready and no
    // configuration file in it.
    if (::GetFileAttributesW(Largo(doUsuario).c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    // A cópia herda as permissões da pasta (CopyFile não leva as do original).
    if (!::CopyFileW(Largo(doUsuario).c_str(), destino.c_str(), TRUE))
        throw std::runtime_error(doUsuario + " não se copiou para " + arquivo + ": " +
                                 TextoDoErro(::GetLastError()));
}

void InstalarServico(const std::vector<std::string>& argumentos) {
    const TServico gerenciador = AbrirGerenciador(SC_MANAGER_ALL_ACCESS);
    const std::wstring exe = Executavel();
    // The path is quoted when it has spaces; unquoted, the manager could take the part before the
    // first space as the program.
    std::wstring linha = Citado(exe);
    for (const std::string& a : argumentos)
        linha += L" " + Citado(Largo(a));
    // Done before the service can start, so that even an error from its first start has its
    // message text registered.
    RegistrarFonteDeEventos(exe);

    TServico servico(::CreateServiceW(gerenciador.get(), Nome, NomeDeExibicao, SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                      SERVICE_ERROR_NORMAL, linha.c_str(), nullptr, nullptr,
                                      nullptr, Conta, L""));
    if (!servico) {
        const DWORD erro = ::GetLastError();
        // Only an existing registration leads to the update path. Creating first and looking at
        // the error avoids a separate check for whether it exists.
        if (erro != ERROR_SERVICE_EXISTS)
            throw std::runtime_error("o serviço não se registrou: " + TextoDoErro(erro));
        // Instalar de novo troca as opções: para, reconfigura e inicia.
        servico.reset(::OpenServiceW(gerenciador.get(), Nome, SERVICE_ALL_ACCESS));
        if (!servico)
            throw std::runtime_error("o serviço registrado não abriu: " +
                                     TextoDoErro(::GetLastError()));
        // The new command line takes effect at the next start, so the running process has to end
        // before the StartServiceW below.
        Parar(servico.get());
        if (!::ChangeServiceConfigW(servico.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                    SERVICE_ERROR_NORMAL, linha.c_str(), nullptr, nullptr, nullptr,
                                    Conta, L"", NomeDeExibicao))
            throw std::runtime_error("o serviço não se reconfigurou: " +
                                     TextoDoErro(::GetLastError()));
    }
    SERVICE_DESCRIPTIONW descricao{const_cast<wchar_t*>(Descricao)};
    ::ChangeServiceConfig2W(servico.get(), SERVICE_CONFIG_DESCRIPTION, &descricao);
    // Depois de uma queda o gerenciador inicia de novo em 5 s (três vezes; a
    // contagem zera num dia sem queda).
    SC_ACTION acoes[3] = {
        {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}};
    SERVICE_FAILURE_ACTIONSW falhas{};
    falhas.dwResetPeriod = 24 * 60 * 60;
    falhas.cActions = 3;
    falhas.lpsaActions = acoes;
    if (!::ChangeServiceConfig2W(servico.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &falhas))
        throw std::runtime_error("a volta depois de uma queda não se configurou: " +
                                 TextoDoErro(::GetLastError()));

    // Com a base de serviços travada (o gerenciador ainda iniciando os automáticos
    // da partida, por exemplo) o pedido é repetido por um tempo, como manda a
    // documentação do StartService.
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only a locked database is retried, every 250 ms for about 30 s; other errors throw at once.
    // Already running counts as started.
    while (!::StartServiceW(servico.get(), 0, nullptr)) {
        const DWORD erro = ::GetLastError();
        if (erro == ERROR_SERVICE_ALREADY_RUNNING)
            break;
        if (erro != ERROR_SERVICE_DATABASE_LOCKED || std::chrono::steady_clock::now() > prazo)
            throw std::runtime_error("o serviço não iniciou: " + TextoDoErro(erro));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // StartServiceW returns before the body is ready. A body that fails early shows up as STOPPED,
    // and one still in START_PENDING after 30 s is also treated as not started.
    const SERVICE_STATUS_PROCESS estado =
        EsperarEstado(servico.get(), SERVICE_START_PENDING, std::chrono::seconds(30));
    if (estado.dwCurrentState != SERVICE_RUNNING)
        throw std::runtime_error(
            "o serviço foi registrado mas não começou; o motivo está no Visualizador de Eventos "
            "(log Aplicativo, origem ZELQ).");
}

void RemoverServico() {
    const TServico gerenciador = AbrirGerenciador(SC_MANAGER_ALL_ACCESS);
    TServico servico(::OpenServiceW(gerenciador.get(), Nome, SERVICE_ALL_ACCESS));
    if (!servico) {
        const DWORD erro = ::GetLastError();
        if (erro == ERROR_SERVICE_DOES_NOT_EXIST)
            throw std::runtime_error("o serviço ZELQServidor não está instalado.");
        throw std::runtime_error("o serviço não abriu: " + TextoDoErro(erro));
    }
    // Stopped first because DeleteService only marks a running service for deletion, which would
    // keep the name occupied until the process ended.
    Parar(servico.get());
    if (!::DeleteService(servico.get()))
        throw std::runtime_error("o serviço não foi removido: " + TextoDoErro(::GetLastError()));
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, ChaveDaFonte);
}

int RodarComoServico(const TCorpoDoServico& corpo, TPedidoDeFim& fim) {
    ::InitializeCriticalSection(&gExecucao.trava);
    gExecucao.corpo = &corpo;
    gExecucao.fim = &fim;
    gExecucao.eventos = ::RegisterEventSourceW(nullptr, FonteDeEventos);
    // Set after the event source is opened and before the dispatcher, so lines logged from the
    // start of the body already have somewhere to go.
    DefinirSaidaDoDiario(RelatarEvento);
    SERVICE_TABLE_ENTRYW tabela[] = {{const_cast<wchar_t*>(Nome), Principal}, {nullptr, nullptr}};
    int saida = gExecucao.saida;
    // Blocks until the service reports STOPPED; Principal runs on a new thread and Controlar on
    // this one. It fails right away when the program was started from a terminal instead of by the
    // manager.
    if (!::StartServiceCtrlDispatcherW(tabela)) {
        const DWORD erro = ::GetLastError();
        DefinirSaidaDoDiario(nullptr);
        if (erro == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            throw std::runtime_error("--servico é a opção que o gerenciador de serviços usa; "
                                     "para instalar o serviço, use --instalar-servico.");
        throw std::runtime_error("o gerenciador de serviços não atendeu: " + TextoDoErro(erro));
    }
    saida = gExecucao.saida;
    // Unhooked before the event source is closed, so no later log line reaches RelatarEvento with
    // a closed handle.
    DefinirSaidaDoDiario(nullptr);
    if (gExecucao.eventos)
        ::DeregisterEventSource(gExecucao.eventos);
    gExecucao.eventos = nullptr;
    return saida;
}

} // namespace zelq
