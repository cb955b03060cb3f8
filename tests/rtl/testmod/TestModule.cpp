// A library that declares its module the way every library of the layer does; the tests load and unload
// it with dlopen and look at what it registered.
#include "vcl/rtl/Modules.h"

static TModuleRegistrar ThisModule(RTL_TEST_MODULE_NAME);

extern "C" TLibModule* RtlTestModule() { return &ThisModule.Module(); }
