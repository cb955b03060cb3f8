// The package descriptor, the unit table and the version data of a package module.
//
// The descriptor (resource PACKAGEINFO) says what a package is (its flags), which modules it requires, in
// order, and which units it contains, each with its unit flags. BuildPackageInfo writes it in the binary
// layout described at the top of PackageInfo.cpp, ParsePackageInfo reads it back and refuses a damaged
// one with EFileError. A package carries its descriptor as bytes of its file, made by the compiler
// (MakePackageInfo, in the section .packageinfo), which the loader reads without running the package;
// TPackageInfoRegistrar attaches one built at start-up as the resource PACKAGEINFO of a program's own
// object.
//
// The unit table is what the package's exported entries work on: Initialize runs every unit's start-up
// routine in table order (InitializePackage), Finalize the shut-down routines in reverse (FinalizePackage),
// and GetPackageInfoTable returns the table itself.
#pragma once

#include "vcl/rtl/Modules.h"
#include "vcl/rtl/SysUtils.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

// Package flags.
inline constexpr uint32_t pfNeverBuild = 0x00000001;  // never rebuilt implicitly
inline constexpr uint32_t pfDesignOnly = 0x00000002;
inline constexpr uint32_t pfRunOnly = 0x00000004;  // a run-time package
inline constexpr uint32_t pfIgnoreDupUnits = 0x00000008;
inline constexpr uint32_t pfProducerMask = 0x0C000000;
inline constexpr uint32_t pfProducerUndefined = 0x04000000;
inline constexpr uint32_t pfProducerNative = 0x0C000000;  // produced by this class library's tool chain
inline constexpr uint32_t pfModuleTypeMask = 0xC0000000;
inline constexpr uint32_t pfExeModule = 0x00000000;
inline constexpr uint32_t pfPackage = 0x40000000;  // a package module
inline constexpr uint32_t pfLibrary = 0x80000000;  // a plain library module

// Unit flags.
inline constexpr uint8_t ufMainUnit = 0x01;  // the package's main unit
inline constexpr uint8_t ufPackageUnit = 0x02;  // the package unit (carries the package entries)
inline constexpr uint8_t ufWeakUnit = 0x04;
inline constexpr uint8_t ufOrgWeakUnit = 0x08;
inline constexpr uint8_t ufImplicitUnit = 0x10;

inline constexpr const char* PackageInfoResourceName = "PACKAGEINFO";

struct TPackageUnitDesc {
    String Name;
    uint8_t Flags = 0;
    bool operator==(const TPackageUnitDesc&) const = default;
};

struct TPackageInfoDesc {
    uint32_t Flags = 0;
    std::vector<String> Requires;  // required modules, in load order
    std::vector<TPackageUnitDesc> Contains;  // contained units, in order
    bool operator==(const TPackageInfoDesc&) const = default;
};

// Names (modules and units) are 1 to 255 characters of letters, digits, '_' and '.'. BuildPackageInfo
// raises Exception for a name outside that rule; ParsePackageInfo raises EFileError with a message that
// says what is wrong and where for a descriptor that is damaged, cut short, foreign or of a later layout.
String BuildPackageInfo(const TPackageInfoDesc& desc);
TPackageInfoDesc ParsePackageInfo(std::string_view data);

// Builds the descriptor at start-up and attaches it as the resource PACKAGEINFO of the object it is
// declared in (for programs and tests; a package carries its descriptor in its file, see below):
//     static const TPackageInfoRegistrar PackageInfo({pfPackage | ..., {"_sup", ...}, {{"Pkg_X", ...}}});
class TPackageInfoRegistrar {
public:
    explicit TPackageInfoRegistrar(const TPackageInfoDesc& desc);
    TPackageInfoRegistrar(const TPackageInfoRegistrar&) = delete;
    TPackageInfoRegistrar& operator=(const TPackageInfoRegistrar&) = delete;
    std::string_view Data() const { return FData; }

private:
    String FData;  // the descriptor's bytes
    TResourceEntry FEntry;  // refers to FData
    TResourceRegistrar FRegistrar;  // attaches FEntry, to the object this registrar lives in
};

// ---- the descriptor in the package's file ----------------------------------------------------------
//
// A package carries its descriptor as bytes of its file, made by the compiler, in the ELF section
// PackageInfoSectionName, so that the host's loader reads and checks it from the file before it maps
// the package or runs a line of it (PackageLoader.h). Nothing is built when the package is loaded, so no
// static constructor can fail over it; a name outside the name rule, or a descriptor larger than
// PackageInfoImageCapacity bytes, stops the build instead. A package declares it once:
//
//     constexpr TPackageInfoImage Image = MakePackageInfo(pfPackage | ..., {"_sup", ...},
//                                                         {{"Pkg_X", ufMainUnit | ufPackageUnit}, ...});
//     extern "C" EFV_PACKAGE_INFO_SECTION constinit const TPackageInfoBytes<Image.Size> PACKAGEINFO =
//         PackageInfoBytes<Image.Size>(Image);
//
// The bytes are those BuildPackageInfo writes for the same descriptor.
inline constexpr const char* PackageInfoSectionName = ".packageinfo";
#define EFV_PACKAGE_INFO_SECTION [[gnu::used, gnu::visibility("default"), gnu::section(".packageinfo")]]

inline constexpr size_t PackageInfoImageCapacity = 4096;

struct TPackageUnitSpec {
    std::string_view Name;
    uint8_t Flags = 0;
};

struct TPackageInfoImage {
    unsigned char Bytes[PackageInfoImageCapacity] = {};
    size_t Size = 0;
};

template <size_t N>
struct TPackageInfoBytes {
    unsigned char Bytes[N];
};

namespace PackageInfoDetail {

constexpr bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return false;
    return true;
}

constexpr uint32_t Crc32(const unsigned char* bytes, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c ^= bytes[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Raising in a constant evaluation is what stops the build.
constexpr void Put(TPackageInfoImage& image, uint32_t value, size_t size) {
    if (image.Size + size > PackageInfoImageCapacity) throw "descritor de pacote grande demais";
    for (size_t i = 0; i < size; ++i) image.Bytes[image.Size++] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

constexpr void PutName(TPackageInfoImage& image, std::string_view name) {
    if (!ValidName(name)) throw "nome inválido no descritor do pacote";
    Put(image, static_cast<uint32_t>(name.size()), 1);
    for (char c : name) Put(image, static_cast<unsigned char>(c), 1);
}

}  // namespace PackageInfoDetail

constexpr TPackageInfoImage MakePackageInfo(uint32_t flags, std::initializer_list<std::string_view> required,
                                            std::initializer_list<TPackageUnitSpec> contains) {
    using namespace PackageInfoDetail;
    TPackageInfoImage image;
    for (char c : {'P', 'K', 'G', 'I'}) Put(image, static_cast<unsigned char>(c), 1);
    Put(image, 1, 2);  // layout version
    Put(image, 0, 2);  // reserved
    Put(image, 0, 4);  // total size, below
    Put(image, flags, 4);
    if (required.size() > 0xFFFF || contains.size() > 0xFFFF) throw "descritor de pacote grande demais";
    Put(image, static_cast<uint32_t>(required.size()), 2);
    for (std::string_view name : required) PutName(image, name);
    Put(image, static_cast<uint32_t>(contains.size()), 2);
    for (const TPackageUnitSpec& unit : contains) {
        Put(image, unit.Flags, 1);
        PutName(image, unit.Name);
    }
    const size_t body = image.Size;
    image.Size = 8;
    Put(image, static_cast<uint32_t>(body + 4), 4);
    image.Size = body;
    Put(image, Crc32(image.Bytes, body), 4);
    return image;
}

template <size_t N>
constexpr TPackageInfoBytes<N> PackageInfoBytes(const TPackageInfoImage& image) {
    TPackageInfoBytes<N> out{};
    for (size_t i = 0; i < N; ++i) out.Bytes[i] = image.Bytes[i];
    return out;
}

// The unit table. A unit without start-up or shut-down work has a null routine there.
struct TUnitEntry {
    void (*Init)();
    void (*FInit)();
};

struct TPackageInfoTable {
    int UnitCount;
    const TUnitEntry* Units;
};

// Runs Init of every unit in table order. When one raises, the units started before it are shut down
// again (FInit in reverse order) and the exception goes on to the caller.
void InitializePackage(const TPackageInfoTable& table);
// Runs FInit of every unit in reverse table order. Every routine runs even when an earlier one raises;
// the first exception then goes on to the caller.
void FinalizePackage(const TPackageInfoTable& table);

// ---- what a package keeps ------------------------------------------------------------------------------
//
// A package names the data files it keeps through its entry GetPackageDataFiles (PackageDataFilesEntry),
// which the host calls when it shows them ("Ajuda > Sobre"), so that the host names no package's file:
// the package says where its file lies at the time it is asked.
struct TPackageDataFile {
    String Description;  // what the file holds, for a user: "Arquivo de efetivos"
    String Path;  // its full path
};
using TGetPackageDataFiles = void (*)(std::vector<TPackageDataFile>& files);  // appends to files
inline constexpr const char* PackageDataFilesEntry = "GetPackageDataFiles";

// Version data of a module: its language and code page and a few texts. FormatVersionInfo writes it as
// "Key=Value" lines (Language and CodePage in hexadecimal and decimal: "Language=0416",
// "CodePage=1252"), the text a module embeds as its version resource; ParseVersionInfo reads it back.
inline constexpr uint16_t LangPortugueseBrazil = 0x0416;
inline constexpr uint16_t CodePageWesternEuropean = 1252;

struct TVersionInfo {
    uint16_t Language = LangPortugueseBrazil;
    uint16_t CodePage = CodePageWesternEuropean;
    String FileVersion = "1.0.0.0";
    String FileDescription;
    String ProductName;
    bool operator==(const TVersionInfo&) const = default;
};

String FormatVersionInfo(const TVersionInfo& info);
TVersionInfo ParseVersionInfo(std::string_view text);  // raises EFileError on a malformed line
