#include "platform/IdentidadeDaPorta.h"

namespace zelq {

std::string OutroAparelho(const std::string& porta, const TIdentidadeDaPorta& perdida, bool noSumiu,
                          const TIdentidadeDaPorta& agora) {
    const std::string onde = porta + " (" + agora.dispositivo + ")";
    if (!perdida.usb.empty()) {
        if (agora.usb == perdida.usb)
            return {};
        return "Em " + onde + " está " +
               (agora.usb.empty() ? std::string("um dispositivo que não é USB")
                                  : "outro adaptador, USB " + agora.usb) +
               ", e não o que se perdeu (USB " + perdida.usb +
               "); a leitura espera o adaptador perdido voltar.";
    }
    // Sem identidade: vale o link apontado de novo (o simulador, o operador), ou
    // o nó que nunca deixou de existir (um erro passageiro).
    if (!perdida.link.empty() && agora.link != perdida.link)
        return {};
    if (!noSumiu)
        return {};
    return "Em " + onde + " há um dispositivo criado depois que " + perdida.dispositivo +
           " se perdeu" + (perdida.link.empty() ? std::string() : ", atrás do mesmo link") +
           ": pode ser de outro programa. A leitura espera; aponte " + porta +
           " de novo para a balança para voltar a ler.";
}

} // namespace zelq
