/*
 * Shows the program's messages in modal Qt boxes and keeps the main window that serves as their
 * parent. CaixasDoQt puts the box displayer and a getter for the native window id into the
 * start-up pieces. Both read the stored pointer at the moment of use, so the main window can be
 * registered after the pieces are wired.
 */
#include "app/qt/uCaixas.h"

#include "janela/PartidaDaJanela.h"
#include "platform/Mensagens.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace zelq {

namespace {

// Turns null by itself when the window is destroyed; boxes then use the active window as parent,
// and the native id becomes 0.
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

} // namespace

void CaixasDoQt(TPecasDaJanela& pecas) {
    pecas.caixas = &gExibidorQt;
    pecas.janelaPrincipal = [] {
        return gJanelaPrincipal ? static_cast<uintptr_t>(gJanelaPrincipal->winId()) : 0;
    };
}

void DefinirJanelaPrincipal(QWidget* janela) {
    gJanelaPrincipal = janela;
}

QWidget* JanelaPrincipal() {
    return gJanelaPrincipal.data();
}

} // namespace zelq
