// As caixas de mensagem da janela: QMessageBox modal (os temporizadores seguem
// disparando por trás), mãe na janela principal. Só quem tem janela as instala.
#pragma once

class QWidget;

namespace zelq {

// Põe as caixas do Qt como exibidor padrão e a janela principal como dona do id
// nativo que a PcScale recebe.
void InstalarCaixasDoQt();
// Janela principal: mãe das caixas e dos diálogos.
void DefinirJanelaPrincipal(QWidget* janela);
QWidget* JanelaPrincipal();

} // namespace zelq
