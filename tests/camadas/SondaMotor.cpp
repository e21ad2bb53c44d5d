// O motor não enxerga a configuração.
#include "settings/uCfgBalanca.h"
