// TTableProvider: a client dataset's rows in a table of the shared database (Provider.h).
//
// The table has a column for every field of the dataset, named as the field (letters, digits and '_'
// only: the names are the form definition's, never the user's), and a primary key over the dataset's
// KeyFields. While Active, the dataset's LoadFromFile and SaveToFile come here, with the name they were
// given (which names nothing here: the table is the store):
//
// LOAD. SELECT of the fields' columns, restricted by the dataset's Params (each parameter a column and
// the value its rows hold; none: every row), in the order the rows were first written (OrderBy: an
// increasing column of the table, SQLite's rowid). A restriction that finds no row while the table
// holds rows brings one other row too, so that the dataset is empty exactly when the table is: a caller
// that asks whether the store holds any row at all (as a file's emptiness is asked) reads the same
// answer from either store. That row lies outside the restriction, so a view and a duplicate test
// restricted to it never see it; it is never written back unless changed.
//
// SAVE. The dataset's change log (Delta), in order, in one transaction of Transaction over
// ADOConnection, each change by key:
//   - an insert: INSERT ... ON CONFLICT DO NOTHING; a key another writer took first adds nothing, its
//     row stays, and the key goes to the dataset's RowsNotAdded (as the file's merge reports it);
//   - an edit of a row under the same key: INSERT ... ON CONFLICT DO UPDATE, the whole row (the later
//     save wins, whether another writer changed the row or removed it);
//   - an edit that changed the key: the old key's row deleted, the new one inserted as an insert is;
//   - a delete: DELETE of the key's row, if there.
// Then the dataset's rows become the table's for its Params (the other writers' rows included), in the
// dataset's own order: its rows where they stood (as the table holds them now; one another writer
// removed is gone), then the rows it did not hold, in the table's order, as a file that no other host
// changed keeps the rows in the order of the working set; when that is what the dataset holds already
// (no other writer changed the date), the dataset is left as it is, its current row too, as a file save
// that found nothing to merge leaves it. Two
// writers never lose a row between them: each change is one statement on the key, the server's
// primary key decides which insert came first, and a transaction either commits every change or none.
//
// WHEN THE DATABASE IS AWAY. A save whose transaction does not commit (no connection, a session lost,
// the bound reached, a missing table) writes nothing: the dataset's rows stay as they are, and its
// changes are taken over by the provider (PendingCount), which writes them first at the next save or
// load of that dataset, so that emptying the dataset meanwhile (a load of another date) loses none. The
// save raises ERowsNotSaved, whose message tells the user that the rows were not saved and will be at
// the next save, the cause following it, the driver's text as detail. A missing table or a wrong
// statement names the table.
#pragma once

#include "host/sup/Conexoes.h"
#include "vcl/db/DBClient.h"
#include "vcl/db/Provider.h"

#include <map>
#include <memory>

class TADOIBQuery;

// The changes were not written; the provider keeps them for the next save.
class ERowsNotSaved : public EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

class TTableProvider : public TCustomProvider {
    VCL_CLASS(TTableProvider)
public:
    explicit TTableProvider(TComponent* AOwner);
    ~TTableProvider() override;

    bool Active() const { return FActive; }
    void SetActive(bool v) { FActive = v; }
    const String& TableName() const { return FTableName; }
    void SetTableName(const String& v);
    // The column that keeps the order in which rows were first written ("rowid" for SQLite).
    const String& OrderBy() const { return FOrderBy; }
    void SetOrderBy(const String& v);
    TADOConnection* ADOConnection() const { return FConnection; }
    void SetADOConnection(TADOConnection* v);
    TIBTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TIBTransaction* v);

    bool Serves() const override { return FActive; }
    bool HoldsRows(TClientDataSet& dataSet, const String& name) override;
    void LoadRows(TClientDataSet& dataSet, const String& name) override;
    void ApplyUpdates(TClientDataSet& dataSet, const String& name) override;

    // The changes of a dataset that a failed save left to write.
    int PendingCount(const TClientDataSet& dataSet) const override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // A prepared statement of the provider's, by its text (made once, kept).
    TADOIBQuery& Statement(const TClientDataSet& dataSet, const String& sql, bool reads);
    std::vector<std::vector<Variant>> ReadRows(TClientDataSet& dataSet);
    // The table's rows for the dataset's Params, in the dataset's order (see SAVE).
    std::vector<std::vector<Variant>> Reconciled(TClientDataSet& dataSet, const std::vector<std::vector<Variant>>& held,
                                                 std::vector<std::vector<Variant>> fresh) const;
    // Writes the changes in one transaction; the keys not added into notAdded. ERowsNotSaved (the
    // changes kept as pending) when they could not be written.
    void Write(TClientDataSet& dataSet, const std::vector<TUpdateRecord>& changes,
               std::vector<std::vector<Variant>>& notAdded);
    void CheckReady(const TClientDataSet& dataSet) const;

    bool FActive = false;
    String FTableName;
    String FOrderBy;
    TADOConnection* FConnection = nullptr;
    TIBTransaction* FTransaction = nullptr;
    std::map<String, std::unique_ptr<TADOIBQuery>> FStatements;
    std::map<const TClientDataSet*, std::vector<TUpdateRecord>> FPending;
};
