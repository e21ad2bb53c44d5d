/*
 * Turns one entry of a window design into a Qt widget owned by its parent. The type chooses the
 * widget class and its look, while position and focus policy are applied in one place after the
 * switch. The Desenhar template calls it per control and links the Tab order afterwards.
 */
#include "app/qt/uDesenho.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace zelq {

QWidget* DesenharControle(QWidget* pai, TTipoDeControle tipo, const QRect& lugar,
                          const char* legenda, bool noTab) {
    const QString texto = QString::fromUtf8(legenda);
    // A new control type needs its own case below, because this pointer is used right after the
    // switch.
    QWidget* w = nullptr;
    switch (tipo) {
    case TTipoDeControle::Rotulo:
        w = new QLabel(texto, pai);
        break;
    case TTipoDeControle::RotuloADireita: {
        auto* l = new QLabel(texto, pai);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        w = l;
        break;
    }
    case TTipoDeControle::Lista: {
        auto* lista = new QComboBox(pai);
        lista->setEditable(false);
        w = lista;
        break;
    }
    case TTipoDeControle::Botao:
    case TTipoDeControle::BotaoPadrao: {
        auto* b = new QPushButton(texto, pai);
        // Enter aperta o botão com o foco, como o Espaço (e, fora de um botão, o padrão).
        b->setAutoDefault(true);
        b->setDefault(tipo == TTipoDeControle::BotaoPadrao);
        w = b;
        break;
    }
    case TTipoDeControle::Visor: {
        auto* visor = new QLabel(texto, pai);
        visor->setFrameStyle(QFrame::Panel | QFrame::Raised);
        visor->setAlignment(Qt::AlignCenter);
        w = visor;
        break;
    }
    case TTipoDeControle::Grupo:
        w = new QGroupBox(texto, pai);
        break;
    case TTipoDeControle::Painel:
        w = new QWidget(pai);
        break;
    }
    w->setGeometry(lugar);
    // A control without a Tab position takes focus neither by Tab nor by click, though a button
    // still answers the mouse. Groups and panels keep Qt's default policy.
    if (!noTab && tipo != TTipoDeControle::Grupo && tipo != TTipoDeControle::Painel)
        w->setFocusPolicy(Qt::NoFocus);
    return w;
}

} // namespace zelq
