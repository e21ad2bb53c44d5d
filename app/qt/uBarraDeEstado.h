// A barra de estado da janela principal: o texto inteiro fica na mensagem e na
// dica; na tela ele cabe na largura que a barra tiver, cortado com "…".
#pragma once

#include <QStatusBar>

namespace zelq {

class TBarraDeEstado : public QStatusBar {
    Q_OBJECT
public:
    explicit TBarraDeEstado(QWidget* parent = nullptr);
    // O texto como sai na tela, na largura de agora.
    QString TextoVisivel() const;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QRect AreaDoTexto() const;
};

} // namespace zelq
