// Objeto de aplicação: o notify() é o relatório padrão de erros, a última rede
// para exceções que saiam de um tratador de evento.
#pragma once

#include <QApplication>

namespace zelq {

class TAplicacao : public QApplication {
    Q_OBJECT
public:
    TAplicacao(int& argc, char** argv);
    bool notify(QObject* receptor, QEvent* evento) override;
};

} // namespace zelq
