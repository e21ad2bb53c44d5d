// Objeto de aplicação: o notify() é o relatório padrão de erros, a última rede
// para exceções que saiam de um tratador de evento.
#pragma once

#include "janela/PartidaDaJanela.h"

#include <QApplication>

#include <memory>

namespace zelq {

class TAplicacao : public QApplication {
    Q_OBJECT
public:
    TAplicacao(int& argc, char** argv);
    bool notify(QObject* receptor, QEvent* evento) override;

private:
    std::unique_ptr<TPartidaDaJanela> fPartida;
};

// Os textos do próprio Qt (botões e caixas padrão) em português do Brasil, seja
// qual for o idioma da máquina: a interface inteira é em português. Falso quando
// as traduções do Qt não estão instaladas (os textos ficam em inglês).
bool InstalarTraducoesDoQt(QCoreApplication& aplicacao);

} // namespace zelq
