// The loader's checks, whichever way the checksum is computed (folding, the CRC instruction in one pass
// with the record checks, tables): every layout of record loads back as it was saved; a file whose
// header lies about its rows, a faulty record far into the file, any flipped bit and a damaged field
// table are refused with the same message in every way, the checksum's fault named first; and the
// memory that loads and snapshots hand on to one another never mixes the rows of two sides.
#include "tests/db/DBFixtures.h"

#include "vcl/db/DataPacket.h"
#include "tests/support/FaultInjection.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

namespace {

const TCrcMethod Methods[] = {TCrcMethod::Best, TCrcMethod::Fold256, TCrcMethod::Instruction, TCrcMethod::Tables};

const char* MethodName(TCrcMethod m) {
    switch (m) {
    case TCrcMethod::Best: return "best";
    case TCrcMethod::Fold256: return "fold256";
    case TCrcMethod::Instruction: return "instruction";
    case TCrcMethod::Tables: return "tables";
    }
    return "?";
}

struct TMethodScope {
    explicit TMethodScope(TCrcMethod m) { ForceCrcMethod(m); }
    ~TMethodScope() { ForceCrcMethod(TCrcMethod::Best); }
};

// A client dataset with persistent fields of the given types (texts of size 12).
struct TAnySet {
    std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
    TClientDataSet* Cds = new TClientDataSet(Owner.get());
    explicit TAnySet(const std::vector<TFieldType>& types, const String& name = "cdsQualquer") {
        Cds->SetName(name);
        for (size_t i = 0; i < types.size(); ++i) {
            TField* f = nullptr;
            switch (types[i]) {
            case ftString: f = new TStringField(Owner.get()); break;
            case ftInteger: f = new TIntegerField(Owner.get()); break;
            case ftBoolean: f = new TBooleanField(Owner.get()); break;
            case ftDateTime: f = new TDateTimeField(Owner.get()); break;
            default: f = new TFloatField(Owner.get()); break;
            }
            if (types[i] == ftString) f->SetSize(12);
            f->SetFieldName("F" + std::to_string(i));
            f->SetDataSet(Cds);
        }
    }
    // Row r: every field filled but one in seven left without value, texts of varying length.
    void Fill(int rows) {
        if (!Cds->Active()) Cds->CreateDataSet();
        for (int r = 0; r < rows; ++r) {
            std::vector<Variant> values;
            for (int i = 0; i < Cds->FieldCount(); ++i) {
                if ((r + i) % 7 == 0) {
                    values.emplace_back(Variant::Null());
                    continue;
                }
                switch (Cds->Fields(i)->DataType()) {
                case ftString: values.emplace_back(String(static_cast<size_t>(r % 12), 'a' + i) + "ç"); break;
                case ftInteger: values.emplace_back(static_cast<int64_t>(r) * 3 - 100); break;
                case ftBoolean: values.emplace_back(r % 2 == 0); break;
                case ftDateTime: values.emplace_back(TDateTime(45000.0 + r)); break;
                default: values.emplace_back(r * 0.5); break;
                }
            }
            Cds->AppendRecordValues(values);
        }
    }
};

struct TLayoutCase {
    const char* Name;
    std::vector<TFieldType> Types;
};

const TLayoutCase Layouts[] = {
    {"Efetivos", {ftString, ftDateTime, ftString, ftString, ftFloat, ftFloat, ftFloat, ftFloat}},
    {"WithBoolean", {ftString, ftBoolean, ftFloat}},
    {"NineFields", {ftString, ftString, ftFloat, ftString, ftFloat, ftString, ftFloat, ftString, ftFloat}},
    {"NoText", {ftInteger, ftFloat, ftDateTime}},
    {"OneText", {ftString}},
    {"TenTexts", std::vector<TFieldType>(10, ftString)},
};

void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

uint64_t U64At(const std::string& bytes, size_t at) {
    uint64_t v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// The bytes with the checksum made right again.
std::string Resummed(std::string bytes) {
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    StoreChecksum(p + bytes.size() - PacketChecksumSize, PacketChecksum(p, bytes.size() - PacketChecksumSize));
    return bytes;
}

// The message with which the file is refused.
String RefusalOf(TClientDataSet* target, const String& path) {
    try {
        target->LoadFromFile(path);
        ADD_FAILURE() << "loaded a damaged file";
    } catch (const EDataPacketError& e) {
        return e.Message();
    }
    return {};
}

// Where record `index` starts in the file.
size_t RecordAt(const std::string& bytes, size_t index) {
    size_t at = 40 + static_cast<size_t>(U64At(bytes, 24));
    for (size_t i = 0; i < index; ++i) at += LoadU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
    return at;
}

class LoadPath : public ::testing::TestWithParam<std::tuple<TLayoutCase, TCrcMethod>> {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TTempDir Dir;
    static constexpr int Rows = 300;

    // The message with which loading the bytes into a dataset of the layout is refused, after
    // checking that the dataset kept its rows.
    String Refusal(const std::vector<TFieldType>& types, const std::string& bytes) {
        const String path = Dir.File("DANIFICADO.cds");
        WriteBytes(path, bytes);
        TAnySet target(types, "cdsAlvo");
        target.Fill(3);
        const std::vector<String> before = Dump(target.Cds);
        const String message = RefusalOf(target.Cds, path);
        EXPECT_EQ(Dump(target.Cds), before) << "the refusal changed the dataset";
        EXPECT_EQ(ReadBytes(path), bytes) << "the refusal changed the file";
        return message;
    }
};

TEST_P(LoadPath, EveryLayoutLoadsBackAndEveryLieOrFaultIsNamedAsBefore) {
    const auto& [layout, method] = GetParam();
    TMethodScope scope(method);
    TAnySet source(layout.Types);
    source.Fill(Rows);
    const String file = Dir.File("BOM.cds");
    source.Cds->SaveToFile(file);
    const std::string good = ReadBytes(file);

    TAnySet loaded(layout.Types, "cdsCarga");
    loaded.Cds->LoadFromFile(file);
    EXPECT_EQ(Dump(loaded.Cds), Dump(source.Cds));

    const String damaged = "O arquivo '" + Dir.File("DANIFICADO.cds") + "' está danificado: ";
    auto withRows = [&](uint64_t rows) {
        std::string bytes = good;
        std::memcpy(bytes.data() + 16, &rows, 8);
        return Resummed(bytes);
    };
    EXPECT_EQ(Refusal(layout.Types, withRows(Rows - 1)), damaged + "há bytes depois do último registro");
    const String more = Refusal(layout.Types, withRows(Rows + 1));
    EXPECT_TRUE(more == damaged + "registro 301: um registro termina antes do fim dos dados" ||
                more == damaged + "o número de registros (301) não cabe nos dados")
        << more;

    // A record far into the file, past the rows the quick checks passed.
    std::string shortRecord = good;
    const uint32_t three = 3;
    std::memcpy(shortRecord.data() + RecordAt(good, 250), &three, 4);
    EXPECT_EQ(Refusal(layout.Types, Resummed(shortRecord)),
              damaged + "registro 251: um registro é menor que sua parte fixa");
    // The same record damaged and the checksum left as it was: the checksum is named.
    EXPECT_EQ(Refusal(layout.Types, shortRecord), damaged + "a soma de verificação não confere");

    // A field table fault is named behind a good checksum, and the checksum's fault before it.
    std::string unknownType = good;
    unknownType[40] = 99;
    EXPECT_EQ(Refusal(layout.Types, unknownType), damaged + "a soma de verificação não confere");
    EXPECT_EQ(Refusal(layout.Types, Resummed(unknownType)), damaged + "o campo 1 é de um tipo desconhecido (99)");
}

INSTANTIATE_TEST_SUITE_P(EveryWay, LoadPath,
                         ::testing::Combine(::testing::ValuesIn(Layouts), ::testing::ValuesIn(Methods)),
                         [](const ::testing::TestParamInfo<LoadPath::ParamType>& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                 MethodName(std::get<1>(info.param));
                         });

// A file several read pieces long is read and checked piece by piece; the bytes checked all at once in
// memory (ParsePacket) must give the same verdict. Faults sit where the pieces meet: a record whose
// fixed part the boundary cuts, the first record of a piece, the last record, the last bytes summed.
TEST(LoadPathPieces, AFileReadPieceByPieceIsJudgedAsTheSameBytesInMemory) {
    TFormatScope formats{"dd/mm/yyyy", '/', ','};
    TTempDir dir;
    const std::vector<TFieldType> types = Layouts[0].Types;
    TAnySet source(types);
    constexpr int Rows = 20000;  // past the size read at once (1 MiB), about eleven pieces of 128 KiB
    source.Fill(Rows);
    const String file = dir.File("GRANDE.cds");
    source.Cds->SaveToFile(file);
    const std::string good = ReadBytes(file);
    ASSERT_GT(good.size(), 1024u * 1024);

    // The record that holds byte `at`, and where it starts.
    auto recordHolding = [&](size_t at) {
        size_t index = 0, start = 40 + static_cast<size_t>(U64At(good, 24));
        while (start + LoadU32(reinterpret_cast<const uint8_t*>(good.data()) + start) <= at) {
            start += LoadU32(reinterpret_cast<const uint8_t*>(good.data()) + start);
            ++index;
        }
        return std::pair<size_t, size_t>{index, start};
    };
    struct TDamage {
        const char* Name;
        std::function<void(std::string&)> Apply;
        bool Resum;
    };
    const uint32_t huge = 0x7FFFFFF0, three = 3;
    std::vector<TDamage> damages;
    for (size_t boundary : {size_t{128} * 1024, size_t{256} * 1024, size_t{384} * 1024}) {
        // The record that the boundary cuts: its length, and a text end that lies past the boundary.
        const auto [index, start] = recordHolding(boundary);
        (void)index;
        damages.push_back({"length of the cut record",
                           [start = start, huge](std::string& b) { std::memcpy(b.data() + start, &huge, 4); }, true});
        damages.push_back({"short record at a boundary",
                           [start = start, three](std::string& b) { std::memcpy(b.data() + start, &three, 4); }, true});
        damages.push_back({"text end of the cut record",
                           [start = start](std::string& b) {
                               b[start + 8] = 0x7F;  // the first text's end, far past the record
                           },
                           true});
        damages.push_back({"the record after the boundary",
                           [next = start + LoadU32(reinterpret_cast<const uint8_t*>(good.data()) + start)](
                               std::string& b) { b[next + 4] = 0; },
                           true});
        damages.push_back({"a byte at the boundary, checksum left",
                           [boundary](std::string& b) { b[boundary] = static_cast<char>(b[boundary] ^ 0x10); }, false});
    }
    damages.push_back({"the last record", [&](std::string& b) { b[RecordAt(good, Rows - 1) + 4] = 0; }, true});
    damages.push_back({"bytes after the last record",
                       [](std::string& b) {
                           const uint64_t rows = Rows - 1;
                           std::memcpy(b.data() + 16, &rows, 8);
                       },
                       true});
    damages.push_back(
        {"the last byte summed", [](std::string& b) { b[b.size() - PacketChecksumSize - 1] ^= 1; }, false});
    damages.push_back({"a record fault behind a bad checksum",
                       [&](std::string& b) { std::memcpy(b.data() + RecordAt(good, 5000), &three, 4); }, false});
    damages.push_back({"nothing", [](std::string&) {}, false});

    const String path = dir.File("PEDACOS.cds");
    for (TCrcMethod method : Methods) {
        TMethodScope scope(method);
        for (const TDamage& d : damages) {
            SCOPED_TRACE(std::string(MethodName(method)) + ": " + d.Name);
            std::string bytes = good;
            d.Apply(bytes);
            if (d.Resum) bytes = Resummed(bytes);
            WriteBytes(path, bytes);
            String inMemory, fromFile;
            auto buffer = std::make_shared<TByteBuffer>(bytes.size());
            buffer->Resize(bytes.size());
            std::memcpy(buffer->Data(), bytes.data(), bytes.size());
            std::shared_ptr<TPacketImpl> parsed, read;
            try {
                parsed = ParsePacket(buffer, path);
            } catch (const EDataPacketError& e) {
                inMemory = e.Message();
            }
            try {
                read = ReadPacketFile(path);
            } catch (const EDataPacketError& e) {
                fromFile = e.Message();
            }
            EXPECT_EQ(fromFile, inMemory);
            if (std::string(d.Name) == "nothing") {
                ASSERT_TRUE(read && parsed);
                EXPECT_TRUE(inMemory.empty()) << inMemory;
                ASSERT_EQ(read->RowCount, static_cast<uint64_t>(Rows));
                EXPECT_EQ(read->Rows.Index->Offsets, parsed->Rows.Index->Offsets);
            } else {
                EXPECT_FALSE(fromFile.empty()) << "a damaged file loaded";
            }
        }
    }
    TAnySet loaded(types, "cdsCarga");
    loaded.Cds->LoadFromFile(file);
    EXPECT_EQ(Dump(loaded.Cds), Dump(source.Cds));
}

// A read that fails on any piece of a large file fails the load with its cause (EFileError), never as
// damage, and changes nothing; one that a signal interrupts is made again and the load goes on.
TEST(LoadPathPieces, AReadFailingOnAnyPieceFailsTheLoadWithItsCause) {
    TFormatScope formats{"dd/mm/yyyy", '/', ','};
    TTempDir dir;
    const std::vector<TFieldType> types = Layouts[0].Types;
    TAnySet source(types);
    source.Fill(20000);  // past the size read at once: about eleven pieces
    const String file = dir.File("GRANDE.cds");
    source.Cds->SaveToFile(file);
    const std::vector<String> rows = Dump(source.Cds);
    TAnySet target(types, "cdsAlvo");
    target.Fill(3);
    const std::vector<String> before = Dump(target.Cds);
    long reads = 0;
    {
        const TFaultArm counting = TFaultArm::Call(dir.Path().string(), "read", EIO, "GRANDE.cds", LONG_MAX);
        TAnySet counted(types, "cdsContado");
        counted.Cds->LoadFromFile(file);
        reads = counting.Calls();
    }
    ASSERT_GT(reads, 8) << "the file is read in pieces";
    for (long nth = 1; nth <= reads; ++nth) {
        SCOPED_TRACE("read #" + std::to_string(nth));
        {
            const TFaultArm fault = TFaultArm::Call(dir.Path().string(), "read", EIO, "GRANDE.cds", nth);
            try {
                target.Cds->LoadFromFile(file);
                ADD_FAILURE() << "the load went on past a failed read";
            } catch (const EDataPacketError& e) {
                ADD_FAILURE() << "a failed read counted as damage: " << e.Message();
            } catch (const EFileError& e) {
                EXPECT_NE(e.Message().find("GRANDE.cds"), String::npos) << e.Message();
            }
            EXPECT_EQ(Dump(target.Cds), before);
        }
        TAnySet interrupted(types, "cdsInterrompido");
        {
            const TFaultArm fault = TFaultArm::Call(dir.Path().string(), "read", EINTR, "GRANDE.cds", nth);
            interrupted.Cds->LoadFromFile(file);
        }
        EXPECT_EQ(Dump(interrupted.Cds), rows);
    }
}

// Each bit of a small file flipped, in every way of summing: what the flip hits decides the message,
// as the order of the checks gives it (signature, version and header size, sizes, then the checksum
// over everything else).
TEST(LoadPathBits, EachFlippedBitIsNamedByWhatItHits) {
    TFormatScope formats{"dd/mm/yyyy", '/', ','};
    TTempDir dir;
    TEfetivos source;
    source.Cds->CreateDataSet();
    source.Row("01", EncodeDate(2024, 3, 5), "00001", "Limpeza", 1, 2, 3);
    source.Row("02", EncodeDate(2024, 3, 6), "00002", "Ação", 0.5, -1, -1);
    source.Row("03", EncodeDate(2024, 3, 7), "00003", "Portaria", 4, 0, 1);
    const String file = dir.File("BOM.cds");
    source.Cds->SaveToFile(file);
    const std::string good = ReadBytes(file);
    const String path = dir.File("DANIFICADO.cds");
    TEfetivos target("cdsAlvo");
    target.Cds->CreateDataSet();
    target.Row("77", EncodeDate(2020, 1, 1), "77777", "Fica", 7);
    const std::vector<String> before = Dump(target.Cds);

    for (TCrcMethod method : Methods) {
        TMethodScope scope(method);
        for (size_t at = 0; at < good.size(); ++at) {
            // Offsets 24..39 hold the sizes: a flip there is named as a cut file or bytes after its end.
            const char* expected = at < 8 ? "assinatura desconhecida"
                : at < 10                 ? "do formato, que este programa não lê"
                : at < 12                 ? "o tamanho do cabeçalho é inválido"
                : at < 24                 ? "a soma de verificação não confere"
                : at < 40                 ? nullptr
                                          : "a soma de verificação não confere";
            for (int bit = 0; bit < 8; ++bit) {
                SCOPED_TRACE(std::string(MethodName(method)) + " offset " + std::to_string(at) + " bit " +
                             std::to_string(bit));
                std::string bytes = good;
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
                WriteBytes(path, bytes);
                const String message = RefusalOf(target.Cds, path);
                if (expected)
                    EXPECT_NE(message.find(expected), String::npos) << message;
                else
                    EXPECT_TRUE(message.find("incompleto") != String::npos ||
                                message.find("além do fim dos dados") != String::npos)
                        << message;
                EXPECT_EQ(Dump(target.Cds), before);
            }
        }
    }
}

TEST(LoadPathSums, PiecesOfEverySizeGiveTheSumOfTheWholeInEveryWay) {
    std::vector<uint8_t> bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    // Small pieces between large ones: one stream at the end of a small piece while the others are
    // inside large ones.
    const size_t sizes[] = {40000, 3, 40000, 5, 1, 255, 256, 257, 60000, 7, 16, 0, 17};
    for (TCrcMethod method : Methods) {
        TMethodScope scope(method);
        SCOPED_TRACE(MethodName(method));
        std::vector<TFilePiece> pieces;
        size_t at = 0;
        for (size_t n : sizes) {
            pieces.push_back(TFilePiece{bytes.data() + at, n});
            at += n;
        }
        pieces.push_back(TFilePiece{bytes.data() + at, bytes.size() - at});
        const TPacketChecksum whole = PacketChecksum(bytes.data(), bytes.size());
        EXPECT_EQ(PacketChecksum(pieces), whole);
        for (size_t n : {0, 1, 15, 255, 256, 257, 300, 4097, 199999})
            EXPECT_EQ(Crc32c(bytes.data() + 1, n), Crc32cSoftware(bytes.data() + 1, n)) << n;
    }
}

// The sum of one stream cut in parts that run side by side and are joined again (and, with 256-bit
// folding, beside the fold): every length around the rounds' and the joins' sizes, at every alignment,
// gives the tables' sum, as a whole and as a third of a packet's checksum.
TEST(LoadPathSums, StreamsCutInPartsAndJoinedGiveTheTablesSum) {
    std::vector<uint8_t> bytes(70000 + 16);  // the longest length at the largest offset
    uint32_t x = 12345;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    // Each third is one stream: thirds around the size from which a stream is cut in parts (3 KiB) and
    // around whole rounds of the fold beside the streams (272 bytes), the last third a little longer.
    std::vector<size_t> lengths = {0, 1, 8, 65536, 69990};
    for (size_t third = 3000; third < 3300; third += 7) lengths.push_back(3 * third + third % 11);
    for (size_t rounds = 11; rounds < 40; rounds += 3)
        for (size_t third : {rounds * 272 - 8, rounds * 272, rounds * 272 + 8, rounds * 272 + 264})
            lengths.push_back(3 * third + rounds % 8);
    for (TCrcMethod method : Methods) {
        TMethodScope scope(method);
        for (size_t offset : {0, 1, 5, 16}) {
            for (size_t n : lengths) {
                SCOPED_TRACE(std::string(MethodName(method)) + " offset " + std::to_string(offset) + " length " +
                             std::to_string(n));
                const uint8_t* p = bytes.data() + offset;
                const size_t part = n / 3 / 8 * 8;
                const TPacketChecksum sum = PacketChecksum(p, n);
                EXPECT_EQ(sum.Part[0], Crc32cSoftware(p, part));
                EXPECT_EQ(sum.Part[1], Crc32cSoftware(p + part, part));
                EXPECT_EQ(sum.Part[2], Crc32cSoftware(p + 2 * part, n - 2 * part));
            }
        }
    }
}

// Large enough that the loads and the snapshots hand their memory on (see RowStore.h).
constexpr int LargeRows = 6000;

TEST(LoadPathMemory, LargeLoadsOneAfterAnotherAndASnapshotKeepEachTheirRows) {
    TFormatScope formats{"dd/mm/yyyy", '/', ','};
    TTempDir dir;
    TEfetivos a, b;
    a.Cds->CreateDataSet();
    b.Cds->CreateDataSet();
    for (int i = 0; i < LargeRows; ++i) {
        a.Row("A" + std::to_string(i % 50), EncodeDate(2024, 1, 1 + i % 28), std::to_string(i), "Serviço A", i % 17);
        b.Row("B" + std::to_string(i % 40), EncodeDate(2025, 2, 1 + i % 28), std::to_string(i), "Serviço B", i % 13);
    }
    const String fileA = dir.File("A.cds"), fileB = dir.File("B.cds");
    a.Cds->SaveToFile(fileA);
    b.Cds->SaveToFile(fileB);
    const std::vector<String> rowsA = Dump(a.Cds), rowsB = Dump(b.Cds);
    a.Cds->Close();
    b.Cds->Close();

    TEfetivos target("cdsCarga"), snapshot("cdsAux");
    target.Cds->LoadFromFile(fileA);
    snapshot.Cds->SetData(target.Cds->Data());
    for (const String& file : {fileB, fileA, fileB, fileB, fileA}) {
        target.Cds->LoadFromFile(file);
        EXPECT_EQ(Dump(target.Cds), file == fileA ? rowsA : rowsB);
        EXPECT_EQ(Dump(snapshot.Cds), rowsA);
    }
}

TEST(LoadPathMemory, SnapshotsBeforeEachChangeKeepTheirRowsAndKeysAtScale) {
    TFormatScope formats{"dd/mm/yyyy", '/', ','};
    TEfetivos work, aux("cdsAux");
    work.Cds->CreateDataSet();
    for (int i = 0; i < LargeRows; ++i)
        work.Row("01", EncodeDate(2024, 1, 1), std::to_string(100000 + i), "Serviço", i % 17);
    auto has = [](TEfetivos& set, const String& service) {
        return set.Cds->Locate("CDSERVFILI;DTEFETPLAN", VarArrayOf({Variant(service), Variant(EncodeDate(2024, 1, 1))}),
                               TLocateOptions{});
    };
    ASSERT_TRUE(has(work, "100000"));  // the key's digests are made here, in the index both sides share
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        aux.Cds->SetData(work.Cds->Data());
        const std::vector<String> seen = Dump(aux.Cds);
        const String added = "N" + std::to_string(cycle), removed = std::to_string(100000 + cycle);
        work.Row("01", EncodeDate(2024, 1, 1), added, "Novo", 1);
        ASSERT_TRUE(has(work, removed));
        work.Cds->Delete();
        ASSERT_TRUE(has(work, std::to_string(100100 + cycle)));
        work.Cds->Edit();
        work.F("CDSERVFILI")->SetAsString("E" + std::to_string(cycle));
        work.Cds->Post();

        EXPECT_EQ(Dump(aux.Cds), seen);
        EXPECT_FALSE(has(aux, added));
        EXPECT_TRUE(has(aux, removed));
        EXPECT_TRUE(has(aux, std::to_string(100100 + cycle)));
        EXPECT_TRUE(has(work, added));
        EXPECT_FALSE(has(work, removed));
        EXPECT_FALSE(has(work, std::to_string(100100 + cycle)));
        EXPECT_TRUE(has(work, "E" + std::to_string(cycle)));
        EXPECT_EQ(work.Cds->TotalRecordCount(), aux.Cds->TotalRecordCount());
    }
}

}  // namespace
