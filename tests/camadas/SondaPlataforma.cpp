// A plataforma não enxerga o motor.
#include "protocol/ZelqBAL.h"
