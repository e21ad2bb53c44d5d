#include "scale/uBalancaSerial.h"

#include "device/ZelqDevice.h"
#include "platform/Conversao.h"
#include "settings/uCfgBalanca.h"
#include "settings/uFrmCfgBalanca.h"

#include <cmath>

namespace zelq {

TBalancaSerial::TBalancaSerial() = default;

// O componente é destruído pelo modelo de componentes, depois do desligamento.
TBalancaSerial::~TBalancaSerial() = default;

TZelqBALModelo TBalancaSerial::StrToModelo(const std::string& nome) {
    const std::string s = UpperCase(Trim(nome));
    if (s == "FILIZOLA")
        return TZelqBALModelo::balFilizola;
    if (s == "TOLEDO")
        return TZelqBALModelo::balToledo;
    if (s == "TOLEDO2180")
        return TZelqBALModelo::balToledo2180;
    if (s == "URANO")
        return TZelqBALModelo::balUrano;
    if (s == "LUCASTEC")
        return TZelqBALModelo::balLucasTec;
    return TZelqBALModelo::balNenhum;
}

void TBalancaSerial::Inicializar() {
    TBalancaBase::Inicializar();
    fZelqBal = new TZelqBAL(this);
    fZelqBal->SetMonitorarBalanca(false);
    fZelqBal->SetOnLePeso(
        [this](double Peso, const std::string& Resposta) { ZelqBalLePeso(Peso, Resposta); });
}

void TBalancaSerial::ZelqBalLePeso(double Peso, const std::string&) {
    fPeso = Peso;
}

void TBalancaSerial::CarregarConfiguracoes() {
    TCfgBalanca cfg;
    cfg.Carregar();
    // O modelo primeiro: um driver novo volta a linha aos padrões.
    fZelqBal->SetModelo(StrToModelo(cfg.modelo));
    fZelqBal->SetPorta(cfg.porta);
    TZelqDevice* dev = fZelqBal->Device();
    dev->SetBaud(cfg.bps);
    dev->SetData(cfg.bits);
    dev->SetParity(cfg.paridade);
    dev->SetStop(cfg.stopBits);
}

bool TBalancaSerial::AtivarLeitura() {
    CarregarConfiguracoes();
    fZelqBal->Ativar();
    const bool ativo = fZelqBal->Ativo();
    if (ativo) {
        fZelqBal->SetMonitorarBalanca(true);
        TBalancaBase::AtivarLeitura();
    }
    return ativo;
}

void TBalancaSerial::DesativarLeitura() {
    TBalancaBase::DesativarLeitura();
    if (fZelqBal)
        fZelqBal->Desativar();
}

TStatusBalanca TBalancaSerial::StatusDaLeitura(double ultimoPesoLido) {
    const double n = std::trunc(ultimoPesoLido);
    if (n >= 0)
        return TStatusBalanca::sbEstavel;
    if (n == -1)
        return TStatusBalanca::sbOscilando;
    if (n == -2)
        return TStatusBalanca::sbExtra1;
    if (n == -10)
        return TStatusBalanca::sbSobrecarga;
    return TStatusBalanca::sbNone;
}

std::string TBalancaSerial::TextoDoStatus(TStatusBalanca status) {
    return status == TStatusBalanca::sbExtra1 ? "Peso negativo." : TextoPadraoDoStatus(status, "");
}

TStatusBalanca TBalancaSerial::ObterStatus() {
    return StatusDaLeitura(fZelqBal->UltimoPesoLido());
}

double TBalancaSerial::ObterPeso() {
    fPeso = 0;
    try {
        fZelqBal->LePeso(1000);
        if (fPeso == -9)
            fPeso = 0;
        fZelqBal->SetMonitorarBalanca(true);
    } catch (...) {
        // A leitura falhou antes do evento: o peso fica 0 e o tique segue.
    }
    return fPeso;
}

std::string TBalancaSerial::ObterTextoStatus(TStatusBalanca pStatusBal, const std::string& atual) {
    if (pStatusBal == TStatusBalanca::sbExtra1)
        return TextoDoStatus(pStatusBal);
    return TBalancaBase::ObterTextoStatus(pStatusBal, atual);
}

void TBalancaSerial::AbrirConfiguracoes() {
    TFCfgBalanca::Abrir();
}

} // namespace zelq
