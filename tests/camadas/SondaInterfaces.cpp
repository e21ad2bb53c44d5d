// As interfaces de balança não enxergam a janela.
#include "app/uFrmMain.h"
