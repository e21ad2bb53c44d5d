#include "servidor/LeitorDaBalanca.h"

#include "platform/Caminhos.h"
#include "servidor/Diario.h"

namespace zelq {

namespace {

// Nenhuma leitura começa antes disso depois da anterior: um modelo sem
// protocolo não gira em falso.
constexpr auto LeituraMinima = std::chrono::milliseconds(50);

} // namespace

TLeitorDaBalanca::TLeitorDaBalanca(TOpcoesDaBalanca opcoes, TInstantaneo& instantaneo,
                                   TAnelDeTrafego& trafego)
    : fOpcoes(std::move(opcoes)), fInstantaneo(instantaneo), fTrafego(trafego) {}

TLeitorDaBalanca::~TLeitorDaBalanca() {
    Parar();
}

std::string TLeitorDaBalanca::Comecar() {
    std::vector<std::string> avisos;
    const TConfiguracaoDaBalanca cfg = ConfiguracaoDasOpcoes(fOpcoes, avisos);
    for (const std::string& aviso : avisos)
        Registrar(aviso, TGravidade::Aviso);
    fLaco = std::make_unique<TLacoDeLeitura>([this](const TLeitura& l) { Publicar(l); });
    fLaco->DefinirIntervalo(LeituraMinima);
    fLaco->DefinirPrazo(fOpcoes.timeout);
    fLaco->Configurar(cfg);
    fTrafego.Comecar(fLaco->FatosDaCaptura());
    fLaco->DefinirOuvinte(&fTrafego);
    // Antes da primeira leitura a saúde já diz a porta configurada.
    fInstantaneo.DefinirPorta(cfg.porta, CaminhoReal(CaminhoDaPorta(cfg.porta)), false);
    TModoDeLeitura modo;
    // Uma porta que ainda não está ligada (ou sem permissão, ou em uso) é uma
    // leitura que falhou, e a próxima tentativa abre de novo.
    modo.insistir = true;
    fLaco->Ativar(modo);
    return fLaco->Estado().descricao;
}

void TLeitorDaBalanca::PedirParada() {
    if (fLaco)
        fLaco->PedirParada();
}

void TLeitorDaBalanca::Parar() {
    if (!fLaco)
        return;
    fLaco->Parar();
    fLaco->DefinirOuvinte(nullptr);
}

void TLeitorDaBalanca::Publicar(const TLeitura& l) {
    AvisarFalha(l.falha);
    fInstantaneo.DefinirPorta(l.porta, l.dispositivo, l.portaBoa);
    fInstantaneo.Publicar(l);
}

void TLeitorDaBalanca::AvisarFalha(const std::string& falha) {
    if (falha == fUltimaFalha)
        return;
    if (falha.empty())
        Registrar("a balança voltou a responder pela porta.");
    else
        Registrar(falha, TGravidade::Aviso);
    fUltimaFalha = falha;
}

} // namespace zelq
