// The binary data packet: a client dataset's fields and rows, as a file and as the value of Data.
//
// LAYOUT, version 1. All integers little-endian; no padding anywhere.
//
//   | offset      | size | content                                                               |
//   |-------------|------|-----------------------------------------------------------------------|
//   | 0           | 8    | signature 89 43 44 53 0D 0A 1A 0A ("\x89CDS\r\n\x1A\n")                 |
//   | 8           | 2    | u16 format version: 1                                                 |
//   | 10          | 2    | u16 header size: 40                                                   |
//   | 12          | 4    | u32 F: field count, 1..4096                                           |
//   | 16          | 8    | u64 R: row count                                                      |
//   | 24          | 8    | u64 T: bytes of the field table                                       |
//   | 32          | 8    | u64 D: bytes of the rows                                              |
//   | 40          | T    | field table: F entries, each                                          |
//   |             |      |   u8 type (TFieldType: 1 string, 2 integer, 3 float, 4 date,          |
//   |             |      |      5 date-time, 6 boolean), u8 flags (bit 0 required, others 0),    |
//   |             |      |   u16 N: name bytes, 1..255, u32 size (texts: characters, 1..65535;   |
//   |             |      |   others 0), N bytes: the field name in UTF-8                         |
//   | 40+T        | D    | R row records, back to back, as RowStore.h lays them out (each starts |
//   |             |      |   with its own u32 length)                                            |
//   | 40+T+D      | 12   | checksum of bytes 0 .. 40+T+D-1 (the file only): three u32, the       |
//   |             |      |   CRC-32C of each third of those bytes, cut at A = (40+T+D)/3 rounded |
//   |             |      |   down to a multiple of 8: [0, A), [A, 2A), [2A, 40+T+D)              |
//
// The file is exactly 52+T+D bytes. The checksum is cut in three so that the processor computes three
// CRCs side by side, fast enough that checking it costs less than reading the file. The signature's first byte is not ASCII and its middle holds a
// CR LF, a ^Z and an LF, so a text transfer or a text editor that touched the file breaks it visibly.
//
// READING checks, in this order, before it trusts a byte: the signature (else "not a data file"), the
// version, the header size, the size against the header (truncated, or bytes after the end), the
// checksum over everything; then, with bounds checked at every step, the field table (known types,
// names, sizes, no name twice, exactly T bytes) and each of the R records against the fields' layout
// (RowStore.h: TRowLayout::Check), which together must take exactly D bytes.
//
// WRITING (PreparePacketFile, WriteFileAtomically): the packet is whole in memory before anything is
// written: the header and field table in a buffer of their own, the records where the rows keep them,
// in as many pieces as they lie in (runs of records back to back, in row order; never copied together
// first), the checksum over all the pieces in order. The run-time core's
// SaveFile::ReplaceFile then writes the pieces with gathered writes: a temporary file (".<name>.tmp-<pid>-<n>", mode of the old file
// when there is one) beside the final target of the path (links followed), written completely, fsync'ed,
// closed, renamed over the target, and the folder fsync'ed. A failure at any step before the rename
// removes the temporary file and leaves the old file as it was; the error names the file and the cause,
// in Portuguese.
#include "DataPacket.h"
#include "SaveFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace {

constexpr uint8_t Signature[8] = {0x89, 'C', 'D', 'S', '\r', '\n', 0x1A, '\n'};
constexpr uint16_t FormatVersion = 1;
constexpr size_t HeaderSize = 40;
constexpr size_t ChecksumSize = PacketChecksumSize;
constexpr uint32_t MaxFields = 4096;

// ---- CRC-32C ---------------------------------------------------------------------------------------------

struct TCrcTables {
    uint32_t T[8][256];
    TCrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            T[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) T[s][i] = (T[s - 1][i] >> 8) ^ T[0][T[s - 1][i] & 0xFF];
    }
};

const TCrcTables& Tables() {
    static const TCrcTables tables;
    return tables;
}

// Continues a CRC state (without the initial and final inversion) over n bytes, by tables.
uint32_t SoftUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    const auto& T = Tables().T;
    while (n >= 8) {
        uint64_t w = LoadU64(p) ^ crc;
        crc = T[7][w & 0xFF] ^ T[6][(w >> 8) & 0xFF] ^ T[5][(w >> 16) & 0xFF] ^ T[4][(w >> 24) & 0xFF] ^
            T[3][(w >> 32) & 0xFF] ^ T[2][(w >> 40) & 0xFF] ^ T[1][(w >> 48) & 0xFF] ^ T[0][w >> 56];
        p += 8;
        n -= 8;
    }
    while (n--) crc = T[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t HardUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    uint64_t c = crc;
    for (; n >= 8; n -= 8, p += 8) c = _mm_crc32_u64(c, LoadU64(p));
    uint32_t c32 = static_cast<uint32_t>(c);
    for (; n; --n, ++p) c32 = _mm_crc32_u8(c32, *p);
    return c32;
}

// Three streams of `length` bytes (a multiple of 8) each, side by side.
__attribute__((target("sse4.2"))) void HardUpdate3(uint32_t crc[3], const uint8_t* const p[3], size_t length) {
    uint64_t a = crc[0], b = crc[1], c = crc[2];
    const uint8_t* pa = p[0];
    const uint8_t* pb = p[1];
    const uint8_t* pc = p[2];
    for (size_t i = 0; i < length; i += 8) {
        a = _mm_crc32_u64(a, LoadU64(pa + i));
        b = _mm_crc32_u64(b, LoadU64(pb + i));
        c = _mm_crc32_u64(c, LoadU64(pc + i));
    }
    crc[0] = static_cast<uint32_t>(a);
    crc[1] = static_cast<uint32_t>(b);
    crc[2] = static_cast<uint32_t>(c);
}

bool HasCrcInstruction() {
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#else
bool HasCrcInstruction() { return false; }
#endif

}  // namespace

uint32_t Crc32cSoftware(const uint8_t* data, size_t size) { return ~SoftUpdate(~0u, data, size); }

uint32_t Crc32c(const uint8_t* data, size_t size) {
#if defined(__x86_64__)
    if (HasCrcInstruction()) return ~HardUpdate(~0u, data, size);
#endif
    return Crc32cSoftware(data, size);
}

TPacketChecksum PacketChecksum(const uint8_t* data, size_t size) {
    const TBytes piece{data, size};
    return PacketChecksum(std::span<const TBytes>(&piece, 1));
}

TPacketChecksum PacketChecksum(std::span<const TBytes> pieces) {
    size_t total = 0;
    for (const TBytes& b : pieces) total += b.Size;
    const size_t part = total / 3 / 8 * 8;
    // Three streams over the logical concatenation of the pieces: stream k runs over its third.
    struct TStream {
        size_t Pos, End;
        uint32_t Crc = ~0u;
        size_t Piece = 0, PieceBase = 0;  // the piece that holds Pos, and where it starts
    };
    TStream streams[3] = {{0, part}, {part, 2 * part}, {2 * part, total}};
    // The bytes of a stream that lie together from its position on (in one piece and in its third). Each
    // stream only moves forward, so its piece is found by moving on from the last one.
    auto contiguous = [&](TStream& s, const uint8_t*& at) -> size_t {
        while (s.Piece < pieces.size() && s.Pos >= s.PieceBase + pieces[s.Piece].Size) {
            s.PieceBase += pieces[s.Piece].Size;
            ++s.Piece;
        }
        if (s.Piece == pieces.size()) {
            at = nullptr;
            return 0;
        }
        const TBytes& b = pieces[s.Piece];
        at = b.Data + (s.Pos - s.PieceBase);
        return std::min(s.PieceBase + b.Size, s.End) - s.Pos;
    };
    const bool hard = HasCrcInstruction();
    for (;;) {
        const uint8_t* at[3] = {nullptr, nullptr, nullptr};
        size_t avail[3];
        int active = 0;
        for (int k = 0; k < 3; ++k) {
            avail[k] = streams[k].Pos < streams[k].End ? contiguous(streams[k], at[k]) : 0;
            active += avail[k] > 0;
        }
        if (active == 0) break;
#if defined(__x86_64__)
        const size_t common = std::min({avail[0], avail[1], avail[2]}) / 8 * 8;
        if (hard && common > 0) {
            uint32_t crc[3] = {streams[0].Crc, streams[1].Crc, streams[2].Crc};
            HardUpdate3(crc, at, common);
            for (int k = 0; k < 3; ++k) {
                streams[k].Crc = crc[k];
                streams[k].Pos += common;
            }
            continue;
        }
#endif
        // Some stream is at the end of a piece or of its third (or there is no CRC instruction): the
        // streams go on one at a time up to their next boundary.
        for (int k = 0; k < 3; ++k) {
            if (!avail[k]) continue;
#if defined(__x86_64__)
            if (hard) {
                streams[k].Crc = HardUpdate(streams[k].Crc, at[k], avail[k]);
                streams[k].Pos += avail[k];
                continue;
            }
#endif
            streams[k].Crc = SoftUpdate(streams[k].Crc, at[k], avail[k]);
            streams[k].Pos += avail[k];
        }
    }
    return TPacketChecksum{{~streams[0].Crc, ~streams[1].Crc, ~streams[2].Crc}};
}

void StoreChecksum(uint8_t* at, const TPacketChecksum& sum) {
    for (int i = 0; i < 3; ++i) StoreU32(at + 4 * i, sum.Part[i]);
}

TPacketChecksum LoadChecksum(const uint8_t* at) {
    return TPacketChecksum{{LoadU32(at), LoadU32(at + 4), LoadU32(at + 8)}};
}

// ---- building --------------------------------------------------------------------------------------------

namespace {

// The header and the field table, for `rows.Count()` records of `rowsSize` bytes.
size_t HeadSize(const std::vector<TPacketField>& fields) {
    size_t tableSize = 0;
    for (const TPacketField& f : fields) tableSize += 8 + f.Name.size();
    return HeaderSize + tableSize;
}

void WriteHead(uint8_t* p, const std::vector<TPacketField>& fields, uint64_t rowCount, uint64_t rowsSize) {
    const size_t tableSize = HeadSize(fields) - HeaderSize;
    std::memcpy(p, Signature, 8);
    StoreU16(p + 8, FormatVersion);
    StoreU16(p + 10, static_cast<uint16_t>(HeaderSize));
    StoreU32(p + 12, static_cast<uint32_t>(fields.size()));
    StoreU64(p + 16, rowCount);
    StoreU64(p + 24, tableSize);
    StoreU64(p + 32, rowsSize);
    uint8_t* q = p + HeaderSize;
    for (const TPacketField& f : fields) {
        q[0] = static_cast<uint8_t>(f.Type);
        q[1] = f.Flags;
        StoreU16(q + 2, static_cast<uint16_t>(f.Name.size()));
        StoreU32(q + 4, static_cast<uint32_t>(f.Type == ftString ? f.Size : 0));
        std::memcpy(q + 8, f.Name.data(), f.Name.size());
        q += 8 + f.Name.size();
    }
}

}  // namespace

std::shared_ptr<TPacketImpl> SharePacket(std::vector<TPacketField> fields, const TRowStore& rows) {
    auto packet = std::make_shared<TPacketImpl>();
    packet->PacketSize = HeadSize(fields) + rows.LiveBytes();
    packet->Fields = std::move(fields);
    packet->Layout = rows.Layout();
    packet->Rows = rows.Share();
    packet->RowCount = rows.Count();
    return packet;
}

std::unique_ptr<TPacketFile> PreparePacketFile(std::vector<TPacketField> fields, const TRowStore& rows) {
    auto file = std::make_unique<TPacketFile>();
    file->Head.resize(HeadSize(fields));
    WriteHead(file->Head.data(), fields, rows.Count(), rows.LiveBytes());
    // Rows that were edited, inserted or removed lie in several runs: each run is one piece of the
    // write, and the checksum runs over the pieces in order, so the file is the same byte for byte as
    // if the rows lay together.
    std::vector<std::pair<const uint8_t*, size_t>> runs;
    rows.Pieces(runs);
    file->Records.reserve(runs.size());
    for (const auto& [data, size] : runs) file->Records.push_back(TBytes{data, size});
    std::vector<TBytes> packet;
    packet.reserve(file->Records.size() + 1);
    packet.push_back(TBytes{file->Head.data(), file->Head.size()});
    packet.insert(packet.end(), file->Records.begin(), file->Records.end());
    StoreChecksum(file->Checksum, PacketChecksum(packet));
    return file;
}

void WritePacketFile(const String& path, const TPacketFile& file) {
    std::vector<TBytes> pieces;
    pieces.reserve(file.Records.size() + 2);
    pieces.push_back(TBytes{file.Head.data(), file.Head.size()});
    pieces.insert(pieces.end(), file.Records.begin(), file.Records.end());
    pieces.push_back(TBytes{file.Checksum, ChecksumSize});
    WriteFileAtomically(path, pieces);
}

// ---- errors ----------------------------------------------------------------------------------------------

namespace {

[[noreturn]] void ReadError(const String& path, const String& cause) {
    throw EFileError("Não foi possível ler '" + path + "': " + cause);
}

[[noreturn]] void Damaged(const String& path, const String& fault) {
    throw EDataPacketError("O arquivo '" + path + "' está danificado: " + fault);
}

}  // namespace

// ---- reading ---------------------------------------------------------------------------------------------

std::shared_ptr<TPacketImpl> ReadPacketFile(const String& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        ReadError(path, e == ENOENT ? String("o arquivo não existe") : SaveFile::CauseText(e));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        ReadError(path, SaveFile::CauseText(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        ReadError(path, "não é um arquivo comum");
    }
    const size_t size = static_cast<size_t>(st.st_size);
    std::shared_ptr<TByteBuffer> bytes;
    try {
        bytes = std::make_shared<TByteBuffer>(std::max<size_t>(size, 1));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        ReadError(path, "memória insuficiente para um arquivo de " + std::to_string(size) + " bytes");
    }
    bytes->Resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, bytes->Data() + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ReadError(path, SaveFile::CauseText(e));
        }
        if (n == 0) break;  // the file shrank while being read: the checks below refuse it
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes->Resize(done);
    return ParsePacket(std::move(bytes), path);
}

std::shared_ptr<TPacketImpl> ParsePacket(std::shared_ptr<TByteBuffer> buffer, const String& path) {
    const uint8_t* p = buffer->Data();
    const size_t size = buffer->Size();
    if (size == 0) Damaged(path, "está vazio");
    if (std::memcmp(p, Signature, std::min<size_t>(size, 8)) != 0)
        throw EDataPacketError("O arquivo '" + path +
                               "' não é um arquivo de dados deste programa (assinatura desconhecida)");
    if (size < HeaderSize + ChecksumSize) Damaged(path, "termina no cabeçalho (" + std::to_string(size) + " bytes)");
    const uint16_t version = LoadU16(p + 8);
    const uint16_t headerSize = LoadU16(p + 10);
    const uint32_t fieldCount = LoadU32(p + 12);
    const uint64_t rowCount = LoadU64(p + 16);
    const uint64_t tableSize = LoadU64(p + 24);
    const uint64_t rowsSize = LoadU64(p + 32);
    if (version != FormatVersion)
        throw EDataPacketError("O arquivo '" + path + "' está na versão " + std::to_string(version) +
                               " do formato, que este programa não lê (lê a versão " + std::to_string(FormatVersion) +
                               ")");
    if (headerSize != HeaderSize) Damaged(path, "o tamanho do cabeçalho é inválido");
    // The sizes first: a cut file is named as such, whatever else is wrong with it.
    if (tableSize > size || rowsSize > size || HeaderSize + tableSize + rowsSize + ChecksumSize > size)
        Damaged(path, "está incompleto: tem " + std::to_string(size) + " bytes e o cabeçalho anuncia mais");
    const size_t packetSize = HeaderSize + static_cast<size_t>(tableSize) + static_cast<size_t>(rowsSize);
    if (packetSize + ChecksumSize != size)
        Damaged(path, "tem " + std::to_string(size - packetSize - ChecksumSize) + " bytes além do fim dos dados");
    if (!(PacketChecksum(p, packetSize) == LoadChecksum(p + packetSize)))
        Damaged(path, "a soma de verificação não confere");

    auto packet = std::make_shared<TPacketImpl>();
    if (fieldCount == 0 || fieldCount > MaxFields)
        Damaged(path, "o número de campos (" + std::to_string(fieldCount) + ") é inválido");
    size_t at = HeaderSize;
    const size_t tableEnd = HeaderSize + static_cast<size_t>(tableSize);
    std::vector<TFieldType> types;
    std::vector<int> sizes;
    for (uint32_t i = 0; i < fieldCount; ++i) {
        if (tableEnd - at < 8) Damaged(path, "a tabela de campos termina antes do campo " + std::to_string(i + 1));
        TPacketField f;
        const uint8_t type = p[at];
        f.Flags = p[at + 1];
        const uint16_t nameSize = LoadU16(p + at + 2);
        const uint32_t fieldSize = LoadU32(p + at + 4);
        at += 8;
        if (type < ftString || type > ftBoolean || !TRowLayout::CanStore(static_cast<TFieldType>(type)))
            Damaged(path,
                    "o campo " + std::to_string(i + 1) + " é de um tipo desconhecido (" + std::to_string(type) + ")");
        f.Type = static_cast<TFieldType>(type);
        if ((f.Flags & ~1u) != 0) Damaged(path, "o campo " + std::to_string(i + 1) + " tem marcas desconhecidas");
        if (nameSize == 0 || nameSize > 255 || tableEnd - at < nameSize)
            Damaged(path, "o nome do campo " + std::to_string(i + 1) + " tem tamanho inválido");
        f.Name.assign(reinterpret_cast<const char*>(p + at), nameSize);
        at += nameSize;
        if (f.Type == ftString ? (fieldSize == 0 || fieldSize > 65535) : fieldSize != 0)
            Damaged(path, "o campo '" + f.Name + "' tem tamanho inválido (" + std::to_string(fieldSize) + ")");
        f.Size = static_cast<int>(fieldSize);
        for (const TPacketField& other : packet->Fields)
            if (SameText(other.Name, f.Name)) Damaged(path, "o campo '" + f.Name + "' aparece duas vezes");
        types.push_back(f.Type);
        sizes.push_back(f.Size);
        packet->Fields.push_back(std::move(f));
    }
    if (at != tableEnd) Damaged(path, "a tabela de campos tem bytes a mais");
    packet->Layout = TRowLayout(types, sizes);

    const size_t rowsBegin = tableEnd;
    if (rowCount > rowsSize / packet->Layout.FixedSize())
        Damaged(path, "o número de registros (" + std::to_string(rowCount) + ") não cabe nos dados");
    uint64_t bad = 0;
    auto index = std::make_shared<TRowIndex>();
    const char* fault = packet->Layout.CheckRecords(p + rowsBegin, static_cast<size_t>(rowsSize), rowCount, rowsBegin,
                                                    index->Offsets, bad);
    if (*fault) Damaged(path, bad < rowCount ? "registro " + std::to_string(bad + 1) + ": " + fault : String(fault));
    packet->Rows = TSharedRows{std::move(buffer), std::move(index), static_cast<size_t>(rowsSize), true};
    packet->RowCount = rowCount;
    packet->PacketSize = packetSize;
    return packet;
}

// ---- writing ---------------------------------------------------------------------------------------------

void WriteFileAtomically(const String& path, std::span<const TBytes> pieces) {
    std::vector<TFilePiece> parts;
    parts.reserve(pieces.size());
    for (const TBytes& piece : pieces) parts.push_back({piece.Data, piece.Size});
    SaveFile::ReplaceFile(path, parts);
}
