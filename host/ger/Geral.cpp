#include "Geral.h"

#include "Modules.h"

static TModuleRegistrar ThisModule("_ger");

const char* NomeModuloGeral() { return "_ger"; }
