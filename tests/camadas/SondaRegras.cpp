// As regras da janela não enxergam a janela do Qt, que as desenha.
#include "app/uFrmMain.h"
