// Main dos testes: aplicação Qt fora da tela e um gravador de caixas de fundo,
// para que nenhuma caixa esquecida pare a execução esperando um clique.
#include "app/uAplicacao.h"
#include "platform/Mensagens.h"
#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Textos do sistema (strerror) em inglês em qualquer máquina: os testes os comparam.
    setenv("LC_ALL", "C.UTF-8", 1);
    // Rede de segurança: um teste que esqueça o TAmbiente não lê nem grava o
    // ZELQ.INI nem os links COMn de quem roda os testes.
    zelq::teste::TPastaTemporaria configuracao;
    setenv("XDG_CONFIG_HOME", configuracao.Caminho().c_str(), 1);
    zelq::TAplicacao aplicacao(argc, argv);
    zelq::TGravadorMensagens fundo;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
