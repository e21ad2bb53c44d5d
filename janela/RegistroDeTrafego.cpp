/*
 * Turns captured traffic into timed text lines, keeps the facts that head the saved file and
 * writes that file. Its own notices go through Evento into Linhas, so they share the clock and the
 * pause of the traffic. The lines shown are not kept here: the caller hands them back to Arquivo
 * or SalvarEm.
 */
#include "janela/RegistroDeTrafego.h"

#include "platform/ArquivoTexto.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"

#include <algorithm>
#include <utility>

namespace zelq {

namespace {

// The start time stays out of the comparison: the same port captured at another moment is no
// change.
bool MesmaPorta(const TFatosDaCaptura& a, const TFatosDaCaptura& b) {
    return a.porta == b.porta && a.dispositivo == b.dispositivo && a.modelo == b.modelo &&
           a.linha == b.linha;
}

} // namespace

std::string TRegistroDeTrafego::Comecar(const TFatosDaCaptura& fatos) {
    if (!fComecado) {
        fFatos = fAtual = fatos;
        fInicio = std::chrono::steady_clock::now();
        fComecado = true;
        return "";
    }
    if (MesmaPorta(fatos, fAtual))
        return "";
    // O cabeçalho é do começo do registro: o que mudou fica no lugar em que mudou.
    fAtual = fatos;
    return Evento("acompanhando porta=" + fatos.porta + " dispositivo=" + fatos.dispositivo +
                  " modelo=" + fatos.modelo + " linha=" + fatos.linha);
}

void TRegistroDeTrafego::Limpar() {
    fOmitidas = 0;
    fInicio = std::chrono::steady_clock::now();
    fFatos = fAtual;
    fFatos.inicio = std::chrono::system_clock::now();
}

std::string TRegistroDeTrafego::Linhas(const TPedacoDeTrafego& pedaco) {
    std::string linhas = LinhasDeTrafego(pedaco.quando - fInicio, pedaco);
    if (!fPausado)
        return linhas;
    // A piece may give several lines, so the line ends are counted, not the pieces.
    fOmitidas += static_cast<int>(std::count(linhas.begin(), linhas.end(), '\n'));
    return "";
}

std::string TRegistroDeTrafego::Pausar(bool pausado) {
    fPausado = pausado;
    if (pausado || fOmitidas == 0)
        return "";
    // fPausado is already false here; otherwise Linhas would swallow this notice and count it too.
    // Zeroing the counter lets the next pause start afresh.
    const int omitidas = std::exchange(fOmitidas, 0);
    return Evento("pausa: " + IntToStr(omitidas) +
                  (omitidas == 1 ? " linha deixada de fora" : " linhas deixadas de fora"));
}

std::string TRegistroDeTrafego::Evento(const std::string& texto) {
    return Linhas({std::chrono::steady_clock::now(), TSentido::Evento, texto});
}

std::string TRegistroDeTrafego::Arquivo(const std::string& mostrado) const {
    return CabecalhoDeTrafego(fFatos) + mostrado + (mostrado.empty() ? "" : "\n");
}

std::optional<std::string> TRegistroDeTrafego::SalvarEm(const std::string& caminho,
                                                        const std::string& mostrado) const {
    try {
        TArquivoTexto arquivo(caminho, false);
        arquivo.Escrever(Arquivo(mostrado));
        // Closed inside the try, so an EInOutError raised on closing also becomes the returned
        // text.
        arquivo.Fechar();
        return std::nullopt;
    } catch (const EInOutError& e) {
        return "Não foi possível salvar o tráfego em " + caminho + ": " +
               TextoDoSistema(e.ErrorCode());
    }
}

} // namespace zelq
