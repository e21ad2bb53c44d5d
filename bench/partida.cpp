// A partida do ZELQ como no main, saindo na primeira pintura da janela principal.
#include "app/qt/uAplicacao.h"
#include "app/qt/uFrmCfgBalanca.h"
#include "app/qt/uFrmMain.h"

#include <QEvent>

#include <cstdlib>

namespace {

class TPrimeiraPintura : public QObject {
public:
    bool eventFilter(QObject* alvo, QEvent* evento) override {
        if (evento->type() == QEvent::Paint)
            QCoreApplication::exit(0);
        return QObject::eventFilter(alvo, evento);
    }
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    zelq::TAplicacao aplicacao(argc, argv);
    zelq::TFMain FMain;
    zelq::FCfgBalanca = new zelq::TFCfgBalanca(&FMain);
    TPrimeiraPintura filtro;
    FMain.installEventFilter(&filtro);
    FMain.show();
    return aplicacao.exec();
}
