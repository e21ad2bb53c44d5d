#include "janela/RegrasDaJanela.h"

#include "platform/Conversao.h"
#include "platform/Mensagens.h"
#include "platform/Texto.h"
#include "protocol/LacoDeLeitura.h"

namespace zelq {

TRegrasDaJanela::TRegrasDaJanela(IVistaPrincipal& vista) : fVista(vista) {}

TRegrasDaJanela::~TRegrasDaJanela() {
    // Sem a vista: quem desenha já pode estar indo embora.
    ExecutarProtegido([this] { LiberarSeletor(); });
}

bool TRegrasDaJanela::TemSeletor() {
    if (fSeletor)
        return true;
    ShowMessage("Interface com balanca não definida");
    return false;
}

void TRegrasDaJanela::Definir() {
    if (!fSeletor)
        fSeletor = std::make_unique<TBalancaZELQ>();
    const std::string texto = fVista.InterfaceEscolhida();
    if (Trim(texto).empty()) {
        ShowMessage("Informe a interface com a balança!");
        return;
    }
    if (fSeletor->DefinirInterfaceBalanca(texto)) {
        // O peso da interface anterior não fica no visor até a primeira leitura.
        fVista.MostrarPeso(TextoInicialDoVisor);
        ShowMessage("Interface com balança definida com sucesso!\n"
                    "Verifique se as configurações estão corretas.");
    }
}

void TRegrasDaJanela::AbrirConfiguracao() {
    if (TemSeletor())
        fSeletor->AbrirConfiguracoes();
}

void TRegrasDaJanela::Ativar() {
    if (!TemSeletor())
        return;
    if (fSeletor->AtivarLeitura())
        fVista.LigarVisor(true);
    else
        ShowMessage("Não foi possível ativar a leitura da balança. Verifique configurações.");
}

void TRegrasDaJanela::ObterPeso() {
    if (TemSeletor())
        ShowMessage(FloatToStr(fSeletor->Peso()));
}

void TRegrasDaJanela::Desativar() {
    if (!TemSeletor())
        return;
    fSeletor->DesativarLeitura();
    fVista.LigarVisor(false);
}

void TRegrasDaJanela::TiqueDoVisor() {
    // Sem interface (uma definição falhou com a leitura ligada) o visor fica como
    // está: perguntar ao seletor abriria um aviso a cada tique.
    if (!fSeletor || !fSeletor->Balanca())
        return;
    fVista.MostrarPeso(FormatFloat("00.000", fSeletor->Peso()));
    AtualizarBarra();
}

std::string TRegrasDaJanela::TextoDaBarra() const {
    if (!fSeletor || !fSeletor->Balanca())
        return "Interface não definida";
    if (!fSeletor->Ativo())
        return "Leitura desativada";
    std::string texto = fSeletor->Status();
    if (const std::string descricao = fSeletor->Descricao(); !descricao.empty())
        texto += " — " + descricao;
    if (const std::string aviso = fSeletor->AvisoDaLeitura(); !aviso.empty())
        texto += " — " + aviso;
    return texto;
}

void TRegrasDaJanela::AtualizarBarra() {
    std::string texto = TextoDaBarra();
    if (texto == fBarra)
        return;
    fBarra = std::move(texto);
    fVista.MostrarBarra(fBarra);
}

void TRegrasDaJanela::Fechar() {
    fVista.LigarVisor(false);
    LiberarSeletor();
}

void TRegrasDaJanela::LiberarSeletor() {
    // Esvazia antes de destruir: um tique do visor durante a destruição não o vê.
    auto seletor = std::move(fSeletor);
    seletor.reset();
}

std::optional<TFatosDaCaptura> TRegrasDaJanela::AcompanharTrafego(IOuvinteDeTrafego* ouvinte,
                                                                  bool visivel) {
    TLacoDeLeitura* laco = Laco();
    if (!laco || !ouvinte)
        return std::nullopt;
    if (!visivel) {
        if (laco->Ouvinte() == ouvinte)
            laco->DefinirOuvinte(nullptr);
        return std::nullopt;
    }
    // Os fatos a cada chamada, não só quando o ouvinte muda: o mesmo laço pode ter
    // passado a outra porta, outro modelo ou outra linha (Desativar, ZELQ.INI
    // trocado, Ativar), e o registro transforma cada diferença numa linha.
    if (laco->Ouvinte() != ouvinte)
        laco->DefinirOuvinte(ouvinte);
    return laco->FatosDaCaptura();
}

TLacoDeLeitura* TRegrasDaJanela::Laco() const {
    return fSeletor && fSeletor->Balanca() ? fSeletor->Balanca()->Laco() : nullptr;
}

} // namespace zelq
