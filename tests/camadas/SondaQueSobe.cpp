// Uma unidade do motor que inclui a camada de cima (a interface de balança): o
// build tem de recusá-la, porque o motor não enxerga as pastas de cima.
#include "protocol/ZelqBAL.h"
#include "scale/uBalancaBase.h"
