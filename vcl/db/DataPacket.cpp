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
// The file is exactly 52+T+D bytes. The checksum is cut in three so that a processor with only the CRC
// instruction computes three CRCs side by side, fast enough that checking it costs less than reading
// the file; one with 512-bit carry-less multiplication folds each third on its own, faster still. The signature's first
// byte is not ASCII and its middle holds a CR LF, a ^Z and an LF, so a text transfer or a text editor that touched the
// file breaks it visibly.
//
// READING checks, in this order, before it trusts a byte: the signature (else "not a data file"), the
// version, the header size, the size against the header (truncated, or bytes after the end), the
// checksum over everything; then, with bounds checked at every step, the field table (known types,
// names, sizes, no name twice, exactly T bytes) and each of the R records against the fields' layout
// (RowStore.h: TRowLayout::Check), which together must take exactly D bytes. That is the order in
// which faults are named; the work is ordered for speed: the file is read in pieces of 128 KiB into a
// buffer of its size that starts on a page (RowStore.cpp: a large one reuses the memory of the rows that
// the last load or copy let go), and each piece is summed and its records checked while it is still in
// the processor's cache (TPacketChecks: a record waits only until its fixed part has arrived). Faults
// found on the way are held until every byte is in and the checksum compared, so they are named in the
// order above, whatever piece they lie in. Nothing of the packet is handed out until every check has
// passed. One open and one fstat; a file that ends before its size is checked as read, and refused.
//
// WRITING (PreparePacketFile, WriteFileAtomically): the packet is whole in memory before anything is
// written: the header and field table in a buffer of their own, the records where the rows keep them,
// in as many pieces as they lie in (runs of records back to back, in row order; never copied together
// first), the checksum over all the pieces in order. The run-time core's
// SaveFile::ReplaceFile then writes the pieces with gathered writes: a temporary file (".<name>.tmp-<pid>-<n>", mode of
// the old file when there is one) beside the final target of the path (links followed), written completely, fsync'ed,
// closed, renamed over the target, and the folder fsync'ed. A failure at any step before the rename removes the
// temporary file and leaves the old file as it was; the error names the file and the cause, in Portuguese. After the
// rename only the folder's flush can fail: the new file is in place, and the save raises EFileUnconfirmed instead.
#include "vcl/db/DataPacket.h"
#include "vcl/db/DBConsts.h"
#include "vcl/rtl/RtlConsts.h"
#include "vcl/rtl/SaveFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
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
// ---- folding by carry-less multiplication (processors with 512-bit VPCLMULQDQ) ----
//
// A CRC is the remainder of the message times x^32 modulo the polynomial P, so a 128-bit block of the
// message may be replaced by its product with x^D mod P added into the block D bits further on: the
// remainder stays the same. With the bits reflected as CRC-32C keeps them, the block's first 64 bits
// are multiplied by K(D+32) and its last 64 by K(D-32), K(e) = reflect32(x^e mod P) << 1 (the shift
// undoes the one bit that the carry-less product of two reflected values is off by). Four 512-bit
// accumulators fold 256 bytes at a time; they are folded into one, its four lanes into one, and the 16
// bytes left, which have the message's remainder, go through the CRC instruction like any bytes.

constexpr uint64_t FoldConstant(int e) {
    uint64_t r = 1;  // x^0, then times x, e times, modulo P (x^32 + 0x1EDC6F41)
    for (int i = 0; i < e; ++i) {
        r <<= 1;
        if (r & (1ull << 32)) r ^= 0x11EDC6F41ull;
    }
    uint64_t reflected = 0;
    for (int i = 0; i < 32; ++i)
        if (r & (1ull << i)) reflected |= 1ull << (31 - i);
    return reflected << 1;
}

struct TFold {
    uint64_t First, Last;  // K(D+32), K(D-32)
};
constexpr TFold FoldBy(int bits) { return {FoldConstant(bits + 32), FoldConstant(bits - 32)}; }
constexpr TFold Fold2048 = FoldBy(2048), Fold512 = FoldBy(512), Fold384 = FoldBy(384), Fold256 = FoldBy(256),
                Fold128 = FoldBy(128);

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.2"))) inline __m512i FoldWide(__m512i x, __m512i k,
                                                                                    __m512i next) {
    const __m512i first = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i last = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(first, last, next, 0x96);  // first ^ last ^ next
}

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.2"))) inline __m128i FoldNarrow(__m128i x, TFold f,
                                                                                      __m128i next) {
    const __m128i k = _mm_set_epi64x(static_cast<long long>(f.Last), static_cast<long long>(f.First));
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.2"))) __m512i Broadcast(TFold f) {
    // Set lane by lane: GCC 12's broadcast and extract intrinsics start from an undefined register and
    // warn about it (-Wuninitialized) wherever they are inlined.
    const auto first = static_cast<long long>(f.First), last = static_cast<long long>(f.Last);
    return _mm512_set_epi64(last, first, last, first, last, first, last, first);
}

// Continues a CRC state over n >= 256 bytes.
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.2"))) uint32_t WideUpdate(uint32_t crc, const uint8_t* p,
                                                                                size_t n) {
    // The state goes into the message's first 32 bits; from there on the state is 0.
    __m512i x0 =
        _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i x1 = _mm512_loadu_si512(p + 64);
    __m512i x2 = _mm512_loadu_si512(p + 128);
    __m512i x3 = _mm512_loadu_si512(p + 192);
    p += 256;
    n -= 256;
    const __m512i k2048 = Broadcast(Fold2048);
    for (; n >= 256; p += 256, n -= 256) {
        x0 = FoldWide(x0, k2048, _mm512_loadu_si512(p));
        x1 = FoldWide(x1, k2048, _mm512_loadu_si512(p + 64));
        x2 = FoldWide(x2, k2048, _mm512_loadu_si512(p + 128));
        x3 = FoldWide(x3, k2048, _mm512_loadu_si512(p + 192));
    }
    const __m512i k512 = Broadcast(Fold512);
    x0 = FoldWide(x0, k512, x1);
    x0 = FoldWide(x0, k512, x2);
    x0 = FoldWide(x0, k512, x3);
    for (; n >= 64; p += 64, n -= 64) x0 = FoldWide(x0, k512, _mm512_loadu_si512(p));
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, x0);
    __m128i r = lanes[3];
    r = FoldNarrow(lanes[2], Fold128, r);
    r = FoldNarrow(lanes[1], Fold256, r);
    r = FoldNarrow(lanes[0], Fold384, r);
    for (; n >= 16; p += 16, n -= 16) r = FoldNarrow(r, Fold128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    uint64_t c = _mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(r)));
    c = _mm_crc32_u64(c, static_cast<uint64_t>(_mm_extract_epi64(r, 1)));
    uint32_t c32 = static_cast<uint32_t>(c);
    for (; n >= 8; n -= 8, p += 8) c32 = static_cast<uint32_t>(_mm_crc32_u64(c32, LoadU64(p)));
    for (; n; --n, ++p) c32 = _mm_crc32_u8(c32, *p);
    return c32;
}

TCrcMethod CrcMethod = TCrcMethod::Best;

bool HasWideFold() {
    static const bool has = __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul");
    return has && CrcMethod == TCrcMethod::Best;
}

__attribute__((target("sse4.2"))) uint32_t HardUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    if (n >= 256 && HasWideFold()) return WideUpdate(crc, p, n);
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
    return has && CrcMethod != TCrcMethod::Tables;
}

bool HasCarrylessProduct() {
    static const bool has = __builtin_cpu_supports("pclmul");
    return has && HasCrcInstruction();
}

// 256-bit carry-less multiplication without the 512-bit one (or with it, when forced).
bool HasFold256() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq") &&
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.2");
    return has && (CrcMethod == TCrcMethod::Fold256 || (CrcMethod == TCrcMethod::Best && !HasWideFold()));
}

// ---- one stream cut in parts computed side by side, joined again ----
//
// CRC is linear: the state after A followed by B is the state after A moved past |B| zero bytes, added
// to the state of B from 0. Moving a state s past n zero bytes multiplies it by x^(8n) mod P; with
// R(e) = reflect32(x^e mod P), the carry-less product of s and R(8n - 32) << 1 is s * x^(8n-32) as a
// 64-bit reflected value (FoldConstant above), and the CRC instruction over it from 0 multiplies by
// the remaining x^32 and reduces. R for any multiple of 8 bytes is a product of powers of two, kept in
// a table: the product of R(a) and R(b) that way is R(a + b + 32).

constexpr uint32_t MulModP(uint32_t a, uint32_t b) {  // a * b mod P, not reflected (bit i: x^i)
    uint64_t product = 0;
    for (int i = 0; i < 32; ++i)
        if (b & (1u << i)) product ^= static_cast<uint64_t>(a) << i;
    for (int i = 63; i >= 32; --i)
        if (product & (1ull << i)) product ^= 0x11EDC6F41ull << (i - 32);
    return static_cast<uint32_t>(product);
}

constexpr uint32_t ReflectedPower(uint64_t e) {  // R(e)
    uint32_t result = 1, square = 2;  // x^0, x^1
    for (; e; e >>= 1) {
        if (e & 1) result = MulModP(result, square);
        square = MulModP(square, square);
    }
    uint32_t reflected = 0;
    for (int i = 0; i < 32; ++i)
        if (result & (1u << i)) reflected |= 1u << (31 - i);
    return reflected;
}
static_assert((static_cast<uint64_t>(ReflectedPower(1000)) << 1) == FoldConstant(1000));

struct TShiftTable {
    uint32_t R[48];  // R[k] = R(8 * 2^k - 32), k >= 2
    constexpr TShiftTable() : R{} {
        for (int k = 2; k < 48; ++k) R[k] = ReflectedPower((8ull << k) - 32);
    }
};
constexpr TShiftTable ShiftTable;

// R(8n - 32) << 1, for n >= 4 bytes, n a multiple of 4.
__attribute__((target("pclmul,sse4.2"))) uint64_t ShiftConstant(size_t n) {
    uint32_t r = 0;
    bool first = true;
    for (int k = 2; n >> k; ++k) {
        if (!((n >> k) & 1)) continue;
        if (first) {
            r = ShiftTable.R[k];
            first = false;
            continue;
        }
        const __m128i product =
            _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(r)),
                                 _mm_cvtsi64_si128(static_cast<long long>(ShiftTable.R[k]) << 1), 0);
        r = static_cast<uint32_t>(_mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(product))));
    }
    return static_cast<uint64_t>(r) << 1;
}

// The state s moved past the zero bytes that `constant` (ShiftConstant) stands for.
__attribute__((target("pclmul,sse4.2"))) inline uint32_t Shift(uint32_t s, uint64_t constant) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(s)),
                                                 _mm_cvtsi64_si128(static_cast<long long>(constant)), 0);
    return static_cast<uint32_t>(_mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(product))));
}

// One stream of n bytes as three parts side by side on the CRC instruction, joined.
__attribute__((target("pclmul,sse4.2"))) uint32_t StreamsUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    const size_t part = n / 3 / 8 * 8;
    uint32_t c[3] = {crc, 0, 0};
    const uint8_t* const at[3] = {p, p + part, p + 2 * part};
    HardUpdate3(c, at, part);
    const uint64_t k = ShiftConstant(part);
    const uint32_t joined = Shift(Shift(c[0], k) ^ c[1], k) ^ c[2];
    return HardUpdate(joined, p + 3 * part, n - 3 * part);
}

// ---- 256-bit folding beside three streams of the CRC instruction ----
//
// The two work on different units of the processor, so one loop drives both: each round folds 128
// bytes of the front part into four 256-bit accumulators and takes 8 * FoldWords bytes of each of the
// three parts behind it through the CRC instruction. The folded state and the three streams' are
// joined as in StreamsUpdate.
constexpr int FoldWords = 6;
constexpr TFold Fold1024 = FoldBy(1024);

__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.2"))) inline __m256i Fold256Step(__m256i x, __m256i k,
                                                                                    __m256i next) {
    const __m256i first = _mm256_clmulepi64_epi128(x, k, 0x00);
    const __m256i last = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(first, last), next);
}

__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.2"))) inline __m256i Load256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.2"))) __m256i Broadcast256(TFold f) {
    const auto first = static_cast<long long>(f.First), last = static_cast<long long>(f.Last);
    return _mm256_set_epi64x(last, first, last, first);
}

__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.2"))) uint32_t MixedUpdate(uint32_t crc, const uint8_t* p,
                                                                              size_t n) {
    constexpr size_t FoldBytes = 128, StreamBytes = 8 * FoldWords, Round = FoldBytes + 3 * StreamBytes;
    const size_t rounds = n / Round;
    if (rounds < 2) return StreamsUpdate(crc, p, n);
    const size_t part = rounds * StreamBytes;
    const uint8_t* f = p;
    const uint8_t* a = p + rounds * FoldBytes;
    const uint8_t* b = a + part;
    const uint8_t* c = b + part;
    __m256i x0 = _mm256_xor_si256(Load256(f), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m256i x1 = Load256(f + 32), x2 = Load256(f + 64), x3 = Load256(f + 96);
    f += FoldBytes;
    uint64_t sa = 0, sb = 0, sc = 0;
    const __m256i k1024 = Broadcast256(Fold1024);
    for (size_t r = 1; r < rounds; ++r, f += FoldBytes) {
        x0 = Fold256Step(x0, k1024, Load256(f));
        x1 = Fold256Step(x1, k1024, Load256(f + 32));
        x2 = Fold256Step(x2, k1024, Load256(f + 64));
        x3 = Fold256Step(x3, k1024, Load256(f + 96));
#pragma GCC unroll 8
        for (int w = 0; w < FoldWords; ++w, a += 8, b += 8, c += 8) {
            sa = _mm_crc32_u64(sa, LoadU64(a));
            sb = _mm_crc32_u64(sb, LoadU64(b));
            sc = _mm_crc32_u64(sc, LoadU64(c));
        }
    }
    // The streams' last round, which the fold did not need.
    for (int w = 0; w < FoldWords; ++w, a += 8, b += 8, c += 8) {
        sa = _mm_crc32_u64(sa, LoadU64(a));
        sb = _mm_crc32_u64(sb, LoadU64(b));
        sc = _mm_crc32_u64(sc, LoadU64(c));
    }
    const __m256i k256 = Broadcast256(Fold256);
    x0 = Fold256Step(x0, k256, x1);
    x0 = Fold256Step(x0, k256, x2);
    x0 = Fold256Step(x0, k256, x3);
    const __m128i low = _mm256_castsi256_si128(x0);
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(Fold128.Last), static_cast<long long>(Fold128.First));
    const __m128i r =
        _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(low, k128, 0x00), _mm_clmulepi64_si128(low, k128, 0x11)),
                      _mm256_extracti128_si256(x0, 1));
    uint64_t folded = _mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(r)));
    folded = _mm_crc32_u64(folded, static_cast<uint64_t>(_mm_extract_epi64(r, 1)));
    const uint64_t k = ShiftConstant(part);
    uint32_t joined = Shift(static_cast<uint32_t>(folded), k) ^ static_cast<uint32_t>(sa);
    joined = Shift(joined, k) ^ static_cast<uint32_t>(sb);
    joined = Shift(joined, k) ^ static_cast<uint32_t>(sc);
    return HardUpdate(joined, c, n - (c - p));
}
#else
TCrcMethod CrcMethod = TCrcMethod::Best;
bool HasCrcInstruction() { return false; }
#endif

// Continues a CRC state over n bytes of one stream, the fastest way the processor has: the 512-bit fold
// has its own parallelism; without it the stream is cut into parts that run side by side.
uint32_t ChecksumUpdate(uint32_t crc, const uint8_t* p, size_t n) {
#if defined(__x86_64__)
    constexpr size_t Parts = 3 * 1024;  // below this, joining the parts costs more than it gains
    if (HasWideFold() || (HasCrcInstruction() && n < Parts)) return HardUpdate(crc, p, n);
    if (HasFold256()) return MixedUpdate(crc, p, n);
    if (HasCarrylessProduct()) return StreamsUpdate(crc, p, n);
    if (HasCrcInstruction()) return HardUpdate(crc, p, n);
#endif
    return SoftUpdate(crc, p, n);
}

}  // namespace

void ForceCrcMethod(TCrcMethod method) { CrcMethod = method; }

const char* CrcWayName() {
#if defined(__x86_64__)
    if (HasWideFold()) return "512-bit fold";
    if (HasFold256()) return "256-bit fold beside instruction streams";
#endif
    return HasCrcInstruction() ? "instruction streams" : "table";
}

uint32_t Crc32cSoftware(const uint8_t* data, size_t size) { return ~SoftUpdate(~0u, data, size); }

uint32_t Crc32c(const uint8_t* data, size_t size) {
#if defined(__x86_64__)
    if (HasCrcInstruction()) return ~HardUpdate(~0u, data, size);
#endif
    return Crc32cSoftware(data, size);
}

TPacketChecksum PacketChecksum(const uint8_t* data, size_t size) {
    const TFilePiece piece{data, size};
    return PacketChecksum(std::span<const TFilePiece>(&piece, 1));
}

TPacketChecksum PacketChecksum(std::span<const TFilePiece> pieces) {
    size_t total = 0;
    for (const TFilePiece& b : pieces) total += b.Size;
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
        const TFilePiece& b = pieces[s.Piece];
        at = b.Data + (s.Pos - s.PieceBase);
        return std::min(s.PieceBase + b.Size, s.End) - s.Pos;
    };
#if defined(__x86_64__)
    if (HasWideFold() || HasFold256()) {
        // Folding has its own parallelism: each stream goes through its pieces on its own.
        for (TStream& s : streams) {
            const uint8_t* at = nullptr;
            while (s.Pos < s.End) {
                const size_t n = contiguous(s, at);
                if (n == 0) break;
                s.Crc = ChecksumUpdate(s.Crc, at, n);
                s.Pos += n;
            }
        }
        return TPacketChecksum{{~streams[0].Crc, ~streams[1].Crc, ~streams[2].Crc}};
    }
#endif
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
        // Some stream has fewer than 8 bytes before the end of a piece or of its third (or there is no
        // CRC instruction). With the instruction only those streams step over their few bytes, so that
        // the others go on three at a time past a small piece; without it each stream goes on alone up
        // to its next boundary.
        for (int k = 0; k < 3; ++k) {
            if (!avail[k]) continue;
#if defined(__x86_64__)
            if (hard) {
                if (avail[k] >= 8 && active == 3) continue;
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
    for (const auto& [data, size] : runs) file->Records.push_back(TFilePiece{data, size});
    std::vector<TFilePiece> packet;
    packet.reserve(file->Records.size() + 1);
    packet.push_back(TFilePiece{file->Head.data(), file->Head.size()});
    packet.insert(packet.end(), file->Records.begin(), file->Records.end());
    StoreChecksum(file->Checksum, PacketChecksum(packet));
    return file;
}

void WritePacketFile(const String& path, const TPacketFile& file) {
    std::vector<TFilePiece> pieces;
    pieces.reserve(file.Records.size() + 2);
    pieces.push_back(TFilePiece{file.Head.data(), file.Head.size()});
    pieces.insert(pieces.end(), file.Records.begin(), file.Records.end());
    pieces.push_back(TFilePiece{file.Checksum, ChecksumSize});
    WriteFileAtomically(path, pieces);
}

// ---- errors ----------------------------------------------------------------------------------------------

namespace {

[[noreturn]] void ReadError(const String& path, const String& cause) {
    throw EFileError(Format(SCannotReadFile, {path, cause}));
}

[[noreturn]] void Damaged(const String& path, const String& fault) {
    throw EDataPacketError(Format(SFileDamaged, {path, fault}));
}

}  // namespace

// ---- reading ---------------------------------------------------------------------------------------------

namespace {

// The field table and the row count against it: EDataPacketError naming the fault.
void ParseFieldTable(const uint8_t* p, uint32_t fieldCount, size_t tableSize, uint64_t rowCount, uint64_t rowsSize,
                     TPacketImpl& packet, const String& path);

// The checks of a packet file's bytes, made as the bytes arrive front to back (a file read piece by
// piece, each piece checked while it is in the processor's cache) or all at once. Header checks the
// header against the file's size and raises its faults at once (they are named before the checksum);
// Table reads the field table once its bytes are in, holding its fault; Advance sums and walks the
// records as far as the bytes go; Finish, with every byte in, raises the faults in their order (the
// checksum's first) or hands out the packet.
class TPacketChecks {
public:
    TPacketChecks(const String& path, const uint8_t* p, size_t size) : FPath(path), FData(p), FSize(size) {}

    // Needs min(size, HeaderSize + ChecksumSize) bytes. Returns the end of the field table.
    size_t Header() {
        const uint8_t* p = FData;
        const size_t size = FSize;
        if (size == 0) Damaged(FPath, SFileEmpty);
        if (std::memcmp(p, Signature, std::min<size_t>(size, 8)) != 0)
            throw EDataPacketError(Format(SNotOurFile, {FPath}));
        if (size < HeaderSize + ChecksumSize) Damaged(FPath, Format(SHeaderTruncated, {std::to_string(size)}));
        const uint16_t version = LoadU16(p + 8);
        const uint16_t headerSize = LoadU16(p + 10);
        FFieldCount = LoadU32(p + 12);
        FRowCount = LoadU64(p + 16);
        const uint64_t tableSize = LoadU64(p + 24);
        FRowsSize = LoadU64(p + 32);
        if (version != FormatVersion)
            throw EDataPacketError(
                Format(SUnsupportedVersion, {FPath, std::to_string(version), std::to_string(FormatVersion)}));
        if (headerSize != HeaderSize) Damaged(FPath, SBadHeaderSize);
        // The sizes first: a cut file is named as such, whatever else is wrong with it.
        if (tableSize > size || FRowsSize > size || HeaderSize + tableSize + FRowsSize + ChecksumSize > size)
            Damaged(FPath, Format(SFileIncomplete, {std::to_string(size)}));
        FTableSize = static_cast<size_t>(tableSize);
        FPacketSize = HeaderSize + FTableSize + static_cast<size_t>(FRowsSize);
        if (FPacketSize + ChecksumSize != size)
            Damaged(FPath, Format(SBytesPastEnd, {std::to_string(size - FPacketSize - ChecksumSize)}));
        const size_t part = FPacketSize / 3 / 8 * 8;
        FStreams[0] = {0, part};
        FStreams[1] = {part, 2 * part};
        FStreams[2] = {2 * part, FPacketSize};
        return HeaderSize + FTableSize;
    }

    // Needs the bytes up to the end of the field table.
    void Table() {
        // The checksum is checked before anything else of the content is trusted or named: a fault of
        // the field table is held until the checksum has been compared.
        FPacket = std::make_shared<TPacketImpl>();
        try {
            ParseFieldTable(FData, FFieldCount, FTableSize, FRowCount, FRowsSize, *FPacket, FPath);
        } catch (const EDataPacketError&) {
            FTableFault = std::current_exception();
            return;
        }
        FIndex = NewRowIndex();
        FIndex->Offsets.resize(static_cast<size_t>(FRowCount));
    }

    // The bytes [0, have) are in.
    void Advance(size_t have) {
        const size_t end = std::min(have, FPacketSize);
        for (TStream& s : FStreams) {
            const size_t upTo = std::min(end, s.End);
            if (upTo > s.Pos) {
                s.Crc = ChecksumUpdate(s.Crc, FData + s.Pos, upTo - s.Pos);
                s.Pos = upTo;
            }
        }
        if (FTableFault) return;
        const uint8_t* const rows = FData + HeaderSize + FTableSize;
        FPacket->Layout.WalkRecords(FWalk, rows, FData + FPacketSize, FData + end, FRowCount, HeaderSize + FTableSize,
                                    FIndex->Offsets.data());
    }

    // Every byte is in (Advance(size) called).
    std::shared_ptr<TPacketImpl> Finish(std::shared_ptr<TByteBuffer> buffer) {
        const TPacketChecksum sum{{~FStreams[0].Crc, ~FStreams[1].Crc, ~FStreams[2].Crc}};
        if (!(sum == LoadChecksum(FData + FPacketSize))) Damaged(FPath, SChecksumMismatch);
        if (FTableFault) std::rethrow_exception(FTableFault);
        const char* fault = FWalk.Fault;
        if (*fault)
            Damaged(FPath,
                    FWalk.Bad < FRowCount ? Format(SRowFault, {std::to_string(FWalk.Bad + 1), fault}) : String(fault));
        FPacket->Rows = TSharedRows{std::move(buffer), std::move(FIndex), static_cast<size_t>(FRowsSize), true};
        FPacket->RowCount = FRowCount;
        FPacket->PacketSize = FPacketSize;
        return std::move(FPacket);
    }

private:
    struct TStream {
        size_t Pos = 0, End = 0;
        uint32_t Crc = ~0u;
    };
    const String& FPath;
    const uint8_t* FData;
    size_t FSize;
    uint32_t FFieldCount = 0;
    uint64_t FRowCount = 0, FRowsSize = 0;
    size_t FTableSize = 0, FPacketSize = 0;
    TStream FStreams[3];
    std::shared_ptr<TPacketImpl> FPacket;
    std::exception_ptr FTableFault;
    std::shared_ptr<TRowIndex> FIndex;
    TRowLayout::TRecordWalk FWalk;
};

// A file is read in pieces of this size, each one summed and its records checked before the next one
// is read: the piece is still in the processor's cache then, where a second pass over a whole large file
// would fetch it again from memory.
constexpr size_t ReadPieceBytes = 128 * 1024;
// A file that fits in the processor's own cache is read at once: its bytes stay there for the checks,
// and each further read would cost a call.
constexpr size_t ReadWholeBytes = 1024 * 1024;

}  // namespace

std::shared_ptr<TPacketImpl> ReadPacketFile(const String& path, std::optional<TFileIdentity>* identity) {
    // Links checked, no FIFO waited on, an interrupted call made again (SaveFile.h: guarantees 8, 11).
    const int fd = SaveFile::OpenForReading(path);
    if (fd < 0) {
        int e = errno;
        ReadError(path, e == ENOENT ? String(SFileMissing) : SaveFile::CauseText(e));
    }
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat st {};
    int statted;
    while ((statted = ::fstat(fd, &st)) != 0 && errno == EINTR) {}
    if (statted != 0) {
        int e = errno;
        ReadError(path, SaveFile::CauseText(e));
    }
    if (!S_ISREG(st.st_mode)) ReadError(path, SNotRegularFile);
    if (identity) *identity = SaveFile::IdentityOf(st);
    const size_t size = static_cast<size_t>(st.st_size);
    std::shared_ptr<TByteBuffer> bytes;
    try {
        bytes = std::make_shared<TByteBuffer>(std::max<size_t>(size, 1));
    } catch (const std::bad_alloc&) {
        ReadError(path, Format(SNoMemoryForFile, {std::to_string(size)}));
    }
    bytes->Resize(size);
    uint8_t* const data = bytes->Data();
    size_t done = 0;
    // Reads on up to `want` bytes; false when the file ends first.
    auto readUpTo = [&](size_t want) {
        while (done < want) {
            ssize_t n = ::read(fd, data + done, want - done);
            if (n < 0) {
                int e = errno;
                if (e == EINTR) continue;
                ReadError(path, SaveFile::CauseText(e));
            }
            if (n == 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    TPacketChecks checks(path, data, size);
    // The file shrank while being read: the bytes that were read are checked as they are, and refused.
    auto asRead = [&] {
        bytes->Resize(done);
        return ParsePacket(std::move(bytes), path);
    };
    const size_t piece = size <= ReadWholeBytes ? size : ReadPieceBytes;
    if (!readUpTo(std::min(size, piece))) return asRead();
    const size_t tableEnd = checks.Header();
    if (!readUpTo(tableEnd)) return asRead();
    checks.Table();
    checks.Advance(done);
    while (done < size) {
        if (!readUpTo(std::min(size, done + piece))) return asRead();
        checks.Advance(done);
    }
    return checks.Finish(std::move(bytes));
}

std::shared_ptr<TPacketImpl> ParsePacket(std::shared_ptr<TByteBuffer> buffer, const String& path) {
    TPacketChecks checks(path, buffer->Data(), buffer->Size());
    checks.Header();
    checks.Table();
    checks.Advance(buffer->Size());
    return checks.Finish(std::move(buffer));
}

namespace {

void ParseFieldTable(const uint8_t* p, uint32_t fieldCount, size_t tableSize, uint64_t rowCount, uint64_t rowsSize,
                     TPacketImpl& packet, const String& path) {
    if (fieldCount == 0 || fieldCount > MaxFields) Damaged(path, Format(SBadFieldCount, {std::to_string(fieldCount)}));
    size_t at = HeaderSize;
    const size_t tableEnd = HeaderSize + tableSize;
    std::vector<TFieldType> types;
    std::vector<int> sizes;
    types.reserve(fieldCount);
    sizes.reserve(fieldCount);
    packet.Fields.reserve(fieldCount);
    for (uint32_t i = 0; i < fieldCount; ++i) {
        if (tableEnd - at < 8) Damaged(path, Format(SFieldTableEnds, {std::to_string(i + 1)}));
        TPacketField f;
        const uint8_t type = p[at];
        f.Flags = p[at + 1];
        const uint16_t nameSize = LoadU16(p + at + 2);
        const uint32_t fieldSize = LoadU32(p + at + 4);
        at += 8;
        if (type < ftString || type > ftBoolean || !TRowLayout::CanStore(static_cast<TFieldType>(type)))
            Damaged(path, Format(SUnknownFieldType, {std::to_string(i + 1), std::to_string(type)}));
        f.Type = static_cast<TFieldType>(type);
        if ((f.Flags & ~1u) != 0) Damaged(path, Format(SUnknownFieldFlags, {std::to_string(i + 1)}));
        if (nameSize == 0 || nameSize > 255 || tableEnd - at < nameSize)
            Damaged(path, Format(SBadFieldNameSize, {std::to_string(i + 1)}));
        f.Name.assign(reinterpret_cast<const char*>(p + at), nameSize);
        at += nameSize;
        if (f.Type == ftString ? (fieldSize == 0 || fieldSize > 65535) : fieldSize != 0)
            Damaged(path, Format(SBadFieldSize, {f.Name, std::to_string(fieldSize)}));
        f.Size = static_cast<int>(fieldSize);
        for (const TPacketField& other : packet.Fields)
            if (SameName(other.Name, f.Name)) Damaged(path, Format(SFieldTwice, {f.Name}));
        types.push_back(f.Type);
        sizes.push_back(f.Size);
        packet.Fields.push_back(std::move(f));
    }
    if (at != tableEnd) Damaged(path, SFieldTableExtra);
    packet.Layout = TRowLayout(types, sizes);
    if (rowCount > rowsSize / packet.Layout.FixedSize())
        Damaged(path, Format(SBadRowCount, {std::to_string(rowCount)}));
}

}  // namespace

// ---- writing ---------------------------------------------------------------------------------------------

void WriteFileAtomically(const String& path, std::span<const TFilePiece> pieces) {
    SaveFile::ReplaceFile(path, pieces);
}
