#include "app/uAplicacao.h"

#include "platform/Mensagens.h"

namespace zelq {

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(NomeAplicacao);
}

bool TAplicacao::notify(QObject* receptor, QEvent* evento) {
    bool tratado = false;
    ExecutarProtegido([&] { tratado = QApplication::notify(receptor, evento); });
    return tratado;
}

} // namespace zelq
