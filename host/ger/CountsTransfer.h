// Moving the counts between their two stores: a counts file's rows into the table EFETIVO, and the
// table's rows into a counts file (efetivos-cds importar / exportar).
//
// ImportCounts copies every row of the file's dataset into the provider's table that the table lacks,
// in one transaction (the provider's save): a row whose key the table holds with the same values is
// there already and adds nothing, so a second import of the same file adds nothing; one whose key the
// table holds with other values is a conflict: listed, never written over. A row another writer adds
// meanwhile is a conflict too (the provider's RowsNotAdded). The file's dataset is the caller's, open
// with the file's rows; its fields are the screen's row (a field that a file of another version brought
// has no column and is not copied).
//
// ExportCounts reads every row of the table into the caller's dataset (closed, with the screen's
// fields) and writes it to the file as the screen writes its file (SavePacketToFile: atomic and
// durable). A file already at that path is not replaced: EFileError says so and nothing is written.
#pragma once

#include "host/sup/TableProvider.h"
#include "vcl/db/DBClient.h"

#include <vector>

struct TImportConflict {
    std::vector<Variant> InFile, InTable;  // one value per field; InTable empty: added meanwhile elsewhere
};

struct TImportResult {
    int Added = 0;
    int Present = 0;  // the same row was in the table already
    std::vector<TImportConflict> Conflicts;
};

TImportResult ImportCounts(TClientDataSet& fileRows, TTableProvider& provider);
int ExportCounts(TClientDataSet& rows, TTableProvider& provider, const String& fileName);
