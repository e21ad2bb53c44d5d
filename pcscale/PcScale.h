/*
 * ABI da biblioteca da balança (libPcScale.so) que o ZELQ carrega da pasta do
 * seu executável. Quem escrever uma biblioteca para o ZELQ exporta estas sete
 * funções em C, com estes tipos. Booleano: um byte, diferente de 0 é verdadeiro.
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

typedef uint8_t PcScaleBool;

typedef PcScaleBool (*TInicializaLeitura)(int32_t reservado);
typedef PcScaleBool (*TFinalizaLeitura)(int32_t reservado);
typedef double (*TObtemInformacao)(int32_t reservado, int32_t informacao);
typedef PcScaleBool (*TObtemParametrosBalanca)(int32_t reservado, int32_t* modelo, int32_t* porta,
                                               int32_t* bps);
typedef void (*TObtemNomeBalanca)(int32_t modelo, char* nome);
typedef PcScaleBool (*TConfiguraBalanca)(int32_t reservado, uintptr_t janela);
typedef void (*TExibeMsgErro)(uintptr_t janela);

#define PCSCALE_TAMANHO_NOME 50

#ifdef __cplusplus
}
#endif

#endif
