#include "app/qt/uBarraDeEstado.h"

#include <QPainter>
#include <QStyleOption>

namespace zelq {

TBarraDeEstado::TBarraDeEstado(QWidget* parent) : QStatusBar(parent) {
    // O QStatusBar repinta só a área dele para a mensagem, mais estreita que a
    // nossa: o fim do texto anterior ficaria na borda direita.
    connect(this, &QStatusBar::messageChanged, this, [this] { update(); });
}

QRect TBarraDeEstado::AreaDoTexto() const {
    // As margens que o QStatusBar dá à mensagem.
    return rect().adjusted(6, 0, -6, 0);
}

QString TBarraDeEstado::TextoVisivel() const {
    return fontMetrics().elidedText(currentMessage(), Qt::ElideRight, AreaDoTexto().width());
}

void TBarraDeEstado::paintEvent(QPaintEvent*) {
    // O QStatusBar corta a mensagem no meio de uma letra, sem "…": desenhada aqui.
    QPainter p(this);
    QStyleOption opcao;
    opcao.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &opcao, &p, this);
    p.setPen(palette().windowText().color());
    p.drawText(AreaDoTexto(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
               TextoVisivel());
}

} // namespace zelq
