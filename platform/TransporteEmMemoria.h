// Um transporte sem porta e com relógio próprio, que só anda quando alguém
// espera (a pausa do protocolo, uma recepção até o prazo). O ciclo de pedido de
// um driver vira uma sequência exata e instantânea: o que foi pedido, quanto se
// esperou e o que foi lido, sem pty e sem depender da carga da máquina.
#pragma once

#include "platform/Transporte.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zelq {

class TTransporteEmMemoria final : public ITransporte {
public:
    // O outro lado: ouve cada envio e agenda a resposta com Chegar.
    using TPar = std::function<void(TTransporteEmMemoria& linha, const std::string& recebido)>;

    TTransporteEmMemoria();

    void DefinirPar(TPar par) { fPar = std::move(par); }
    // Bytes que chegam daqui a tanto, juntos.
    void Chegar(std::chrono::milliseconds depois, std::string bytes);
    // Um byte de cada vez, o primeiro daqui a 'depois' e cada um 'intervalo' após o anterior.
    void ChegarAosPoucos(std::chrono::milliseconds depois, const std::string& bytes,
                         std::chrono::microseconds intervalo);

    // Cada passo, na ordem: "purga", "envio 05", "espera 200", "recebe 02 31 03",
    // "nada em 100" (um prazo esgotado).
    const std::vector<std::string>& Historico() const { return fHistorico; }
    // Tempo do transporte desde a criação.
    std::chrono::microseconds Decorrido() const;

    TRelogio::time_point Agora() const override { return fAgora; }
    void Esperar(std::chrono::milliseconds duracao) override;

    void Purge() override;
    void SendString(const std::string& dados) override;
    std::string RecvPacket(int timeout) override;
    std::string RecvTerminated(int timeout, const std::string& terminador) override;
    int WaitingDataEx() override;
    void Devolver(std::string dados) override { fDevolvido.insert(0, dados); }

private:
    struct TChegada {
        TRelogio::time_point quando;
        std::string bytes;
    };
    void Agendar(TRelogio::time_point quando, std::string bytes);
    // Tira da fila o que já chegou até agora, depois do devolvido.
    std::string Chegado();

    TPar fPar;
    std::vector<TChegada> fFila; // em ordem de chegada
    std::string fDevolvido;
    std::vector<std::string> fHistorico;
    TRelogio::time_point fInicio;
    TRelogio::time_point fAgora;
};

} // namespace zelq
