// The rows of a dataset as packed byte records, and the buffer that holds them (internal to _db).
//
// A ROW RECORD (all integers little-endian; no alignment: every read goes through memcpy):
//
//   | offset          | size       | content                                                          |
//   |-----------------|------------|------------------------------------------------------------------|
//   | 0               | 4          | u32 L: length of the whole record, these 4 bytes included         |
//   | 4               | ceil(F/8)  | bit i (byte i/8, bit i%8) set: field i has a value; spare bits 0  |
//   | 4 + ceil(F/8)   | per field  | one slot per field, in field order:                               |
//   |                 |            |   text:               u32, offset from the record's start where   |
//   |                 |            |                       its bytes end (start: the previous text's   |
//   |                 |            |                       end, the first text's start: FixedSize)     |
//   |                 |            |   float, date, time:  8 bytes, IEEE double (TDateTime's days)     |
//   |                 |            |   integer:            8 bytes, two's complement int64             |
//   |                 |            |   boolean:            1 byte, 0 or 1                              |
//   | FixedSize       | L-FixedSize| the texts' UTF-8 bytes, in field order, back to back              |
//
// A field without value has zero bytes in its slot and, for a text, no bytes. The effective-count row
// (3 short texts, a date-time, 4 doubles) takes 4 + 1 + 12 + 40 = 57 fixed bytes plus its texts.
//
// The same record is the row's form in memory and in the data packet (DataPacket.cpp), so saving,
// loading and copying move records as they are. A TRowStore keeps the records back to back in one
// TByteBuffer, with an index of each record's offset; an edited row that grew is written at the end and
// its old bytes counted as garbage, which a compaction reclaims when it outweighs the live bytes.
//
// SHARING. The buffer and the index may be shared with data packets and other stores (Data hands them
// out, SetData takes them: a whole-content copy costs two pointers). What keeps each side unchanged by
// the other's writes:
//   - the buffer only grows: a record once written is never written over while the buffer is shared
//     (an edit then writes the new record at the end); records that any side appends go after every
//     byte that any side refers to, so the sides never see each other's new records. A realloc that
//     moves the buffer moves it for every side at once (they share the buffer object and keep offsets);
//   - the index (each record's offset, and the key digests that Locate keeps: 4 bytes a row for each
//     key searched) is copied by the first change of a side that shares it, never the rows; the copy
//     has room for a few more rows, so the change that made it does not move it again;
//   - emptying, a compaction and taking other rows give the side a buffer and an index of its own.
// MEMORY HANDED ON. A large buffer block or index that nothing holds any more is kept, one of each per
// thread, and is the memory of the next large buffer or index made (NewRowIndex, CopyRowIndex,
// TByteBuffer::Reserve from empty): a load lets go of the rows it replaces as it makes rows of about
// the same size, and the screen lets go of a snapshot's index as the working set copies its own, so
// both write into memory that is mapped and warm. Only memory that no side refers to is handed on.
// All of this holds within one thread, as the datasets live.
#pragma once

#include "vcl/db/DB.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// A growable byte buffer whose new bytes are not zeroed (rows are written before anyone reads them).
// It lives on the heap (realloc), so that a buffer freed by one load or copy is the next one's memory.
class TByteBuffer {
public:
    TByteBuffer() = default;
    explicit TByteBuffer(size_t capacity) { Reserve(capacity); }
    ~TByteBuffer();
    TByteBuffer(const TByteBuffer&) = delete;
    TByteBuffer& operator=(const TByteBuffer&) = delete;

    uint8_t* Data() { return FData; }
    const uint8_t* Data() const { return FData; }
    size_t Size() const { return FSize; }
    size_t Capacity() const { return FCapacity; }
    void Reserve(size_t capacity);  // throws std::bad_alloc
    uint8_t* Grow(size_t count);  // size += count; the new bytes' address
    void Resize(size_t size);  // no initialisation of new bytes
    void Clear() { FSize = 0; }
    void ShrinkToFit();

private:
    uint8_t* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

inline uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t LoadU64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint16_t LoadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline double LoadF64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void StoreU64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void StoreU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void StoreF64(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
static_assert(std::endian::native == std::endian::little, "the row records are little-endian");

// Room reused from one encoded row to the next.
struct TEncodeScratch {
    std::vector<String> Texts;
    std::vector<uint64_t> Slots;
    std::vector<uint8_t> Bits;
};

// The kind of storage a field type takes.
enum class TColumnKind : uint8_t { Text, Double, Int, Bool };

struct TColumn {
    TFieldType Type = ftUnknown;
    TColumnKind Kind = TColumnKind::Text;
    int Size = 0;  // texts: at most this many characters
    uint32_t Slot = 0;  // offset of its slot in the record
    uint32_t PrevTextSlot = 0;  // texts: slot of the previous text, 0 for the first
};

// Where each field lives in a record, for one list of field types.
class TRowLayout {
public:
    TRowLayout() = default;
    TRowLayout(const std::vector<TFieldType>& types, const std::vector<int>& sizes);

    static bool CanStore(TFieldType type);
    int Count() const { return static_cast<int>(FColumns.size()); }
    const TColumn& Column(int i) const { return FColumns[i]; }
    uint32_t FixedSize() const { return FFixedSize; }
    bool SameStorage(const TRowLayout& other) const;  // same kinds in the same order

    static uint32_t Length(const uint8_t* row) { return LoadU32(row); }
    bool HasValue(const uint8_t* row, int i) const { return (row[4 + i / 8] >> (i % 8)) & 1u; }
    double Double(const uint8_t* row, int i) const { return LoadF64(row + FColumns[i].Slot); }
    int64_t Int(const uint8_t* row, int i) const { return static_cast<int64_t>(LoadU64(row + FColumns[i].Slot)); }
    bool Bool(const uint8_t* row, int i) const { return row[FColumns[i].Slot] != 0; }
    std::string_view Text(const uint8_t* row, int i) const {
        const TColumn& c = FColumns[i];
        uint32_t begin = c.PrevTextSlot ? LoadU32(row + c.PrevTextSlot) : FFixedSize;
        uint32_t end = LoadU32(row + c.Slot);
        return {reinterpret_cast<const char*>(row) + begin, end - begin};
    }
    Variant Value(const uint8_t* row, int i) const;

    // Encodes one value per column (already of the field's kind, or convertible: see AppendRecordValues)
    // into out, which is resized to the record.
    void Encode(std::span<const Variant> values, std::vector<uint8_t>& out) const;
    // The same, straight into a buffer's end: returns the record's offset in it.
    size_t EncodeInto(std::span<const Variant> values, TByteBuffer& out, TEncodeScratch& scratch) const;

    // Checks a record taken from outside (a file) against this layout: its length fits in `available`
    // and is at least FixedSize, text ends are in order within the record and the last one is its end,
    // no text is longer than 4 bytes per allowed character, a field without value has an empty text,
    // spare bits are 0 and booleans are 0 or 1. Returns an empty text when sound, else what is wrong.
    const char* Check(const uint8_t* row, size_t available) const;
    // Checks `count` records lying back to back in [begin, begin + size), which they must fill exactly,
    // and appends each one's offset (from `base`, the offset of `begin`) to offsets. Returns an empty
    // text when all are sound, else the fault, with `bad` the 0-based index of the faulty record (count
    // when the records do not fill the bytes).
    const char* CheckRecords(const uint8_t* begin, size_t size, uint64_t count, uint64_t base,
                             std::vector<uint64_t>& offsets, uint64_t& bad) const;
    // The same checks over records whose bytes arrive front to back (a file read piece by piece): each
    // call goes on over the records of [begin, stop) whose fixed part lies before `limit` (begin <=
    // limit <= stop; the checks read no more of a record), writing record i's offset (from `base`) to
    // out[i], which has room for `count`. The call with limit == stop ends the walk: Fault is then
    // empty when all `count` records are sound and fill the bytes exactly, else the fault, with Bad as
    // CheckRecords gives it; a walk that found a fault does nothing more.
    struct TRecordWalk {
        const uint8_t* Row = nullptr;  // the next record (null: begin)
        uint64_t Index = 0;  // its index
        const char* Fault = nullptr;  // null while the walk goes on
        uint64_t Bad = 0;
    };
    void WalkRecords(TRecordWalk& walk, const uint8_t* begin, const uint8_t* stop, const uint8_t* limit, uint64_t count,
                     uint64_t base, uint64_t* out) const;

    // The usual record of a layout of up to 8 fields and no boolean has every value: its bitmap is one
    // byte of ones, and only its lengths need checking. TQuickCheck holds what that takes; Sound says
    // whether a record is such a record and sound (false: not the usual record, or faulty: Check
    // decides), with its length. Texts: the number of text fields, for Sound's template argument.
    struct TQuickCheck {
        bool Possible = false;
        int Texts = 0;
        uint32_t Fixed = 0;
        uint32_t BitmapByte = 0;
        uint8_t Full = 0;
        uint32_t Slot[8] = {};
        uint32_t MaxBytes[8] = {};
    };
    // Inline, so that the walks over records keep what it returns in registers.
    TQuickCheck QuickCheck() const {
        TQuickCheck q;
        const int n = Count();
        q.Possible = !FHasBool && FNullBytes == 1 && FTexts.size() <= 8;
        q.Texts = static_cast<int>(FTexts.size());
        q.Fixed = FFixedSize;
        q.BitmapByte = 4;
        q.Full = static_cast<uint8_t>(n % 8 == 0 ? 0xFF : (1u << (n % 8)) - 1u);
        for (size_t t = 0; t < FTexts.size() && t < 8; ++t) {
            q.Slot[t] = FTexts[t].Slot;
            q.MaxBytes[t] = FTexts[t].MaxBytes;
        }
        return q;
    }
    template <int Texts>
    [[gnu::always_inline]] static bool Sound(const TQuickCheck& q, const uint8_t* row, size_t available,
                                             uint32_t& length) {
        if (available < q.Fixed) return false;
        length = Length(row);
        // Each text's end minus the previous one, unsigned: a text that ends before the previous one
        // wraps round to far more than any field allows, so one comparison covers both faults; and
        // the last end must be the record's end, so no end passes it.
        bool bad = (length < q.Fixed) | (length > available) | (row[q.BitmapByte] != q.Full);
        uint32_t prev = q.Fixed;
#pragma GCC unroll 8
        for (int t = 0; t < Texts; ++t) {
            const uint32_t end = LoadU32(row + q.Slot[t]);
            bad |= end - prev > q.MaxBytes[t];
            prev = end;
        }
        return !(bad | (prev != length));
    }

private:
    template <int Texts>
    void WalkRecordsOf(TRecordWalk& walk, const uint8_t* begin, const uint8_t* stop, const uint8_t* limit,
                       uint64_t count, uint64_t base, uint64_t* out) const;
    const char* CheckOne(const uint8_t* row, size_t available) const;  // Check, inlined in RowStore.cpp
    const char* CheckSlow(const uint8_t* row, size_t available) const;
    struct TTextCheck {
        uint32_t Slot;
        uint32_t MaxBytes;
        uint32_t Column;
    };
    std::vector<TColumn> FColumns;
    std::vector<TTextCheck> FTexts;  // the text columns, for Check
    uint32_t FNullBytes = 0;
    uint32_t FFixedSize = 4;
    uint32_t FLastTextSlot = 0;
    bool FHasBool = false;
};

// Letter case ignored for ASCII letters, without allocating (field names).
bool SameName(std::string_view a, std::string_view b);

// The byte length of the first `maxChars` characters of UTF-8 text (never inside a character).
size_t Utf8CutLength(std::string_view text, int maxChars);
// Letter-case folding of one code point, for comparisons without case (ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic); and whole texts compared that way.
Char FoldCase(Char c);
int CompareFolded(std::string_view a, std::string_view b);  // <0, 0, >0 by folded code points
bool StartsWithFolded(std::string_view text, std::string_view prefix);
String FoldText(std::string_view text);

// A digest of the values of a row's key fields, such that two keys that Locate finds equal have the
// same digest: texts by their bytes or, letter case ignored, by their folded code points (FoldCase);
// numbers, dates and integers by their value as a double (0 and -0 alike); no value as such.
class TKeyDigest {
public:
    void AddNull();
    void AddText(std::string_view text, bool fold);
    void AddNumber(double value);
    void AddBool(bool value);
    uint32_t Value() const { return static_cast<uint32_t>(FHash ^ (FHash >> 32)); }

private:
    void Mix(uint64_t v) {
        FHash = (FHash ^ v) * 0xFF51AFD7ED558CCDull;
        FHash ^= FHash >> 29;
    }
    uint64_t FHash = 0x9E3779B97F4A7C15ull;
};

// The digests of one key (fields, letter case folded or not) of every row, in row order.
struct TKeyColumn {
    std::vector<int> Fields;
    bool Fold = false;
    std::vector<uint32_t> Digests;
    uint64_t LastUse = 0;
};

// The order of a store's rows: each record's offset in the buffer, and the key columns kept beside it.
struct TRowIndex {
    std::vector<uint64_t> Offsets;
    std::vector<TKeyColumn> Keys;
    // Rows where a run of records lying back to back may end, ascending: row i may not lie where row
    // i-1 ends; between two of them (and before the first, after the last) each row does. A change
    // marks the rows whose neighbours it changed, so a save finds its pieces by looking at these rows
    // only, not at every row.
    std::vector<uint64_t> Breaks;
};

// Indexes are made through these, so that their memory is handed on (MEMORY HANDED ON above).
std::shared_ptr<TRowIndex> NewRowIndex();
// A copy with room for `extra` more rows in the offsets and the key digests, so that the change that
// made the copy does not move it again.
std::shared_ptr<TRowIndex> CopyRowIndex(const TRowIndex& index, size_t extra);

// Rows of a store handed out to be shared (RowStore.h: SHARING): the buffer, the index of the rows,
// the bytes of the records and whether they lie in row order back to back.
struct TSharedRows {
    std::shared_ptr<TByteBuffer> Buffer;
    std::shared_ptr<const TRowIndex> Index;
    size_t LiveBytes = 0;
    bool Contiguous = true;
};

class TRowStore {
public:
    explicit TRowStore(TRowLayout layout);

    const TRowLayout& Layout() const { return FLayout; }
    size_t Count() const { return FIndex->Offsets.size(); }
    const uint8_t* Row(size_t i) const { return FArena->Data() + FIndex->Offsets[i]; }
    size_t LiveBytes() const { return FLiveBytes; }
    size_t MemoryBytes() const;

    void Append(const uint8_t* record);
    void Insert(size_t position, const uint8_t* record);
    void Replace(size_t position, const uint8_t* record);
    void Erase(size_t position);
    void Clear();
    void Reserve(size_t rows, size_t bytes);
    // Appends from values (the loaders' fast path).
    void AppendValues(std::span<const Variant> values);

    // The rows as they stand, to be shared (SHARING above).
    TSharedRows Share() const;
    // Takes shared rows (already checked against this layout), dropping the ones held.
    void Adopt(const TSharedRows& rows);
    // Copies every record, in row order, to dst (LiveBytes() bytes), and gives each record's offset in
    // the copy (from `base`) when `offsets` is not null. Records that lie in order back to back are
    // copied at once.
    void CopyRecords(uint8_t* dst, uint64_t base = 0, std::vector<uint64_t>* offsets = nullptr) const;

    bool Contiguous() const { return FContiguous; }
    // Where the records lie when they lie back to back in row order (Contiguous): their first byte; else
    // nullptr.
    const uint8_t* ContiguousBytes() const { return FContiguous && Count() ? Row(0) : nullptr; }

    // The digest (TKeyDigest) of the key of each row, in row order: made at the first call for that key
    // and kept up to date with every change from then on, also by the stores that share the index. At
    // most four keys are kept; a fifth takes the place of the one used least recently.
    const std::vector<uint32_t>& KeyDigests(const std::vector<int>& fields, bool fold);
    uint32_t RowKeyDigest(const uint8_t* row, const std::vector<int>& fields, bool fold) const;

    // The runs of records that lie back to back, in row order: what a save writes, piece by piece.
    void Pieces(std::vector<std::pair<const uint8_t*, size_t>>& runs) const;

private:
    std::vector<uint64_t>& OwnOffsets();  // the index, copied first when it is shared
    // The key columns follow a change of the row at `position`.
    void KeysInserted(size_t position);
    void KeysReplaced(size_t position);
    void KeysErased(size_t position);
    bool BufferShared() const { return FArena.use_count() > 1; }
    // Breaks (TRowIndex) follow a row inserted or erased at `position`, or marked at `position`.
    void BreaksInserted(size_t position);
    void BreaksErased(size_t position);
    void MarkBreak(size_t position);
    void MakeCompactCopy();
    bool EndsAt(size_t offset) const;  // the last record ends at offset (or there is none)
    size_t Place(const uint8_t* record);  // copies a record to the buffer's end; its offset
    void MaybeCompact();

    TRowLayout FLayout;
    std::shared_ptr<TByteBuffer> FArena;
    std::shared_ptr<TRowIndex> FIndex;
    size_t FLiveBytes = 0;
    size_t FGarbage = 0;
    bool FContiguous = true;  // the records lie in row order, back to back, from the first one's offset
    TEncodeScratch FScratch;  // of AppendValues
};
