/*
 * Routes every message box through one current displayer, which starts as a line on stderr.
 * ShowMessage and RelatarErro both end in ExibirMensagem, which calls whatever gExibidor points
 * to. Errors reach it from ExecutarProtegido through RelatarExcecaoAtual and RelatarErro. The
 * displayers are held by plain pointer, so whoever installs one must keep it alive while it is in
 * use.
 */
#include "platform/Mensagens.h"

#include <cstdio>

namespace zelq {

namespace {

class TExibidorNaSaidaDeErro : public IExibidorMensagens {
public:
    void Exibir(const TMensagem& msg) override {
        std::fputs((msg.Texto + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
};

TExibidorNaSaidaDeErro gNaSaidaDeErro;
IExibidorMensagens* gPadrao = &gNaSaidaDeErro;
// gPadrao is what a null falls back to, gExibidor is what shows now; neither is ever null.
IExibidorMensagens* gExibidor = gPadrao;
std::function<uintptr_t()> gIdJanelaPrincipal;

} // namespace

uintptr_t IdJanelaPrincipal() {
    return gIdJanelaPrincipal ? gIdJanelaPrincipal() : 0;
}

void DefinirIdJanelaPrincipal(std::function<uintptr_t()> obter) {
    gIdJanelaPrincipal = std::move(obter);
}

IExibidorMensagens* InstalarExibidor(IExibidorMensagens* exibidor) {
    IExibidorMensagens* anterior = gExibidor;
    gExibidor = exibidor ? exibidor : gPadrao;
    return anterior;
}

void DefinirExibidorPadrao(IExibidorMensagens* exibidor) {
    // Only a displayer that was the default follows the change; a recorder installed on top stays
    // in place.
    const bool eraOPadrao = gExibidor == gPadrao;
    gPadrao = exibidor ? exibidor : &gNaSaidaDeErro;
    if (eraOPadrao)
        gExibidor = gPadrao;
}

void ExibirMensagem(const std::string& texto, const std::string& titulo, TIconeMensagem icone) {
    gExibidor->Exibir(TMensagem{texto, titulo, icone});
}

void ShowMessage(const std::string& texto) {
    ExibirMensagem(texto, NomeAplicacao, TIconeMensagem::Nenhum);
}

void RelatarErro(const std::string& mensagem) {
    static bool mostrando = false;
    if (mostrando)
        return;
    mostrando = true;
    // The destructor lowers the flag even when the displayer throws; otherwise later errors would
    // stay silent.
    struct TFim {
        ~TFim() { mostrando = false; }
    } fim;
    ExibirMensagem(mensagem, NomeAplicacao, TIconeMensagem::Erro);
}

void RelatarExcecaoAtual() {
    try {
        // Rethrows the exception in flight to sort it by type; with none in flight, this ends the
        // program.
        throw;
    } catch (const std::exception& e) {
        RelatarErro(e.what());
    } catch (...) {
        RelatarErro("Erro desconhecido.");
    }
}

void ExecutarProtegido(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        RelatarExcecaoAtual();
    }
}

TGravadorMensagens::TGravadorMensagens() : fAnterior(InstalarExibidor(this)) {}

// Puts back the displayer found at birth, so nested recorders must die in reverse order of
// creation.
TGravadorMensagens::~TGravadorMensagens() {
    InstalarExibidor(fAnterior);
}

void TGravadorMensagens::Exibir(const TMensagem& msg) {
    // Stored before the callback, so AoExibir already finds this message in the list.
    Mensagens.push_back(msg);
    if (AoExibir)
        AoExibir(msg);
}

std::vector<std::string> TGravadorMensagens::Textos() const {
    std::vector<std::string> t;
    for (const auto& m : Mensagens)
        t.push_back(m.Texto);
    return t;
}

} // namespace zelq
