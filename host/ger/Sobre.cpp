#include "Sobre.h"

#include "Modules.h"

std::vector<TModuloCarregado> ModulosCarregados() {
    std::vector<TModuloCarregado> result;
    const std::vector<TLibModule*> modules = LibModuleList();  // registered last first
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        result.push_back(TModuloCarregado{(*it)->Name, (*it)->FileName, (*it)->IsPackage});
    return result;
}

String TextoSobre(const String& titulo) {
    String text = titulo + "\n\nMódulos carregados:\n";
    for (const TModuloCarregado& m : ModulosCarregados()) text += m.Nome + "  " + m.Arquivo + "\n";
    return text;
}
