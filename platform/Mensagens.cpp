#include "platform/Mensagens.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace zelq {

namespace {

QPointer<QWidget> gJanelaPrincipal;

class TExibidorQt : public IExibidorMensagens {
public:
    void Exibir(const TMensagem& msg) override {
        QMessageBox::Icon icone = QMessageBox::NoIcon;
        if (msg.Icone == TIconeMensagem::Aviso)
            icone = QMessageBox::Warning;
        else if (msg.Icone == TIconeMensagem::Erro)
            icone = QMessageBox::Critical;
        QMessageBox caixa(icone, QString::fromStdString(msg.Titulo),
                          QString::fromStdString(msg.Texto), QMessageBox::Ok,
                          gJanelaPrincipal ? gJanelaPrincipal.data()
                                           : QApplication::activeWindow());
        caixa.exec();
    }
};

TExibidorQt gExibidorQt;
IExibidorMensagens* gExibidor = &gExibidorQt;

} // namespace

void DefinirJanelaPrincipal(QWidget* janela) {
    gJanelaPrincipal = janela;
}

QWidget* JanelaPrincipal() {
    return gJanelaPrincipal.data();
}

uintptr_t IdJanelaPrincipal() {
    return gJanelaPrincipal ? static_cast<uintptr_t>(gJanelaPrincipal->winId()) : 0;
}

IExibidorMensagens* InstalarExibidor(IExibidorMensagens* exibidor) {
    IExibidorMensagens* anterior = gExibidor;
    gExibidor = exibidor ? exibidor : &gExibidorQt;
    return anterior;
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
    struct TFim {
        ~TFim() { mostrando = false; }
    } fim;
    ExibirMensagem(mensagem, NomeAplicacao, TIconeMensagem::Erro);
}

void RelatarExcecaoAtual() {
    try {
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

TGravadorMensagens::~TGravadorMensagens() {
    InstalarExibidor(fAnterior);
}

void TGravadorMensagens::Exibir(const TMensagem& msg) {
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
