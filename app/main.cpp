// Partida do Testador de Balanças ZELQ: não recebe argumentos nem lê variáveis.
#include "app/uAplicacao.h"
#include "app/uFrmCfgBalanca.h"
#include "app/uFrmMain.h"

int main(int argc, char** argv) {
    zelq::TAplicacao aplicacao(argc, argv);
    // A janela principal tem o próprio botão na barra de tarefas (é de nível superior).
    zelq::TFMain FMain;
    zelq::FCfgBalanca = new zelq::TFCfgBalanca(&FMain);
    FMain.show();
    return aplicacao.exec();
}
