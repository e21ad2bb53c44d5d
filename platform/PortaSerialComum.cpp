/*
 * Holds the serial port logic that sits above the raw reads: interruptible waiting, failure
 * recording, traffic events and reading up to a terminator. Failures go through AnotarFalha, which
 * stores the code and text, marks a loss when told to, and throws if fRaiseExcept is on. With it
 * off, callers learn of a failure from fLastError, as RecvTerminated does after each RecvPacket.
 */
#include "platform/PortaSerialComum.h"

#include "platform/Erros.h"
#include "platform/Prazo.h"

#include <utility>

namespace zelq {

void TPortaSerialComum::Esperar(std::chrono::milliseconds duracao) {
    if (fInterrompe)
        fInterrompe->Esperar(duracao);
    else
        Pausa(duracao);
}

void TPortaSerialComum::AnotarFalha(int codigo, const std::string& descricao, TOrigemDoErro origem,
                                    bool perda) {
    // Everything is recorded before the throw, so the error and the loss can still be consulted
    // after the exception.
    fLastError = codigo;
    fLastErrorDesc = descricao;
    // Only the first loss is kept; later failures on the same lost port do not replace its message
    // or repeat the event.
    if (perda && fFalhaDePerda.empty())
        MarcarPerda(codigo, descricao);
    if (fRaiseExcept)
        throw ESerialError(codigo, descricao, origem);
}

void TPortaSerialComum::MarcarPerda(int codigo, const std::string& descricao) {
    // The exception is built only for its formatted text; nothing is thrown here.
    fFalhaDePerda = ESerialError(codigo, descricao, TOrigemDoErro::Sistema).what();
    Registrar(TSentido::Evento, "perdida: " + fFalhaDePerda);
}

void TPortaSerialComum::RegistrarLinha(const TParametrosDeLinha& linha, bool paridadeDada,
                                       char letra, bool softflow, bool hardflow) {
    std::string texto = linha.Texto();
    if (!paridadeDada)
        texto[texto.find(' ') + 2] = letra;
    Registrar(TSentido::Evento,
              "linha " + texto + (softflow ? " xon/xoff" : "") + (hardflow ? " rts/cts" : ""));
}

void TPortaSerialComum::RegistrarRecusa(int codigo, const std::string& descricao) {
    // Cada tentativa de reabrir uma porta perdida deixa a sua linha: sem ela, o
    // tráfego pula de "fechada" a "aberta" como se nada tivesse sido tentado.
    Registrar(TSentido::Evento,
              std::string("não abriu: ") + ESerialError(codigo, descricao).what());
    AnotarFalha(codigo, descricao, TOrigemDoErro::Sistema, false);
}

bool TPortaSerialComum::Interrompida() {
    // A zero wait only asks whether the interruption has fired, without blocking.
    if (!fInterrompe || !fInterrompe->Esperar(std::chrono::milliseconds(0)))
        return false;
    AnotarFalha(ErrInterrompida, "Operação interrompida", TOrigemDoErro::Porta, false);
    return true;
}

void TPortaSerialComum::EsquecerPorta() {
    fSobra.clear();
    fDispositivo.clear();
    // Emptying this text also lets AnotarFalha mark the next loss.
    fFalhaDePerda.clear();
}

std::string TPortaSerialComum::RecvTerminated(int timeout, const std::string& terminador) {
    Limpar();
    if (terminador.empty())
        return RecvPacket(timeout);
    // Bytes left from the previous call come first; if they already hold a terminator, the loop
    // returns without reading the port.
    std::string juntado = std::exchange(fSobra, std::string());
    const TPrazo prazo = TPrazo::EmMs(timeout);
    while (true) {
        const size_t pos = juntado.find(terminador);
        if (pos != std::string::npos) {
            // With terminator "\r", "AB\rCD" returns "AB" and keeps "CD" for the next call; the
            // terminator itself is dropped.
            fSobra = juntado.substr(pos + terminador.size());
            juntado.resize(pos);
            return juntado;
        }
        // Checked after the search, so the limit only stops data in which no terminator has been
        // found yet.
        if (fMaxLineLength > 0 && juntado.size() > static_cast<size_t>(fMaxLineLength)) {
            AnotarFalha(ErrMaxBuffer, "Maximal buffer length exceeded", TOrigemDoErro::Porta,
                        false);
            return {};
        }
        // Com InterPacketTimeout cada espera tem o tempo todo; sem ele, a chamada inteira.
        const int espera = fInterPacketTimeout ? timeout : prazo.FaltaMs();
        std::string pedaco = RecvPacket(espera);
        if (fLastError != 0)
            return {};
        juntado += pedaco;
    }
}

} // namespace zelq
