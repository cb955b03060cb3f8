/*
 * Builds the about text from the process's registered modules, one line for each after the title.
 */
#include "host/ger/Sobre.h"

#include "host/ger/GerConsts.h"

#include "vcl/rtl/Modules.h"

std::vector<TModuloCarregado> ModulosCarregados() {
    std::vector<TModuloCarregado> result;
    const std::vector<TLibModule*> modules = LibModuleList();  // registered last first
    // Walked backwards to list the first registered module first: C, B, A comes out as A, B, C.
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        result.push_back(TModuloCarregado{(*it)->Name, (*it)->FileName, (*it)->IsPackage});
    return result;
}

String TextoSobre(const String& titulo) {
    String text = Format(SLoadedModulesTitle, {titulo});
    for (const TModuloCarregado& m : ModulosCarregados()) text += Format(SLoadedModuleLine, {m.Nome, m.Arquivo});
    return text;
}
