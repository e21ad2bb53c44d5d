// A procura da balança: em cada porta, as linhas mais comuns, um pedido em cada,
// até uma resposta que um dos protocolos lê. Devolve o que achou; imprimir e
// gravar são de quem chama (zelq-ler --detectar).
#pragma once

#include "platform/ParametrosDeLinha.h"
#include "platform/Trafego.h"
#include "platform/Transporte.h"
#include "protocol/DeteccaoDeModelo.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelq {

struct TPortaCandidata {
    std::string porta;       // como PORTA a escreve: "COM3", "\\.\ttyUSB0"
    std::string dispositivo; // a que ela leva: "/dev/ttyUSB0"
};

// A porta dada, ou as da máquina, cada dispositivo uma vez só (o nome estável e o
// link levam ao mesmo).
std::vector<TPortaCandidata> PortasParaProcurar(const std::optional<std::string>& porta);
// Das linhas mais comuns nas balanças de caixa às menos.
std::vector<TParametrosDeLinha> LinhasATentar();

// Um pedido numa linha já ajustada: a resposta e o modelo que ela parece ser.
struct TSondagem {
    std::string resposta;
    std::optional<TModeloDetectado> deteccao;
};
// A pausa é a adaptativa: todo quadro conhecido termina em ETX ou CR.
TSondagem Sondar(ITransporte& linha, const TParametrosDeLinha& parametros);

struct TBalancaAchada {
    TPortaCandidata porta;
    TParametrosDeLinha linha;
    TModeloDetectado deteccao;
    std::string resposta;
};

// Cada passo da procura, para quem mostra o andamento.
struct TRetornosDaSonda {
    std::function<void(const TPortaCandidata&, const TParametrosDeLinha&)> aoTentar;
    std::function<void(const TPortaCandidata&, const std::string& erro)> aoFalhar;
    std::function<void(const TBalancaAchada&)> aoAchar;
};

// Em cada porta, a primeira linha que responde. O ouvinte (pode ser nulo) recebe
// o tráfego de todas as portas.
std::vector<TBalancaAchada> ProcurarBalancas(const std::vector<TPortaCandidata>& portas,
                                             IOuvinteDeTrafego* ouvinte,
                                             const TRetornosDaSonda& retornos);

} // namespace zelq
