/*
 * Searches for scales by opening each candidate port and sending one weight request per line
 * setting until a reply is recognised as a model. ProcurarBalancas drives both loops, taking the
 * settings from LinhasATentar and leaving each single exchange to Sondar. A port that does not
 * open, or a setting with no recognised reply, is passed over and the search goes on.
 */
#include "protocol/Sonda.h"

#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "platform/ListaDePortas.h"
#include "platform/PortaSerial.h"
#include "protocol/CicloDePedido.h"

#include <algorithm>
#include <memory>

namespace zelq {

namespace {

// O primeiro byte da resposta tem mais tempo que o prazo de uma leitura comum:
// uma balança lenta para acordar ainda é achada.
constexpr int PrazoDaSondagem = 300;

} // namespace

std::vector<TPortaCandidata> PortasParaProcurar(const std::optional<std::string>& porta) {
    // A port given by name skips the listing and is returned even if nothing is there; a bad name
    // only shows up when ProcurarBalancas tries to open it.
    if (porta)
        return {{*porta, CaminhoDaPorta(*porta)}};
    std::vector<TPortaCandidata> candidatas;
    for (const TPortaListada& p : ListarPortas()) {
        // Compared by device, not by name, so two names for one device leave a single entry under
        // the name listed first.
        const bool visto = std::any_of(candidatas.begin(), candidatas.end(), [&](const auto& c) {
            return c.dispositivo == p.dispositivo;
        });
        if (!visto)
            candidatas.push_back({p.porta, p.dispositivo});
    }
    return candidatas;
}

std::vector<TParametrosDeLinha> LinhasATentar() {
    std::vector<TParametrosDeLinha> linhas;
    // Bits and parity are the outer loop: 8N at 9600, 4800, 2400 and 19200, then 7E at the same
    // four speeds. The order matters because the search stops at the first recognised reply.
    for (auto [bits, paridade] :
         {std::pair{8, TZelqSerialParity::pNone}, std::pair{7, TZelqSerialParity::pEven}})
        for (int32_t bps : {9600, 4800, 2400, 19200})
            linhas.push_back({bps, bits, paridade, TZelqSerialStop::s1});
    return linhas;
}

TSondagem Sondar(ITransporte& linha, const TParametrosDeLinha& parametros) {
    TSondagem s;
    try {
        // A forma da Toledo tem os bytes de fim de todos os quadros conhecidos:
        // ETX e CR.
        PedirPeso(linha, {}, {FormaToledo, SilencioDeFim(parametros)});
        s.resposta = ReceberResposta(linha, PrazoDaSondagem, FormaToledo);
    } catch (const ESerialError&) {
        // Both fields are still empty here, so the caller sees no detection and tries the next
        // setting.
        return s; // nada, ou a linha falhou: esta linha não tem balança
    }
    s.deteccao = DetectarModelo(s.resposta);
    return s;
}

std::vector<TBalancaAchada> ProcurarBalancas(const std::vector<TPortaCandidata>& portas,
                                             IOuvinteDeTrafego* ouvinte,
                                             const TRetornosDaSonda& retornos) {
    std::vector<TBalancaAchada> achadas;
    for (const TPortaCandidata& candidata : portas) {
        const std::unique_ptr<IPortaSerial> criada = CriarPortaSerial();
        IPortaSerial& porta = *criada;
        porta.DefinirOuvinte(ouvinte);
        // A failed open is checked through InstanceActive below, so one bad port does not end the
        // search.
        porta.SetRaiseExcept(false);
        porta.Connect(candidata.porta);
        if (!porta.InstanceActive()) {
            if (retornos.aoFalhar)
                retornos.aoFalhar(candidata,
                                  ESerialError(porta.LastError(), porta.LastErrorDesc()).what());
            continue;
        }
        porta.SetDeadlockTimeout(1000);
        for (const TParametrosDeLinha& l : LinhasATentar()) {
            if (retornos.aoTentar)
                retornos.aoTentar(candidata, l);
            porta.Config(l.bps, l.bits, LetraDaParidade(l.paridade), static_cast<int>(l.stop),
                         false, false);
            TSondagem s = Sondar(porta, l);
            if (!s.deteccao)
                continue;
            achadas.push_back({candidata, l, *s.deteccao, std::move(s.resposta)});
            // The reference points into achadas and may dangle after a later push_back; a callback
            // that keeps the result must copy it.
            if (retornos.aoAchar)
                retornos.aoAchar(achadas.back());
            break;
        }
    }
    return achadas;
}

} // namespace zelq
