// A lista de uma política do Chrome no registro é uma chave com valores "1", "2",
// ... em sequência: acrescentar ou tirar uma origem reescreve a lista inteira, sem
// buracos, e as do administrador ficam na frente, como estavam.
#include "servidor/PoliticaDosNavegadores.h"

#include "platform/Erros.h"
#include "platform/win32/Largo.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelq {

namespace {

// O Chrome e o Edge de 64 bits leem a vista de 64 bits do registro; o instalador e
// este programa são de 32 bits.
constexpr REGSAM Vista = KEY_WOW64_64KEY;
// Each entry is a policy branch under HKLM. Lista is appended to it for the full path, and the
// entry itself is the prefix of each remembered item, so changing a string here orphans what was
// recorded under the old one.
const wchar_t* const Navegadores[] = {L"SOFTWARE\\Policies\\Google\\Chrome",
                                      L"SOFTWARE\\Policies\\Microsoft\\Edge",
                                      L"SOFTWARE\\Policies\\Chromium"};
const wchar_t* const Lista = L"LocalNetworkAccessAllowedForUrls";
// O que este programa acrescentou, para tirar só isso depois.
const wchar_t* const ChaveDoZelq = L"SOFTWARE\\ZELQ";
// One REG_MULTI_SZ value holds the record for all three browsers, with items in the form "browser
// branch|origin", so the same origin can be ours in one browser and the administrator's in
// another.
const wchar_t* const Acrescentadas = L"OrigensNaPoliticaDosNavegadores";

// Owns one registry key handle and closes it on scope exit, including when Recusado throws
// halfway. Copying is forbidden because two owners would close the same handle twice.
class TChave {
public:
    TChave() = default;
    ~TChave() {
        if (fChave)
            ::RegCloseKey(fChave);
    }
    TChave(const TChave&) = delete;
    TChave& operator=(const TChave&) = delete;
    // Output argument for the open and create calls. It is meant for a still empty TChave: a
    // second use would overwrite the held handle without closing it.
    HKEY* Endereco() { return &fChave; }
    HKEY Valor() const { return fChave; }

private:
    HKEY fChave = nullptr;
};

[[noreturn]] void Recusado(const std::wstring& chave, LONG erro) {
    throw EZelqErro("o registro recusou HKLM\\" + Estreito(chave) + ": " +
                    TextoDoSistema(static_cast<int>(erro)) +
                    (erro == ERROR_ACCESS_DENIED ? " (abra o Prompt como administrador)" : ""));
}

// Os valores "1", "2", ... da chave, em ordem, até o primeiro que falta.
std::vector<std::wstring> LerLista(HKEY chave) {
    std::vector<std::wstring> itens;
    for (int i = 1;; ++i) {
        wchar_t texto[2048];
        // A registry string may be stored without its terminator, so one character is held back. A
        // text of 4094 bytes then puts the terminator at index 2047, the last slot of the buffer.
        DWORD tamanho = sizeof texto - sizeof(wchar_t);
        DWORD tipo = 0;
        if (::RegQueryValueExW(chave, std::to_wstring(i).c_str(), nullptr, &tipo,
                               reinterpret_cast<BYTE*>(texto), &tamanho) != ERROR_SUCCESS ||
            tipo != REG_SZ)
            return itens;
        texto[tamanho / sizeof(wchar_t)] = L'\0';
        itens.emplace_back(texto);
    }
}

void GravarLista(const std::wstring& caminho, HKEY chave, const std::vector<std::wstring>& itens,
                 size_t antes) {
    // 'antes' is how many numbered values existed before the change. With antes 3 and two items
    // left, "1" and "2" are rewritten and "3" is deleted; with antes 1 and two items, "2" is
    // created and nothing is deleted.
    for (size_t i = 0; i < std::max(antes, itens.size()); ++i) {
        const std::wstring nome = std::to_wstring(i + 1);
        const LONG r =
            i < itens.size()
                ? ::RegSetValueExW(chave, nome.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(itens[i].c_str()),
                                   static_cast<DWORD>((itens[i].size() + 1) * sizeof(wchar_t)))
                : ::RegDeleteValueW(chave, nome.c_str());
        if (r != ERROR_SUCCESS)
            Recusado(caminho, r);
    }
}

// Tira de cada lista o que foi acrescentado nela ("navegador|origem"); a chave que
// fica vazia sai.
void TirarDasListas(const std::vector<std::wstring>& acrescentadas) {
    for (const wchar_t* navegador : Navegadores) {
        const std::wstring caminho = std::wstring(navegador) + L"\\" + Lista;
        TChave chave;
        // A list that doesn't open, as when the browser has no such policy key, is skipped, and
        // the other browsers are still handled.
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, caminho.c_str(), 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE | Vista,
                            chave.Endereco()) != ERROR_SUCCESS)
            continue;
        std::vector<std::wstring> itens = LerLista(chave.Valor());
        // Taken before the filter, because GravarLista needs the old length to delete the leftover
        // numbers at the end.
        const size_t antes = itens.size();
        std::erase_if(itens, [&](const std::wstring& i) {
            return std::find(acrescentadas.begin(), acrescentadas.end(),
                             std::wstring(navegador) + L"|" + i) != acrescentadas.end();
        });
        GravarLista(caminho, chave.Valor(), itens, antes);
        if (itens.empty())
            ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, caminho.c_str(), Vista, 0);
    }
}

std::vector<std::wstring> LerAcrescentadas() {
    TChave chave;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ChaveDoZelq, 0, KEY_QUERY_VALUE | Vista,
                        chave.Endereco()) != ERROR_SUCCESS)
        return {};
    wchar_t texto[16384] = {};
    // Two characters are held back from the zeroed buffer, so the text ends in a double terminator
    // even when the stored value lacks one, and the loop below stops inside the buffer.
    DWORD tamanho = sizeof texto - 2 * sizeof(wchar_t);
    DWORD tipo = 0;
    if (::RegQueryValueExW(chave.Valor(), Acrescentadas, nullptr, &tipo,
                           reinterpret_cast<BYTE*>(texto), &tamanho) != ERROR_SUCCESS ||
        tipo != REG_MULTI_SZ)
        return {};
    std::vector<std::wstring> origens;
    // Each step jumps over the item just added and its terminator. For "A|x", "B|y" the pointer
    // goes from 0 to 4 to 8, where the empty string ends the list.
    for (const wchar_t* p = texto; *p; p += origens.back().size() + 1)
        origens.emplace_back(p);
    return origens;
}

} // namespace

// Passes without a test, since here the program can write the policy itself; missing rights show
// up later, as the exception from Recusado.
void ConferirPoliticaPeloPrograma() {}

void GravarPoliticaDosNavegadores(const std::vector<std::string>& origens) {
    // Makes the call replace the earlier origins instead of adding to them. Without it, origins
    // from a previous call would be found in the lists, taken for the administrator's and dropped
    // from the new record, so no later removal would reach them.
    RemoverPoliticaDosNavegadores();
    std::vector<std::wstring> novas;
    for (const std::string& o : origens)
        novas.push_back(Largo(o));
    // Só as que o administrador ainda não tinha, em cada navegador, saem depois.
    std::wstring lembradas;
    for (const wchar_t* navegador : Navegadores) {
        const std::wstring caminho = std::wstring(navegador) + L"\\" + Lista;
        TChave chave;
        const LONG r = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, caminho.c_str(), 0, nullptr, 0,
                                         KEY_QUERY_VALUE | KEY_SET_VALUE | Vista, nullptr,
                                         chave.Endereco(), nullptr);
        if (r != ERROR_SUCCESS)
            Recusado(caminho, r);
        std::vector<std::wstring> itens = LerLista(chave.Valor());
        const size_t antes = itens.size();
        // If the list holds a and the request is a, b, only b is appended and remembered. The
        // search also covers items just added, so an origin given twice enters once.
        for (const std::wstring& o : novas)
            if (std::find(itens.begin(), itens.end(), o) == itens.end()) {
                itens.push_back(o);
                lembradas += std::wstring(navegador) + L"|" + o + L'\0';
            }
        GravarLista(caminho, chave.Valor(), itens, antes);
    }
    // Closes the multi-string. When nothing was added this is its only character, which
    // LerAcrescentadas reads back as an empty list.
    lembradas += L'\0';
    TChave zelq;
    LONG r = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, ChaveDoZelq, 0, nullptr, 0,
                               KEY_SET_VALUE | Vista, nullptr, zelq.Endereco(), nullptr);
    if (r == ERROR_SUCCESS)
        r = ::RegSetValueExW(zelq.Valor(), Acrescentadas, 0, REG_MULTI_SZ,
                             reinterpret_cast<const BYTE*>(lembradas.data()),
                             static_cast<DWORD>(lembradas.size() * sizeof(wchar_t)));
    if (r != ERROR_SUCCESS)
        Recusado(ChaveDoZelq, r);
}

void RemoverPoliticaDosNavegadores() {
    const std::vector<std::wstring> acrescentadas = LerAcrescentadas();
    if (acrescentadas.empty())
        return;
    // The lists are cleaned before the record is deleted: if a write is refused, the exception
    // leaves the record in place and the removal can be repeated. Origins already gone are simply
    // not found.
    TirarDasListas(acrescentadas);
    TChave zelq;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ChaveDoZelq, 0, KEY_SET_VALUE | Vista,
                        zelq.Endereco()) == ERROR_SUCCESS)
        ::RegDeleteValueW(zelq.Valor(), Acrescentadas);
}

} // namespace zelq
