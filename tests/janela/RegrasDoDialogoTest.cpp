// As regras do diálogo sem janela: o que o diálogo do Qt e o do Win32 desenham
// sai daqui.
#include "janela/RegrasDoDialogo.h"

#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelq;
using namespace zelq::teste;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> Textos(const TListaDoDialogo& lista) {
    std::vector<std::string> v;
    for (const TItemDaLista& i : lista.itens)
        v.push_back(i.texto);
    return v;
}

} // namespace

TEST(RegrasDoDialogo, PortasDaMaquinaEGuardadaEntramNaLista) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\nMODELO=urano\nPORTA=\\\\.\\ttyUSB7\nBPS=4800\nBITS=7\n"
                  "PARIDADE=EVEN\nSTOP_BITS=2\n");
    // Um link acima de COM9 (no Windows, um adaptador USB como COM12) entra; um
    // link COM3 já está na lista.
    amb.LigarCom(12, "/dev/null");
    amb.LigarCom(3, "/dev/null");
    TRegrasDoDialogo regras;
    const TListasDoDialogo l = regras.Carregar();
    const auto portas = Textos(l.porta);
    EXPECT_EQ(std::count(portas.begin(), portas.end(), "COM3"), 1);
    EXPECT_EQ(portas[9], "\\\\.\\ttyUSB7"); // a guardada logo depois de COM9
    EXPECT_EQ(l.porta.Escolhido(), "\\\\.\\ttyUSB7");
    const auto com12 = std::find(portas.begin(), portas.end(), "COM12");
    ASSERT_NE(com12, portas.end());
    EXPECT_NE(l.porta.itens[static_cast<size_t>(com12 - portas.begin())].dica, "");
    EXPECT_EQ(l.modelo.Escolhido(), "Urano");
    EXPECT_EQ(l.bps.Escolhido(), "4800");
    EXPECT_EQ(l.bits.Escolhido(), "7");
    EXPECT_EQ(l.paridade.Escolhido(), "Even");
    EXPECT_EQ(l.stop.Escolhido(), "2");

    // O Ok com outra porta grava o texto dela.
    regras.Listas().porta.escolhido = static_cast<int>(com12 - portas.begin());
    regras.Gravar();
    EXPECT_NE(amb.LerIni().find("PORTA=COM12\n"), std::string::npos) << amb.LerIni();
}

TEST(RegrasDoDialogo, SemEscolhaOOkRecusaSemGravar) {
    TAmbiente amb;
    TRegrasDoDialogo regras;
    regras.Carregar();
    const std::string antes = amb.LerIni();
    regras.Listas().bps.escolhido = -1;
    EXPECT_ANY_THROW(regras.Gravar());
    EXPECT_EQ(amb.LerIni(), antes);
}
