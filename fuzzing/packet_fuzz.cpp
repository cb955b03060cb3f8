// Fuzz target: the data packet loader (TClientDataSet::LoadFromFile). The input is written as a file and
// loaded twice, as it is and with its checksum made right (so that the fuzzer reaches the field table
// and the records behind the checksum), each time into a dataset with persistent fields of every kind
// and into one without fields, which takes them from the file.
//
// Oracles, besides the sanitizers and "no crash, no hang, no exception other than the layer's":
// - a refusal changes nothing: the dataset holds what it held, the file is as it was and no file
//   appeared or went in its folder;
// - what loads saves, and the saved file loads again into the same content, and saves again into the
//   same bytes.
#include "fuzzing/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "packet oracle: %s\n", what);
    std::abort();
}

// The files of the scratch folder, without the lock files that saves and loads take beside a file
// (".<name>.lock", empty, left for the next one): they hold nothing.
std::vector<String> FolderNames() {
    std::vector<String> names;
    for (const auto& entry : fs::directory_iterator(ScratchDir())) {
        const String name = entry.path().filename().string();
        if (name.size() > 6 && name[0] == '.' && name.compare(name.size() - 5, 5, ".lock") == 0) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// CRC-32C (Castagnoli), as the file's checksum uses it.
uint32_t Crc32c(const uint8_t* data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// The file's last 12 bytes made the checksum of the bytes before them: the CRC-32C of each third,
// cut at A = size/3 rounded down to a multiple of 8.
std::vector<uint8_t> WithChecksum(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    const size_t n = size - 12;
    const size_t a = (n / 3) & ~size_t{7};
    const uint32_t parts[3] = {Crc32c(bytes.data(), a), Crc32c(bytes.data() + a, a),
                               Crc32c(bytes.data() + 2 * a, n - 2 * a)};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 4; ++i) bytes[n + 4 * p + i] = static_cast<uint8_t>(parts[p] >> (8 * i));
    return bytes;
}

void Check(bool persistentFields, const std::vector<uint8_t>& bytes) {
    const String input = ScratchDir() + "/entrada.cds";
    const String saved = ScratchDir() + "/gravado.cds";
    const String again = ScratchDir() + "/regravado.cds";
    WriteBytes(input, bytes.data(), bytes.size());

    TFuzzRows rows(persistentFields);
    if (persistentFields) rows.Fill();
    const String before = Snapshot(rows.Cds);
    const std::vector<String> namesBefore = FolderNames();
    try {
        rows.Cds->LoadFromFile(input);
    } catch (const Exception&) {
        if (Snapshot(rows.Cds) != before) Fail("a refused file changed the dataset");
        if (ReadBytes(input) != bytes) Fail("a refused file was changed on disk");
        if (FolderNames() != namesBefore) {
            for (const String& n : namesBefore) std::fprintf(stderr, "before: %s\n", n.c_str());
            for (const String& n : FolderNames()) std::fprintf(stderr, "after: %s\n", n.c_str());
            Fail("a refusal added or removed a file in the folder");
        }
        return;
    }
    const String loaded = Snapshot(rows.Cds);
    rows.Cds->SaveToFile(saved);
    TFuzzRows back(persistentFields);
    try {
        back.Cds->LoadFromFile(saved);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Fail("a saved file was refused");
    }
    if (Snapshot(back.Cds) != loaded) Fail("the saved file loads into other content");
    back.Cds->SaveToFile(again);
    if (ReadBytes(again) != ReadBytes(saved)) Fail("saving the same content twice gave other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInit();
    const std::vector<uint8_t> raw(data, data + size);
    for (bool persistentFields : {true, false}) {
        Check(persistentFields, raw);
        if (size >= 52) Check(persistentFields, WithChecksum(data, size));
    }
    return 0;
}
