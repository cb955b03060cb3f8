// Packed row records and the store that keeps them (layout: RowStore.h).
#include "vcl/db/RowStore.h"
#include "vcl/db/DBConsts.h"

#include "vcl/rtl/Utf8.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// ---- TByteBuffer -----------------------------------------------------------------------------------------

// The block of the large buffer freed last is kept (one per thread) for the next large buffer made
// from nothing (RowStore.h: MEMORY HANDED ON): a load reads the file into the block that the rows it
// replaces have just let go of. The block is a plain value, which stays valid to read while the thread
// ends; its keeper frees it then and marks it gone, so that a buffer freed later (by a static object's
// destructor) is simply freed.
namespace {

// Smaller blocks never reach the spare: ReleaseBlock frees them and TakeBlock does not look for
// them, so both sides must go on testing the same bound.
constexpr size_t SpareMinBytes = 256 * 1024;

struct TSpareBlock {
    void* Data = nullptr;
    size_t Capacity = 0;
};
thread_local TSpareBlock SpareBlock;
thread_local bool SpareBlockGone = false;

struct TSpareBlockKeeper {
    ~TSpareBlockKeeper() {
        std::free(SpareBlock.Data);
        SpareBlock = {};
        SpareBlockGone = true;
    }
};

// A large block starts on a page boundary: a read into memory that starts a few bytes past one copies
// several times slower on some processors (the kernel's copy is then misaligned on every page), and
// glibc's mapped blocks start 16 bytes past one.
constexpr size_t PageBytes = 4096;
constexpr size_t AlignedMinBytes = 64 * 1024;

bool PageAligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & (PageBytes - 1)) == 0; }

void ReleaseBlock(void* data, size_t capacity) {
    // Only a block that starts on a page is handed on (one that realloc moved may not).
    if (SpareBlockGone || capacity < SpareMinBytes || !PageAligned(data)) {
        std::free(data);
        return;
    }
    thread_local TSpareBlockKeeper keeper;
    std::free(SpareBlock.Data);
    SpareBlock = {data, capacity};
}

// The spare block when it holds `capacity` bytes and not much more (the rows' memory stays near their
// bytes).
void* TakeBlock(size_t capacity) {
    // The order of the tests matters: the subtraction cannot wrap because a spare smaller than the
    // request has already been refused. A request for 1,000,000 bytes accepts a spare of up to
    // 1,125,000 and leaves a larger one where it is.
    if (capacity < SpareMinBytes || SpareBlock.Capacity < capacity || SpareBlock.Capacity - capacity > capacity / 8)
        return nullptr;
    void* data = SpareBlock.Data;
    // The caller owns the block from here on. If the spare still named it, the next ReleaseBlock
    // would free memory in use.
    SpareBlock = {};
    return data;
}

}  // namespace

TByteBuffer::~TByteBuffer() { ReleaseBlock(FData, FCapacity); }

void TByteBuffer::Reserve(size_t capacity) {
    if (capacity <= FCapacity) return;
    if (!FData) {
        const size_t spare = SpareBlock.Capacity;
        if (void* block = TakeBlock(capacity)) {
            FData = static_cast<uint8_t*>(block);
            FCapacity = spare;
            return;
        }
        if (capacity >= AlignedMinBytes) {
            const size_t rounded = (capacity + PageBytes - 1) / PageBytes * PageBytes;
            void* p = std::aligned_alloc(PageBytes, rounded);
            if (!p) throw std::bad_alloc();
            FData = static_cast<uint8_t*>(p);
            FCapacity = rounded;
            return;
        }
    }
    void* p = std::realloc(FData, capacity);
    if (!p) throw std::bad_alloc();
    FData = static_cast<uint8_t*>(p);
    FCapacity = capacity;
}

// Returns the start of `count` new bytes, which are not initialised; the caller must fill them.
// The pointer holds only until the next growth, which may move the block, so positions that have
// to last are kept as offsets.
uint8_t* TByteBuffer::Grow(size_t count) {
    if (FSize + count > FCapacity) {
        size_t want = std::max<size_t>(FSize + count, 4096);
        // Growing by half keeps the number of moves low over many appends. With 4000 bytes used of
        // 4096, asking for 200 more needs 4200, and the capacity becomes 6144.
        want = std::max(want, FCapacity + FCapacity / 2);
        Reserve(want);
    }
    uint8_t* p = FData + FSize;
    FSize += count;
    return p;
}

void TByteBuffer::Resize(size_t size) {
    Reserve(size);
    FSize = size;
}

void TByteBuffer::ShrinkToFit() {
    // An empty buffer keeps its block, as realloc to size 0 may free it and return null, which the
    // next lines would take for a failure.
    if (FSize == FCapacity || FSize == 0) return;
    void* p = std::realloc(FData, FSize);
    if (!p) return;  // keeping the larger block is harmless
    FData = static_cast<uint8_t*>(p);
    FCapacity = FSize;
}

// ---- UTF-8 and letter case ------------------------------------------------------------------------------

size_t Utf8CutLength(std::string_view text, int maxChars) {
    if (maxChars < 0) maxChars = 0;
    // A character takes at least one byte, so a text with no more bytes than `maxChars` cannot
    // have too many characters and needs no decoding. The result is a length in bytes.
    if (text.size() <= static_cast<size_t>(maxChars)) return text.size();
    return Utf8Offset(text, static_cast<size_t>(maxChars));
}

// Reads one code point; bytes that are no valid UTF-8 read as themselves moved to U+DC80..U+DCFF, so
// they stay distinct from every real character.
static Char DecodeUtf8(std::string_view s, size_t& i) {
    const TUtf8Char ch = Utf8Next(s, i);
    i += ch.Length;
    // A stray byte 0xE9 reads as 0xDCE9, and EncodeUtf8 turns 0xDCE9 back into the single byte
    // 0xE9, so folding a text leaves its invalid bytes as they were.
    return ch.Valid ? ch.Code : 0xDC00 + ch.Code;
}

static void EncodeUtf8(Char c, String& out) {
    if (c >= 0xDC80 && c <= 0xDCFF) {
        out += static_cast<char>(c - 0xDC00);
        return;
    }
    Utf8Append(out, c);
}

// Maps one code point to one code point by fixed ranges, whatever the locale. The ranges are
// tested in order and some rely on the earlier returns, so a new range has to be placed with care.
Char FoldCase(Char c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // U+00D7 is the multiplication sign, which sits among the capital letters but has no small
    // form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c < 0x100) return c;
    // Here capital and small letters alternate, the capital on the even code: U+0100 becomes
    // U+0101. In the ranges tested with `% 2 == 1` the capital is on the odd code, as U+0139
    // becoming U+013A. Codes between the ranges, such as U+0130 and U+0131, stay as they are.
    if (c <= 0x12F) return (c % 2 == 0) ? c + 1 : c;
    if (c >= 0x132 && c <= 0x137) return (c % 2 == 0) ? c + 1 : c;
    if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return (c % 2 == 0) ? c + 1 : c;
    // The small form of this letter lies back in Latin-1, outside the alternating pairs.
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// Orders by the folded code points and not by a language's alphabet: 'é' (U+00E9) comes after 'z'
// (U+007A). When one text is the beginning of the other, the shorter comes first.
int CompareFolded(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        Char x = FoldCase(DecodeUtf8(a, i));
        Char y = FoldCase(DecodeUtf8(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// An empty prefix matches every text. Both sides are decoded step by step, so a match always ends
// on a character boundary of the text.
bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    size_t i = 0, j = 0;
    while (j < prefix.size()) {
        if (i >= text.size()) return false;
        if (FoldCase(DecodeUtf8(text, i)) != FoldCase(DecodeUtf8(prefix, j))) return false;
    }
    return true;
}

String FoldText(std::string_view text) {
    String out;
    // The text's own length is enough room, since FoldCase keeps ASCII within ASCII and two-byte
    // characters within two bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) EncodeUtf8(FoldCase(DecodeUtf8(text, i)), out);
    return out;
}

// ---- TRowLayout ------------------------------------------------------------------------------------------

bool TRowLayout::CanStore(TFieldType type) {
    switch (type) {
    case ftString:
    case ftInteger:
    case ftFloat:
    case ftDate:
    case ftDateTime:
    case ftBoolean: return true;
    default: return false;
    }
}

// Lays a record out as a 4-byte length, one bit per field, the fixed slots in field order and then
// the texts. For Integer, String of 10 and Boolean the bitmap takes 1 byte, the slots start at 5,
// 13 and 17, and FFixedSize is 18. Slots are packed without alignment, so they must be read and
// written through the Load and Store helpers.
TRowLayout::TRowLayout(const std::vector<TFieldType>& types, const std::vector<int>& sizes) {
    assert(types.size() == sizes.size());
    const size_t n = types.size();
    FNullBytes = static_cast<uint32_t>((n + 7) / 8);
    uint32_t slot = 4 + FNullBytes;
    FColumns.resize(n);
    for (size_t i = 0; i < n; ++i) {
        TColumn& c = FColumns[i];
        c.Type = types[i];
        c.Size = sizes[i];
        c.Slot = slot;
        switch (types[i]) {
        case ftString:
            c.Kind = TColumnKind::Text;
            // A text's slot holds only where the text ends. Its start is the end held in the slot
            // of the text before it, so each text column remembers that slot.
            c.PrevTextSlot = FLastTextSlot;
            FLastTextSlot = slot;
            slot += 4;
            break;
        case ftInteger:
            c.Kind = TColumnKind::Int;
            slot += 8;
            break;
        case ftBoolean:
            c.Kind = TColumnKind::Bool;
            slot += 1;
            break;
        default:
            // Floats, dates and date-times share this 8-byte form. The constructor does not ask
            // CanStore, so the caller must have done so: any other type would land here too.
            c.Kind = TColumnKind::Double;
            slot += 8;
            break;
        }
    }
    FFixedSize = slot;
    for (size_t i = 0; i < n; ++i) FHasBool |= FColumns[i].Kind == TColumnKind::Bool;
    // Size counts characters and UTF-8 needs at most 4 bytes for one, so a String of 10 may take
    // up to 40 bytes. A negative Size counts as 0.
    for (size_t i = 0; i < n; ++i)
        if (FColumns[i].Kind == TColumnKind::Text)
            FTexts.push_back({FColumns[i].Slot, 4u * static_cast<uint32_t>(std::max(FColumns[i].Size, 0)),
                              static_cast<uint32_t>(i)});
}

// Ignores case for the letters A to Z only; other bytes must be identical. Unlike with
// CompareFolded, names that differ in 'Ç' and 'ç' are different.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The slots follow from the number of fields and their kinds alone, so equal kinds in equal order
// mean that each layout can read the other's records. Text sizes, and whether a double is a float
// or a date, are not compared.
bool TRowLayout::SameStorage(const TRowLayout& other) const {
    if (FColumns.size() != other.FColumns.size()) return false;
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Kind != other.FColumns[i].Kind) return false;
    return true;
}

Variant TRowLayout::Value(const uint8_t* row, int i) const {
    // Must come first: a field without value has zeros in its slot and would otherwise read as 0,
    // False or an empty text.
    if (!HasValue(row, i)) return Variant::Null();
    const TColumn& c = FColumns[i];
    switch (c.Kind) {
    case TColumnKind::Text: return Variant(String(Text(row, i)));
    case TColumnKind::Int: return Variant(Int(row, i));
    case TColumnKind::Bool: return Variant(Bool(row, i));
    case TColumnKind::Double:
        if (c.Type == ftFloat) return Variant(Double(row, i));
        return Variant(TDateTime(Double(row, i)));
    }
    return Variant::Null();
}

namespace {

bool NoValue(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// One row's values brought to their stored form: every conversion is made here, before any byte of
// the record is written, so a value that is no value of its field's kind raises with nothing half
// written. Numbers go to `slots` (the 8 bytes of the slot; a boolean's in the low byte), texts (cut to
// Size) to `texts`; `bits` receives the bitmap and the result is the record's length.
uint32_t Convert(const TRowLayout& layout, std::span<const Variant> values, std::vector<String>& texts,
                 std::vector<uint64_t>& slots, std::vector<uint8_t>& bits) {
    const int n = layout.Count();
    texts.resize(static_cast<size_t>(n));
    slots.resize(static_cast<size_t>(n));
    bits.assign((static_cast<size_t>(n) + 7) / 8, 0);
    size_t total = layout.FixedSize();
    for (int i = 0; i < n; ++i) {
        const TColumn& c = layout.Column(i);
        const Variant& v = values[static_cast<size_t>(i)];
        if (NoValue(v)) {
            // The scratch vectors still hold the previous row. Without this reset its number would
            // be written into a field without value, which CheckOne refuses.
            slots[static_cast<size_t>(i)] = 0;
            // A text left over from the previous row is not counted in `total`, so WriteRecord
            // would copy it beyond the end of the record.
            if (c.Kind == TColumnKind::Text) texts[static_cast<size_t>(i)].clear();
            continue;
        }
        // Field 10 sets bit 2 of byte 1. A set bit means that the field has a value, which may be
        // an empty text.
        bits[static_cast<size_t>(i) / 8] |= static_cast<uint8_t>(1u << (i % 8));
        switch (c.Kind) {
        case TColumnKind::Text: {
            String& text = texts[static_cast<size_t>(i)];
            text = v.AsString();
            const size_t cut = Utf8CutLength(text, c.Size);
            if (cut < text.size()) text.resize(cut);
            total += text.size();
            break;
        }
        case TColumnKind::Double: {
            const double d = c.Type == ftFloat ? v.AsFloat() : v.AsDateTime().Value;
            std::memcpy(&slots[static_cast<size_t>(i)], &d, 8);
            break;
        }
        case TColumnKind::Int: slots[static_cast<size_t>(i)] = static_cast<uint64_t>(v.AsInteger()); break;
        case TColumnKind::Bool: slots[static_cast<size_t>(i)] = v.AsBoolean() ? 1 : 0; break;
        }
    }
    // The record's length and the ends of its texts are stored in 4 bytes, so a longer record
    // could not be described.
    if (total > UINT32_MAX) throw EDatabaseError(SRecordTooLarge);
    return static_cast<uint32_t>(total);
}

// Expects the results of Convert for the same layout, and `length` writable bytes at `dst`. With
// the slots 5, 13 and 17 and a fixed size of 18, the values 7, 'abc' and True give a length of 21:
// the text fills bytes 18 to 20 and slot 13 holds 21.
void WriteRecord(const TRowLayout& layout, const std::vector<String>& texts, const std::vector<uint64_t>& slots,
                 const std::vector<uint8_t>& bits, uint32_t length, uint8_t* dst) {
    const int n = layout.Count();
    StoreU32(dst, length);
    std::memcpy(dst + 4, bits.data(), bits.size());
    uint32_t textPos = layout.FixedSize();
    for (int i = 0; i < n; ++i) {
        const TColumn& c = layout.Column(i);
        switch (c.Kind) {
        case TColumnKind::Text: {
            const String& text = texts[static_cast<size_t>(i)];
            if (!text.empty()) std::memcpy(dst + textPos, text.data(), text.size());
            textPos += static_cast<uint32_t>(text.size());
            // Written for a text without value too: it repeats the end of the text before it, so
            // the field reads as empty and the next text still finds its start.
            StoreU32(dst + c.Slot, textPos);
            break;
        }
        case TColumnKind::Bool: dst[c.Slot] = static_cast<uint8_t>(slots[static_cast<size_t>(i)]); break;
        default: StoreU64(dst + c.Slot, slots[static_cast<size_t>(i)]); break;
        }
    }
}

}  // namespace

// Replaces whatever `out` held. The scratch lives for this one call; for many rows EncodeInto
// reuses the caller's scratch, and with it the room of its vectors and strings.
void TRowLayout::Encode(std::span<const Variant> values, std::vector<uint8_t>& out) const {
    assert(static_cast<int>(values.size()) == Count());
    TEncodeScratch scratch;
    const uint32_t length = Convert(*this, values, scratch.Texts, scratch.Slots, scratch.Bits);
    out.resize(length);
    WriteRecord(*this, scratch.Texts, scratch.Slots, scratch.Bits, length, out.data());
}

size_t TRowLayout::EncodeInto(std::span<const Variant> values, TByteBuffer& out, TEncodeScratch& scratch) const {
    assert(static_cast<int>(values.size()) == Count());
    // Conversion comes before Grow, so a value that raises leaves the buffer at its old size,
    // without a half-made record at its end.
    const uint32_t length = Convert(*this, values, scratch.Texts, scratch.Slots, scratch.Bits);
    const size_t offset = out.Size();
    WriteRecord(*this, scratch.Texts, scratch.Slots, scratch.Bits, length, out.Grow(length));
    return offset;
}

// Returns an empty text for a sound record, otherwise the message for the first rule broken. The
// order is part of the check: the length is read once 4 bytes are known to be there, and the
// bitmap and slots once the length is known to cover them and to fit in `available`.
[[gnu::always_inline]] inline const char* TRowLayout::CheckOne(const uint8_t* row, size_t available) const {
    if (available < 4) return SRowEndsEarly;
    const uint32_t length = Length(row);
    if (length < FFixedSize) return SRowBelowFixed;
    if (length > available) return SRowPastEnd;
    const int n = Count();
    const uint8_t* bits = row + 4;
    // The last bitmap byte may have bits that belong to no field, and these must be 0. With 10
    // fields, byte 1 shifted right by 2 has to be 0.
    if (n % 8 != 0 && (bits[n / 8] >> (n % 8)) != 0) return SRowUnknownFields;
    uint32_t prev = FFixedSize;
    for (const TTextCheck& t : FTexts) {
        const uint32_t end = LoadU32(row + t.Slot);
        // The ends may not go backwards or leave the record. This also keeps the subtraction below
        // from wrapping.
        if (end < prev || end > length) return SRowTextOutside;
        const uint32_t bytes = end - prev;
        if (bytes > t.MaxBytes) return SRowTextTooLong;
        if (bytes != 0 && !((bits[t.Column / 8] >> (t.Column % 8)) & 1u)) return SRowNullWithText;
        prev = end;
    }
    // The texts must use the record up to its last byte. A layout without texts therefore accepts
    // exactly FFixedSize bytes.
    if (prev != length) return SRowExtraBytes;
    // Fields without value hold zeros; booleans hold 0 or 1. Most rows have every value: whole bytes of
    // set bits are skipped.
    for (int byte = 0; byte < static_cast<int>(FNullBytes); ++byte) {
        const int first = byte * 8, last = std::min(n, first + 8);
        // The mask of the fields in this byte: 0xFF for a full byte, 3 for the second byte of 10
        // fields.
        const uint8_t all = static_cast<uint8_t>((1u << (last - first)) - 1u);
        // With a boolean in the layout no byte is skipped, because a boolean that has a value must
        // still be checked to be 0 or 1.
        if (bits[byte] == all && !FHasBool) continue;
        for (int i = first; i < last; ++i) {
            const TColumn& c = FColumns[i];
            const bool has = (bits[byte] >> (i - first)) & 1u;
            if (c.Kind == TColumnKind::Bool) {
                if (row[c.Slot] > (has ? 1 : 0)) return SRowBadBoolean;
            } else if (!has && c.Kind != TColumnKind::Text && LoadU64(row + c.Slot) != 0) {
                // Text fields are exempt, since their slot holds an end position even without a
                // value. The 8 bytes are compared as raw bits, so a negative zero also counts as a
                // number here.
                return SRowNullWithNumber;
            }
        }
    }
    return "";
}

const char* TRowLayout::Check(const uint8_t* row, size_t available) const { return CheckOne(row, available); }

[[gnu::noinline]] const char* TRowLayout::CheckSlow(const uint8_t* row, size_t available) const {
    return CheckOne(row, available);
}

template <int Texts>
void TRowLayout::WalkRecordsOf(TRecordWalk& walk, const uint8_t* begin, const uint8_t* stop, const uint8_t* limit,
                               uint64_t count, uint64_t base, uint64_t* out) const {
    const TQuickCheck q = QuickCheck();
    const uint8_t* row = walk.Row ? walk.Row : begin;
    // Only a record's fixed part is read (its length, bitmap and slots), so a record may be checked once
    // that part has arrived; at the end of the bytes every record is checked, whatever is left.
    const ptrdiff_t need = limit == stop ? PTRDIFF_MIN : static_cast<ptrdiff_t>(FFixedSize);
    uint64_t i = walk.Index;
    for (; i < count; ++i) {
        if (limit - row < need) {
            walk.Row = row;
            walk.Index = i;
            return;
        }
        const size_t available = static_cast<size_t>(stop - row);
        uint32_t length = 0;
        if (!(q.Possible && Sound<Texts>(q, row, available, length))) {
            // Out of line, so that the loop keeps its values in registers.
            const char* fault = CheckSlow(row, available);
            if (*fault) {
                walk.Bad = i;
                walk.Index = i;
                walk.Fault = fault;
                return;
            }
            length = Length(row);
        }
        out[i] = base + static_cast<uint64_t>(row - begin);
        row += length;
    }
    walk.Row = row;
    walk.Index = i;
    if (row != stop) {
        walk.Bad = count;
        walk.Fault = SBytesAfterLastRow;
        return;
    }
    walk.Fault = "";
}

void TRowLayout::WalkRecords(TRecordWalk& walk, const uint8_t* begin, const uint8_t* stop, const uint8_t* limit,
                             uint64_t count, uint64_t base, uint64_t* out) const {
    if (walk.Fault) return;
    // The usual record goes through Sound with the number of texts fixed at compile time; any other
    // record, and any record that fails there, goes through CheckOne, which knows every rule and says
    // which one failed.
    switch (FTexts.size()) {
    case 0: return WalkRecordsOf<0>(walk, begin, stop, limit, count, base, out);
    case 1: return WalkRecordsOf<1>(walk, begin, stop, limit, count, base, out);
    case 2: return WalkRecordsOf<2>(walk, begin, stop, limit, count, base, out);
    case 3: return WalkRecordsOf<3>(walk, begin, stop, limit, count, base, out);
    case 4: return WalkRecordsOf<4>(walk, begin, stop, limit, count, base, out);
    case 5: return WalkRecordsOf<5>(walk, begin, stop, limit, count, base, out);
    case 6: return WalkRecordsOf<6>(walk, begin, stop, limit, count, base, out);
    case 7: return WalkRecordsOf<7>(walk, begin, stop, limit, count, base, out);
    case 8: return WalkRecordsOf<8>(walk, begin, stop, limit, count, base, out);
    default: return WalkRecordsOf<0>(walk, begin, stop, limit, count, base, out);  // never the quick way
    }
}

const char* TRowLayout::CheckRecords(const uint8_t* begin, size_t size, uint64_t count, uint64_t base,
                                     std::vector<uint64_t>& offsets, uint64_t& bad) const {
    offsets.resize(static_cast<size_t>(count));
    TRecordWalk walk;
    WalkRecords(walk, begin, begin + size, begin + size, count, base, offsets.data());
    if (*walk.Fault) {
        bad = walk.Bad;
        offsets.resize(static_cast<size_t>(std::min(walk.Bad, count)));
    }
    return walk.Fault;
}

// ---- key digests ----------------------------------------------------------------------------------------

void TKeyDigest::AddNull() { Mix(0x4E554C4C); }

// Texts that compare equal must give the same digest, so the folded form mixes folded code points
// and counts those, not bytes. The reverse does not hold: equal digests are only a hint that the
// keys are equal.
void TKeyDigest::AddText(std::string_view text, bool fold) {
    size_t length = 0;  // in what is compared: code points when folded, else bytes
    if (fold) {
        for (size_t i = 0; i < text.size(); ++length) Mix(FoldCase(DecodeUtf8(text, i)));
    } else {
        size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) Mix(LoadU64(reinterpret_cast<const uint8_t*>(text.data()) + i));
        uint64_t tail = 0;
        // The last 1 to 7 bytes are filled up with zeros. The length mixed in at the end tells
        // such a text from one that really ends in zero bytes.
        if (i < text.size()) std::memcpy(&tail, text.data() + i, text.size() - i);
        Mix(tail);
        length = text.size();
    }
    Mix(0x54455854ull << 32 | length);
}

void TKeyDigest::AddNumber(double value) {
    // The two zeros compare equal but differ in their sign bit, and the digest is made from the
    // bits.
    if (value == 0) value = 0;  // -0 equals 0
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Mix(bits);
}

void TKeyDigest::AddBool(bool value) { Mix(value ? 0x5452 : 0x4641); }

// ---- the spare index ------------------------------------------------------------------------------------

namespace {

// The index freed last is kept in the same way (MEMORY HANDED ON); indexes of fewer rows cost too
// little to be worth keeping.
constexpr size_t SpareMinRows = 4096;

// A plain pointer, like the spare block, so that it can still be read while the thread ends.
thread_local TRowIndex* SpareIndex = nullptr;
thread_local bool SpareGone = false;

struct TSpareKeeper {
    ~TSpareKeeper() {
        delete SpareIndex;
        SpareIndex = nullptr;
        SpareGone = true;
    }
};

// Takes the spare away (null when there is none).
std::unique_ptr<TRowIndex> TakeSpare() {
    std::unique_ptr<TRowIndex> spare(SpareIndex);
    SpareIndex = nullptr;
    return spare;
}

// The deleter of every shared index, run by whichever thread drops the last reference; the index
// becomes that thread's spare. On the early return `released` deletes it.
void ReleaseIndex(TRowIndex* index) {
    std::unique_ptr<TRowIndex> released(index);
    if (SpareGone || released->Offsets.capacity() < SpareMinRows) return;
    thread_local TSpareKeeper keeper;
    delete SpareIndex;
    SpareIndex = released.release();
}

std::shared_ptr<TRowIndex> Adopted(std::unique_ptr<TRowIndex> index) {
    // If making the shared pointer throws, the standard has it call ReleaseIndex on the pointer,
    // so the index released here does not leak.
    return std::shared_ptr<TRowIndex>(index.release(), ReleaseIndex);
}

}  // namespace

std::shared_ptr<TRowIndex> NewRowIndex() {
    std::unique_ptr<TRowIndex> index = TakeSpare();
    if (!index) return Adopted(std::make_unique<TRowIndex>());
    // Clearing the offsets and breaks keeps their room, which is the gain of reusing a spare. The
    // key columns are destroyed together with their digests.
    index->Offsets.clear();
    index->Keys.clear();
    index->Breaks.clear();
    return Adopted(std::move(index));
}

std::shared_ptr<TRowIndex> CopyRowIndex(const TRowIndex& from, size_t extra) {
    std::unique_ptr<TRowIndex> index = TakeSpare();
    if (!index) index = std::make_unique<TRowIndex>();
    const size_t rows = from.Offsets.size();
    // Room for `extra` more rows is made before the copy, so the change that called for the copy
    // does not at once move the vector again.
    index->Offsets.reserve(rows + extra);
    index->Offsets.assign(from.Offsets.begin(), from.Offsets.end());
    index->Breaks.assign(from.Breaks.begin(), from.Breaks.end());
    // The key columns' vectors are reused one for one, each digest vector keeping its room.
    index->Keys.resize(from.Keys.size());
    for (size_t k = 0; k < from.Keys.size(); ++k) {
        const TKeyColumn& source = from.Keys[k];
        TKeyColumn& key = index->Keys[k];
        key.Fields = source.Fields;
        key.Fold = source.Fold;
        key.LastUse = source.LastUse;
        key.Digests.reserve(source.Digests.size() + extra);
        key.Digests.assign(source.Digests.begin(), source.Digests.end());
    }
    return Adopted(std::move(index));
}

// ---- TRowStore -------------------------------------------------------------------------------------------

TRowStore::TRowStore(TRowLayout layout)
    : FLayout(std::move(layout)), FArena(std::make_shared<TByteBuffer>()), FIndex(NewRowIndex()) {}

// Counts capacities, not used bytes. A buffer or index shared by several stores is counted in full
// by each of them; the breaks and the encoding scratch are left out.
size_t TRowStore::MemoryBytes() const {
    size_t keys = 0;
    for (const TKeyColumn& k : FIndex->Keys) keys += k.Digests.capacity() * sizeof(uint32_t);
    return FArena->Capacity() + FIndex->Offsets.capacity() * sizeof(uint64_t) + keys;
}

// Every change to the index must start here: while another store or a TSharedRows holds the index,
// this store first gets its own copy. With 6400 rows the copy has room for 164 more. The reference
// is good until FIndex is replaced, which MaybeCompact can do.
std::vector<uint64_t>& TRowStore::OwnOffsets() {
    if (FIndex.use_count() > 1) FIndex = CopyRowIndex(*FIndex, FIndex->Offsets.size() / 64 + 64);
    return FIndex->Offsets;
}

// Copies two pointers and two figures, no rows. As long as the result lives, the raised reference
// counts make this store copy its index before changing it and keep Replace from overwriting
// records in place.
TSharedRows TRowStore::Share() const { return TSharedRows{FArena, FIndex, FLiveBytes, FContiguous}; }

// The layout is not taken over, so the rows must have been stored with one that matches FLayout.
void TRowStore::Adopt(const TSharedRows& rows) {
    FArena = rows.Buffer;
    // The index stays shared until this side changes it (OwnOffsets copies it then).
    FIndex = std::const_pointer_cast<TRowIndex>(rows.Index);
    FLiveBytes = rows.LiveBytes;
    // Counts only what this store discards itself from now on; unused bytes already in the shared
    // buffer are not known here.
    FGarbage = 0;
    FContiguous = rows.Contiguous;
}

uint32_t TRowStore::RowKeyDigest(const uint8_t* row, const std::vector<int>& fields, bool fold) const {
    TKeyDigest digest;
    for (int f : fields) {
        if (!FLayout.HasValue(row, f)) {
            digest.AddNull();
            continue;
        }
        switch (FLayout.Column(f).Kind) {
        case TColumnKind::Text: digest.AddText(FLayout.Text(row, f), fold); break;
        case TColumnKind::Double: digest.AddNumber(FLayout.Double(row, f)); break;
        // Integers are digested as doubles, so 5 in an integer field and 5.0 in a float field
        // agree. Very large integers may round to the same double, which merely gives different
        // keys the same digest.
        case TColumnKind::Int: digest.AddNumber(static_cast<double>(FLayout.Int(row, f))); break;
        case TColumnKind::Bool: digest.AddBool(FLayout.Bool(row, f)); break;
        }
    }
    return digest.Value();
}

// Returns one digest per row, in row order, computed on the first request for this key. Do not
// hold the reference across another call: adding a column can move the vector of columns, and
// replacing one puts another key's digests in its place.
const std::vector<uint32_t>& TRowStore::KeyDigests(const std::vector<int>& fields, bool fold) {
    static uint64_t uses = 0;
    // A key that has no text compares the same with the case folded or not.
    bool hasText = false;
    for (int f : fields) hasText |= FLayout.Column(f).Kind == TColumnKind::Text;
    if (!hasText) fold = false;
    std::vector<TKeyColumn>& keys = FIndex->Keys;
    for (TKeyColumn& k : keys)
        if (k.Fold == fold && k.Fields == fields) {
            k.LastUse = ++uses;
            return k.Digests;
        }
    // Made once and kept in the index, which the stores that share it share too: it says nothing
    // about the rows that they do not see alike.
    TKeyColumn column;
    column.Fields = fields;
    column.Fold = fold;
    column.LastUse = ++uses;
    const size_t n = Count();
    column.Digests.resize(n);
    for (size_t i = 0; i < n; ++i) column.Digests[i] = RowKeyDigest(Row(i), fields, fold);
    // At most four keys are kept, because each one has to be updated on every change of a row. A
    // fifth takes the place of the one unused for longest.
    if (keys.size() >= 4) {
        auto oldest = std::min_element(keys.begin(), keys.end(),
                                       [](const TKeyColumn& a, const TKeyColumn& b) { return a.LastUse < b.LastUse; });
        *oldest = std::move(column);
        return oldest->Digests;
    }
    keys.push_back(std::move(column));
    return keys.back().Digests;
}

// Call it when the offset is already in the index, since Row(position) reads the new record
// through it. The digests must stay parallel to the offsets, one per row.
void TRowStore::KeysInserted(size_t position) {
    for (TKeyColumn& k : FIndex->Keys)
        k.Digests.insert(k.Digests.begin() + static_cast<ptrdiff_t>(position),
                         RowKeyDigest(Row(position), k.Fields, k.Fold));
}

void TRowStore::KeysReplaced(size_t position) {
    for (TKeyColumn& k : FIndex->Keys) k.Digests[position] = RowKeyDigest(Row(position), k.Fields, k.Fold);
}

void TRowStore::KeysErased(size_t position) {
    for (TKeyColumn& k : FIndex->Keys) k.Digests.erase(k.Digests.begin() + static_cast<ptrdiff_t>(position));
}

// Builds a new buffer and a new index and leaves the old ones alone, as other stores may still be
// using them. The new index has no breaks, which agrees with FContiguous being set.
void TRowStore::MakeCompactCopy() {
    // The rows keep their order, so the key columns stay as they are.
    auto fresh = std::make_shared<TByteBuffer>(std::max<size_t>(FLiveBytes, 64));
    // CopyRecords writes exactly the live records, so FLiveBytes has to be their exact sum; were
    // it too small, the copy would run past the buffer.
    fresh->Resize(FLiveBytes);
    std::shared_ptr<TRowIndex> index = NewRowIndex();
    CopyRecords(fresh->Data(), 0, &index->Offsets);
    index->Keys = FIndex->Keys;
    FIndex = std::move(index);
    FArena = std::move(fresh);
    FGarbage = 0;
    FContiguous = true;
}

// `record` must not point into this store's own buffer, because Grow may move the block before the
// bytes are copied.
size_t TRowStore::Place(const uint8_t* record) {
    // Appending is safe on a shared buffer: the new bytes lie after every byte that any side refers to.
    uint32_t length = TRowLayout::Length(record);
    size_t offset = FArena->Size();
    std::memcpy(FArena->Grow(length), record, length);
    FLiveBytes += length;
    return offset;
}

// Tells whether a record at `offset` would directly follow the last row. Ask before adding the new
// offset to the index, otherwise the new row is compared with itself.
bool TRowStore::EndsAt(size_t offset) const {
    return Count() == 0 || FIndex->Offsets.back() + TRowLayout::Length(Row(Count() - 1)) == offset;
}

// A break at k says that row k may not lie directly behind row k - 1. Breaks are sorted, unique
// and between 1 and Count() - 1. One too many is harmless, since Pieces looks at the offsets
// there; one too few would make it join rows that are apart.
void TRowStore::MarkBreak(size_t position) {
    std::vector<uint64_t>& breaks = FIndex->Breaks;
    if (position == 0 || position >= Count()) return;
    auto at = std::lower_bound(breaks.begin(), breaks.end(), position);
    if (at == breaks.end() || *at != position) breaks.insert(at, position);
}

// Runs after the offset was inserted, as MarkBreak tests against the new count. With eight rows
// and a break at 3, inserting at 2 moves that break to 4, and the new row adds 2 and 3, one for
// each of its sides.
void TRowStore::BreaksInserted(size_t position) {
    std::vector<uint64_t>& breaks = FIndex->Breaks;
    for (auto at = std::lower_bound(breaks.begin(), breaks.end(), position); at != breaks.end(); ++at) ++*at;
    MarkBreak(position);
    MarkBreak(position + 1);
}

// Runs after the offset was erased. With breaks at 2 and 5, erasing row 2 drops the first, moves
// the second to 4 and then marks 2 again for the new neighbours.
void TRowStore::BreaksErased(size_t position) {
    std::vector<uint64_t>& breaks = FIndex->Breaks;
    auto at = std::lower_bound(breaks.begin(), breaks.end(), position);
    if (at != breaks.end() && *at == position) at = breaks.erase(at);
    for (auto i = at; i != breaks.end(); ++i) --*i;
    // The row that followed the erased one now follows the one before it.
    MarkBreak(position);
}

void TRowStore::Append(const uint8_t* record) { Insert(Count(), record); }

void TRowStore::Insert(size_t position, const uint8_t* record) {
    assert(position <= Count());
    std::vector<uint64_t>& offsets = OwnOffsets();
    size_t offset = Place(record);
    // Asked before the insertion below. Only a record that goes behind the last row both in order
    // and in the buffer keeps the rows in one piece; an empty store always qualifies.
    const bool follows = position == offsets.size() && EndsAt(offset);
    if (!follows) FContiguous = false;
    offsets.insert(offsets.begin() + static_cast<ptrdiff_t>(position), offset);
    if (!follows) BreaksInserted(position);
    KeysInserted(position);
}

void TRowStore::Replace(size_t position, const uint8_t* record) {
    assert(position < Count());
    std::vector<uint64_t>& offsets = OwnOffsets();
    uint32_t oldLength = TRowLayout::Length(Row(position));
    uint32_t newLength = TRowLayout::Length(record);
    // Overwriting in place would change the rows of every store that shares the buffer, so it is
    // done only in a buffer of its own and when the record fits.
    if (newLength <= oldLength && !BufferShared()) {
        std::memcpy(FArena->Data() + offsets[position], record, newLength);
        FGarbage += oldLength - newLength;
        FLiveBytes -= oldLength - newLength;
        // A shorter record leaves a gap before the next row. Replacing 40 bytes by 30 moves 10
        // from live to garbage. Behind the last row the gap does not matter yet: EndsAt notices it
        // at the next append.
        if (newLength != oldLength && position + 1 != offsets.size()) FContiguous = false;
        if (newLength != oldLength) MarkBreak(position + 1);
    } else {
        // Grown, or the old bytes are another side's too: the new record goes to the end.
        size_t offset = Place(record);
        offsets[position] = offset;
        FGarbage += oldLength;
        // Place has already added the new length, so taking off the old one leaves the difference.
        FLiveBytes -= oldLength;
        FContiguous = false;
        MarkBreak(position);
        MarkBreak(position + 1);
    }
    KeysReplaced(position);
    // Has to be the last step: compacting replaces the index and the buffer, after which `offsets`
    // no longer refers to this store's rows.
    MaybeCompact();
}

void TRowStore::Erase(size_t position) {
    assert(position < Count());
    std::vector<uint64_t>& offsets = OwnOffsets();
    uint32_t length = TRowLayout::Length(Row(position));
    // Without its first or last row the rest is still one piece, because Pieces and CopyRecords
    // start from the first row's offset and not from the start of the buffer.
    if (position != 0 && position + 1 != offsets.size()) FContiguous = false;
    offsets.erase(offsets.begin() + static_cast<ptrdiff_t>(position));
    BreaksErased(position);
    KeysErased(position);
    FLiveBytes -= length;
    FGarbage += length;
    MaybeCompact();
}

void TRowStore::Clear() {
    // New objects instead of emptied ones, so stores that share the old ones keep their rows. If
    // nobody does, the old index and block go to the thread's spares when they are large enough.
    FIndex = NewRowIndex();
    FArena = std::make_shared<TByteBuffer>();
    FLiveBytes = 0;
    FGarbage = 0;
    FContiguous = true;
}

// `rows` is the total number of rows, whereas `bytes` comes on top of the bytes already in the
// buffer.
void TRowStore::Reserve(size_t rows, size_t bytes) {
    OwnOffsets().reserve(rows);
    FArena->Reserve(FArena->Size() + bytes);
}

void TRowStore::AppendValues(std::span<const Variant> values) {
    std::vector<uint64_t>& offsets = OwnOffsets();
    // Room is made before the record is written, so push_back cannot fail and leave a record that
    // no offset names. The vector grows by half, from 100 rows to 150, with 64 as the least.
    if (offsets.size() == offsets.capacity()) offsets.reserve(std::max<size_t>(64, offsets.size() * 3 / 2));
    size_t offset = FLayout.EncodeInto(values, *FArena, FScratch);
    const bool follows = EndsAt(offset);
    if (!follows) FContiguous = false;
    offsets.push_back(offset);
    if (!follows) MarkBreak(offsets.size() - 1);
    FLiveBytes += TRowLayout::Length(FArena->Data() + offset);
    if (!FIndex->Keys.empty()) KeysInserted(offsets.size() - 1);
}

// Compacts once the garbage is at least 64 KiB and at least as large as the live rows. With
// 1,000,000 live bytes it waits for 1,000,000 of garbage, so a copy never moves more bytes than
// were discarded since the last one.
void TRowStore::MaybeCompact() {
    if (FGarbage < 65536 || FGarbage < FLiveBytes) return;
    MakeCompactCopy();
}

// Lists the rows in order as stretches of memory, as few as their positions allow. The pointers go
// into the buffer and hold only until the store changes.
void TRowStore::Pieces(std::vector<std::pair<const uint8_t*, size_t>>& runs) const {
    runs.clear();
    const size_t n = Count();
    if (n == 0) return;
    const uint8_t* arena = FArena->Data();
    const uint64_t* offsets = FIndex->Offsets.data();
    if (FContiguous) {
        runs.emplace_back(arena + offsets[0], FLiveBytes);
        return;
    }
    // Between two breaks the rows lie back to back: only the row before each break is looked at, to
    // find where its stretch ends and whether the next stretch goes on from there.
    const std::vector<uint64_t>& breaks = FIndex->Breaks;
    uint64_t runStart = offsets[0];
    for (size_t k = 0; k <= breaks.size(); ++k) {
        // With 10 rows and breaks at 4 and 7 this looks at rows 3, 6 and 9, the last row of each
        // stretch.
        const size_t last = (k < breaks.size() ? static_cast<size_t>(breaks[k]) : n) - 1;
        const uint64_t end = offsets[last] + TRowLayout::Length(arena + offsets[last]);
        // The first test guards the second: behind the final stretch there is no next offset to
        // read. If the next row does start at `end`, the break was superfluous and the run goes
        // on.
        if (k == breaks.size() || offsets[last + 1] != end) {
            runs.emplace_back(arena + runStart, static_cast<size_t>(end - runStart));
            if (k < breaks.size()) runStart = offsets[last + 1];
        }
    }
#ifndef NDEBUG
    // The breaks must say no less than the rows themselves.
    size_t run = 0;
    uint64_t start = offsets[0], end = offsets[0] + TRowLayout::Length(arena + offsets[0]);
    // Goes one step past the last row so that the final run is compared as well.
    for (size_t i = 1; i <= n; ++i) {
        if (i == n || offsets[i] != end) {
            assert(run < runs.size() && runs[run].first == arena + start && runs[run].second == end - start);
            ++run;
            if (i == n) break;
            start = offsets[i];
        }
        end = offsets[i] + TRowLayout::Length(arena + offsets[i]);
    }
    assert(run == runs.size());
#endif
}

// Writes FLiveBytes bytes to `dst` in row order. `offsets`, when given, receives each record's
// position in the copy plus `base`, for a destination that starts somewhere inside a larger
// buffer.
void TRowStore::CopyRecords(uint8_t* dst, uint64_t base, std::vector<uint64_t>* offsets) const {
    const size_t n = Count();
    if (n == 0) {
        if (offsets) offsets->clear();
        return;
    }
    const uint8_t* arena = FArena->Data();
    const std::vector<uint64_t>& own = FIndex->Offsets;
    if (FContiguous) {
        std::memcpy(dst, arena + own[0], FLiveBytes);
        if (offsets) {
            offsets->resize(n);
            const uint64_t shift = own[0];
            uint64_t* out = offsets->data();
            const uint64_t* in = own.data();
            // If the first row lies at 100 and `base` is 16, the row at 140 gets 56.
            for (size_t i = 0; i < n; ++i) out[i] = in[i] - shift + base;
        }
        return;
    }
    if (offsets) offsets->resize(n);
    uint64_t at = 0;
    size_t i = 0;
    while (i < n) {
        // A run of records that lie back to back goes in one copy.
        const uint64_t runStart = own[i];
        uint64_t runEnd = runStart;
        size_t j = i;
        do {
            if (offsets) (*offsets)[j] = base + at + (runEnd - runStart);
            // Finding the end of a run means reading the length of every record in it, so memory
            // further on is requested early. This is only a hint to the processor and does not
            // change the result.
            __builtin_prefetch(arena + runEnd + 512);
            runEnd += TRowLayout::Length(arena + runEnd);
            ++j;
        } while (j < n && own[j] == runEnd);
        std::memcpy(dst + at, arena + runStart, runEnd - runStart);
        at += runEnd - runStart;
        i = j;
    }
}
