#include "host/sup/Filial.h"

// All access happens on the user-interface thread; the context is plain process state.
namespace {
String& CurrentCode() {
    static String code;
    return code;
}
String& CurrentName() {
    static String name;
    return name;
}
}  // namespace

void SetFilialContext(const String& code, const String& name) {
    CurrentCode() = code;
    CurrentName() = name;
}

String FiliProc() { return CurrentCode(); }
String NomeFiliProc() { return CurrentName(); }
