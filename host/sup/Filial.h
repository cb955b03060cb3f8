// The host's current branch (filial): its code and name, as the host's settings give them.
//
// The host sets the context once at start-up, before any screen opens; the screens read it through
// FiliProc and NomeFiliProc whenever they need it, and every call returns the same text until the host
// sets another context. Before the host sets one both read as empty texts.
#pragma once

#include "vcl/rtl/SysUtils.h"

void SetFilialContext(const String& code, const String& name);
String FiliProc();  // the current branch's code, as the host holds it (not adjusted, not trimmed)
String NomeFiliProc();  // the current branch's name
