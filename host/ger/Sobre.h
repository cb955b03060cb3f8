// Unit Sobre: what the host's about box shows, without the box itself. The host's Qt dialog lists
// these lines; tests read them headless.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <vector>

struct TModuloCarregado {
    String Nome;  // "_sup", "PKG_EFV02600"
    String Arquivo;  // full path of its shared object (of the program, for the executable)
    bool Pacote = false;
};

// The modules loaded in the process, in the order in which they were registered (the program and the
// class library first, the packages last).
std::vector<TModuloCarregado> ModulosCarregados();

// The about text: a title line, then one line per module "nome  arquivo", in the order above.
String TextoSobre(const String& titulo);
