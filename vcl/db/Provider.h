// TCustomProvider: where a client dataset's rows come from and go to, when not its own file.
//
// A client dataset keeps its rows in memory and, left to itself, in a file: LoadFromFile reads the
// data packet, SaveToFile writes it (DBClient.h). Given a Provider that Serves, the same two calls go
// to the provider instead, with the same name, so that the code that loads and saves stays as it is
// whatever the store:
//   - LoadRows replaces every row of the dataset by the store's rows for the dataset's Params (a
//     provider may restrict what it loads by them: each parameter names a field and holds the value
//     the rows must have; without parameters, every row). The change log starts again.
//   - ApplyUpdates writes the dataset's changes since its last load or save (its Delta: each post and
//     delete in order, by key, with KeyFields naming the key) and then makes the dataset's rows what
//     the store holds for its Params, so that rows other writers saved meanwhile are in the dataset. A
//     change the store cannot take because another writer took its key first is not written: the
//     store's row stays, and the key is listed in RowsNotAdded, as the file's merge lists it. When the
//     store cannot be reached the changes are not written, the dataset's rows and its change log stay
//     as they were, and the exception says so: the next save writes them.
//   - HoldsRows says whether a load would find a store at all (a file that exists; a table always).
// A provider that does not Serve leaves the dataset to its file: the behaviour of a dataset without one.
//
// The delta as a provider reads it: every post and delete since the last load or save, in order.
//   ukInsert: OldKey empty, Values the row;  ukModify: OldKey the key before, Values the row after;
//   ukDelete: OldKey the key, Values empty.
// Keys hold the KeyFields' values in order; Values one value per field in field order.
#pragma once

#include "vcl/classes/Classes.h"
#include "vcl/rtl/Variants.h"

#include <vector>

class TClientDataSet;

enum TUpdateKind { ukModify, ukInsert, ukDelete };

struct TUpdateRecord {
    TUpdateKind Kind = ukInsert;
    std::vector<Variant> OldKey;
    std::vector<Variant> Values;
};

class TCustomProvider : public TComponent {
    VCL_CLASS(TCustomProvider)
public:
    explicit TCustomProvider(TComponent* AOwner) : TComponent(AOwner) {}

    // Whether the provider takes the dataset's loads and saves; false: the dataset's own file.
    virtual bool Serves() const { return false; }
    virtual bool HoldsRows(TClientDataSet& dataSet, const String& name);
    virtual void LoadRows(TClientDataSet& dataSet, const String& name);
    virtual void ApplyUpdates(TClientDataSet& dataSet, const String& name);
    // Changes of the dataset that a failed save left with the provider, to be written at the next save.
    virtual int PendingCount(const TClientDataSet&) const { return 0; }
};
