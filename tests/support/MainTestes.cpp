// Main dos testes: um gravador de caixas de fundo, para que nenhuma caixa
// esquecida pare a execução esperando um clique, e o laço de eventos do Qt (o
// QtCore para o QProcess e as esperas; a aplicação da janela, fora da tela, para
// os testes que a dirigem).
#ifdef ZELQ_TESTE_COM_JANELA
#include "app/qt/uAplicacao.h"
#else
#include "app/qt/uTemporizadorQt.h"

#include <QCoreApplication>
#endif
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
#ifdef ZELQ_TESTE_COM_JANELA
    zelq::TAplicacao aplicacao(argc, argv);
#else
    QCoreApplication aplicacao(argc, argv);
    // O componente e as regras contam o tempo no laço de eventos, como na janela.
    zelq::InstalarArmadorDeTemporizadores(&zelq::ArmadorQt());
#endif
    zelq::TGravadorMensagens fundo;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
