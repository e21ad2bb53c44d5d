// Balança simulada com a ABI da libPcScale.so: depois de InicializaLeitura o
// peso oscila por um instante e assenta; a cada ciclo entra outro produto.
// Não lê arquivos do ZELQ.
#include "pcscale/PcScale.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

using Relogio = std::chrono::steady_clock;

constexpr int32_t CodigoModelo = 99;
constexpr const char* NomeModelo = "Simulador ZELQ (sem balança)";
// Pesos em gramas dos produtos que passam pela balança, um por ciclo.
constexpr int32_t Produtos[] = {1250, 2480, 735, 3105};
constexpr double CicloSegundos = 6.0;
constexpr double OscilacaoSegundos = 1.5;

struct TEstado {
    bool lendo = false;
    bool configurada = false;
    Relogio::time_point inicio;
    std::string ultimoErro;
} g;

bool Falha(const char* mensagem) {
    g.ultimoErro = mensagem;
    return false;
}

double SegundosLendo() {
    return std::chrono::duration<double>(Relogio::now() - g.inicio).count();
}

} // namespace

EXPORTA PcScaleBool InicializaLeitura(int32_t) {
    if (g.lendo)
        return Falha("A leitura já está iniciada.");
    g.lendo = true;
    g.inicio = Relogio::now();
    return 1;
}

EXPORTA PcScaleBool FinalizaLeitura(int32_t) {
    if (!g.lendo)
        return Falha("A leitura não foi iniciada.");
    g.lendo = false;
    return 1;
}

EXPORTA double ObtemInformacao(int32_t, int32_t informacao) {
    if (!g.lendo) {
        g.ultimoErro = "A leitura não foi iniciada.";
        return 0; // estado: falha; peso: nenhum
    }
    const double t = SegundosLendo();
    const auto ciclo = static_cast<size_t>(t / CicloSegundos);
    const double noCiclo = t - static_cast<double>(ciclo) * CicloSegundos;
    const int32_t alvo = Produtos[ciclo % (sizeof Produtos / sizeof Produtos[0])];
    const bool oscilando = noCiclo < OscilacaoSegundos;
    if (informacao == 0)
        return oscilando ? 1 : 2;
    if (informacao == 1) {
        if (!oscilando)
            return alvo;
        // Amortece até o peso do produto, como o prato de uma balança de verdade.
        const double amortecimento = 1.0 - noCiclo / OscilacaoSegundos;
        return std::round(alvo + 180.0 * amortecimento * std::sin(noCiclo * 25.0));
    }
    return 0;
}

EXPORTA PcScaleBool ObtemParametrosBalanca(int32_t, int32_t* modelo, int32_t* porta, int32_t* bps) {
    if (!g.configurada)
        return Falha("A balança ainda não foi configurada.");
    *modelo = CodigoModelo;
    *porta = 1;
    *bps = 9600;
    return 1;
}

EXPORTA void ObtemNomeBalanca(int32_t modelo, char* nome) {
    const char* texto = modelo == CodigoModelo ? NomeModelo : "Desconhecida";
    std::strncpy(nome, texto, PCSCALE_TAMANHO_NOME);
    nome[PCSCALE_TAMANHO_NOME] = '\0';
}

EXPORTA PcScaleBool ConfiguraBalanca(int32_t, uintptr_t) {
    g.configurada = true;
    return 1;
}

EXPORTA void ExibeMsgErro(uintptr_t) {
    std::fputs(("PcScale (simulador): " +
                (g.ultimoErro.empty() ? std::string("nenhum erro.") : g.ultimoErro) + "\n")
                   .c_str(),
               stderr);
}
