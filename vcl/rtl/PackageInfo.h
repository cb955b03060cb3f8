// The package descriptor, the unit table and the version data of a package module.
//
// The descriptor (resource PACKAGEINFO) says what a package is (its flags), which modules it requires, in
// order, and which units it contains, each with its unit flags. BuildPackageInfo writes it in the binary
// layout described at the top of PackageInfo.cpp, ParsePackageInfo reads it back and refuses a damaged
// one with EFileError. A package embeds its descriptor with TPackageInfoRegistrar, which attaches it as
// the resource PACKAGEINFO of the package's own module.
//
// The unit table is what the package's exported entries work on: Initialize runs every unit's start-up
// routine in table order (InitializePackage), Finalize the shut-down routines in reverse (FinalizePackage),
// and GetPackageInfoTable returns the table itself.
#pragma once

#include "Modules.h"
#include "SysUtils.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Package flags.
inline constexpr uint32_t pfNeverBuild = 0x00000001;      // never rebuilt implicitly
inline constexpr uint32_t pfDesignOnly = 0x00000002;
inline constexpr uint32_t pfRunOnly = 0x00000004;         // a run-time package
inline constexpr uint32_t pfIgnoreDupUnits = 0x00000008;
inline constexpr uint32_t pfProducerMask = 0x0C000000;
inline constexpr uint32_t pfProducerUndefined = 0x04000000;
inline constexpr uint32_t pfProducerNative = 0x0C000000;  // produced by this class library's tool chain
inline constexpr uint32_t pfModuleTypeMask = 0xC0000000;
inline constexpr uint32_t pfExeModule = 0x00000000;
inline constexpr uint32_t pfPackage = 0x40000000;         // a package module
inline constexpr uint32_t pfLibrary = 0x80000000;         // a plain library module

// Unit flags.
inline constexpr uint8_t ufMainUnit = 0x01;     // the package's main unit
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
    std::vector<String> Requires;            // required modules, in load order
    std::vector<TPackageUnitDesc> Contains;  // contained units, in order
    bool operator==(const TPackageInfoDesc&) const = default;
};

// Names (modules and units) are 1 to 255 characters of letters, digits, '_' and '.'. BuildPackageInfo
// raises Exception for a name outside that rule; ParsePackageInfo raises EFileError with a message that
// says what is wrong and where for a descriptor that is damaged, cut short, foreign or of a later layout.
String BuildPackageInfo(const TPackageInfoDesc& desc);
TPackageInfoDesc ParsePackageInfo(std::string_view data);

// Builds the descriptor once and attaches it as the resource PACKAGEINFO of the object it is declared in:
//     static const TPackageInfoRegistrar PackageInfo({pfPackage | ..., {"_sup", ...}, {{"Pkg_X", ...}}});
class TPackageInfoRegistrar {
public:
    explicit TPackageInfoRegistrar(const TPackageInfoDesc& desc);
    TPackageInfoRegistrar(const TPackageInfoRegistrar&) = delete;
    TPackageInfoRegistrar& operator=(const TPackageInfoRegistrar&) = delete;
    std::string_view Data() const { return FData; }

private:
    String FData;              // the descriptor's bytes
    TResourceEntry FEntry;     // refers to FData
    TResourceRegistrar FRegistrar;  // attaches FEntry, to the object this registrar lives in
};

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
