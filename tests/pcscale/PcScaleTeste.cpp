// Biblioteca PcScale de teste: o teste dirige as respostas pela função de
// controle PcScaleTesteControle. Compilada uma vez completa e uma vez sem cada
// uma das sete funções (SEM_<Funcao>).
#include "tests/pcscale/PcScaleTeste.h"
#include "pcscale/PcScale.h"

#include <cstring>

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {
TPcScaleTesteControle g;
}

EXPORTA TPcScaleTesteControle* PcScaleTesteControle() {
    return &g;
}

#ifndef SEM_InicializaLeitura
EXPORTA PcScaleBool InicializaLeitura(int32_t a) {
    g.ultimoArgumento = a;
    ++g.inicializa;
    return g.respostaInicializa;
}
#endif

#ifndef SEM_FinalizaLeitura
EXPORTA PcScaleBool FinalizaLeitura(int32_t a) {
    g.ultimoArgumento = a;
    ++g.finaliza;
    return g.respostaFinaliza;
}
#endif

#ifndef SEM_ObtemInformacao
EXPORTA double ObtemInformacao(int32_t, int32_t informacao) {
    ++g.informacoes;
    return informacao == 0 ? g.estado : g.peso;
}
#endif

#ifndef SEM_ObtemParametrosBalanca
EXPORTA PcScaleBool ObtemParametrosBalanca(int32_t, int32_t* modelo, int32_t* porta, int32_t* bps) {
    *modelo = 7;
    *porta = g.porta;
    *bps = g.bps;
    return g.respostaParametros;
}
#endif

#ifndef SEM_ObtemNomeBalanca
EXPORTA void ObtemNomeBalanca(int32_t modelo, char* nome) {
    g.modeloPedido = modelo;
    std::memcpy(nome, g.nome, sizeof g.nome); // 50 bytes, com ou sem NUL
}
#endif

#ifndef SEM_ConfiguraBalanca
EXPORTA PcScaleBool ConfiguraBalanca(int32_t, uintptr_t janela) {
    g.janela = janela;
    ++g.configura;
    return g.respostaConfigura;
}
#endif

#ifndef SEM_ExibeMsgErro
EXPORTA void ExibeMsgErro(uintptr_t janela) {
    g.janela = janela;
    ++g.erros;
}
#endif
