// A configuração não enxerga as interfaces de balança.
#include "scale/uBalancaBase.h"
