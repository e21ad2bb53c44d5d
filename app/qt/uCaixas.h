// As caixas de mensagem da janela: QMessageBox modal (os temporizadores seguem
// disparando por trás), mãe na janela principal. Só quem tem janela as instala.
#pragma once

class QWidget;

namespace zelq {

struct TPecasDaJanela;

// As caixas do Qt e o id nativo da janela principal (o que a PcScale recebe),
// nas peças que a partida da janela liga.
void CaixasDoQt(TPecasDaJanela& pecas);
// Janela principal: mãe das caixas e dos diálogos.
void DefinirJanelaPrincipal(QWidget* janela);
QWidget* JanelaPrincipal();

} // namespace zelq
