/*
 * Picks frames, each running from an STX to one of the given end bytes, out of a reply and judges
 * whether that reply is complete. AvaliarResposta accepts it as whole only when
 * CorpoDoUltimoQuadro finds a closed frame with a short enough body.
 */
#include "protocol/Quadro.h"

namespace zelq {

std::optional<std::string_view> CorpoDoUltimoQuadro(std::string_view resposta,
                                                    std::string_view fins, size_t corpoMaximo) {
    std::optional<std::string_view> ultimo;
    size_t stx = resposta.find(STX);
    while (stx != std::string_view::npos) {
        const size_t d = resposta.find_first_of(fins, stx + 1);
        if (d == std::string_view::npos)
            break;
        // Um quadro que recomeça antes de acabar: conta o STX mais novo.
        stx = resposta.find_last_of(STX, d);
        const std::string_view corpo = resposta.substr(stx + 1, d - stx - 1);
        // An overlong body is skipped without discarding an earlier one that fitted.
        if (corpo.size() <= corpoMaximo)
            ultimo = corpo;
        stx = resposta.find(STX, d + 1);
    }
    return ultimo;
}

TFimDaLeitura AvaliarResposta(std::string_view resposta, const TFormaDoQuadro& forma) {
    if (forma.fins.empty())
        return TFimDaLeitura::Falta;
    const size_t stx = resposta.find(STX);
    if (stx == std::string_view::npos) {
        // Without an STX, an end byte counts only after at least CampoDePeso bytes, and even then
        // only as Talvez.
        const size_t fim = resposta.find_first_of(forma.fins);
        return fim != std::string_view::npos && fim >= CampoDePeso ? TFimDaLeitura::Talvez
                                                                   : TFimDaLeitura::Falta;
    }
    if (CorpoDoUltimoQuadro(resposta, forma.fins, forma.corpoCurto))
        return TFimDaLeitura::Inteiro;
    // A frame that closed but was too long is Talvez; one still open is Falta.
    return resposta.find_first_of(forma.fins, stx + 1) != std::string_view::npos
               ? TFimDaLeitura::Talvez
               : TFimDaLeitura::Falta;
}

} // namespace zelq
