// Base dos drivers de modelo e a conversão do texto de peso que todos usam.
// O driver é um objeto simples, possuído pelo TZelqBAL; não fecha o dispositivo.
#pragma once

#include "protocol/CicloDePedido.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zelq {

class TComponent;
class TZelqDevice;

// Códigos de leitura em UltimoPesoLido (no lugar de um peso >= 0).
inline constexpr double PesoInstavel = -1;
inline constexpr double PesoNegativo = -2;
inline constexpr double PesoFalha = -9;
inline constexpr double PesoSobrecarga = -10;

// "." e "," viram o separador do locale.
std::string TrocarSeparadores(std::string_view texto);
// Com separador, decimal; sem ele, inteiro dividido pelo divisor. Vazio se não
// converte; PesoFalha (-9) quando tem forma de número mas o valor estoura.
std::optional<double> ConverterPeso(std::string_view texto, double divisor = 1000);
// Letra de status do texto já aparado: I -1, N -2, S -10 (se aceita); outra
// letra, ou texto vazio, -9.
double CodigoDeStatus(std::string_view aparado, bool aceitaSobrecarga);

// Uma falha cuja resposta traz bytes fora do ASCII imprimível (fora STX, ETX, CR
// e LF) vem quase sempre de uma linha com velocidade, bits ou paridade errados.
bool RespostaIlegivel(std::string_view resposta);

// Leituras de linhas consecutivas valem só quando as três últimas concordam
// exatamente; senão, instável.
double TresUltimasConcordam(double a, double b, double c);

class TZelqBALClass {
public:
    // AOwner precisa ser um TZelqBAL; restaura os parâmetros de linha do dispositivo.
    explicit TZelqBALClass(TComponent* AOwner);
    virtual ~TZelqBALClass() = default;
    TZelqBALClass(const TZelqBALClass&) = delete;
    TZelqBALClass& operator=(const TZelqBALClass&) = delete;

    bool Ativo() const { return fpAtivo; }
    void SetAtivo(bool v) { v ? Ativar() : Desativar(); }
    const std::string& ModeloStr() const { return fpModeloStr; }
    double UltimoPesoLido() const { return fpUltimoPesoLido; }
    const std::string& UltimaResposta() const { return fpUltimaResposta; }

    virtual void Ativar();
    virtual void Desativar();
    // A pausa adaptativa só muda algo nos drivers que dão os bytes de fim.
    void DefinirPausa(TPausaDoPedido pausa) { fpPausa = pausa; }
    TPausaDoPedido PausaDoPedido() const { return fpPausa; }
    // Uma leitura que não pôde ser feita: -9 e nenhuma resposta.
    void RegistrarFalha() {
        fpUltimoPesoLido = PesoFalha;
        fpUltimaResposta.clear();
    }
    // Pede e lê um peso; MillisecTimeOut é o tempo de recepção.
    virtual double LePeso(int MillisecTimeOut);
    // Recebe e decodifica uma resposta; os drivers nunca deixam escapar exceção.
    virtual void LeSerial(int MillisecTimeOut);

protected:
    // O pedido de todo protocolo: purga, ENQ e a pausa do protocolo.
    void Pedir();
    // Pedir e LeSerial.
    void PedirELer(int MillisecTimeOut);
    // O LePeso de um pedido só: zera a última leitura, pede, lê e a devolve.
    double LerUmPedido(int MillisecTimeOut);
    // LeSerial dos protocolos de um pacote (RecvPacket): guarda a resposta e a
    // decodifica; qualquer falha vira -9 e nada escapa. Com a forma do quadro, uma
    // resposta com STX cujo quadro ainda não acabou espera o resto até o prazo,
    // contado do começo da recepção.
    void LerPacote(int MillisecTimeOut, double (*decodificar)(std::string_view resposta));
    // LeSerial dos protocolos de linhas (Toledo 2180, LucasTec): recebe 'linhas'
    // linhas terminadas em CR, guarda cada uma como 'guardar' a entrega e a lê;
    // vale quando as três últimas concordam. Uma das três sem peso (-9) faz a
    // leitura -9, e a resposta guardada é ela. Uma falha da recepção sai como
    // exceção, com a última linha recebida guardada.
    void LerLinhas(int linhas, int MillisecTimeOut, std::string_view (*guardar)(std::string_view),
                   double (*ler)(std::string_view linha));

    TZelqDevice* fpDevice;
    // Os quadros deste protocolo; sem bytes de fim, a pausa é sempre a fixa e a
    // recepção não espera o resto de um quadro.
    TFormaDoQuadro fpForma{{}, 0};
    TPausaDoPedido fpPausa = TPausaDoPedido::Fixa;
    bool fpAtivo = false;
    std::string fpModeloStr = "Não Definida";
    double fpUltimoPesoLido = 0;
    std::string fpUltimaResposta;
};

} // namespace zelq
