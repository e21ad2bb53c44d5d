// Age sobre o próximo diálogo modal que abrir (dentro do exec dele).
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace zelq::teste {

template <class T> void QuandoAbrir(std::function<void(T*)> acao) {
    QTimer::singleShot(0, [acao] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()))
            acao(d);
        else
            QuandoAbrir<T>(acao); // ainda não está na tela: tenta no próximo giro
    });
}

} // namespace zelq::teste
