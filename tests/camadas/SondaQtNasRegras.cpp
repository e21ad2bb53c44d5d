// As regras da janela não conhecem toolkit nenhum: nem um cabeçalho do Qt.
#include <QWidget>
