// Balança simulada com a ABI da PcScale: depois de InicializaLeitura o peso
// oscila por um instante e assenta; a cada ciclo entra outro produto.
// ConfiguraBalanca abre uma janela onde o operador fixa o peso e o estado
// simulados. Não lê arquivos do ZELQ.
#include "pcscale/JanelaDoSimulador.h"
#include "pcscale/PcScale.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Os nomes exportados sem decoração (no Windows de 32 bits, o --kill-at da ligação).
#ifdef _WIN32
#define EXPORTA extern "C" __declspec(dllexport)
#else
#define EXPORTA extern "C" __attribute__((visibility("default")))
#endif

using namespace zelq::simulador;

namespace {

using Relogio = std::chrono::steady_clock;

constexpr int32_t CodigoModelo = 99;
// Pesos em gramas dos produtos que passam pela balança, um por ciclo.
constexpr int32_t Produtos[] = {1250, 2480, 735, 3105};
constexpr double CicloSegundos = 6.0;
constexpr double OscilacaoSegundos = 1.5;

struct TEstado {
    bool lendo = false;
    bool configurada = false;
    Relogio::time_point inicio;
    std::string ultimoErro;
    TAjuste ajuste;
} g;

bool Falha(const char* mensagem) {
    g.ultimoErro = mensagem;
    return false;
}

double SegundosLendo() {
    return std::chrono::duration<double>(Relogio::now() - g.inicio).count();
}

} // namespace

EXPORTA PcScaleBool PCSCALE_CHAMADA InicializaLeitura(int32_t) {
    // Um segundo pedido com a leitura já iniciada é aceito: ela segue como está.
    if (g.lendo)
        return 1;
    g.lendo = true;
    g.inicio = Relogio::now();
    return 1;
}

// Finalizar sem leitura também é aceito: a interface finaliza de novo ao ser
// destruída, e um erro ali só abriria uma caixa ao fechar o testador.
EXPORTA PcScaleBool PCSCALE_CHAMADA FinalizaLeitura(int32_t) {
    g.lendo = false;
    return 1;
}

EXPORTA double PCSCALE_CHAMADA ObtemInformacao(int32_t, int32_t informacao) {
    if (!g.lendo) {
        g.ultimoErro = "A leitura não foi iniciada.";
        return 0; // estado: falha; peso: nenhum
    }
    const double t = SegundosLendo();
    const auto ciclo = static_cast<size_t>(t / CicloSegundos);
    const double noCiclo = t - static_cast<double>(ciclo) * CicloSegundos;
    const int32_t alvo = g.ajuste.pesoFixo >= 0
                             ? g.ajuste.pesoFixo
                             : Produtos[ciclo % (sizeof Produtos / sizeof Produtos[0])];
    if (g.ajuste.estadoFixo >= 0) {
        if (informacao == 0)
            return g.ajuste.estadoFixo;
        return informacao == 1 ? alvo : 0;
    }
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

EXPORTA PcScaleBool PCSCALE_CHAMADA ObtemParametrosBalanca(int32_t, int32_t* modelo, int32_t* porta,
                                                           int32_t* bps) {
    if (!g.configurada)
        return Falha("A balança ainda não foi configurada.");
    *modelo = CodigoModelo;
    *porta = 1;
    *bps = 9600;
    return 1;
}

EXPORTA void PCSCALE_CHAMADA ObtemNomeBalanca(int32_t modelo, char* nome) {
    const char* texto = modelo == CodigoModelo ? NomeModelo : "Desconhecida";
    std::strncpy(nome, texto, PCSCALE_TAMANHO_NOME);
    nome[PCSCALE_TAMANHO_NOME] = '\0';
}

EXPORTA PcScaleBool PCSCALE_CHAMADA ConfiguraBalanca(int32_t, uintptr_t janela) {
    if (TemJanelas() && !Configurar(janela, g.ajuste))
        return Falha("Configuração cancelada pelo operador.");
    g.configurada = true;
    return 1;
}

EXPORTA void PCSCALE_CHAMADA ExibeMsgErro(uintptr_t janela) {
    const std::string texto = g.ultimoErro.empty() ? std::string("Nenhum erro.") : g.ultimoErro;
    if (TemJanelas())
        MostrarErro(janela, texto);
    else
        std::fputs((std::string(Titulo) + ": " + texto + "\n").c_str(), stderr);
}
