// Os ids dos controles das janelas do Win32: quem desenha os usa, e os testes
// no Wine acham cada controle por eles.
#pragma once

namespace zelq::ids {

// A janela principal.
inline constexpr int Interface = 101;
inline constexpr int RotuloInterface = 102;
inline constexpr int Definir = 103;
inline constexpr int AbrirCfg = 104;
inline constexpr int Ativar = 105;
inline constexpr int ObterPeso = 106;
inline constexpr int Desativar = 107;
inline constexpr int Visor = 108;
inline constexpr int Barra = 109;
inline constexpr int Trafego = 110; // o comando de Ctrl+T e do menu da barra

// O diálogo "Configuração da balança".
inline constexpr int Modelo = 201;
inline constexpr int Porta = 202;
inline constexpr int Bps = 203;
inline constexpr int Bits = 204;
inline constexpr int Paridade = 205;
inline constexpr int Stop = 206;
inline constexpr int Ok = 207;
inline constexpr int Cancelar = 208;

// A janela "Tráfego".
inline constexpr int TextoDoTrafego = 301;
inline constexpr int Pausar = 302;
inline constexpr int Limpar = 303;
inline constexpr int Salvar = 304;

} // namespace zelq::ids

// As classes das janelas de nível de cima.
#define ZELQ_CLASSE_PRINCIPAL L"ZelqFMain"
#define ZELQ_CLASSE_DIALOGO L"ZelqFCfgBalanca"
#define ZELQ_CLASSE_TRAFEGO L"ZelqFTrafego"
