/*
 * Builds the Qt application object and its safety net for errors. The constructor collects what
 * the window needs (message boxes, timer source, dialog opener), hands it to a start-up object
 * kept as a member, then loads Qt's own translations. From then on events go through notify, which
 * reports an escaping exception and answers false.
 */
#include "app/qt/uAplicacao.h"

#include "app/qt/uCaixas.h"
#include "app/qt/uFrmCfgBalanca.h"
#include "app/qt/uTemporizadorQt.h"
#include "platform/Mensagens.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace zelq {

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(NomeAplicacao);
    TPecasDaJanela pecas;
    CaixasDoQt(pecas);
    pecas.relogio = &ArmadorQt();
    pecas.abrirDialogo = [] { TFCfgBalanca::Abrir(); };
    fPartida = std::make_unique<TPartidaDaJanela>(pecas);
    InstalarTraducoesDoQt(*this);
}

bool InstalarTraducoesDoQt(QCoreApplication& aplicacao) {
    auto* traducao = new QTranslator(&aplicacao);
    if (!traducao->load("qtbase_pt_BR", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The application already owns the translator as its parent, so without this delete a
        // failed load would keep it until exit.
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
