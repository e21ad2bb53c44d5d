// Partida do Testador de Balanças ZELQ: não recebe argumentos nem lê variáveis.
#include "app/qt/uAplicacao.h"
#include "app/qt/uFrmCfgBalanca.h"
#include "app/qt/uFrmMain.h"

int main(int argc, char** argv) {
    zelq::TAplicacao aplicacao(argc, argv);
    // A janela principal tem o próprio botão na barra de tarefas (é de nível superior).
    zelq::TFMain FMain;
    zelq::FCfgBalanca = new zelq::TFCfgBalanca(&FMain);
    FMain.show();
    return aplicacao.exec();
}
