// The module of the data-access library, as packages that require "_db" find it.
#include "vcl/rtl/Modules.h"

static TModuleRegistrar DbModule("_db");
