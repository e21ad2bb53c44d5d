#include "protocol/CicloDePedido.h"

#include "platform/Erros.h"
#include "platform/SerialPort.h"
#include "protocol/ZelqBALClass.h"

namespace zelq {

void PedirPeso(ITransporte& linha, const TEnvio& enviar) {
    linha.Purge();
    const std::string pedido(1, ENQ);
    if (enviar)
        enviar(pedido);
    else
        linha.SendString(pedido);
    linha.Esperar(PausaDoProtocolo);
}

std::string ReceberResposta(ITransporte& linha, int timeoutMs, std::string_view fimDeQuadro) {
    const TPrazo prazo = TPrazo::EmMs(timeoutMs, linha);
    std::string resposta = linha.RecvPacket(timeoutMs);
    while (QuadroChegando(resposta, fimDeQuadro) && !prazo.Passou()) {
        try {
            const std::string resto = linha.RecvPacket(prazo.FaltaMs());
            if (resto.empty())
                break; // prazo esgotado sem RaiseExcept
            resposta += resto;
        } catch (const ESerialError& e) {
            if (e.ErrorCode() != ErrTimeout)
                throw;
            break;
        }
    }
    return resposta;
}

} // namespace zelq
