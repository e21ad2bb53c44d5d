// O desenho de cada janela, escrito uma vez: título, área, cada controle com
// posição, tamanho, legenda e ordem do Tab, e o conteúdo fixo das listas. Em
// pixels a 96 dpi, contados do canto da área da janela (também os de dentro de um
// grupo); a janela do Qt e a do Win32 só o desenham (a do Win32 escala pelo dpi).
#pragma once

#include "janela/RegrasDaJanela.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zelq {

enum class TTipoDeControle : uint8_t {
    Rotulo,
    RotuloADireita, // termina na borda direita dada; cresce para a esquerda
    Lista,
    Botao,
    BotaoPadrao, // o do Enter fora de um botão
    Visor,
    Grupo,  // moldura com legenda
    Painel, // só agrupa (o Qt o cria; no Win32 não há controle)
};

template <class TNome> struct TControleNoDesenho {
    TNome nome;
    TTipoDeControle tipo;
    int x, y, largura, altura;
    const char* legenda;
    int tab;                     // a ordem do Tab; -1 fora dela
    std::optional<TNome> dentro; // o grupo ou painel em que fica
};

template <class TNome> struct TDesenho {
    const char* titulo;
    int largura, altura;
    std::span<const TControleNoDesenho<TNome>> controles;
};

// A janela principal: os controles pelo nome do campo de cada um.
enum class TControleDaPrincipal : uint8_t {
    Label1,
    cmbInterface,
    btDefinir,
    btCfg,
    btAtivar,
    btPeso,
    Button1,
    Panel1
};

// O diálogo "Configuração da balança".
enum class TControleDoDialogo : uint8_t {
    grpModelo,
    cmbModelo,
    grpSerial,
    Label1,
    cmbPorta,
    Label3,
    cmbBPS,
    Label4,
    cmbBits,
    Label5,
    cmbParidade,
    Label6,
    cmbStopBit,
    pnlBottom,
    btOk,
    btCancelar
};

namespace desenho {

using enum TTipoDeControle;

// Na ordem do Tab, que é a da criação no Windows. O rótulo é mais largo que os
// 107 px da Tahoma: a fonte sem serifa do Linux não cabe na medida dela.
inline constexpr TControleNoDesenho<TControleDaPrincipal> ControlesDaPrincipal[] = {
    {TControleDaPrincipal::Label1, Rotulo, 8, 8, 145, 13, "Interface com balança", -1, {}},
    {TControleDaPrincipal::cmbInterface, Lista, 8, 27, 145, 21, "", 0, {}},
    {TControleDaPrincipal::btDefinir, Botao, 159, 25, 89, 25, "Definir", 1, {}},
    {TControleDaPrincipal::btCfg, Botao, 254, 25, 75, 25, "Abrir CFG", 2, {}},
    {TControleDaPrincipal::btAtivar, Botao, 159, 56, 89, 25, "Ativar Leitura", 3, {}},
    {TControleDaPrincipal::btPeso, Botao, 254, 56, 75, 25, "Obter Peso", 4, {}},
    {TControleDaPrincipal::Button1, Botao, 159, 87, 89, 25, "Desativar Leitura", 5, {}},
    {TControleDaPrincipal::Panel1, Visor, 8, 56, 145, 25, TextoInicialDoVisor, -1, {}},
};

// Os rótulos terminam onde começam as listas (com 6 px de folga) e começam logo
// dentro do grupo, para caber numa fonte mais larga que a Tahoma. As listas na
// ordem do Tab, a mesma de TListasDoDialogo::Todas.
using D = TControleDoDialogo;
inline constexpr TControleNoDesenho<TControleDoDialogo> ControlesDoDialogo[] = {
    {D::grpModelo, Grupo, 8, 8, 273, 49, " Modelo da balança ", -1, {}},
    {D::cmbModelo, Lista, 24, 25, 233, 21, "", 0, D::grpModelo},
    {D::grpSerial, Grupo, 8, 63, 273, 161, " Comunicação serial ", -1, {}},
    {D::Label1, RotuloADireita, 12, 90, 94, 13, "Porta", -1, D::grpSerial},
    {D::cmbPorta, Lista, 112, 87, 145, 21, "", 1, D::grpSerial},
    {D::Label3, RotuloADireita, 12, 117, 94, 13, "Bits por segundo", -1, D::grpSerial},
    {D::cmbBPS, Lista, 112, 114, 145, 21, "", 2, D::grpSerial},
    {D::Label4, RotuloADireita, 12, 141, 94, 13, "Bits de dados", -1, D::grpSerial},
    {D::cmbBits, Lista, 112, 138, 145, 21, "", 3, D::grpSerial},
    {D::Label5, RotuloADireita, 12, 165, 94, 13, "Paridade", -1, D::grpSerial},
    {D::cmbParidade, Lista, 112, 162, 145, 21, "", 4, D::grpSerial},
    {D::Label6, RotuloADireita, 12, 189, 94, 13, "Bits de parada", -1, D::grpSerial},
    {D::cmbStopBit, Lista, 112, 186, 145, 21, "", 5, D::grpSerial},
    {D::pnlBottom, Painel, 0, 232, 290, 41, "", -1, {}},
    {D::btOk, BotaoPadrao, 120, 240, 75, 25, "O&k", 6, D::pnlBottom},
    {D::btCancelar, Botao, 200, 240, 75, 25, "Cancela&r", 7, D::pnlBottom},
};

} // namespace desenho

inline constexpr TDesenho<TControleDaPrincipal> DesenhoDaPrincipal{
    "Testador de Balanças ZELQ", 349, 118, desenho::ControlesDaPrincipal};
// A lista de interfaces da principal, a primeira escolhida.
inline constexpr const char* InterfacesDaPrincipal[] = {"PcScale", "Serial"};
// O tique do visor.
inline constexpr int IntervaloDoVisorMs = 10;

inline constexpr TDesenho<TControleDoDialogo> DesenhoDoDialogo{"Configuração da balança", 290, 273,
                                                               desenho::ControlesDoDialogo};

// O controle de um desenho pelo nome (o grupo de quem está dentro dele).
template <class TNome>
constexpr const TControleNoDesenho<TNome>& ControleDo(const TDesenho<TNome>& d, TNome nome) {
    for (const auto& c : d.controles)
        if (c.nome == nome)
            return c;
    return d.controles.front();
}

} // namespace zelq
