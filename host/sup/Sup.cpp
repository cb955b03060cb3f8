// The module _sup: the support library registers itself once in the process's module list.
#include "vcl/rtl/Modules.h"

static TModuleRegistrar ThisModule("_sup");
