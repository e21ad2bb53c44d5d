// Uma leitura da balança como valor do motor: o peso ou o código que o driver
// deixou, o estado, a resposta, o texto e o dispositivo. A janela, o zelq-ler, o
// zelq-servidor e os testes a interpretam por aqui, num lugar só.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelq {

class TZelqBAL;

enum class TStatusBalanca : uint8_t {
    sbNone,
    sbFalha,
    sbOscilando,
    sbEstavel,
    sbSobrecarga,
    sbExtra1
};

// O texto padrão de cada estado; para valores fora da tabela, o que recebeu.
std::string TextoPadraoDoStatus(TStatusBalanca status, const std::string& atual);
// "sbEstavel", "sbFalha"...: o nome do estado como o JSON o escreve.
const char* NomeDoEstado(TStatusBalanca estado);

// Estado de um UltimoPesoLido, pelos códigos exatos: 0 ou mais é estável; -1
// oscilando; -9 (ou NaN) falha; -10 sobrecarga; -2 e qualquer outro negativo,
// peso negativo (sbExtra1).
TStatusBalanca EstadoDaLeitura(double ultimoPesoLido);
// O texto do estado como o motor o mostra: "Peso negativo." no lugar do não previsto.
std::string TextoDoEstado(TStatusBalanca estado);
// O peso em kg; 0 quando a leitura é um código.
double PesoDaLeitura(double ultimoPesoLido);

// Uma falha cuja resposta tem bytes de uma linha errada (RespostaIlegivel).
bool LeituraIlegivel(double lido, std::string_view resposta);
// O que as frentes dizem junto de uma leitura ilegível.
inline constexpr const char* AvisoDeRespostaIlegivel =
    "resposta ilegível: confira velocidade, bits de dados e paridade (zelq-ler --detectar)";

struct TLeitura {
    double lido = 0; // UltimoPesoLido: um peso em kg ou um código
    TStatusBalanca estado = TStatusBalanca::sbNone;
    double peso = 0; // kg; 0 quando é um código
    std::string resposta;
    std::string status;
    std::string modelo;
    std::string dispositivo;
    // Do laço de leitura: 1, 2, ... na ordem (0 é nenhuma) e quando acabou.
    uint64_t numero = 0;
    std::chrono::system_clock::time_point quando;
    std::chrono::steady_clock::time_point quandoMonotonico;
    // Por que não houve leitura: a porta perdida (ou que não abriu) ou o erro que
    // a leitura lançou; vazio numa leitura feita, qualquer que seja o código.
    std::string falha;
    bool erro = false; // a falha foi um erro lançado, não a porta
    std::string porta;
    bool portaBoa = false; // aberta e sem falha

    bool Ilegivel() const; // LeituraIlegivel
};

// Uma leitura entregue, nunca mais mudada: quem a guarda e quem a lê dividem a
// mesma, e uma trava só troca o ponteiro.
using TLeituraCompartilhada = std::shared_ptr<const TLeitura>;

TLeitura LeituraDe(double lido, std::string resposta, std::string modelo,
                   std::string dispositivo = {});

// "Toledo em COM1 (/dev/ttyUSB0), 9600 8N1": com a porta fechada (perdida, por
// exemplo), o dispositivo a que o nome leva agora.
std::string DescricaoDaBalanca(const TZelqBAL& bal);

} // namespace zelq
