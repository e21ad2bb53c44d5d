#include "servidor/LeitorDaBalanca.h"

#include "platform/Caminhos.h"
#include "platform/Mensagens.h"
#include "platform/Prazo.h"
#include "protocol/Leitura.h"
#include "protocol/ZelqBAL.h"
#include "protocol/ZelqBALClass.h"

#include <cstdint>
#include <cstdio>

namespace zelq {

namespace {

// Entre tentativas de abrir uma porta que não abre.
constexpr int EsperaAoFalhar = 1000;
// Nenhuma leitura volta antes disso: um modelo sem protocolo não gira em falso.
constexpr auto LeituraMinima = std::chrono::milliseconds(50);

void Registrar(const std::string& linha) {
    std::fputs(("zelq-servidor: " + linha + "\n").c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

TLeitorDaBalanca::TLeitorDaBalanca(TOpcoesDaBalanca opcoes, TInstantaneo& instantaneo,
                                   TAnelDeTrafego& trafego)
    : fOpcoes(std::move(opcoes)), fInstantaneo(instantaneo), fTrafego(trafego) {}

TLeitorDaBalanca::~TLeitorDaBalanca() {
    Parar();
}

std::string TLeitorDaBalanca::Comecar() {
    auto preparado = fPreparo.get_future();
    fThread = std::thread([this] { Rodar(); });
    return preparado.get();
}

void TLeitorDaBalanca::PedirParada() {
    {
        std::lock_guard trava(fTrava);
        fParadaPedida = true;
    }
    fInterromper.Disparar();
    fAcordar.notify_all();
}

void TLeitorDaBalanca::Parar() {
    PedirParada();
    if (fThread.joinable())
        fThread.join();
}

void TLeitorDaBalanca::Rodar() {
    TZelqBAL bal(nullptr);
    try {
        for (const std::string& aviso : PrepararBalanca(bal, fOpcoes))
            Registrar(aviso);
    } catch (...) {
        fPreparo.set_exception(std::current_exception());
        return;
    }
    bal.Device()->Serial().DefinirInterrupcao(&fInterromper);
    const TZelqDevice& dev = *bal.Device();
    fTrafego.Comecar({dev.Porta(), CaminhoReal(CaminhoDaPorta(dev.Porta())), bal.ModeloStr(),
                      dev.TextoDaLinha(), std::chrono::system_clock::now()});
    bal.Device()->Serial().DefinirOuvinte(&fTrafego);
    // Antes da primeira leitura a saúde já diz a porta configurada.
    fInstantaneo.DefinirPorta(bal.Porta(), CaminhoReal(CaminhoDaPorta(bal.Porta())), false);
    fPreparo.set_value(DescricaoDaBalanca(bal));
    std::unique_lock trava(fTrava);
    while (!fParadaPedida) {
        trava.unlock();
        // Nada atravessa o laço: um erro inesperado vai para o diário e a leitura segue.
        int espera = EsperaAoFalhar;
        ExecutarProtegido([&] { espera = UmaLeitura(bal); });
        trava.lock();
        fAcordar.wait_for(trava, std::chrono::milliseconds(espera),
                          [this] { return fParadaPedida; });
    }
    trava.unlock();
    try {
        bal.Desativar();
    } catch (const std::exception& e) {
        Registrar(e.what());
    }
}

int TLeitorDaBalanca::UmaLeitura(TZelqBAL& bal) {
    const TPrazo minimo(LeituraMinima);
    try {
        if (!bal.Ativo())
            bal.Ativar();
        bal.LePeso(fOpcoes.timeout);
        AvisarFalha(bal.FalhaDaPorta());
        Publicar(bal, bal.UltimoPesoLido(), bal.UltimaResposta());
    } catch (const std::exception& e) {
        // A porta não abriu (ainda não ligada, sem permissão, em uso): é uma
        // leitura que falhou, e a próxima tentativa abre de novo.
        AvisarFalha(e.what());
        try {
            bal.Desativar();
        } catch (...) {
        }
        Publicar(bal, PesoFalha, "");
        return EsperaAoFalhar;
    }
    return minimo.FaltaMs();
}

void TLeitorDaBalanca::Publicar(TZelqBAL& bal, double peso, const std::string& resposta) {
    const IPortaSerial& serial = bal.Device()->Serial();
    const std::string& porta = bal.Porta();
    fInstantaneo.DefinirPorta(
        porta, serial.InstanceActive() ? serial.Dispositivo() : CaminhoReal(CaminhoDaPorta(porta)),
        bal.Ativo() && serial.InstanceActive() && bal.FalhaDaPorta().empty());
    TLeituraServida l;
    l.peso = peso;
    l.resposta = resposta;
    l.modelo = bal.ModeloStr();
    l.lidoEm = std::chrono::system_clock::now();
    l.lidoEmMonotonico = TRelogioMonotonico::now();
    fInstantaneo.Publicar(std::move(l));
}

void TLeitorDaBalanca::AvisarFalha(const std::string& falha) {
    if (falha == fUltimaFalha)
        return;
    Registrar(falha.empty() ? "a balança voltou a responder pela porta." : falha);
    fUltimaFalha = falha;
}

} // namespace zelq
