/*
 * Registers the general module as _ger and returns that name.
 */
#include "host/ger/Geral.h"

#include "vcl/rtl/Modules.h"

static TModuleRegistrar ThisModule("_ger");

const char* NomeModuloGeral() { return "_ger"; }
