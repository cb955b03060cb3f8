// TClientDataSet: a dataset whose rows live in memory, with its whole content as a value (Data) and its
// file (SaveToFile, LoadFromFile) in the layer's binary data packet (layout: DataPacket.cpp).
//
// What the file and the copy guarantee:
// 1. SaveToFile writes every row that the dataset holds, whatever the filter text and whether the filter
//    is on; the filter governs only what is in view. A row being inserted or edited and not yet posted
//    is not written. An open dataset without rows gives a file that holds no rows.
// 2. SaveToFile replaces the whole earlier content of the file, atomically and durably: the packet is
//    built in memory, written to a temporary file in the folder of the file's final target (a symbolic
//    link is followed and stays a link), flushed to disk, renamed over the old file, and the folder
//    flushed (SaveFile.h: SaveFile::ReplaceFile). A failure at any step leaves the old file whole (and removes the
//    temporary file) and raises EFileError "Não foi possível gravar '<file>': <cause>". Only the folder's
//    flush failing after the rename is different: the file holds the new rows, and the dataset takes the
//    save as done (its change log and the file it last wrote, guarantee 6, are the new file's) before it
//    raises EFileUnconfirmed, so that the caller warns the user rather than reporting a failed save.
// 3. LoadFromFile replaces every row by exactly the rows of the file, field for field, in the file's
//    order. The whole file is read and checked first (size, every length and count, the checksum, every
//    record); a damaged or foreign file raises EDataPacketError naming the file and the fault, and
//    neither the dataset nor anything on disk is changed by that refusal. The file's fields are matched
//    to the persistent fields by name (in any order; a text longer than a field's Size is cut), and a
//    file written by another version of the row loads: a persistent field that the file lacks is
//    without value in every row; a field of the file that no persistent field is becomes a hidden
//    field made for the file (dynamic, not visible; its required flag kept for the file, not enforced),
//    which keeps its values with the rows, so that the next save writes them back as they were (a new
//    row leaves it without value); it goes when the dataset closes or loads a file without it. A file
//    whose field has another type than the persistent field of its name, or that has none of the
//    persistent fields, is refused naming the file and the field. A dataset without persistent fields
//    takes its fields from the file. Afterwards the dataset is open (an open one stays open, its filter
//    settings kept, the first row in view current; a pending insert or edit is cancelled first).
// 4. Data() is the whole content as a value: the fields and every row, whatever the filter (the pending
//    row excluded). SetData replaces every row of this dataset by the packet's (the same field rules as
//    LoadFromFile) and opens it; an empty packet closes it. The rows are shared, not copied: Data and
//    SetData cost the same whatever the number of rows, and the bytes of the rows are held once while
//    both sides hold them. A change on either side (insert, edit, delete, EmptyDataSet, a load, SetData,
//    a save's merge) leaves the other side's rows, filter and current row as they were; the side that
//    changes copies its index of the rows (8 bytes a row, and 4 for each key that Locate keeps) at its
//    first change, never the rows
//    (RowStore.h: SHARING). The change log of guarantee 6 sees a sharing dataset's posts and deletes as
//    any other's.
//
// 5. A file that LoadFromFile refused (its bytes read whole and found damaged or foreign) is never
//    silently replaced. The dataset remembers the refused file (its path and which file it was); the next
//    SaveToFile to that path first renames that file aside, beside it, as
//    "<name>.ilegivel-AAAAMMDD-HHMMSS" (with "-2", "-3" ... when that name is taken: SaveFile::KeepAside),
//    forgets it, and only then writes the new file; once the file's lock is given up it reports where
//    the old file went (OnKeptAside; without a handler, to Application's default handler for notices,
//    which shows KeptAsideText). The dataset itself shows nothing to the user. When the file at the path is no longer the one
//    refused (removed, or replaced by another), nothing is kept aside. A rename that fails raises EFileError and
//    nothing is written. A later LoadFromFile of that path that succeeds forgets it too. Each dataset remembers only
//    its own refusal.
//
// 6. Other writers of one file. Every SaveToFile of a path holds the file's lock (SaveFile.h) for the
//    whole save; a LoadFromFile takes none and never waits for a writer: saves replace the file by a
//    rename, so a load reads one whole version and never sees a save half done. A dataset with key
//    fields (SetKeyFields: names of fields that together identify a row) keeps a log of its own posts
//    and deletes since it last read or wrote a file (a load, a save, CreateDataSet, EmptyDataSet or
//    SetData start it again). When a save finds the file no longer as this dataset last read or wrote
//    it (one stat compared: device, inode, size, time), or finds a file where it read or wrote none, it
//    reads that file under the lock and applies the log on top, in order, matching rows by key:
//      - a row it inserted whose key the file already holds is not added: the file's row is kept and
//        the key is listed in RowsNotAdded();
//      - a row it edited replaces the file's row of that key, whether the other writer changed that
//        row or removed it (the later save wins for the whole row; what the user just typed is kept);
//        an edit that changed the key removes the old key's row and adds the new one, unless the file
//        holds the new key already (then listed as not added);
//      - a row it deleted is removed from the file's rows when there;
//      - every other row of the file stays as the file has it.
//    A file written by another version is matched as in guarantee 3: a field of it that the dataset
//    has neither as a persistent nor as a hidden field becomes a hidden field first (the dataset closes
//    and opens again with its rows and its log laid out with that field empty), so that the other
//    writer's values of it are kept.
//    The result is written and becomes the dataset's rows (the filter kept, the first row in view
//    current). A changed file refused by its bytes (damaged, of another layout) follows guarantee 5: it
//    is kept aside, the user told, and the dataset's rows are written; a file that vanished meanwhile
//    leaves the dataset's rows to be written. A changed file that a failed call kept from being read
//    fails the save (guarantee 7). Unchanged, a save costs what it cost: no read, no merge.
//    Without key fields a save replaces the file as in guarantee 2.
//
// 7. Damage is what the bytes say, never what a failed call says. An open, fstat, stat or read of the
//    file that fails (a failing disk, too many open files, a full quota ...; one that a signal
//    interrupts is made again) makes the load or the save raise EFileError with its cause ("Não foi
//    possível ler '<file>': erro de entrada e saída no disco"); the file stays where and as it is,
//    nothing is kept aside, and the load leaves the dataset as it was. A save whose merge (guarantee 6)
//    cannot read the other writer's file writes nothing and keeps its change log and the file it last
//    read or wrote, so the next save merges the same changes over that file again.
//
// 8. Another store. With a Provider that Serves (Provider.h), LoadFromFile and SaveToFile go to the
//    provider with the same name: it loads the rows for the dataset's Params and applies the change
//    log of guarantee 6 (Delta), then gives the dataset the store's rows (ProvideRows) and the keys it
//    could not add (RowsNotAdded), as the file's merge does. Without one, or with one that does not
//    serve, the file is the store as guarantees 1 to 7 say (LoadPacketFromFile, SavePacketToFile are
//    the file's own calls). StoreHolds is the store's answer to "is there anything to load":
//    FileExists of the file, or the provider's.
//
// Opening a client dataset needs rows from somewhere: CreateDataSet (empty, structure from the
// persistent fields), LoadFromFile or SetData; Open alone raises EDatabaseError.
#pragma once

#include "vcl/db/DB.h"
#include "vcl/db/Provider.h"
#include "vcl/rtl/SaveFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

enum TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };
VCL_ENUM(TDataPacketFormat, "dfBinary", "dfXML", "dfXMLUTF8")

// A data packet that cannot be taken: damaged, foreign, of an unknown version, or whose fields do not
// fit the dataset. The message names the file (or "os dados") and the fault.
class EDataPacketError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

struct TPacketImpl;
struct TPacketField;

// The whole content of a client dataset (its fields and rows) as a value; cheap to copy.
class TDataPacket {
public:
    TDataPacket();
    ~TDataPacket();
    TDataPacket(const TDataPacket&);
    TDataPacket& operator=(const TDataPacket&);

    bool IsEmpty() const;  // no fields: the Data of a closed dataset
    int FieldCount() const;
    String FieldName(int index) const;
    TFieldType FieldType(int index) const;
    int FieldSize(int index) const;
    int RecordCount() const;
    size_t ByteSize() const;  // bytes of the packet (without the file's checksum)

private:
    friend class TClientDataSet;
    explicit TDataPacket(std::shared_ptr<const TPacketImpl> impl);
    std::shared_ptr<const TPacketImpl> FImpl;
};

class TClientDataSet;
// A save kept a refused file aside (guarantee 5): the file saved, and the name the refused one went to.
using TKeptAsideEvent = std::function<void(TClientDataSet* Sender, const String& FileName, const String& AsideName)>;

class TClientDataSet : public TDataSet {
    VCL_CLASS(TClientDataSet)
public:
    explicit TClientDataSet(TComponent* AOwner);
    ~TClientDataSet() override;

    // Opens the dataset with the persistent fields' structure and no rows. EDatabaseError when it is
    // open already or has no persistent fields.
    void CreateDataSet();
    // Removes every row, in view or not; a pending insert or edit is cancelled first. The dataset stays
    // open.
    void EmptyDataSet();

    TDataPacket Data() const;
    void SetData(const TDataPacket& data);

    // Only dfBinary is written; the XML forms raise EDatabaseError. A closed dataset raises.
    // With a provider that serves, both go to it (guarantee 8).
    void SaveToFile(const String& fileName, TDataPacketFormat format = dfBinary);
    void LoadFromFile(const String& fileName);
    // The file's own save and load, whatever the provider.
    void SavePacketToFile(const String& fileName, TDataPacketFormat format = dfBinary);
    void LoadPacketFromFile(const String& fileName);
    // Whether LoadFromFile would find anything at fileName: the file exists, or the provider's answer.
    bool StoreHolds(const String& fileName);

    TCustomProvider* Provider() const { return FProvider; }
    void SetProvider(TCustomProvider* v);
    // Whether loads and saves go to the provider rather than to the file.
    bool UsesProvider() const { return FProvider && FProvider->Serves(); }
    // What the provider is asked for: each parameter a field and the value its rows hold.
    TParams* Params() const { return FParams.get(); }

    // For providers: the posts and deletes since the last load or save (Provider.h), how many there
    // are, the rows of the store (one value per field in field order) replacing every row (a pending
    // insert or edit is cancelled first; the dataset opens when closed; the change log starts again),
    // and the keys that the store did not add.
    std::vector<TUpdateRecord> Delta() const;
    // Every row held, in order, whatever the filter (the pending row excluded): one value per field.
    std::vector<std::vector<Variant>> RowValues() const;
    int ChangeCount() const { return static_cast<int>(FLog.size()); }
    // Posts and deletes that no store has taken yet: the change log of a dataset that a provider
    // serves, and what a failed save left with the provider. (The file's own log only serves its merge.)
    bool HasUnsavedChanges() const { return UsesProvider() && (!FLog.empty() || FProvider->PendingCount(*this) > 0); }
    void ProvideRows(const std::vector<std::vector<Variant>>& rows);
    void SetRowsNotAdded(std::vector<std::vector<Variant>> keys) { FNotAdded = std::move(keys); }
    // Whether field is one of the hidden fields that a file of another version brought (guarantee 3).
    bool IsHiddenFileField(const TField* field) const { return field && IsExtraField(field->FieldName()); }
    // Starts the change log again without touching the rows: a provider that took the changes over.
    void MergeChangeLog() { FLog.clear(); }

    // The fields that identify a row, separated by ';' (guarantee 6); empty: none.
    void SetKeyFields(const String& names) { FKeyFields = names; }
    const String& KeyFields() const { return FKeyFields; }
    // The rows that the last SaveToFile did not add because the file held their key already: the key
    // fields' values of each, in the order of KeyFields.
    const std::vector<std::vector<Variant>>& RowsNotAdded() const { return FNotAdded; }

    // Told once the file's lock is given up, whether the save then succeeded or not (guarantee 5).
    TKeptAsideEvent OnKeptAside;
    // What the user is told of it: "O arquivo '<file>' não pôde ser lido; ... guardado como '<aside>' ...".
    static String KeptAsideText(const String& fileName, const String& asideName);

protected:
    void InternalOpen() override;
    void RowChanging(const uint8_t* oldRecord, const uint8_t* newRecord) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Where a packet came from, for the messages that refuse it (their texts are made only then): a file,
    // or the data that SetData was given.
    struct TPacketSource {
        bool FromFile = false;
        String FileName;
    };
    // Replaces the rows with the packet's, opening the dataset when it is closed.
    void ApplyPacket(std::shared_ptr<const TPacketImpl> packet, const TPacketSource& source);
    // The packet's rows laid out for this dataset's fields (checked against them first); shared with
    // the packet when they are in this dataset's layout already.
    std::unique_ptr<TRowStore> RowsFromPacket(const TPacketImpl& packet, const TPacketSource& source) const;
    bool SameStructure(const TPacketImpl& packet) const;
    // The packet's records are in this dataset's layout as they are: the same fields in the same order,
    // no text wider than the field takes.
    bool SameLayout(const TPacketImpl& packet) const;
    std::shared_ptr<const TPacketImpl> FPending;  // the packet that InternalOpen takes
    std::unique_ptr<TRowStore> FPendingRows;  // its rows, when made before opening
    TPacketSource FPendingSource;
    bool FCreating = false;

    // The file that LoadFromFile refused last (guarantee 5), as it was then.
    struct TRefusedFile {
        String Path;  // absolute and normalised
        TFileIdentity Identity;
    };
    std::optional<TRefusedFile> FRefused;
    // LoadFromFile without the remembering; `identity` receives the identity of the file as it was
    // read, as soon as it is known (so also for a file then refused).
    void LoadPacketFile(const String& fileName, std::optional<TFileIdentity>& identity);
    // `read`: the refused file's identity as it was read; without it, that of the file at the path now.
    void RememberRefusedFile(const String& fileName, const std::optional<TFileIdentity>& read = std::nullopt);
    static String AbsolutePath(const String& fileName);
    String KeepRefusedFileAside(const String& fileName);  // where it went; empty: nothing kept aside

    // The change log of guarantee 6: each post or delete, with the key before (empty for an insert)
    // and the record after (empty for a delete).
    struct TChange {
        String OldKey, NewKey;
        std::vector<uint8_t> Record;
        bool Inserted = false;
        std::vector<Variant> OldKeyValues;  // the key before, as values (for a provider)
    };
    TCustomProvider* FProvider = nullptr;
    std::unique_ptr<TParams> FParams;
    String FKeyFields;
    std::vector<TChange> FLog;
    std::vector<std::vector<Variant>> FNotAdded;
    // The file as this dataset last read or wrote it.
    struct TBaseFile {
        String Path;  // absolute and normalised
        std::optional<TFileIdentity> Identity;
    };
    std::optional<TBaseFile> FBase;
    std::vector<int> KeyIndexes() const;
    String KeyOf(const uint8_t* record, const std::vector<int>& keys) const;
    void KeyInto(const uint8_t* record, const std::vector<int>& keys, String& key) const;  // into a reused text
    void ForgetLog();
    // Reads the file under the held lock and makes the dataset's rows the file's with the log applied.
    // False when the file cannot be taken (remembered as refused when it is there).
    bool MergeFromFile(const String& fileName);

    // Fields that a packet has and this dataset's own (persistent) fields lack: a file written by a
    // version whose row has more fields. They are kept beside the own fields as hidden fields made for
    // the packet (dynamic fields: they go when the dataset closes), so that their values stay with the
    // rows and the next save writes them back as they were; a new row leaves them without value. Their
    // structure as the packet had it (the required flag is written back, not enforced), in order.
    std::vector<TPacketField> FExtraFields;
    void InternalClose() override;
    bool HasOwnFields() const;
    bool IsExtraField(const String& name) const;
    // The packet's fields that none of the own fields is, in the packet's order.
    std::vector<TPacketField> UnknownFields(const TPacketImpl& packet) const;
    // The packet refused (EDataPacketError) when a field of it that an own field has is of another kind.
    void CheckOwnFieldKinds(const TPacketImpl& packet, const TPacketSource& source) const;
    // Makes the hidden fields (the dataset closed).
    void MakeExtraFields(const std::vector<TPacketField>& fields);
    // The fields of this dataset as a packet has them.
    std::vector<TPacketField> PacketFieldsOf() const;
    // Fields of another writer's packet that this dataset has neither as its own nor as hidden ones (a
    // later version wrote the file meanwhile): the dataset takes them as hidden fields, its rows and its
    // change log laid out anew with them empty, so that a merge keeps their values. EDataPacketError
    // when a field that an own field has is of another kind.
    void WidenFor(const TPacketImpl& packet, const TPacketSource& source);
};
