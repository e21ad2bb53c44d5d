// Abaixo da janela ninguém enxerga o Qt: nem um cabeçalho de interface.
#include <QWidget>
