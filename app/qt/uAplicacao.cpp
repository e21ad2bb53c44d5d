#include "app/qt/uAplicacao.h"

#include "app/qt/uCaixas.h"
#include "app/qt/uFrmCfgBalanca.h"
#include "app/qt/uTemporizadorQt.h"
#include "platform/Mensagens.h"
#include "scale/uBalancaSerial.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace zelq {

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(NomeAplicacao);
    InstalarCaixasDoQt();
    // Os temporizadores (visor, monitoração) contam no laço de eventos da janela.
    InstalarArmadorDeTemporizadores(&ArmadorQt());
    // "Abrir CFG" da interface "Serial" abre o diálogo, que é desta camada.
    TBalancaSerial::DefinirDialogo([] { TFCfgBalanca::Abrir(); });
    InstalarTraducoesDoQt(*this);
}

bool InstalarTraducoesDoQt(QCoreApplication& aplicacao) {
    auto* traducao = new QTranslator(&aplicacao);
    if (!traducao->load("qtbase_pt_BR", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traducao;
        return false;
    }
    return QCoreApplication::installTranslator(traducao);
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
