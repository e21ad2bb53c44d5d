// O que o Windows responde por si: o texto de um código de erro, o separador do
// locale do usuário, a pasta de configuração (%APPDATA%\ZELQ), o executável e o
// dispositivo de cada nome de porta (\\.\COMn).
#include "platform/Sistema.h"

#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "platform/SeparadorDecimal.h"
#include "platform/win32/Largo.h"

#include <windows.h>

#include <shlobj.h>

#include <filesystem>

namespace zelq {

namespace {

namespace fs = std::filesystem;

std::string Variavel(const wchar_t* nome) {
    wchar_t buf[MAX_PATH * 2];
    const DWORD n = ::GetEnvironmentVariableW(nome, buf, static_cast<DWORD>(std::size(buf)));
    return n > 0 && n < std::size(buf) ? Estreito(std::wstring_view(buf, n)) : std::string();
}

bool Existe(const std::string& caminho) {
    const DWORD a = ::GetFileAttributesW(Largo(caminho).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string PastaDoWindows() {
    wchar_t buf[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? Estreito(std::wstring_view(buf, n)) : "C:\\Windows";
}

} // namespace

std::string TextoDoSistema(int codigo) {
    wchar_t* texto = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(codigo), 0, reinterpret_cast<LPWSTR>(&texto), 0, nullptr);
    std::string s =
        n > 0 ? Estreito(std::wstring_view(texto, n)) : "erro " + std::to_string(codigo);
    ::LocalFree(texto);
    // "O sistema não pode encontrar o arquivo especificado.\r\n": sem o fim, como o strerror.
    while (!s.empty() &&
           (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s;
}

char SeparadorCompilado(const std::string& nome) {
    // "pt_BR.UTF-8" -> "pt-BR", o nome de locale do Windows.
    std::string base = nome.substr(0, nome.find_first_of(".@"));
    for (char& c : base)
        if (c == '_')
            c = '-';
    wchar_t sep[4] = {};
    if (::GetLocaleInfoEx(Largo(base).c_str(), LOCALE_SDECIMAL, sep, 4) != 2)
        return 0;
    return sep[0] == L',' || sep[0] == L'.' ? static_cast<char>(sep[0]) : 0;
}

char SeparadorDoSistema() {
    wchar_t sep[4] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, sep, 4) == 2 &&
        (sep[0] == L',' || sep[0] == L'.'))
        return static_cast<char>(sep[0]);
    return '.';
}

std::string PastaDeConfiguracaoDoUsuario() {
    // %APPDATA% quando é um caminho; senão a pasta que o shell dá para ele.
    std::string base = Variavel(L"APPDATA");
    if (base.empty()) {
        PWSTR pasta = nullptr;
        if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &pasta) == S_OK)
            base = Estreito(pasta);
        ::CoTaskMemFree(pasta);
    }
    return base + "\\ZELQ";
}

std::string ResolverArquivoIni(std::string_view nome) {
    if (nome.find_first_of("/\\:") != std::string_view::npos)
        return std::string(nome);
    const std::string arquivo = PastaDeConfiguracao() + "\\" + std::string(nome);
    if (Existe(arquivo))
        return arquivo;
    // Primeira vez: o arquivo do programa antigo (na pasta do Windows, ou a cópia
    // que o Windows virtualizou para este usuário) é o ponto de partida, para as
    // configurações da loja virem junto. Sem ele, o arquivo nasce com os padrões.
    const std::string pastaWindows = PastaDoWindows();
    const std::string virtualizado = Variavel(L"LOCALAPPDATA") + "\\VirtualStore" +
                                     pastaWindows.substr(pastaWindows.find(':') + 1) + "\\" +
                                     std::string(nome);
    for (const std::string& antigo : {virtualizado, pastaWindows + "\\" + std::string(nome)}) {
        if (!Existe(antigo))
            continue;
        ::CreateDirectoryW(Largo(PastaDeConfiguracao()).c_str(), nullptr);
        ::CopyFileW(Largo(antigo).c_str(), Largo(arquivo).c_str(), TRUE);
        break;
    }
    return arquivo;
}

std::string NomeDaMaquina() {
    wchar_t nome[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD n = static_cast<DWORD>(std::size(nome));
    return ::GetComputerNameW(nome, &n) ? Estreito(std::wstring_view(nome, n)) : "";
}

std::string CaminhoAbsoluto(const std::string& caminho) {
    const std::wstring largo = Largo(caminho);
    const DWORD n = ::GetFullPathNameW(largo.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return caminho;
    std::wstring cheio(n, L'\0');
    const DWORD m = ::GetFullPathNameW(largo.c_str(), n, cheio.data(), nullptr);
    if (m == 0 || m >= n)
        return caminho;
    cheio.resize(m);
    return Estreito(cheio);
}

const char* SeparadoresDeCaminho() {
    return "\\/";
}

std::string CaminhoDoExecutavel() {
    wchar_t buf[MAX_PATH * 2];
    const DWORD n = ::GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    return n == 0 || n >= std::size(buf) ? "" : Estreito(std::wstring_view(buf, n));
}

std::string PastaDoExecutavel() {
    const std::string exe = CaminhoDoExecutavel();
    return exe.empty() ? ".\\" : exe.substr(0, exe.find_last_of("\\/") + 1);
}

const char* FimDeLinhaDoSistema() {
    return "\r\n";
}

const char* FormasDePorta() {
    return "COMn ou \\\\.\\COMn";
}

const char* ExemplosDePorta() {
    return "COM1, COM12, \\\\.\\COM3...";
}

std::string CaminhoDaPorta(std::string_view porta) {
    // \\.\COMn abre qualquer n (COM10 em diante só assim).
    if (const int n = NumeroDoCom(porta); n > 0)
        return "\\\\.\\COM" + std::to_string(n);
    if (const int n = NumeroDoLpt(porta); n > 0)
        return "\\\\.\\LPT" + std::to_string(n);
    return std::string(porta);
}

} // namespace zelq
