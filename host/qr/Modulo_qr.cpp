// The module _qr. It holds no units of this system; it exists so that the packages that require it
// find it loaded and listed among the process's modules.
#include "vcl/rtl/Modules.h"

static TModuleRegistrar ThisModule("_qr");
