/*
 * Sends the ENQ and gathers the answer for request-and-reply protocols. EsperarResposta reads
 * ahead and hands the bytes back through Devolver, so that ReceberResposta can take them from the
 * same transport afterwards. Both judge completeness with AvaliarResposta.
 */
#include "protocol/CicloDePedido.h"

#include "platform/Erros.h"
#include "platform/PortaSerial.h"

#include <algorithm>

namespace zelq {

namespace {

// A resposta tem STX e, pela forma, o quadro ainda não acabou.
bool QuadroChegando(std::string_view resposta, const TFormaDoQuadro& forma) {
    return !forma.fins.empty() && resposta.find(STX) != std::string_view::npos &&
           AvaliarResposta(resposta, forma) == TFimDaLeitura::Falta;
}

} // namespace

// The floor matters on fast lines: at 115200 bps two 10-bit bytes take 0.17 ms, which rounds up to
// 1 and is raised to 2.
std::chrono::milliseconds SilencioDeFim(const TParametrosDeLinha& linha) {
    using namespace std::chrono;
    // Para cima: dois bytes de 10 bits a 9600 bps são 2,08 ms, 3 ms.
    return std::max(ceil<milliseconds>(2 * linha.TempoDeByte()), milliseconds(2));
}

void PedirPeso(ITransporte& linha, const TEnvio& enviar, const TFimDaResposta& fim) {
    linha.Purge();
    const std::string pedido(1, ENQ);
    if (enviar)
        enviar(pedido);
    else
        linha.SendString(pedido);
    if (fim.forma.fins.empty())
        linha.Esperar(PausaDoProtocolo);
    else
        EsperarResposta(linha, fim);
}

void EsperarResposta(ITransporte& linha, const TFimDaResposta& fim) {
    const TPrazo limite(PausaDoProtocolo, linha);
    const int silencio = static_cast<int>(fim.silencio.count());
    std::string chegou;
    bool temFim = false;
    try {
        while (!limite.Passou()) {
            const int espera = temFim ? std::min(silencio, limite.FaltaMs()) : limite.FaltaMs();
            if (espera <= 0)
                break; // menos de 1 ms para o limite
            std::string pedaco;
            try {
                pedaco = linha.RecvPacket(espera);
            } catch (const ESerialError& e) {
                // A timeout counts as an empty piece, so transports that throw and those that
                // return nothing follow the same path.
                if (!e.Eh(ErrTimeout))
                    throw;
            }
            if (pedaco.empty()) {
                if (temFim)
                    break; // o fim chegou e a linha ficou quieta
                continue;
            }
            chegou += pedaco;
            const TFimDaLeitura estado = AvaliarResposta(chegou, fim.forma);
            if (estado == TFimDaLeitura::Inteiro)
                break; // nada mais pode ser deste quadro
            // Judged again for each piece: if more bytes show that the end was false, the full
            // remaining wait returns.
            temFim = estado == TFimDaLeitura::Talvez;
        }
    } catch (...) {
        // Handed back before rethrowing, so bytes already read are not lost with the error.
        linha.Devolver(std::move(chegou));
        throw;
    }
    linha.Devolver(std::move(chegou));
}

std::string ReceberResposta(ITransporte& linha, int timeoutMs, const TFormaDoQuadro& forma) {
    // One deadline covers all the pieces: with 500 ms and a first piece at 180, 320 remain.
    const TPrazo prazo = TPrazo::EmMs(timeoutMs, linha);
    // Outside the try, so a timeout without a single byte reaches the caller.
    std::string resposta = linha.RecvPacket(timeoutMs);
    while (QuadroChegando(resposta, forma) && !prazo.Passou()) {
        try {
            const std::string resto = linha.RecvPacket(prazo.FaltaMs());
            if (resto.empty())
                break; // prazo esgotado sem RaiseExcept
            resposta += resto;
        } catch (const ESerialError& e) {
            if (!e.Eh(ErrTimeout))
                throw;
            break;
        }
    }
    return resposta;
}

} // namespace zelq
