#include "scale/uBalancaSerial.h"

#include "device/ZelqDevice.h"
#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "protocol/ZelqBALClass.h"
#include "settings/uCfgBalanca.h"

#include <cmath>
#include <utility>

namespace zelq {

TBalancaSerial::TBalancaSerial() = default;

// O componente é destruído pelo modelo de componentes, depois do desligamento.
TBalancaSerial::~TBalancaSerial() = default;

TZelqBALModelo TBalancaSerial::StrToModelo(const std::string& nome) {
    return ModeloDoArquivo(nome);
}

void TBalancaSerial::Inicializar() {
    TBalancaBase::Inicializar();
    fZelqBal = new TZelqBAL(this);
    fZelqBal->SetMonitorarBalanca(false);
    fZelqBal->SetOnLePeso(
        [this](double Peso, const std::string& Resposta) { ZelqBalLePeso(Peso, Resposta); });
}

TZelqBAL& TBalancaSerial::Componente() const {
    if (!fZelqBal)
        ErroNaoInicializada();
    return *fZelqBal;
}

void TBalancaSerial::ZelqBalLePeso(double Peso, const std::string&) {
    fPeso = PesoDaLeitura(Peso);
}

void TBalancaSerial::CarregarConfiguracoes() {
    TZelqBAL& bal = Componente();
    TCfgBalanca cfg;
    fAvisosDoIni = cfg.Carregar();
    AplicarNaBalanca(cfg, bal);
}

bool TBalancaSerial::AtivarLeitura() {
    TZelqBAL& bal = Componente();
    CarregarConfiguracoes();
    bal.Ativar();
    const bool ativo = bal.Ativo();
    if (ativo) {
        fFalha.clear();
        fLeuNoTique = false;
        bal.SetMonitorarBalanca(true);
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
    return EstadoDaLeitura(ultimoPesoLido);
}

double TBalancaSerial::PesoDaLeitura(double ultimoPesoLido) {
    return zelq::PesoDaLeitura(ultimoPesoLido);
}

std::string TBalancaSerial::TextoDoStatus(TStatusBalanca status) {
    return TextoDoEstado(status);
}

void TBalancaSerial::Ler() {
    fPeso = 0;
    fFalha.clear();
    try {
        fZelqBal->LePeso(1000);
        fFalha = fZelqBal->FalhaDaPorta();
        fZelqBal->SetMonitorarBalanca(true);
    } catch (const std::exception& e) {
        fFalha = e.what();
    } catch (...) {
        fFalha = "Erro desconhecido na leitura da balança.";
    }
}

// Cada tique lê uma vez, em qualquer estado: depois de uma leitura que não foi
// peso (sem resposta, negativo, sobrecarga, porta perdida) a balança é
// perguntada de novo, e o estado acompanha cada leitura.
TStatusBalanca TBalancaSerial::ObterStatus() {
    TZelqBAL& bal = Componente();
    Ler();
    fLeuNoTique = true;
    if (!fFalha.empty())
        return TStatusBalanca::sbFalha;
    return StatusDaLeitura(bal.UltimoPesoLido());
}

double TBalancaSerial::ObterPeso() {
    if (!std::exchange(fLeuNoTique, false))
        Ler();
    return fFalha.empty() ? PesoDaLeitura(Componente().UltimoPesoLido()) : 0;
}

std::string TBalancaSerial::ObterTextoStatus(TStatusBalanca pStatusBal, const std::string& atual) {
    if (pStatusBal == TStatusBalanca::sbFalha && !fFalha.empty())
        return fFalha;
    if (pStatusBal == TStatusBalanca::sbExtra1)
        return TextoDoStatus(pStatusBal);
    return TBalancaBase::ObterTextoStatus(pStatusBal, atual);
}

std::string TBalancaSerial::Descricao() const {
    return fZelqBal && fAtivo ? DescricaoDe(*fZelqBal) : "";
}

std::string TBalancaSerial::AvisoDaLeitura() const {
    if (!fZelqBal || !fAtivo)
        return "";
    std::string aviso;
    // A cada tique do visor: sem montar uma leitura inteira.
    if (fFalha.empty() && LeituraIlegivel(fZelqBal->UltimoPesoLido(), fZelqBal->UltimaResposta()))
        aviso = AvisoDeRespostaIlegivel;
    for (const std::string& doIni : fAvisosDoIni)
        aviso += (aviso.empty() ? "" : " — ") + doIni;
    return aviso;
}

std::string TBalancaSerial::DescricaoDe(const TZelqBAL& bal) {
    return DescricaoDaBalanca(bal);
}

namespace {
std::function<void()> gAbrirDialogo;
}

void TBalancaSerial::DefinirDialogo(std::function<void()> abrir) {
    gAbrirDialogo = std::move(abrir);
}

void TBalancaSerial::AbrirConfiguracoes() {
    Componente();
    if (!gAbrirDialogo)
        throw EZelqErro("O diálogo de configuração não existe neste programa.");
    gAbrirDialogo();
}

} // namespace zelq
