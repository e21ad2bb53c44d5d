// O desenho de uma janela (janela/DesenhoDaJanela) em widgets do Qt: cada
// controle dentro do grupo ou painel dele, a ordem do Tab, o foco fora dela.
#pragma once

#include "janela/DesenhoDaJanela.h"

#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

namespace zelq {

// Um controle do tipo dado, no lugar dado (relativo a quem o contém). As listas
// saem vazias: quem desenha as preenche.
QWidget* DesenharControle(QWidget* pai, TTipoDeControle tipo, const QRect& lugar,
                          const char* legenda, bool noTab);

template <class TNome>
std::map<TNome, QWidget*> Desenhar(QWidget* janela, const TDesenho<TNome>& d) {
    std::map<TNome, QWidget*> feitos;
    std::vector<std::pair<int, QWidget*>> ordem;
    for (const TControleNoDesenho<TNome>& c : d.controles) {
        QWidget* pai = janela;
        QRect lugar(c.x, c.y, c.largura, c.altura);
        if (c.dentro) {
            const TControleNoDesenho<TNome>& dono = ControleDo(d, *c.dentro);
            pai = feitos.at(*c.dentro);
            lugar.translate(-dono.x, -dono.y);
        }
        QWidget* w = DesenharControle(pai, c.tipo, lugar, c.legenda, c.tab >= 0);
        feitos[c.nome] = w;
        if (c.tab >= 0)
            ordem.emplace_back(c.tab, w);
    }
    std::sort(ordem.begin(), ordem.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < ordem.size(); ++i)
        QWidget::setTabOrder(ordem[i - 1].second, ordem[i].second);
    return feitos;
}

} // namespace zelq
