// The data packet in memory and its file (internal to _db; layout at the top of DataPacket.cpp).
#pragma once

#include "vcl/db/DBClient.h"
#include "vcl/db/RowStore.h"

struct TPacketField {
    String Name;
    TFieldType Type = ftUnknown;
    int Size = 0;
    uint8_t Flags = 0;  // bit 0: required
};

struct TPacketImpl {
    std::vector<TPacketField> Fields;
    TRowLayout Layout;  // of the packet's fields, in the packet's order
    // The records: in a buffer of their own read from a file (with the header and the checksum around
    // them), or the rows of a dataset shared as they lie (Data; RowStore.h: SHARING).
    TSharedRows Rows;
    uint64_t RowCount = 0;
    size_t PacketSize = 0;  // bytes of the packet without the checksum
    const uint8_t* Record(size_t i) const { return Rows.Buffer->Data() + Rows.Index->Offsets[i]; }
};

// The packet of a dataset's rows with the fields' structure, sharing the rows (no byte is copied).
std::shared_ptr<TPacketImpl> SharePacket(std::vector<TPacketField> fields, const TRowStore& rows);
// Reads and checks a whole file: EFileError when it cannot be read, EDataPacketError when it is
// damaged or foreign; both name the file. One open, one fstat, reads of 128 KiB pieces each checked as
// it arrives; `identity`, when given, receives the identity of the file as read as
// soon as it is known, so also when its content is then refused.
std::shared_ptr<TPacketImpl> ReadPacketFile(const String& path, std::optional<TFileIdentity>* identity = nullptr);
// Checks the bytes of a packet file held in memory (what ReadPacketFile does after reading).
std::shared_ptr<TPacketImpl> ParsePacket(std::shared_ptr<TByteBuffer> bytes, const String& path);
// A packet's bytes lie in pieces held elsewhere: TFilePiece (vcl/rtl/SaveFile.h), the pieces that a save
// writes as they lie.

// CRC-32C (Castagnoli; initial value and final xor 0xFFFFFFFF), by the processor's CRC instruction when
// it has one, else by tables; Crc32cSoftware always by tables.
uint32_t Crc32c(const uint8_t* data, size_t size);
uint32_t Crc32cSoftware(const uint8_t* data, size_t size);
// How the sums are computed: the best way the processor has (512-bit folding by carry-less
// multiplication; else 256-bit folding beside streams of the CRC instruction; else the CRC instruction
// on streams side by side; else tables), or another one (Fold256: the 256-bit way where the processor
// has it, also beside the 512-bit one). Every way gives the same sums and, for a
// file, the same checks in the same order; tests force each way in turn, so that all are exercised
// on any machine.
enum class TCrcMethod { Best, Fold256, Instruction, Tables };
void ForceCrcMethod(TCrcMethod method);
// The way the sums run now, in words ("512-bit fold", "instruction streams", ...), for reports.
const char* CrcWayName();
// The file's checksum: the CRC-32C of each third of the bytes (cut at A = size/3 rounded down to a
// multiple of 8: [0, A), [A, 2A), [2A, size)), so that three independent streams compute it at once.
struct TPacketChecksum {
    uint32_t Part[3];
    friend bool operator==(const TPacketChecksum&, const TPacketChecksum&) = default;
};
TPacketChecksum PacketChecksum(const uint8_t* data, size_t size);
// The same for bytes that lie in several pieces, taken one after the other.
TPacketChecksum PacketChecksum(std::span<const TFilePiece> pieces);
void StoreChecksum(uint8_t* at, const TPacketChecksum& sum);
TPacketChecksum LoadChecksum(const uint8_t* at);
inline constexpr size_t PacketChecksumSize = 12;

// The packet file of the rows (every row, in row order) with the fields' structure, ready to be written:
// its header and field table in a buffer of their own, the records in the pieces in which the rows keep
// them (never copied together first), the checksum computed over all the pieces. It refers to the
// rows' bytes: write it before they change.
struct TPacketFile {
    std::vector<uint8_t> Head;
    std::vector<TFilePiece> Records;
    uint8_t Checksum[PacketChecksumSize];
};
std::unique_ptr<TPacketFile> PreparePacketFile(std::vector<TPacketField> fields, const TRowStore& rows);
void WritePacketFile(const String& path, const TPacketFile& file);
// Replaces the file at path by the pieces' bytes, in order, atomically and durably; EFileError naming
// the file and the cause on failure, the old file left whole.
void WriteFileAtomically(const String& path, std::span<const TFilePiece> pieces);
