#include "protocol/ZelqBAL.h"

#include "device/ZelqDevice.h"
#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "platform/Temporizador.h"
#include "protocol/ZelqBALClass.h"
#include "protocol/ZelqBALFilizola.h"
#include "protocol/ZelqBALLucasTec.h"
#include "protocol/ZelqBALToledo.h"
#include "protocol/ZelqBALToledo2180.h"
#include "protocol/ZelqBALUrano.h"

#include <algorithm>

namespace zelq {

namespace {

std::unique_ptr<TZelqBALClass> CriarDriver(TZelqBALModelo modelo, TZelqBAL* dono) {
    switch (modelo) {
    case TZelqBALModelo::balFilizola:
        return std::make_unique<TZelqBALFilizola>(dono);
    case TZelqBALModelo::balToledo:
        return std::make_unique<TZelqBALToledo>(dono);
    case TZelqBALModelo::balToledo2180:
        return std::make_unique<TZelqBALToledo2180>(dono);
    case TZelqBALModelo::balUrano:
        return std::make_unique<TZelqBALUrano>(dono);
    case TZelqBALModelo::balLucasTec:
        return std::make_unique<TZelqBALLucasTec>(dono);
    case TZelqBALModelo::balNenhum:
        break;
    }
    return std::make_unique<TZelqBALClass>(dono);
}

} // namespace

TZelqBAL::TZelqBAL(TComponent* AOwner)
    : TZelqComponent(AOwner), fsDevice(new TZelqDevice(this)), fsTimer(new TTimer(this)) {
    fsDevice->SetName("ZelqDevice");
    fsDevice->SetSubComponent(true);
    fsDevice->SetPorta("COM1");
    fsDevice->Serial().SetDeadlockTimeout(1000);
    fsDevice->Serial().SetMaxLineLength(MaxLinhaBalanca);
    // Cada linha recebida termina no prazo contado do começo dela, não a cada
    // byte: uma balança que pinga um byte por segundo não prende a leitura.
    fsDevice->Serial().SetInterPacketTimeout(false);
    fsTimer->SetEnabled(false);
    fsTimer->SetOnTimer([this] { LeSerialTimer(); });
    fsBAL = CriarDriver(TZelqBALModelo::balNenhum, this);
}

TZelqBAL::~TZelqBAL() {
    Desativar();
    fsTimer->SetEnabled(false);
    delete fsTimer;
    fsBAL.reset();
    delete fsDevice;
}

void TZelqBAL::SetModelo(TZelqBALModelo valor) {
    if (valor == fsModelo)
        return;
    if (fsAtivo)
        throw EZelqErro("Não é possível mudar o Modelo com ZelqBAL Ativo");
    fsBAL.reset();
    fsBAL = CriarDriver(valor, this);
    fsBAL->DefinirPausa(fsPausa);
    fsModelo = valor;
}

const std::string& TZelqBAL::Porta() const {
    return fsDevice->Porta();
}

void TZelqBAL::SetPorta(const std::string& valor) {
    fsDevice->SetPorta(valor);
}

void TZelqBAL::SetMonitorarBalanca(bool v) {
    fsMonitorarBalanca = v;
    AplicarIntervalo(fsIntervalo);
}

double TZelqBAL::UltimoPesoLido() const {
    return fsBAL->UltimoPesoLido();
}

const std::string& TZelqBAL::UltimaResposta() const {
    return fsBAL->UltimaResposta();
}

const std::string& TZelqBAL::ModeloStr() const {
    return fsBAL->ModeloStr();
}

bool TZelqBAL::Monitorando() const {
    return fsTimer->Enabled();
}

bool TZelqBAL::DeveMonitorar() const {
    return fsMonitorarBalanca && fsAtivo && fsIntervalo > 0;
}

void TZelqBAL::AplicarIntervalo(int32_t V) {
    fsTimer->SetInterval(static_cast<uint32_t>(V));
    fsIntervalo = static_cast<int32_t>(fsTimer->Interval());
    fsTimer->SetEnabled(DeveMonitorar());
}

void TZelqBAL::Ativar() {
    if (fsAtivo)
        return;
    // A balança só é lida numa porta serial: um nome de arquivo ("vendas.csv") ou
    // de impressora seria apagado ou criado pelo dispositivo antes de qualquer leitura.
    // "COM5X" também: no Windows seria um arquivo da pasta atual.
    const std::string& porta = fsDevice->Porta();
    if (!porta.empty() && (!fsDevice->IsSerialPort() || ComSemNumero(porta)))
        throw EZelqErro("A porta \"" + porta + "\" não é uma porta serial; a balança é lida em " +
                        FormasDePorta() + ".");
    // Depois de uma queda (FecharAposQueda), só o aparelho que caiu.
    if (!fsReabrirSoNoMesmo)
        fsBAL->Ativar();
    else if (std::string outro = AbrirNoAparelhoPerdido([this] { fsBAL->Ativar(); },
                                                        [this] { fsBAL->Desativar(); });
             !outro.empty())
        throw EZelqErro(outro);
    fsAtivo = true;
    AnotarAberta();
    AplicarIntervalo(fsIntervalo);
}

void TZelqBAL::Desativar() {
    if (!fsAtivo)
        return;
    FecharPorta();
    // O operador desligou: nenhum aparelho perdido a esperar.
    fsDispositivoPerdido.clear();
    fsNoSumiu = false;
    fsReabrirSoNoMesmo = false;
}

void TZelqBAL::FecharPorta() {
    fsTimer->SetEnabled(false);
    fsBAL->Desativar();
    fsAtivo = false;
    fsFalhaPorta.clear();
    fsProximaTentativa = {};
}

void TZelqBAL::AnotarAberta() {
    fsReabrirSoNoMesmo = false;
    fsDispositivoPerdido.clear();
    fsNoSumiu = false;
    if (!Porta().empty())
        fsIdentidade = IdentidadeDaPorta(Porta());
}

std::string TZelqBAL::AbrirNoAparelhoPerdido(const std::function<void()>& abrir,
                                             const std::function<void()>& fechar) {
    if (std::string outro = OutroAparelhoNoLugar(); !outro.empty())
        return outro;
    abrir();
    // De novo com o nó aberto: entre a conferência e a abertura outro pode ter
    // tomado o lugar (o kernel dá o número a quem pedir primeiro).
    std::string outro = OutroAparelhoNoLugar();
    if (!outro.empty())
        fechar();
    return outro;
}

void TZelqBAL::NotarPerda() {
    if (!fsFalhaPorta.empty())
        return;
    IPortaSerial& porta = fsDevice->Serial();
    if (porta.PortaPerdida())
        fsFalhaPorta = porta.FalhaDePerda();
    // Sem resposta numa porta cujo nome hoje leva a outro dispositivo (o link de
    // COMn sumiu e voltou para outro lugar): reabre pelo nome.
    else if (UltimoPesoLido() == PesoFalha && porta.AlvoMudou())
        fsFalhaPorta = "A porta " + Porta() + " agora leva a outro dispositivo.";
    if (!fsFalhaPorta.empty()) {
        fsDispositivoPerdido = porta.Dispositivo();
        fsNoSumiu = !NoExiste(fsDispositivoPerdido);
    }
}

std::string TZelqBAL::OutroAparelhoNoLugar() {
    fsNoSumiu = fsNoSumiu || !NoExiste(fsDispositivoPerdido);
    // Sem nó no lugar, a abertura falha por si e diz o porquê.
    const TIdentidadeDaPorta achada = IdentidadeDaPorta(Porta());
    if (!NoExiste(achada.dispositivo))
        return {};
    return OutroAparelho(Porta(), fsIdentidade, fsNoSumiu, achada);
}

void TZelqBAL::FecharAposQueda() {
    NotarPerda();
    if (fsDispositivoPerdido.empty()) {
        fsDispositivoPerdido = fsDevice->Serial().Dispositivo();
        fsNoSumiu = !NoExiste(fsDispositivoPerdido);
    }
    if (fsAtivo)
        FecharPorta();
    fsReabrirSoNoMesmo = !Porta().empty() && fsDevice->IsSerialPort();
}

bool TZelqBAL::PortaDisponivel(std::chrono::milliseconds esperaMaxima) {
    NotarPerda();
    if (fsFalhaPorta.empty())
        return true;
    // Só o componente ativo numa porta serial reabre; o intervalo de um segundo
    // evita martelar um dispositivo que ainda está voltando.
    if (!fsAtivo || !fsDevice->IsSerialPort())
        return false;
    auto agora = TRelogio::now();
    if (agora < fsProximaTentativa) {
        using std::chrono::milliseconds;
        // Pela porta: a espera acorda com a interrupção de quem para a leitura.
        fsDevice->Serial().Esperar(
            std::min(std::chrono::ceil<milliseconds>(fsProximaTentativa - agora), esperaMaxima));
        agora = TRelogio::now();
    }
    if (agora < fsProximaTentativa)
        return false;
    fsProximaTentativa = agora + IntervaloDeReabertura;
    try {
        std::string outro = AbrirNoAparelhoPerdido(
            [this] {
                fsDevice->Desativar();
                fsDevice->Ativar();
            },
            [this] { fsDevice->Desativar(); });
        if (!outro.empty()) {
            fsFalhaPorta = std::move(outro);
            return false;
        }
    } catch (const std::exception& e) {
        fsFalhaPorta = e.what();
        // O link do COMn sumiu e o nome leva a outro lugar (o console, um ttyS
        // que não existe): a recusa de lá não esconde o que se perdeu.
        const std::string agora = CaminhoReal(CaminhoDaPorta(Porta()));
        if (!fsDispositivoPerdido.empty() && agora != fsDispositivoPerdido)
            fsFalhaPorta = "O dispositivo " + fsDispositivoPerdido + " da porta " + Porta() +
                           " sumiu, e " + Porta() + " agora leva a " + agora + ": " + e.what();
        return false;
    }
    fsFalhaPorta.clear();
    AnotarAberta();
    return true;
}

void TZelqBAL::AvisarLeitura() {
    // Cópias: o tratador pode ler de novo ou trocar o modelo (e o driver).
    const double peso = UltimoPesoLido();
    const std::string resposta = UltimaResposta();
    if (fsOnLePeso)
        fsOnLePeso(peso, resposta);
}

void TZelqBAL::SetPausaDoPedido(TPausaDoPedido pausa) {
    fsPausa = pausa;
    fsBAL->DefinirPausa(pausa);
}

double TZelqBAL::LePeso(int MillisecTimeOut) {
    const bool estavaAtivo = fsAtivo;
    const bool monitorava = fsMonitorarBalanca;
    // Só quem monitora tem o temporizador a desligar durante o pedido (o laço de
    // leitura nunca monitora).
    auto restaurar = [&] {
        SetAtivo(estavaAtivo);
        if (monitorava)
            SetMonitorarBalanca(true);
    };
    double resultado = 0;
    try {
        if (monitorava)
            SetMonitorarBalanca(false);
        if (!estavaAtivo)
            Ativar();
        // Sem porta, a leitura dura o que duraria sem resposta: pausa e prazo.
        if (PortaDisponivel(PausaDoProtocolo +
                            std::chrono::milliseconds(std::max(MillisecTimeOut, 0)))) {
            try {
                resultado = fsBAL->LePeso(MillisecTimeOut);
            } catch (...) {
                NotarPerda();
                if (fsFalhaPorta.empty())
                    throw;
                // A porta foi embora no meio do pedido: é uma leitura que falhou.
                fsBAL->RegistrarFalha();
                resultado = PesoFalha;
            }
            NotarPerda();
        } else {
            fsBAL->RegistrarFalha();
            resultado = PesoFalha;
        }
        AvisarLeitura();
    } catch (...) {
        restaurar();
        throw;
    }
    restaurar();
    return resultado;
}

void TZelqBAL::LeSerialTimer() {
    fsTimer->SetEnabled(false);
    Ouvir();
    // O evento pode ter desligado a monitoração: religa só se ainda for o caso.
    fsTimer->SetEnabled(DeveMonitorar());
}

void TZelqBAL::Ouvir() {
    const bool jaPerdida = !fsFalhaPorta.empty();
    if (fsDevice->Serial().InstanceActive())
        fsDevice->Serial().VerificarDesligamento();
    if (!PortaDisponivel(std::chrono::milliseconds(0))) {
        // Só a perda vira leitura (-9); as novas tentativas seguem caladas.
        if (!jaPerdida) {
            fsBAL->RegistrarFalha();
            AvisarLeitura();
        }
    } else if (fsDevice->Serial().InstanceActive() && fsDevice->Serial().WaitingDataEx() > 0) {
        fsBAL->LeSerial(static_cast<int>(TempoDaMonitoracao.count()));
        NotarPerda();
        AvisarLeitura();
    }
}

} // namespace zelq
