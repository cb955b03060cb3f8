// The module of the data-access library, as packages that require "_db" find it.
#include "Modules.h"

static TModuleRegistrar DbModule("_db");
