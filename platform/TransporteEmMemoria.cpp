/*
 * Simulates a serial line on a virtual clock, so a request cycle runs without real waiting.
 * Scheduled arrivals sit in fFila, and fAgora moves forward in Esperar and in a RecvPacket that
 * finds nothing ready. SendString hands the bytes to fPar, which can schedule a reply with Chegar;
 * the driver then collects it through RecvPacket or RecvTerminated.
 */
#include "platform/TransporteEmMemoria.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/PortaSerial.h"
#include "platform/Texto.h"

#include <algorithm>
#include <utility>

namespace zelq {

using std::chrono::milliseconds;

// Um instante fixo e longe do zero: os prazos somam e subtraem sem estourar.
TTransporteEmMemoria::TTransporteEmMemoria()
    : fInicio(TRelogio::time_point(std::chrono::hours(24))), fAgora(fInicio) {}

std::chrono::microseconds TTransporteEmMemoria::Decorrido() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(fAgora - fInicio);
}

void TTransporteEmMemoria::Agendar(TRelogio::time_point quando, std::string bytes) {
    // Depois de tudo o que chega no mesmo instante: a ordem de agendamento vale.
    const auto pos = std::upper_bound(fFila.begin(), fFila.end(), quando,
                                      [](auto t, const TChegada& x) { return t < x.quando; });
    fFila.insert(pos, {quando, std::move(bytes)});
}

void TTransporteEmMemoria::Chegar(milliseconds depois, std::string bytes) {
    Agendar(fAgora + depois, std::move(bytes));
}

// With depois at 10 ms and intervalo at 500 µs, three bytes arrive at 10, 10.5 and 11 ms. Separate
// entries let a reception pick up part of a frame.
void TTransporteEmMemoria::ChegarAosPoucos(milliseconds depois, const std::string& bytes,
                                           std::chrono::microseconds intervalo) {
    auto quando = fAgora + depois;
    for (const char b : bytes) {
        Agendar(quando, std::string(1, b));
        quando += intervalo;
    }
}

// The log keeps the requested value, but a negative duration leaves the clock where it is.
void TTransporteEmMemoria::Esperar(milliseconds duracao) {
    fHistorico.push_back("espera " + IntToStr(static_cast<int>(duracao.count())));
    fAgora += std::max(duracao, milliseconds::zero());
}

std::string TTransporteEmMemoria::Chegado() {
    std::string dados = std::exchange(fDevolvido, std::string());
    auto fim = fFila.begin();
    // fFila is sorted, so what is due forms a prefix that can be erased in one go.
    while (fim != fFila.end() && fim->quando <= fAgora)
        dados += (fim++)->bytes;
    fFila.erase(fFila.begin(), fim);
    return dados;
}

// Arrivals scheduled for later survive the purge.
void TTransporteEmMemoria::Purge() {
    fHistorico.emplace_back("purga");
    Chegado();
}

void TTransporteEmMemoria::SendString(const std::string& dados) {
    // Logged before fPar runs, so whatever the peer logs comes after the send.
    fHistorico.push_back("envio " + BytesEmHex(dados, " "));
    if (fPar)
        fPar(*this, dados);
}

std::string TTransporteEmMemoria::RecvPacket(int timeout) {
    std::string dados = Chegado();
    if (dados.empty()) {
        const auto prazo = fAgora + milliseconds(std::max(timeout, 0));
        // An arrival exactly at the deadline still counts. At time 0 with bytes due at 50, a
        // timeout of 100 moves the clock to 50 and returns them; a timeout of 30 moves it to 30
        // and throws.
        if (fFila.empty() || fFila.front().quando > prazo) {
            fAgora = prazo;
            fHistorico.push_back("nada em " + IntToStr(timeout));
            throw ESerialError(ErrTimeout, "Timeout during operation");
        }
        fAgora = fFila.front().quando;
        dados = Chegado();
    }
    fHistorico.push_back("recebe " + BytesEmHex(dados, " "));
    return dados;
}

std::string TTransporteEmMemoria::RecvTerminated(int timeout, const std::string& terminador) {
    // Como a porta do componente: o prazo é da linha inteira, não de cada espera.
    const TPrazo prazo = TPrazo::EmMs(timeout, *this);
    std::string juntado;
    while (true) {
        const size_t pos = terminador.empty() ? std::string::npos : juntado.find(terminador);
        if (pos != std::string::npos) {
            // With terminator ";", "12;34" returns "12" and puts "34" back.
            Devolver(juntado.substr(pos + terminador.size()));
            juntado.resize(pos);
            return juntado;
        }
        // Without a terminator, the first packet ends the reception.
        if (terminador.empty() && !juntado.empty())
            return juntado;
        juntado += RecvPacket(prazo.FaltaMs());
    }
}

int TTransporteEmMemoria::WaitingDataEx() {
    size_t n = fDevolvido.size();
    for (const TChegada& c : fFila)
        if (c.quando <= fAgora)
            n += c.bytes.size();
    return static_cast<int>(n);
}

} // namespace zelq
