// The row's fields read from the screen's own form definition, embedded here as the package embeds it
// (efv02600/CMakeLists.txt).
#include "efv02600/EfetivosLayout.h"

#include "vcl/classes/Reader.h"

#include <string_view>

extern const unsigned char EfetivosFormDefinition[];
extern const unsigned long EfetivosFormDefinitionSize;

namespace {

constexpr const char* DefinitionName = "TFRMEFETIVOS";

const TDfmObject* FindObject(const TDfmObject& object, const String& name) {
    if (object.Name == name) return &object;
    for (const TDfmObject& child : object.Children)
        if (const TDfmObject* found = FindObject(child, name)) return found;
    return nullptr;
}

}  // namespace

void AddEfetivosFields(TClientDataSet& dataSet) {
    static const TDfmObject fields = [] {
        const std::string_view text(reinterpret_cast<const char*>(EfetivosFormDefinition), EfetivosFormDefinitionSize);
        const TDfmObject form = ParseFormDefinition(text, DefinitionName);
        const TDfmObject* workingSet = FindObject(form, "cdsEfetivos");
        if (!workingSet) throw EReadError(String(DefinitionName) + ": cdsEfetivos");
        // A dataset of its own with the working set's fields alone: its events, provider and parameters
        // belong to the screen.
        TDfmObject only;
        only.Name = "cdsEfetivos";
        only.ClassName = "TClientDataSet";
        for (const TDfmObject& child : workingSet->Children)
            if (child.ClassName.size() > 5 && child.ClassName.ends_with("Field")) only.Children.push_back(child);
        return only;
    }();
    ReadComponent(fields, &dataSet, DefinitionName);
}
