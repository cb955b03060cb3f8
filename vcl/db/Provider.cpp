#include "vcl/db/Provider.h"

#include "vcl/classes/TypInfo.h"
#include "vcl/db/DBClient.h"

VCL_PUBLISHED(TCustomProvider, TComponent) {}

// The base serves nothing: what a dataset does without a provider, its file.
bool TCustomProvider::HoldsRows(TClientDataSet&, const String& name) { return FileExists(name); }
void TCustomProvider::LoadRows(TClientDataSet& dataSet, const String& name) { dataSet.LoadPacketFromFile(name); }
void TCustomProvider::ApplyUpdates(TClientDataSet& dataSet, const String& name) {
    dataSet.SavePacketToFile(name, dfBinary);
}
