// TADOIBQuery: an SQL query over the host's shared database, and its persistent fields.
//
// THE QUERY IS ITS OWN DATASET. TADOIBQuery derives from TDataSet: its rows are the result of its SQL,
// fetched whole at Open (a client-side copy), so a data source binds to the query itself
// (`DataSet = qryServ` in a form definition) and Locate, FieldByName, the grid and the search list work
// on it like on any dataset. Query() returns the query itself, for code written as qry->Query()->...
//
// SQL AND PARAMETERS. SQL is a list of lines; with ParamCheck (the default) every change of the text
// parses its parameters (":P_CDFILIAL"; not inside quotes or comments, not "::" - see SqlSupport.h) into
// Params: a parameter already there keeps its type and value, new ones start without a value, the ones
// the text no longer names go. A definition's `Params = < item ... end >` (also spelt `Parameters`)
// then sets their types. ParamByName finds one by name, letter case ignored (EDatabaseError naming the
// parameter and the query when it is not there). The values are always bound to the statement by
// position, never put into the text: a parameter of type ftString binds as text, ftDate/ftDateTime as a
// local QDateTime (the wall-clock value, see SqlSupport.h), ftInteger, ftFloat and ftBoolean as such,
// ftUnknown by the kind of its value; a parameter without value binds NULL. With ParamCheck false the
// text goes to the database unchanged and nothing is bound.
//
// OPEN AND CLOSE. Open runs the statement over ADOConnection's database (opening the connection when it
// is closed) and loads every row (ADOMaxRecords > 0 stops after that many). The statement is prepared
// once and kept across Close and Open; it is prepared again only when the SQL text, the connection, or
// the connection's session (a reconnect) changed. PrepareCount() counts the preparations.
//
// READ STRAIGHT FROM THE ENGINE. On a PostgreSQL or SQLite connection the statement runs through the
// engine's own client library on the handle that the QtSql driver holds (libpq: PQprepare once, then
// PQexecPrepared with the values as text, the result read as text; SQLite: one prepared statement,
// reset and bound again for every run), and each value is converted to its field's kind in place.
// The values are exactly those that reading through QtSql gives: the same conversions of numbers,
// dates and texts, the same NULLs, the same field types for a result without persistent fields and
// the same declared lengths (SQLite's renamed columns aside, see TEXT SIZES); pairs of column type and field kind that
// are not the common ones go through the value QtSql's driver would have made. Any other driver, or DirectAccess false,
// reads through QtSql. The fields: the persistent ones (children of the query in a definition,
// TADOIBStringField/TADOIBDateTimeField or any field class) each take the result column of its FieldName, letter case
// ignored; a persistent field without such a column is an error. Without persistent fields, one field is made per
// result column (text, integer, float, boolean or date-time, from the driver's column type; SQLite reports every text
// column, dates included, as text) and dropped again at Close.
//
// TEXT SIZES. A text field keeps at most Size characters. The query's own text fields (a
// TADOIBStringField whose definition gives no Size, and the fields made per column) take their Size
// from the result column at every Open, so that the query never cuts what the database holds: the
// column's declared length where the driver tells it (PostgreSQL: varchar(n) and char(n)); for SQLite,
// which tells none, the length in the declared type of the table column that the result column comes
// from ("VARCHAR(60)" is 60; read from the table once per prepared statement through QtSql, where a
// renamed column names no table column; the statement's declared column type when read directly);
// else, for a computed column or a type without a length, the longest value read, and at least 20. A Size that the
// definition gives (or SetGivenSize) is kept and cuts longer values; so does any other field class. Date-time fields
// read QDateTime values and the stored text forms of SQLite exactly: a date at midnight becomes an integral TDateTime,
// equal to EncodeDate of its day. Close drops the rows. A database error raises EDatabaseError "Erro ao abrir a
// consulta <name>: <the driver's message>" and leaves the query closed.
//
// A LOST CONNECTION. When a read fails because the session is gone (the server restarted or failed
// over, the network dropped it), Open closes the connection, opens it again and runs the statement
// once more: a read is safe to run twice, and the user notices nothing but a moment. Read through
// libpq, a session is gone when libpq says the connection is bad, or by the same SQLSTATEs that QtSql
// reports (class 08, 57P01 to 57P03, none at all). When the connection cannot be made again, or a
// statement reaches the connection's bound (no answer, a lock held elsewhere), the failure is an outage
// (TADOConnection::Unavailable: one EDatabaseUnavailable "A conexão com o banco de dados foi perdida e
// não pôde ser refeita; tente de novo em instantes." or the bound's message, the driver's text as its
// detail, then silent aborts until a statement succeeds), and the connection is left closed when the
// session was lost or given up: the next Open connects anew. A text parameter holding NUL is refused
// before any driver sees it.
//
// WRITES. ExecSQL runs a statement that writes, with the same binding, and returns the rows it touched;
// it never reruns. The query's Transaction (TIBTransaction, on the same connection) groups writes into
// one transaction (Conexoes.h). A key already taken raises EKeyViolation.
//
// THE BACK ENDS. The statements of QtSql, libpq and SQLite's C interface live in a file each
// (ADOIBQueryEngines.h): this file holds the component.
//
// ACCEPTED SETTINGS. The form definition's settings are published so that the screens' definitions
// read as they stand: ADOCacheSize, ADOCursorLocation, ADOCursorType, ADOLockType, ADOEnableBCD,
// ADOExecuteOptions, ADOFiltered, ADOMarshalOptions, ADOPrepared (the statement is always prepared),
// CachedUpdates, ObjectView and Constraints are kept as given and change nothing: the result is always
// a complete client-side, read-only copy. DataBase and Transaction (TIBDatabase/TIBTransaction) are
// resolved and kept; the ADOConnection group is the one that takes effect (Conexoes.h), and Transaction
// groups the query's writes.
#pragma once

#include "host/sup/Conexoes.h"
#include "vcl/db/DB.h"

#include <memory>

class TQueryStatement;
struct TQueryError;

enum TCursorLocation { clUseServer, clUseClient };
VCL_ENUM(TCursorLocation, "clUseServer", "clUseClient")
enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
VCL_ENUM(TCursorType, "ctUnspecified", "ctOpenForwardOnly", "ctKeyset", "ctDynamic", "ctStatic")
enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
VCL_ENUM(TADOLockType, "ltUnspecified", "ltReadOnly", "ltPessimistic", "ltOptimistic", "ltBatchOptimistic")
enum TExecuteOption { eoAsyncExecute, eoAsyncFetch, eoAsyncFetchNonBlocking, eoExecuteNoRecords };
VCL_ENUM(TExecuteOption, "eoAsyncExecute", "eoAsyncFetch", "eoAsyncFetchNonBlocking", "eoExecuteNoRecords")
using TExecuteOptions = TSet<TExecuteOption>;
enum TMarshalOption { moMarshalAll, moMarshalModifiedOnly };
VCL_ENUM(TMarshalOption, "moMarshalAll", "moMarshalModifiedOnly")

// One check constraint of a dataset's Constraints collection; kept as given.
class TCheckConstraint : public TCollectionItem {
    VCL_CLASS(TCheckConstraint)
public:
    explicit TCheckConstraint(TCollection* collection) : TCollectionItem(collection) {}
    const String& CustomConstraint() const { return FCustomConstraint; }
    void SetCustomConstraint(const String& v) { FCustomConstraint = v; }
    const String& ErrorMessage() const { return FErrorMessage; }
    void SetErrorMessage(const String& v) { FErrorMessage = v; }
    const String& FromDictionary() const { return FFromDictionary; }
    void SetFromDictionary(const String& v) { FFromDictionary = v; }
    const String& ImportedConstraint() const { return FImportedConstraint; }
    void SetImportedConstraint(const String& v) { FImportedConstraint = v; }

private:
    String FCustomConstraint, FErrorMessage, FFromDictionary, FImportedConstraint;
};
using TCheckConstraints = TOwnedCollection<TCheckConstraint>;

// The query's persistent field classes: a text and a date-time column of the result.
class TADOIBStringField : public TStringField {
    VCL_CLASS(TADOIBStringField)
public:
    explicit TADOIBStringField(TComponent* AOwner) : TStringField(AOwner) {}
    // A Size of its own (published as Size); without one the query sets Size from the column.
    void SetGivenSize(int v) {
        FSizeGiven = true;
        SetSize(v);
    }
    bool SizeGiven() const { return FSizeGiven; }

private:
    bool FSizeGiven = false;
};

class TADOIBDateTimeField : public TDateTimeField {
    VCL_CLASS(TADOIBDateTimeField)
public:
    explicit TADOIBDateTimeField(TComponent* AOwner) : TDateTimeField(AOwner) {}
};

class TADOIBQuery : public TDataSet {
    VCL_CLASS(TADOIBQuery)
public:
    explicit TADOIBQuery(TComponent* AOwner);
    ~TADOIBQuery() override;

    // The dataset that holds the rows: the query itself.
    TADOIBQuery* Query() { return this; }

    // Runs the statement for what it does, not for rows (INSERT, UPDATE, DELETE ...), with the
    // parameters bound as Open binds them, and returns the rows it inserted, changed or removed. The
    // query's rows and state are not touched. Inside Transaction's transaction the statement is part of
    // it; without one it commits on its own. It is never run twice: a session lost during it raises
    // the outage (TADOConnection::Unavailable) and leaves the retry to the caller, who knows what a
    // second run would do. A key already taken raises EKeyViolation; any other failure
    // EDatabaseError "Erro ao executar o comando <name>: <the driver's message>".
    int ExecSQL();

    TStrings* SQL() const { return FSQL.get(); }
    TParams* Params() const { return FParams.get(); }
    TParam& ParamByName(const String& name) const;
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool v);

    TADOConnection* ADOConnection() const { return FConnection; }
    void SetADOConnection(TADOConnection* v);
    TIBDatabase* DataBase() const { return FDataBase; }
    void SetDataBase(TIBDatabase* v);
    TIBTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TIBTransaction* v);

    int ADOCacheSize() const { return FCacheSize; }
    void SetADOCacheSize(int v) { FCacheSize = v; }
    TCursorLocation ADOCursorLocation() const { return FCursorLocation; }
    void SetADOCursorLocation(TCursorLocation v) { FCursorLocation = v; }
    TCursorType ADOCursorType() const { return FCursorType; }
    void SetADOCursorType(TCursorType v) { FCursorType = v; }
    TADOLockType ADOLockType() const { return FLockType; }
    void SetADOLockType(TADOLockType v) { FLockType = v; }
    bool ADOEnableBCD() const { return FEnableBCD; }
    void SetADOEnableBCD(bool v) { FEnableBCD = v; }
    TExecuteOptions ADOExecuteOptions() const { return FExecuteOptions; }
    void SetADOExecuteOptions(TExecuteOptions v) { FExecuteOptions = v; }
    bool ADOFiltered() const { return FADOFiltered; }
    void SetADOFiltered(bool v) { FADOFiltered = v; }
    TMarshalOption ADOMarshalOptions() const { return FMarshalOptions; }
    void SetADOMarshalOptions(TMarshalOption v) { FMarshalOptions = v; }
    int ADOMaxRecords() const { return FMaxRecords; }  // 0: every row
    void SetADOMaxRecords(int v) { FMaxRecords = v < 0 ? 0 : v; }
    bool ADOPrepared() const { return FADOPrepared; }
    void SetADOPrepared(bool v) { FADOPrepared = v; }
    bool CachedUpdates() const { return FCachedUpdates; }
    void SetCachedUpdates(bool v) { FCachedUpdates = v; }
    bool ObjectView() const { return FObjectView; }
    void SetObjectView(bool v) { FObjectView = v; }
    TCheckConstraints* Constraints() const { return FConstraints.get(); }

    // How many times the statement has been prepared (tests and benchmarks observe the reuse).
    int PrepareCount() const { return FPrepareCount; }
    // Whether the rows are read through the engine's own client library when the connection's driver
    // gives its handle (PostgreSQL, SQLite); false: always through QtSql. A change takes effect at the
    // next preparation.
    bool DirectAccess() const { return FDirectAccess; }
    void SetDirectAccess(bool v);
    // Whether the statement prepared now runs through the engine's client library.
    bool ReadsDirectly() const;
    // The text as it goes to the driver: the parameters replaced by '?'.
    const String& PreparedText() const { return FPreparedText; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TADOConnection;
    // Drops the prepared statement; sessionLost: the session it was prepared on is gone, so nothing is
    // said to the server about it.
    void ReleaseStatement(bool sessionLost = false);
    void SQLChanged();
    // Prepares when needed; a failure is put into failure.
    void Prepare(TQueryError& failure);
    // Prepares, binds and runs the statement; false with the engine's error when it fails.
    bool Execute(TQueryError& error);
    // EDatabaseError when a text parameter holds a NUL.
    void CheckParamValues() const;
    // Raises what a failed run means: an outage (the connection's Unavailable) or the query's error.
    [[noreturn]] void RaiseFailure(const TQueryError& error, bool writing = false);
    [[noreturn]] void OpenError(const String& message) const;

    std::unique_ptr<TStrings> FSQL;
    std::unique_ptr<TParams> FParams;
    bool FParamCheck = true;
    String FDriverText;  // the text for the driver, after the parameters were replaced
    std::vector<String> FParamOrder;  // the parameter bound to each '?', in order
    TADOConnection* FConnection = nullptr;
    TIBDatabase* FDataBase = nullptr;
    TIBTransaction* FTransaction = nullptr;

    std::unique_ptr<TQueryStatement> FStatement;
    String FPreparedText;
    TADOConnection* FPreparedOn = nullptr;
    unsigned FPreparedGeneration = 0;
    int FPrepareCount = 0;
    bool FDirectAccess = true;

    int FCacheSize = 1;
    TCursorLocation FCursorLocation = clUseClient;
    TCursorType FCursorType = ctKeyset;
    TADOLockType FLockType = ltReadOnly;
    bool FEnableBCD = false;
    TExecuteOptions FExecuteOptions;
    bool FADOFiltered = false;
    TMarshalOption FMarshalOptions = moMarshalAll;
    int FMaxRecords = 0;
    bool FADOPrepared = false;
    bool FCachedUpdates = false;
    bool FObjectView = false;
    std::unique_ptr<TCheckConstraints> FConstraints;
};
