#include "scale/uBalancaBase.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/Mensagens.h"
#include "platform/Pausa.h"
#include "platform/Temporizador.h"

#include <cmath>

namespace zelq {

bool LiberarBalanca(TBalancaBase* balanca) noexcept {
    if (!balanca)
        return true;
    bool ok = true;
    try {
        balanca->Desligar();
    } catch (...) {
        ok = false;
        try {
            RelatarExcecaoAtual();
        } catch (...) {
            // Sem memória nem para a caixa: a interface sai assim mesmo.
        }
    }
    delete balanca;
    return ok;
}

void TBalancaBase::ErroNaoInicializada() {
    throw EZelqErro("Interface com balança não inicializada: use \"Definir\" antes.");
}

void TBalancaBase::ExigirInicializada() const {
    if (!Inicializada())
        ErroNaoInicializada();
}

TBalancaBase::TBalancaBase() : TComponent(nullptr) {}

TBalancaBase::~TBalancaBase() {
    *fViva = false;
}

bool TBalancaBase::Monitorando() const {
    return fMonitora && fMonitora->Enabled();
}

void TBalancaBase::Inicializar() {
    fDestruindo = false;
    fNoTimer = false;
    fMonitora = new TTimer(this);
    fMonitora->SetEnabled(false);
    fMonitora->SetInterval(50);
    fMonitora->SetOnTimer([this] { MonitoraTimer(); });
    fCasasDecimais = 3;
}

bool TBalancaBase::AtivarLeitura() {
    ExigirInicializada();
    fErroDoTique.clear();
    fAtivo = true;
    fStatus = "Ativo";
    if (fMonitora)
        fMonitora->SetEnabled(true);
    return true;
}

void TBalancaBase::DesativarLeitura() {
    if (fMonitora)
        fMonitora->SetEnabled(false);
    ResetPesagem();
    fAtivo = false;
    fStatus = "Inativo";
}

void TBalancaBase::ResetPesagem() {
    fStatus.clear();
    fPeso = 0;
}

std::string TBalancaBase::ObterTextoStatus(TStatusBalanca pStatusBal, const std::string& atual) {
    return TextoPadraoDoStatus(pStatusBal, atual);
}

std::string TBalancaBase::TextoPadraoDoStatus(TStatusBalanca pStatusBal, const std::string& atual) {
    return zelq::TextoPadraoDoStatus(pStatusBal, atual);
}

void TBalancaBase::Desligar() {
    fDestruindo = true;
    DesativarLeitura();
    for (int i = 0; fNoTimer && i < 200; ++i)
        Pausa(10);
    delete fMonitora;
    fMonitora = nullptr;
    Pausa(20);
}

void TBalancaBase::MonitoraTimer() {
    fMonitora->SetEnabled(false);
    fNoTimer = true;
    // Também quando um passo lança: baixa a marca e rearma, se a interface ainda existe.
    struct TFimDoTique {
        TBalancaBase* b;
        std::shared_ptr<bool> viva;
        ~TFimDoTique() {
            if (!*viva)
                return;
            b->fNoTimer = false;
            // Desativada durante o tique (caixa de mensagem aberta): não volta a ler.
            if (!b->fDestruindo && b->fAtivo && b->fMonitora)
                b->fMonitora->SetEnabled(true);
        }
    } fim{this, fViva};

    try {
        PassosDoTique(fim.viva);
    } catch (const std::exception& e) {
        if (!*fim.viva)
            throw;
        // O erro fica em Status para a barra de estado; só o primeiro de uma
        // sequência igual segue para a caixa do relatório padrão.
        fStatus = e.what();
        if (fErroDoTique == fStatus)
            return;
        fErroDoTique = fStatus;
        throw;
    }
    if (*fim.viva)
        fErroDoTique.clear();
}

void TBalancaBase::PassosDoTique(const std::shared_ptr<bool>& viva) {
    const TStatusBalanca status = ObterStatus();
    if (!*viva)
        return;
    std::string texto = ObterTextoStatus(status, "");
    if (!*viva)
        return;
    fStatus = std::move(texto);
    if (status == TStatusBalanca::sbOscilando || status == TStatusBalanca::sbEstavel) {
        const double peso = ObterPeso();
        if (!*viva)
            return;
        if (!std::isfinite(peso)) {
            // NaN ou infinito não é peso: uma leitura que falhou, sem erro a cada tique.
            fPeso = 0;
            fStatus = ObterTextoStatus(TStatusBalanca::sbFalha, "");
            return;
        }
        fPeso = peso;
        if (PesoEmUnidadesDaUltimaCasa())
            AjustarCasasDecimais();
    } else {
        fPeso = 0;
    }
}

void TBalancaBase::AjustarCasasDecimais() {
    const char sep = DecimalSeparator();
    std::string texto = FloatToStr(fPeso, sep);
    if (texto.find('E') != std::string::npos) {
        // Só leituras enormes ou minúsculas chegam aqui: um inteiro conta a
        // última casa como os demais; uma fração já está em kg.
        if (fCasasDecimais > 0 && std::trunc(fPeso) == fPeso)
            fPeso /= std::pow(10.0, fCasasDecimais);
        return;
    }
    if (texto.find(sep) == std::string::npos && fCasasDecimais > 0) {
        const bool negativo = texto[0] == '-';
        std::string digitos = negativo ? texto.substr(1) : texto;
        const size_t casas = static_cast<size_t>(fCasasDecimais);
        if (digitos.size() <= casas)
            digitos.insert(0, casas + 1 - digitos.size(), '0');
        digitos.insert(digitos.size() - casas, 1, sep);
        texto = (negativo ? "-" : "") + digitos;
    }
    fPeso = StrToFloat(texto);
}

} // namespace zelq
