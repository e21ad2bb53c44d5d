#include "protocol/ZelqBAL.h"

#include "device/ZelqDevice.h"
#include "platform/Erros.h"
#include "platform/Temporizador.h"
#include "protocol/ZelqBALClass.h"
#include "protocol/ZelqBALFilizola.h"
#include "protocol/ZelqBALLucasTec.h"
#include "protocol/ZelqBALToledo.h"
#include "protocol/ZelqBALToledo2180.h"
#include "protocol/ZelqBALUrano.h"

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
    fsDevice->Serial.SetDeadlockTimeout(1000);
    fsDevice->Serial.SetMaxLineLength(MaxLinhaBalanca);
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
    fsBAL->Ativar();
    fsAtivo = true;
    AplicarIntervalo(fsIntervalo);
}

void TZelqBAL::Desativar() {
    if (!fsAtivo)
        return;
    fsTimer->SetEnabled(false);
    fsBAL->Desativar();
    fsAtivo = false;
}

double TZelqBAL::LePeso(int MillisecTimeOut) {
    const bool estavaAtivo = fsAtivo;
    const bool monitorava = fsMonitorarBalanca;
    auto restaurar = [&] {
        SetAtivo(estavaAtivo);
        SetMonitorarBalanca(monitorava);
    };
    double resultado = 0;
    try {
        SetMonitorarBalanca(false);
        if (!estavaAtivo)
            Ativar();
        resultado = fsBAL->LePeso(MillisecTimeOut);
        if (fsOnLePeso)
            fsOnLePeso(UltimoPesoLido(), UltimaResposta());
    } catch (...) {
        restaurar();
        throw;
    }
    restaurar();
    return resultado;
}

void TZelqBAL::LeSerialTimer() {
    fsTimer->SetEnabled(false);
    if (fsDevice->Serial.InstanceActive() && fsDevice->Serial.WaitingDataEx() > 0) {
        fsBAL->LeSerial(500);
        if (fsOnLePeso)
            fsOnLePeso(UltimoPesoLido(), UltimaResposta());
    }
    // O evento pode ter desligado a monitoração: religa só se ainda for o caso.
    fsTimer->SetEnabled(DeveMonitorar());
}

} // namespace zelq
