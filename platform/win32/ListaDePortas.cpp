// As portas COM que o Windows conhece, pelo SetupDi (a interface de porta COM):
// o nome amigável, o fabricante e, num adaptador USB, o VID:PID e a série. Onde
// o SetupDi não dá nenhuma (o Wine), as do registro (HARDWARE\DEVICEMAP\SERIALCOMM).
#include "platform/ListaDePortas.h"

#include "platform/Caminhos.h"
#include "platform/Texto.h"
#include "platform/win32/Largo.h"

#include <windows.h>

#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>

namespace zelq {

namespace {

// A interface de porta COM (a mesma do ntddser.h, que não se inclui sozinho).
DEFINE_GUID(InterfaceDePortaCom, 0x86E0D1E0L, 0x8089, 0x11D0, 0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30,
            0x1F, 0x73);

std::string Propriedade(HDEVINFO lista, SP_DEVINFO_DATA& dados, DWORD qual) {
    wchar_t buf[512] = {};
    DWORD tipo = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(lista, &dados, qual, &tipo,
                                             reinterpret_cast<BYTE*>(buf), sizeof buf - 2, nullptr))
        return {};
    return Estreito(buf);
}

std::string NomeDaPorta(HDEVINFO lista, SP_DEVINFO_DATA& dados) {
    HKEY chave = ::SetupDiOpenDevRegKey(lista, &dados, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (chave == INVALID_HANDLE_VALUE)
        return {};
    wchar_t buf[64] = {};
    DWORD tamanho = sizeof buf - 2;
    const bool ok = ::RegQueryValueExW(chave, L"PortName", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(buf), &tamanho) == ERROR_SUCCESS;
    ::RegCloseKey(chave);
    return ok ? Estreito(buf) : std::string();
}

// "USB\VID_0403&PID_6001\A50285BI": o VID, o PID e a série de um adaptador USB.
void FatosDoUsb(const std::string& instancia, TPortaListada& p) {
    if (!SameText(instancia.substr(0, 4), "USB\\"))
        return;
    const std::string maiusculas = UpperCase(instancia);
    const size_t vid = maiusculas.find("VID_"), pid = maiusculas.find("PID_");
    if (vid != std::string::npos && pid != std::string::npos) {
        p.vid = LowerCase(instancia.substr(vid + 4, 4));
        p.pid = LowerCase(instancia.substr(pid + 4, 4));
    }
    // O último pedaço é a série quando o adaptador tem uma (sem "&", que é um
    // número que o Windows inventou).
    const std::string ultimo = instancia.substr(instancia.find_last_of('\\') + 1);
    if (ultimo.find('&') == std::string::npos)
        p.serie = ultimo;
}

std::vector<TPortaListada> PeloSetupDi() {
    std::vector<TPortaListada> portas;
    HDEVINFO lista = ::SetupDiGetClassDevsW(&InterfaceDePortaCom, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (lista == INVALID_HANDLE_VALUE)
        return portas;
    SP_DEVINFO_DATA dados{};
    dados.cbSize = sizeof dados;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(lista, i, &dados); ++i) {
        TPortaListada p;
        p.porta = NomeDaPorta(lista, dados);
        if (NumeroDoCom(p.porta) <= 0)
            continue;
        p.dispositivo = CaminhoDaPorta(p.porta);
        p.descricao = Propriedade(lista, dados, SPDRP_FRIENDLYNAME);
        p.fabricante = Propriedade(lista, dados, SPDRP_MFG);
        wchar_t instancia[512] = {};
        if (::SetupDiGetDeviceInstanceIdW(lista, &dados, instancia, 511, nullptr))
            FatosDoUsb(Estreito(instancia), p);
        portas.push_back(std::move(p));
    }
    ::SetupDiDestroyDeviceInfoList(lista);
    return portas;
}

std::vector<TPortaListada> PeloRegistro() {
    std::vector<TPortaListada> portas;
    HKEY chave = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &chave) != ERROR_SUCCESS)
        return portas;
    for (DWORD i = 0;; ++i) {
        wchar_t nome[256], valor[64];
        DWORD tamNome = 255, tamValor = sizeof valor - 2, tipo = 0;
        if (::RegEnumValueW(chave, i, nome, &tamNome, nullptr, &tipo,
                            reinterpret_cast<BYTE*>(valor), &tamValor) != ERROR_SUCCESS)
            break;
        if (tipo != REG_SZ)
            continue;
        valor[tamValor / sizeof(wchar_t)] = L'\0';
        TPortaListada p;
        p.porta = Estreito(valor);
        if (NumeroDoCom(p.porta) <= 0)
            continue;
        p.dispositivo = CaminhoDaPorta(p.porta);
        p.descricao = Estreito(std::wstring_view(nome, tamNome));
        portas.push_back(std::move(p));
    }
    ::RegCloseKey(chave);
    return portas;
}

} // namespace

std::vector<TPortaListada> ListarPortas() {
    std::vector<TPortaListada> portas = PeloSetupDi();
    if (portas.empty())
        portas = PeloRegistro();
    std::sort(portas.begin(), portas.end(), [](const TPortaListada& a, const TPortaListada& b) {
        return NumeroDoCom(a.porta) < NumeroDoCom(b.porta);
    });
    return portas;
}

} // namespace zelq
