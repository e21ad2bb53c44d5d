// Controle da biblioteca PcScale de teste, lido e escrito pelo teste.
#pragma once

#include <cstdint>

// The defaults describe a healthy scale: stable at 1250 g, with every reply true. The name is
// zero-filled up to 50 bytes, and -1 marks arguments that were not received yet.
struct TPcScaleTesteControle {
    double estado = 2;
    double peso = 1250;
    uint8_t respostaInicializa = 1;
    uint8_t respostaFinaliza = 1;
    uint8_t respostaConfigura = 1;
    uint8_t respostaParametros = 1;
    int32_t porta = 3;
    int32_t bps = 4800;
    char nome[50] = {'P', 'r', 'i', 'x', '3'};
    int inicializa = 0, finaliza = 0, configura = 0, erros = 0, informacoes = 0;
    int32_t ultimoArgumento = -1;
    int32_t modeloPedido = -1;
    uintptr_t janela = 0;
};

using TPcScaleTesteControleFn = TPcScaleTesteControle* (*)();
