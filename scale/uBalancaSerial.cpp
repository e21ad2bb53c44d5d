#include "scale/uBalancaSerial.h"

#include "platform/Erros.h"
#include "settings/uCfgBalanca.h"

#include <utility>

namespace zelq {

TBalancaSerial::TBalancaSerial() = default;

// O laço para (e a porta fecha) com a interface, depois do desligamento.
TBalancaSerial::~TBalancaSerial() = default;

TZelqBALModelo TBalancaSerial::StrToModelo(const std::string& nome) {
    return ModeloDoArquivo(nome);
}

void TBalancaSerial::Inicializar() {
    TBalancaBase::Inicializar();
    fLaco = std::make_unique<TLacoDeLeitura>();
}

TLacoDeLeitura& TBalancaSerial::Componente() const {
    if (!fLaco)
        ErroNaoInicializada();
    return *fLaco;
}

void TBalancaSerial::CarregarConfiguracoes() {
    TLacoDeLeitura& laco = Componente();
    TCfgBalanca cfg;
    fAvisosDoIni = cfg.Carregar();
    laco.Configurar(cfg.Configuracao());
}

bool TBalancaSerial::AtivarLeitura() {
    TLacoDeLeitura& laco = Componente();
    CarregarConfiguracoes();
    fAntesDaAtivacao = laco.Ultima().numero;
    fLeitura = {};
    laco.Ativar();
    TBalancaBase::AtivarLeitura();
    return true;
}

void TBalancaSerial::DesativarLeitura() {
    TBalancaBase::DesativarLeitura();
    if (fLaco)
        fLaco->Desativar();
}

// Cada tique mostra a leitura mais nova do laço, em qualquer estado: depois de
// uma leitura que não foi peso (sem resposta, negativo, sobrecarga, porta
// perdida) o laço pergunta de novo, e o estado acompanha cada leitura.
TStatusBalanca TBalancaSerial::ObterStatus() {
    fLeitura = Componente().Ultima();
    if (fLeitura.numero <= fAntesDaAtivacao)
        return TStatusBalanca::sbNone; // nenhuma leitura ainda: fica "Ativo"
    if (!fLeitura.falha.empty())
        return TStatusBalanca::sbFalha;
    return fLeitura.estado;
}

double TBalancaSerial::ObterPeso() {
    return fLeitura.falha.empty() ? fLeitura.peso : 0;
}

std::string TBalancaSerial::ObterTextoStatus(TStatusBalanca pStatusBal, const std::string& atual) {
    if (pStatusBal == TStatusBalanca::sbNone && fLeitura.numero <= fAntesDaAtivacao)
        return fStatus;
    if (pStatusBal == TStatusBalanca::sbFalha && !fLeitura.falha.empty())
        return fLeitura.falha;
    if (pStatusBal == TStatusBalanca::sbExtra1)
        return TextoDoEstado(pStatusBal);
    return TBalancaBase::ObterTextoStatus(pStatusBal, atual);
}

std::string TBalancaSerial::Descricao() const {
    return fLaco && fAtivo ? fLaco->Estado().descricao : "";
}

std::string TBalancaSerial::AvisoDaLeitura() const {
    if (!fLaco || !fAtivo)
        return "";
    std::string aviso;
    if (fLeitura.falha.empty() && fLeitura.numero > fAntesDaAtivacao && fLeitura.Ilegivel())
        aviso = AvisoDeRespostaIlegivel;
    for (const std::string& doIni : fAvisosDoIni)
        aviso += (aviso.empty() ? "" : " — ") + doIni;
    return aviso;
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
