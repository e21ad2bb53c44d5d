/*
 * ABI da biblioteca da balança (libPcScale.so no Linux, PcScale.dll no Windows)
 * que o ZELQ carrega da pasta do seu executável. Quem escrever uma biblioteca
 * para o ZELQ exporta estas sete funções em C, com estes tipos, pelos nomes sem
 * decoração; no Windows de 32 bits com a convenção stdcall, como a biblioteca do
 * fabricante. Booleano: um byte, diferente de 0 é verdadeiro.
 * O primeiro argumento inteiro é sempre 0. A janela é o id nativo da janela
 * principal do ZELQ (0 quando não há).
 *
 * ObtemInformacao(0, 0): código do estado (número inteiro):
 *   0 falha, 1 peso oscilando, 2 peso estável, 3 sobrecarga, 4 reservado.
 * ObtemInformacao(0, 1): peso atual; um número inteiro conta gramas.
 * ObtemNomeBalanca escreve no máximo 50 caracteres e o NUL, em UTF-8 ou
 * Windows-1252.
 */
#ifndef ZELQ_PCSCALE_H
#define ZELQ_PCSCALE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define PCSCALE_CHAMADA __stdcall
#else
#define PCSCALE_CHAMADA
#endif

typedef uint8_t PcScaleBool;

typedef PcScaleBool(PCSCALE_CHAMADA* TInicializaLeitura)(int32_t reservado);
typedef PcScaleBool(PCSCALE_CHAMADA* TFinalizaLeitura)(int32_t reservado);
typedef double(PCSCALE_CHAMADA* TObtemInformacao)(int32_t reservado, int32_t informacao);
typedef PcScaleBool(PCSCALE_CHAMADA* TObtemParametrosBalanca)(int32_t reservado, int32_t* modelo,
                                                              int32_t* porta, int32_t* bps);
typedef void(PCSCALE_CHAMADA* TObtemNomeBalanca)(int32_t modelo, char* nome);
typedef PcScaleBool(PCSCALE_CHAMADA* TConfiguraBalanca)(int32_t reservado, uintptr_t janela);
typedef void(PCSCALE_CHAMADA* TExibeMsgErro)(uintptr_t janela);

#define PCSCALE_TAMANHO_NOME 50

#ifdef __cplusplus
}
#endif

#endif
