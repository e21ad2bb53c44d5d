// O que o simulador responde quando não é o quadro do modelo: as linhas de um
// roteiro, uma por pedido, ou o lado da balança de uma captura, no tempo dela.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelq::sim {

// \xHH, \r, \n, \t e \\ viram os bytes; outra barra fica como está.
std::string Desescapar(const std::string& linha);

// Um roteiro ou uma captura é um arquivo comum de até 1 MiB: /dev/zero, um FIFO
// ou uma pasta prenderiam o simulador lendo para sempre. Lança com o porquê.
std::string LerArquivoPequeno(const std::string& caminho, const std::string& oQue);

// As linhas do roteiro, já desescapadas; vazio sem caminho.
std::vector<std::string> LerRoteiro(const std::string& caminho);

// Um pedaço que a balança mandou depois de um pedido, com o atraso desde ele.
struct TPedacoGravado {
    int64_t atrasoMs = 0;
    std::string bytes;
};
using TRespostaGravada = std::vector<TPedacoGravado>;

// Uma resposta por pedido (linha ">") do texto de uma captura "zelq-trafego 1";
// o texto que não é captura lança EZelqErro.
std::vector<TRespostaGravada> RespostasDaCaptura(const std::string& texto);
// A do arquivo; vazio sem caminho. Um arquivo que não é captura, ou uma captura
// sem pedido nenhum, lança com o porquê.
std::vector<TRespostaGravada> LerReproducao(const std::string& caminho);

} // namespace zelq::sim
