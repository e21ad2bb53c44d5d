// As interfaces de balança não enxergam as regras da janela, que estão acima delas.
#include "janela/RegrasDaJanela.h"
