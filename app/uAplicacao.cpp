#include "app/uAplicacao.h"

#include "platform/Mensagens.h"

namespace zelq {

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(NomeAplicacao);
}

bool TAplicacao::notify(QObject* receptor, QEvent* evento) {
    // Caminho de todo evento: try/catch direto, sem embrulhar em std::function.
    try {
        return QApplication::notify(receptor, evento);
    } catch (...) {
        RelatarExcecaoAtual();
        return false;
    }
}

} // namespace zelq
