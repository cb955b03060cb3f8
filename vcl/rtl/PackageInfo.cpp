// The package descriptor, the unit table helpers and the version data.
//
// Descriptor layout (resource PACKAGEINFO). Every number is little endian; names are ASCII.
//
// | offset  | size | field                                                                      |
// |---------|------|----------------------------------------------------------------------------|
// | 0       | 4    | signature "PKGI" (0x50 0x4B 0x47 0x49)                                     |
// | 4       | 2    | layout version, 1                                                          |
// | 6       | 2    | reserved, 0                                                                |
// | 8       | 4    | total size of the descriptor in bytes, this field and the checksum included |
// | 12      | 4    | package flags (pf...)                                                      |
// | 16      | 2    | R, the number of required modules                                          |
// | 18      | ...  | R times: 1 byte name length L (1..255), then L bytes of the module's name   |
// | ...     | 2    | U, the number of contained units                                           |
// | ...     | ...  | U times: 1 byte unit flags (uf...), 1 byte name length L (1..255), L bytes  |
// | size-4  | 4    | CRC-32 (the IEEE polynomial, as zlib computes it) of every byte before it  |
//
// Reading checks, in this order, before it trusts a byte: the minimum size, the signature, the layout
// version, the reserved field, the total size against the bytes at hand, the checksum; then every count
// and every length against the bytes that remain before the checksum, every name against the name rule,
// and that the unit list ends exactly where the checksum starts.
#include "vcl/rtl/PackageInfo.h"

#include "vcl/rtl/RtlConsts.h"

#include <array>
#include <charconv>
#include <exception>

namespace {

constexpr char Signature[4] = {'P', 'K', 'G', 'I'};
constexpr uint16_t LayoutVersion = 1;
constexpr size_t HeaderSize = 18;  // up to the first required name
constexpr size_t MinimumSize = HeaderSize + 2 + 4;  // no names, no units

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

uint32_t Crc32(std::string_view bytes) {
    static constexpr std::array<uint32_t, 256> table = MakeCrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return false;
    return true;
}

void Put16(String& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(String& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PutName(String& out, const String& name, const String& what) {
    if (!IsValidName(name)) throw Exception(Format(SPkgInfoInvalidName, {what, name}));
    out += static_cast<char>(name.size());
    out += name;
}

[[noreturn]] void Damaged(const String& what) { throw EFileError(Format(SPkgInfoDamaged, {what})); }

// Reads the descriptor's fields in order; every read checks the bytes left before `End`.
class TReader {
public:
    TReader(std::string_view data, size_t end) : FData(data), FEnd(end) {}
    size_t Pos() const { return FPos; }
    size_t End() const { return FEnd; }

    void Skip(size_t size, const char* what) {
        Need(size, what);
        FPos += size;
    }

    uint32_t Number(size_t size, const char* what)  // size 1, 2 or 4
    {
        Need(size, what);
        uint32_t v = 0;
        for (size_t i = 0; i < size; ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(FData[FPos + i])) << (8 * i);
        FPos += size;
        return v;
    }

    // `of` names the owner with its contraction: "do módulo requerido 3", "da unit 2".
    String Name(const String& of) {
        const size_t at = FPos;
        const size_t length = Number(1, Format(SPkgInfoFieldNameLength, {of}).c_str());
        Need(length, Format(SPkgInfoFieldName, {of}).c_str());
        String name(FData.substr(FPos, length));
        FPos += length;
        if (!IsValidName(name)) Damaged(Format(SPkgInfoBadName, {of, std::to_string(at)}));
        return name;
    }

private:
    void Need(size_t size, const char* what) {
        if (FEnd - FPos < size) Damaged(Format(SPkgInfoPastEnd, {what, std::to_string(FPos)}));
    }

    std::string_view FData;
    size_t FEnd;
    size_t FPos = 0;
};

}  // namespace

String BuildPackageInfo(const TPackageInfoDesc& desc) {
    if (desc.Requires.size() > 0xFFFF || desc.Contains.size() > 0xFFFF) throw Exception(SPkgInfoTooLarge);
    String out(Signature, sizeof Signature);
    Put16(out, LayoutVersion);
    Put16(out, 0);
    Put32(out, 0);  // the total size, filled in below
    Put32(out, desc.Flags);
    Put16(out, static_cast<uint16_t>(desc.Requires.size()));
    for (const String& name : desc.Requires) PutName(out, name, SPkgInfoWhatRequired);
    Put16(out, static_cast<uint16_t>(desc.Contains.size()));
    for (const TPackageUnitDesc& unit : desc.Contains) {
        out += static_cast<char>(unit.Flags);
        PutName(out, unit.Name, SPkgInfoWhatUnit);
    }
    String size;
    Put32(size, static_cast<uint32_t>(out.size() + 4));
    out.replace(8, 4, size);
    Put32(out, Crc32(out));
    return out;
}

TPackageInfoDesc ParsePackageInfo(std::string_view data) {
    if (data.size() < MinimumSize)
        Damaged(Format(SPkgInfoBelowMinimum, {std::to_string(data.size()), std::to_string(MinimumSize)}));
    if (data.substr(0, 4) != std::string_view(Signature, sizeof Signature)) Damaged(SPkgInfoBadSignature);
    TReader header(data, data.size());
    header.Skip(4, SPkgInfoFieldSignature);
    const uint32_t version = header.Number(2, SPkgInfoFieldVersion);
    if (version != LayoutVersion)
        Damaged(Format(SPkgInfoBadVersion, {std::to_string(version), std::to_string(LayoutVersion)}));
    if (header.Number(2, SPkgInfoFieldReserved) != 0) Damaged(SPkgInfoReservedNotZero);
    const uint32_t total = header.Number(4, SPkgInfoFieldTotal);
    if (total != data.size()) Damaged(Format(SPkgInfoBadTotal, {std::to_string(total), std::to_string(data.size())}));
    const size_t crcAt = data.size() - 4;
    TReader crc(data.substr(crcAt), 4);
    if (crc.Number(4, SPkgInfoFieldChecksum) != Crc32(data.substr(0, crcAt))) Damaged(SPkgInfoBadChecksum);

    TReader r(data, crcAt);
    r.Skip(12, SPkgInfoFieldHeader);
    TPackageInfoDesc desc;
    desc.Flags = r.Number(4, SPkgInfoFieldFlags);
    const uint32_t requiredCount = r.Number(2, SPkgInfoFieldRequiredCount);
    for (uint32_t i = 0; i < requiredCount; ++i)
        desc.Requires.push_back(r.Name(Format(SPkgInfoOfRequired, {std::to_string(i + 1)})));
    const uint32_t units = r.Number(2, SPkgInfoFieldUnitCount);
    for (uint32_t i = 0; i < units; ++i) {
        TPackageUnitDesc unit;
        const String number = std::to_string(i + 1);
        unit.Flags = static_cast<uint8_t>(r.Number(1, Format(SPkgInfoFieldUnitFlags, {number}).c_str()));
        unit.Name = r.Name(Format(SPkgInfoOfUnit, {number}));
        desc.Contains.push_back(std::move(unit));
    }
    if (r.Pos() != r.End())
        Damaged(Format(SPkgInfoTrailingBytes, {std::to_string(r.End() - r.Pos()), std::to_string(r.Pos())}));
    return desc;
}

TPackageInfoRegistrar::TPackageInfoRegistrar(const TPackageInfoDesc& desc)
    : FData(BuildPackageInfo(desc)),
      FEntry{PackageInfoResourceName, reinterpret_cast<const unsigned char*>(FData.data()), FData.size()},
      FRegistrar(&FEntry, 1) {}

// ---- the unit table --------------------------------------------------------------------------------

void InitializePackage(const TPackageInfoTable& table) {
    int started = 0;
    try {
        for (; started < table.UnitCount; ++started)
            if (table.Units[started].Init) table.Units[started].Init();
    } catch (...) {
        for (int i = started - 1; i >= 0; --i) {
            try {
                if (table.Units[i].FInit) table.Units[i].FInit();
            } catch (...) {
                // the start-up failure is the one the caller hears about
            }
        }
        throw;
    }
}

void FinalizePackage(const TPackageInfoTable& table) {
    std::exception_ptr first;
    for (int i = table.UnitCount - 1; i >= 0; --i) {
        try {
            if (table.Units[i].FInit) table.Units[i].FInit();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

// ---- version data ----------------------------------------------------------------------------------

namespace {

void PutLine(String& out, const char* key, const String& value) {
    if (value.find_first_of("\r\n") != String::npos) throw Exception(Format(SVersionTextLineBreak, {key}));
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

String Hex4(uint16_t v) {
    static const char digits[] = "0123456789ABCDEF";
    String s(4, '0');
    for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 0xF];
    return s;
}

bool ReadNumber(std::string_view text, int base, uint16_t& value) {
    unsigned v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || v > 0xFFFF) return false;
    value = static_cast<uint16_t>(v);
    return true;
}

}  // namespace

String FormatVersionInfo(const TVersionInfo& info) {
    String out;
    PutLine(out, "Language", Hex4(info.Language));
    PutLine(out, "CodePage", std::to_string(info.CodePage));
    PutLine(out, "FileVersion", info.FileVersion);
    PutLine(out, "FileDescription", info.FileDescription);
    PutLine(out, "ProductName", info.ProductName);
    return out;
}

TVersionInfo ParseVersionInfo(std::string_view text) {
    TVersionInfo info;
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) throw EFileError(Format(SVersionInfoNoEquals, {std::to_string(lineNo)}));
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        bool ok = true;
        if (key == "Language")
            ok = ReadNumber(value, 16, info.Language);
        else if (key == "CodePage")
            ok = ReadNumber(value, 10, info.CodePage);
        else if (key == "FileVersion")
            info.FileVersion = value;
        else if (key == "FileDescription")
            info.FileDescription = value;
        else if (key == "ProductName")
            info.ProductName = value;
        // other keys are texts this program does not use
        if (!ok) throw EFileError(Format(SVersionInfoBadValue, {String(value), std::to_string(lineNo)}));
    }
    return info;
}
