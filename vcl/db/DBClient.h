// TClientDataSet: a dataset whose rows live in memory, with its whole content as a value (Data) and its
// file (SaveToFile, LoadFromFile) in the layer's binary data packet (layout: DataPacket.cpp).
//
// What the file and the copy guarantee:
// 1. SaveToFile writes every row that the dataset holds, whatever the filter text and whether the filter
//    is on; the filter governs only what is in view. A row being inserted or edited and not yet posted
//    is not written. An open dataset without rows gives a file that holds no rows.
// 2. SaveToFile replaces the whole earlier content of the file, atomically and durably: the packet is
//    built in memory, written to a temporary file in the same folder, flushed to disk, renamed over the
//    old file, and the folder flushed. A failure at any step leaves the old file whole (and removes the
//    temporary file) and raises EFileError "Não foi possível gravar '<file>': <cause>".
// 3. LoadFromFile replaces every row by exactly the rows of the file, field for field, in the file's
//    order. The whole file is read and checked first (size, every length and count, the checksum, every
//    record); a damaged or foreign file raises EDataPacketError naming the file and the fault, and
//    neither the dataset nor anything on disk is changed by that refusal. The file's fields must match
//    the persistent fields by name and type (in any order; a text longer than a field's Size is cut);
//    otherwise the file is refused naming the file and the field. A dataset without persistent fields
//    takes its fields from the file. Afterwards the dataset is open (an open one stays open, its filter
//    settings kept, the first row in view current; a pending insert or edit is cancelled first).
// 4. Data() is the whole content as a value: the fields and every row, whatever the filter (the pending
//    row excluded). SetData replaces every row of this dataset by the packet's (the same field rules as
//    LoadFromFile) and opens it; an empty packet closes it. The packet's rows are shared until either
//    side changes, so a copy costs about one pass over the bytes.
//
// 5. A file that LoadFromFile refused (damaged, foreign, or unreadable, but there) is never silently
//    replaced. The dataset remembers the refused file (its path and which file it was); the next
//    SaveToFile to that path first renames that file aside, beside it, as
//    "<name>.ilegivel-AAAAMMDD-HHMMSS" (with "-2", "-3" ... when that name is taken), tells the user
//    through Application's dialogs (Message) where it went, and forgets it; only then is the new file
//    written. When the file at the path is no longer the one refused (removed, or replaced by another),
//    nothing is kept aside. A rename that fails raises EFileError and nothing is written. A later
//    LoadFromFile of that path that succeeds forgets it too. Each dataset remembers only its own refusal.
//
// Opening a client dataset needs rows from somewhere: CreateDataSet (empty, structure from the
// persistent fields), LoadFromFile or SetData; Open alone raises EDatabaseError.
#pragma once

#include "DB.h"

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
    void SaveToFile(const String& fileName, TDataPacketFormat format = dfBinary);
    void LoadFromFile(const String& fileName);

protected:
    void InternalOpen() override;

private:
    // How messages name where a packet came from: "O arquivo 'x'" / "serve" / "no arquivo", "Os dados" /
    // "servem" / "nos dados".
    struct TPacketSource {
        String Subject;
        String Serves;
        String Where;
    };
    // Replaces the rows with the packet's, opening the dataset when it is closed.
    // `offsets`: where each of the packet's records lies in its bytes.
    void ApplyPacket(std::shared_ptr<const TPacketImpl> packet, const TPacketSource& source,
                     std::vector<uint64_t> offsets);
    // The packet's rows laid out for this dataset's fields (checked against them first).
    std::unique_ptr<TRowStore> RowsFromPacket(const TPacketImpl& packet, const TPacketSource& source,
                                              std::vector<uint64_t> offsets) const;
    bool SameStructure(const TPacketImpl& packet) const;
    // The packet's records are in this dataset's layout as they are: the same fields in the same order,
    // no text wider than the field takes.
    bool SameLayout(const TPacketImpl& packet) const;
    std::shared_ptr<const TPacketImpl> FPending;  // the packet that InternalOpen takes
    std::unique_ptr<TRowStore> FPendingRows;      // its rows, when made before opening
    TPacketSource FPendingSource;
    std::vector<uint64_t> FPendingOffsets;
    bool FCreating = false;

    // The file that LoadFromFile refused last (guarantee 5), as it was then.
    struct TRefusedFile {
        String Path;  // absolute and normalised
        uint64_t Device = 0, Inode = 0, Size = 0;
        int64_t ModifiedNs = 0;
    };
    std::optional<TRefusedFile> FRefused;
    void LoadPacketFile(const String& fileName);  // LoadFromFile without the remembering
    void RememberRefusedFile(const String& fileName);
    static String AbsolutePath(const String& fileName);
    void KeepRefusedFileAside(const String& fileName);
};

// ---- test seam of the file writer ----------------------------------------------------------------------

// The steps of an atomic save, in order.
enum TFileWriteStep { fwCreate, fwWrite, fwSync, fwClose, fwRename, fwSyncFolder };

// When set, the writer calls it before each step; a non-zero errno value returned makes that step fail
// with that error. For fwWrite, `offset` is where the next write starts and `count` how many bytes it is
// about to write; the hook may lower `count` to make that write short (the writer then goes on from
// there, as it does after any short write). Tests use it to make a save fail part-way; empty: none.
using TFileWriteFault = std::function<int(TFileWriteStep step, uint64_t offset, size_t& count)>;
void SetFileWriteFault(TFileWriteFault fault);
