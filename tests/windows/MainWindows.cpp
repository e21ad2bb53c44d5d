// Main dos testes no Windows: um gravador de caixas de fundo e o %APPDATA% numa
// pasta temporária, para nenhum teste tocar o ZELQ.INI de quem roda.
#include "http/Soquete.h"
#include "platform/Mensagens.h"
#include "platform/Terminal.h"
#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

#include <windows.h>

int main(int argc, char** argv) {
    zelq::PrepararTerminal();
    zelq::PrepararSoquetes();
    zelq::teste::TPastaTemporaria configuracao;
    zelq::teste::TVariavelDeAmbiente appdata("APPDATA", configuracao.Caminho());
    zelq::TGravadorMensagens fundo;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
