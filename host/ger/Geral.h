// Unit Geral: the general module _ger as a whole. It registers the module (ThisModule in Geral.cpp);
// its parts are the data module (DBGeral.h) and the about data (Sobre.h).
#pragma once

#include "vcl/rtl/SysUtils.h"

// The name under which the general module is listed among the process's modules: "_ger".
const char* NomeModuloGeral();
