// O arquivo de captura "zelq-trafego 1", o mesmo na janela, no zelq-ler, no
// zelq-servidor e no zelq-sim --reproduzir. É um contrato: ferramentas de fora
// o leem. Texto UTF-8, uma linha por pedaço:
//
//   # zelq-trafego 1
//   # porta=COM1 dispositivo=/dev/ttyUSB0 modelo=Toledo linha=9600 8N1 inicio=...Z
//   0.000 > 05  |.|
//   0.203 < 02 30 31 32 35 30 03  |.01250.|
//   0.254 = purga
#pragma once

#include "platform/Trafego.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelq {

inline constexpr const char* PrimeiraLinhaDoTrafego = "# zelq-trafego 1";
// Uma rajada longa sai em linhas de até tantos bytes.
inline constexpr size_t BytesPorLinhaDeTrafego = 32;

struct TFatosDaCaptura {
    std::string porta, dispositivo, modelo, linha;
    std::chrono::system_clock::time_point inicio;
};

// As duas linhas de cabeçalho, com o fim de linha.
std::string CabecalhoDeTrafego(const TFatosDaCaptura& fatos);
// As linhas de um pedaço (bytes em linhas de até 32; um evento numa só), com o fim
// de linha; o tempo é o que passou desde o começo da captura.
std::string LinhasDeTrafego(std::chrono::steady_clock::duration desdeOInicio,
                            const TPedacoDeTrafego& pedaco);

struct TLinhaDeTrafego {
    int64_t ms = 0; // desde o começo da captura
    TSentido sentido = TSentido::Evento;
    std::string dados;
};
// As linhas de dados e eventos de um arquivo. Lança EZelqErro dizendo a linha
// quando a primeira não é a do formato ou uma linha de dados está malformada.
std::vector<TLinhaDeTrafego> LerTrafego(std::string_view texto);

} // namespace zelq
