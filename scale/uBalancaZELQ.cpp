/*
 * Keeps the one scale interface in use and passes the window's calls on to it. The constructor
 * fills a shared registry with factories; DefinirInterfaceBalanca builds a class name from the
 * short name, SetTipoInterface swaps the object for a new one made by that class's factory, and
 * Inicializar then prepares it. Commands go through Preparada, which also demands that
 * preparation; the property calls need only VerificarInterface, and those that return a value give
 * an empty or zero one when there is no interface.
 */
#include "scale/uBalancaZELQ.h"

#include "platform/Mensagens.h"
#include "platform/Texto.h"
#include "scale/uBalancaPcScale.h"
#include "scale/uBalancaSerial.h"

namespace zelq {

TRegistroInterfaces& TRegistroInterfaces::Instancia() {
    static TRegistroInterfaces registro;
    return registro;
}

void TRegistroInterfaces::RegistrarClasse(const std::string& nomeClasse, TFabrica fabrica) {
    if (!ObterClasse(nomeClasse))
        fEntradas.push_back({nomeClasse, std::move(fabrica)});
}

// The pointer leads into fEntradas, and registering another class may move the entries: use it at
// once and do not keep it.
const TRegistroInterfaces::TEntrada*
TRegistroInterfaces::ObterClasse(const std::string& nome) const {
    for (const auto& e : fEntradas)
        if (SameText(e.NomeClasse, nome))
            return &e;
    return nullptr;
}

TBalancaZELQ::TBalancaZELQ() {
    // The registry outlives this object, so a second TBalancaZELQ registers the same names again
    // and relies on RegistrarClasse ignoring them.
    auto& registro = TRegistroInterfaces::Instancia();
    registro.RegistrarClasse<TBalancaPcScale>();
    registro.RegistrarClasse<TBalancaSerial>();
}

bool TBalancaZELQ::DefinirInterfaceBalanca(const std::string& pInterfaceBal) {
    const std::string nome = pInterfaceBal.empty() ? "PcScale" : pInterfaceBal;
    // "Serial" becomes "TBalancaSerial", looked up without regard to case. A name with no class
    // leaves fBalanca null, and the answer is false.
    SetTipoInterface("TBalanca" + nome);
    if (!fBalanca)
        return false;
    try {
        fBalanca->Inicializar();
    } catch (...) {
        return false; // a interface fica, como o operador a definiu
    }
    return true;
}

void TBalancaZELQ::SetTipoInterface(const std::string& valor) {
    // Esvazia antes de destruir: quem perguntar durante a destruição não a vê.
    // Um erro no desligamento já foi relatado; a antiga sai e o nome fica o antigo.
    if (!LiberarBalanca(fBalanca.release()))
        return;
    // The name stays even when no class has it or the factory throws, so TipoInterface can name an
    // interface while Balanca is null.
    fTipoInterface = valor;
    try {
        if (const auto* entrada = TRegistroInterfaces::Instancia().ObterClasse(valor))
            fBalanca = entrada->Fabrica();
    } catch (...) {
        fBalanca.reset();
    }
}

// Every call without an interface shows the box again, even for a plain query such as Peso.
bool TBalancaZELQ::VerificarInterface() {
    if (fBalanca)
        return true;
    ExibirMensagem("Interface com balança não definida.", "Atenção!", TIconeMensagem::Aviso);
    return false;
}

TBalancaBase* TBalancaZELQ::Preparada() {
    if (!VerificarInterface())
        return nullptr;
    fBalanca->ExigirInicializada();
    return fBalanca.get();
}

bool TBalancaZELQ::AtivarLeitura() {
    TBalancaBase* b = Preparada();
    return b && b->AtivarLeitura();
}

void TBalancaZELQ::DesativarLeitura() {
    if (TBalancaBase* b = Preparada())
        b->DesativarLeitura();
}

void TBalancaZELQ::ResetPesagem() {
    if (TBalancaBase* b = Preparada())
        b->ResetPesagem();
}

void TBalancaZELQ::CarregarConfiguracoes() {
    if (TBalancaBase* b = Preparada())
        b->CarregarConfiguracoes();
}

void TBalancaZELQ::AbrirConfiguracoes() {
    if (TBalancaBase* b = Preparada())
        b->AbrirConfiguracoes();
}

std::string TBalancaZELQ::Descricao() {
    return VerificarInterface() ? fBalanca->Descricao() : "";
}

std::string TBalancaZELQ::AvisoDaLeitura() {
    return VerificarInterface() ? fBalanca->AvisoDaLeitura() : "";
}

bool TBalancaZELQ::Ativo() {
    return VerificarInterface() && fBalanca->Ativo();
}

std::string TBalancaZELQ::Status() {
    return VerificarInterface() ? fBalanca->Status() : "";
}

std::string TBalancaZELQ::Modelo() {
    return VerificarInterface() ? fBalanca->Modelo() : "";
}

int32_t TBalancaZELQ::Porta() {
    return VerificarInterface() ? fBalanca->Porta() : 0;
}

int32_t TBalancaZELQ::BPS() {
    return VerificarInterface() ? fBalanca->BPS() : 0;
}

double TBalancaZELQ::Peso() {
    return VerificarInterface() ? fBalanca->Peso() : 0;
}

int32_t TBalancaZELQ::CasasDecimais() {
    return VerificarInterface() ? fBalanca->CasasDecimais() : 0;
}

void TBalancaZELQ::SetCasasDecimais(int32_t valor) {
    if (VerificarInterface())
        fBalanca->SetCasasDecimais(valor);
}

} // namespace zelq
