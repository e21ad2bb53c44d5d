// O desenho das janelas é o que as duas (Qt e Win32) desenham: a ordem da lista
// tem de ser a do Tab (o Windows a tira da ordem de criação), e quem está dentro de
// um grupo ou painel cabe nele (o Qt conta a posição a partir dele).
#include "janela/DesenhoDaJanela.h"

#include <gtest/gtest.h>

using namespace zelq;

namespace {

template <class TNome> void ConferirDesenho(const TDesenho<TNome>& d) {
    int tab = -1;
    for (const auto& c : d.controles) {
        SCOPED_TRACE(c.legenda);
        if (c.tab >= 0) {
            EXPECT_EQ(c.tab, tab + 1) << "fora da ordem do Tab";
            tab = c.tab;
        }
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.x + c.largura, d.largura);
        EXPECT_LE(c.y + c.altura, d.altura);
        if (c.dentro) {
            const auto& dono = ControleDo(d, *c.dentro);
            EXPECT_TRUE(dono.nome == *c.dentro);
            EXPECT_TRUE(dono.tipo == TTipoDeControle::Grupo ||
                        dono.tipo == TTipoDeControle::Painel);
            EXPECT_GE(c.x, dono.x);
            EXPECT_GE(c.y, dono.y);
            EXPECT_LE(c.x + c.largura, dono.x + dono.largura);
            EXPECT_LE(c.y + c.altura, dono.y + dono.altura);
            // O dono vem antes: é criado primeiro.
            EXPECT_LT(&dono, &c);
        }
    }
}

} // namespace

TEST(DesenhoDaJanela, OrdemDoTabEGrupos) {
    ConferirDesenho(DesenhoDaPrincipal);
    ConferirDesenho(DesenhoDoDialogo);
    // As seis listas do diálogo vêm na ordem de TListasDoDialogo::Todas.
    using N = TControleDoDialogo;
    std::vector<N> listas;
    for (const auto& c : DesenhoDoDialogo.controles)
        if (c.tipo == TTipoDeControle::Lista)
            listas.push_back(c.nome);
    EXPECT_EQ(listas, (std::vector<N>{N::cmbModelo, N::cmbPorta, N::cmbBPS, N::cmbBits,
                                      N::cmbParidade, N::cmbStopBit}));
}
