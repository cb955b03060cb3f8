// The data packet's file: damaged and foreign files refused with the file named and nothing changed,
// saves that fail (a folder that cannot take the file, a failure part-way through the write) leaving
// the old file whole, and the checksum.
#include "tests/db/DBFixtures.h"

#include "vcl/db/DataPacket.h"
#include "tests/support/FaultInjection.h"

#include <sys/stat.h>

#include <cstring>

namespace {

class PacketFile : public ::testing::Test {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TTempDir Dir;
    TEfetivos E;
    String Good;  // a small sound file
    std::string GoodBytes;

    void SetUp() override {
        E.Cds->CreateDataSet();
        E.Row("01", EncodeDate(2024, 3, 5), "00001", "Limpeza", 1, 2, 3);
        E.Row("02", EncodeDate(2024, 3, 6), "00002", "Ação", 0.5, -1, -1);
        Good = Dir.File("EFETIVOS.cds");
        E.Cds->SaveToFile(Good);
        GoodBytes = ReadBytes(Good);
        // The dataset the damaged files are loaded into holds other rows, which a refusal must keep.
        Target.Cds->CreateDataSet();
        Target.Row("77", EncodeDate(2020, 1, 1), "77777", "Fica", 7);
        TargetRows = Dump(Target.Cds);
    }
    TEfetivos Target{"cdsAlvo"};
    std::vector<String> TargetRows;

    // Writes the bytes as a file, loads it into Target and returns the message of the refusal, after
    // checking that neither the file nor Target changed.
    String Refusal(const std::string& bytes, const String& fileName = "DANIFICADO.cds") {
        const String path = Dir.File(fileName);
        WriteBytes(path, bytes);
        String message;
        try {
            Target.Cds->LoadFromFile(path);
            ADD_FAILURE() << "loaded a damaged file of " << bytes.size() << " bytes";
        } catch (const EDataPacketError& e) {
            message = e.Message();
        }
        EXPECT_NE(message.find("'" + path + "'"), String::npos) << message;
        EXPECT_EQ(ReadBytes(path), bytes) << "the refusal changed the file";
        EXPECT_EQ(Dump(Target.Cds), TargetRows) << "the refusal changed the dataset";
        EXPECT_EQ(Target.Cds->State(), dsBrowse);
        return message;
    }

    // The file's bytes with the header field at `offset` replaced and the checksum made right again, so
    // that the checks behind the checksum are the ones that must refuse it.
    std::string Forged(size_t offset, const void* value, size_t size) const {
        std::string bytes = GoodBytes;
        std::memcpy(bytes.data() + offset, value, size);
        auto* p = reinterpret_cast<uint8_t*>(bytes.data());
        StoreChecksum(p + bytes.size() - PacketChecksumSize, PacketChecksum(p, bytes.size() - PacketChecksumSize));
        return bytes;
    }
};

TEST_F(PacketFile, TheSoundFileLoads) {
    Target.Cds->LoadFromFile(Good);
    EXPECT_EQ(Dump(Target.Cds), Dump(E.Cds));
}

TEST_F(PacketFile, AFileCutAtEveryLengthIsRefused) {
    for (size_t length = 0; length < GoodBytes.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        String message = Refusal(GoodBytes.substr(0, length));
        EXPECT_NE(message.find("danificado"), String::npos) << message;
    }
}

TEST_F(PacketFile, OneFlippedByteAnywhereIsRefused) {
    for (size_t offset = 0; offset < GoodBytes.size(); ++offset) {
        for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
            SCOPED_TRACE("offset " + std::to_string(offset) + " mask " + std::to_string(mask));
            std::string bytes = GoodBytes;
            bytes[offset] = static_cast<char>(bytes[offset] ^ mask);
            Refusal(bytes);
        }
    }
}

TEST_F(PacketFile, BytesAfterTheEndAreRefused) {
    EXPECT_NE(Refusal(GoodBytes + "x").find("além do fim dos dados"), String::npos);
}

TEST_F(PacketFile, ForeignFilesAreNamedAsSuch) {
    for (const std::string& bytes :
         {std::string("CDFILIAL;DTEFETPLAN\n01;05/03/2024\n"), std::string("x"), "PK\x03\x04" + GoodBytes.substr(4)}) {
        String message = Refusal(bytes, "OUTRO.cds");
        EXPECT_EQ(message,
                  "O arquivo '" + Dir.File("OUTRO.cds") +
                      "' não é um arquivo de dados deste programa (assinatura desconhecida)");
    }
    EXPECT_NE(Refusal("").find("está vazio"), String::npos);
}

TEST_F(PacketFile, ForgedHeadersAndRecordsAreRefusedBehindAGoodChecksum) {
    struct TForgery {
        const char* Name;
        size_t Offset;
        uint64_t Value;
        size_t Size;
        const char* Fault;
    };
    const size_t firstRecord = 40 + LoadU64(reinterpret_cast<const uint8_t*>(GoodBytes.data()) + 24);
    const TForgery forgeries[] = {
        {"Version", 8, 2, 2, "versão 2 do formato"},
        {"HeaderSize", 10, 48, 2, "tamanho do cabeçalho"},
        {"NoFields", 12, 0, 4, "número de campos (0)"},
        {"HugeFieldCount", 12, 0xFFFFFFFFu, 4, "número de campos"},
        {"HugeRowCount", 16, 1ull << 40, 8, "número de registros"},
        {"OneRowMore", 16, 3, 8, "número de registros (3)"},
        {"OneRowLess", 16, 1, 8, "bytes depois do último registro"},
        {"HugeTable", 24, 1ull << 62, 8, "incompleto"},
        {"HugeRows", 32, ~0ull, 8, "incompleto"},
        {"UnknownFieldType", 40, 99, 1, "tipo desconhecido (99)"},
        {"FieldFlags", 41, 0x80, 1, "marcas desconhecidas"},
        {"HugeNameLength", 42, 0xFFFF, 2, "nome do campo 1"},
        {"TextSizeZero", 44, 0, 4, "tamanho inválido (0)"},
        {"HugeRecordLength", firstRecord, 0xFFFFFFF0u, 4, "registro 1: um registro passa do fim dos dados"},
        {"TinyRecordLength", firstRecord, 3, 4, "registro 1: um registro é menor que sua parte fixa"},
        {"TextEndOutside", firstRecord + 5, 0x7FFFFFFF, 4, "registro 1: um texto está fora do seu registro"},
        {"TextOfAFieldWithoutValue", firstRecord + 4, 0x00, 1, "registro 1: um campo sem valor tem texto"},
    };
    for (const TForgery& f : forgeries) {
        SCOPED_TRACE(f.Name);
        String message = Refusal(Forged(f.Offset, &f.Value, f.Size));
        EXPECT_NE(message.find(f.Fault), String::npos) << message;
    }
}

TEST_F(PacketFile, ASaveIntoAFolderThatCannotTakeItFailsClearly) {
    const String underAFile = Good + "/EFETIVOS.cds";  // a "folder" that is a file
    String message = MessageOf<EFileError>([&] { E.Cds->SaveToFile(underAFile); });
    EXPECT_EQ(message, "Não foi possível gravar '" + underAFile + "': uma parte do caminho não é uma pasta");
    const String missing = Dir.File("naoexiste/EFETIVOS.cds");
    message = MessageOf<EFileError>([&] { E.Cds->SaveToFile(missing); });
    EXPECT_EQ(message, "Não foi possível gravar '" + missing + "': o arquivo ou a pasta não existe");
    {
        // A folder that refuses new files (the superuser writes anywhere, so the refusal is simulated).
        const TFaultArm refused = TFaultArm::Call(Dir.Path(), "open", EACCES, TemporaryFilesOf("EFETIVOS.cds"));
        message = MessageOf<EFileError>([&] { E.Cds->SaveToFile(Good); });
        EXPECT_EQ(message, "Não foi possível gravar '" + Good + "': permissão negada");
        EXPECT_EQ(refused.Calls(), 1);
    }
    EXPECT_EQ(ReadBytes(Good), GoodBytes);
    EXPECT_EQ(Dir.Names(), (std::vector<String>{".EFETIVOS.cds.lock", "EFETIVOS.cds"}));
}

TEST_F(PacketFile, ASaveFailingPartWayKeepsTheOldFileWhole) {
    E.Row("03", EncodeDate(2024, 3, 7), "00003", "Nova", 3);  // the new content differs from the file
    size_t newSize = 0;
    {
        TTempDir scratch;
        E.Cds->SaveToFile(scratch.File("x.cds"));
        newSize = ReadBytes(scratch.File("x.cds")).size();
    }
    const String temps = TemporaryFilesOf("EFETIVOS.cds");
    for (size_t at : {size_t{0}, size_t{1}, size_t{39}, size_t{40}, newSize / 2, newSize - 9, newSize - 1}) {
        SCOPED_TRACE("at " + std::to_string(at));
        // The disk fills at byte `at`: the write that reaches it is cut there, the next one fails.
        const TFaultArm full = TFaultArm::Writes(Dir.Path(), temps, 0, static_cast<long long>(at), ENOSPC);
        String message = MessageOf<EFileError>([&] { E.Cds->SaveToFile(Good); });
        EXPECT_EQ(message, "Não foi possível gravar '" + Good + "': não há espaço livre no disco");
        EXPECT_EQ(ReadBytes(Good), GoodBytes);
        EXPECT_EQ(Dir.Names(), (std::vector<String>{".EFETIVOS.cds.lock", "EFETIVOS.cds"}))
            << "the temporary file is removed";
    }
    for (const char* call : {"fsync", "close", "rename"}) {
        SCOPED_TRACE(call);
        const TFaultArm failing = TFaultArm::Call(Dir.Path(), call, EIO, temps);
        String message = MessageOf<EFileError>([&] { E.Cds->SaveToFile(Good); });
        EXPECT_EQ(message, "Não foi possível gravar '" + Good + "': erro de entrada e saída no disco");
        EXPECT_EQ(ReadBytes(Good), GoodBytes);
        EXPECT_EQ(Dir.Names(), (std::vector<String>{".EFETIVOS.cds.lock", "EFETIVOS.cds"}));
        EXPECT_EQ(failing.Calls(), 1);
    }
    E.Cds->SaveToFile(Good);
    Target.Cds->LoadFromFile(Good);
    EXPECT_EQ(Dump(Target.Cds), Dump(E.Cds));
}

TEST_F(PacketFile, ShortWritesAreContinued) {
    E.Row("03", EncodeDate(2024, 3, 7), "00003", "Nova", 3);
    {
        const TFaultArm pieces = TFaultArm::Writes(Dir.Path(), TemporaryFilesOf("EFETIVOS.cds"), 7);
        E.Cds->SaveToFile(Good);
        EXPECT_GT(pieces.Calls(), 10);
    }
    Target.Cds->LoadFromFile(Good);
    EXPECT_EQ(Dump(Target.Cds), Dump(E.Cds));
}

TEST_F(PacketFile, ASaveKeepsTheOldFilesPermissions) {
    ::chmod(Good.c_str(), 0640);
    E.Cds->SaveToFile(Good);
    struct stat st {};
    ASSERT_EQ(::stat(Good.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A file written by a version whose row lacks a field this one has: it loads (into an open dataset,
// into a closed one and in the merge of a keyed save), the field without value in every row, and the
// next save writes the field; a field of another kind is still refused.
TEST_F(PacketFile, AFileWithoutAFieldOfThisVersionLoadsItEmpty) {
    // The earlier version: the eight fields but QTDOAEFET, in another order.
    TComponent owner(nullptr);
    auto* older = new TClientDataSet(&owner);
    older->SetName("cdsAntigo");
    auto add = [&](TField* f, const char* name) {
        f->SetFieldName(name);
        if (f->DataType() == ftString) f->SetSize(20);
        f->SetDataSet(older);
    };
    add(new TStringField(&owner), "CDSERVFILI");
    add(new TStringField(&owner), "CDFILIAL");
    add(new TDateTimeField(&owner), "DTEFETPLAN");
    add(new TStringField(&owner), "NMSERVICO");
    add(new TFloatField(&owner), "QTCLIEEFET");
    add(new TFloatField(&owner), "QTFUNEFET");
    add(new TFloatField(&owner), "QTTOTEFET");
    older->CreateDataSet();
    older->AppendRecordValues({Variant(String("00001")), Variant(String("01")), Variant(EncodeDate(2024, 3, 5)),
                               Variant(String("Limpeza")), Variant(1.0), Variant(2.0), Variant(3.0)});
    older->AppendRecordValues({Variant(String("00002")), Variant(String("02")), Variant(EncodeDate(2024, 3, 6)),
                               Variant(String("Ação")), Variant(4.0), Variant::Null(), Variant(4.0)});
    const String path = Dir.File("ANTIGO.cds");
    older->SaveToFile(path);
    const std::vector<String> expected = {"01|05/03/2024@45356.000000|00001|Limpeza|1|2|<null>|3|",
                                          "02|06/03/2024@45357.000000|00002|Ação|4|<null>|<null>|4|"};

    Target.Cds->LoadFromFile(path);  // open, with other rows
    EXPECT_EQ(Dump(Target.Cds), expected);
    TEfetivos closed("cdsFechado");
    closed.Cds->LoadFromFile(path);
    EXPECT_EQ(Dump(closed.Cds), expected);
    EXPECT_TRUE(closed.F("QTDOAEFET")->IsNull());

    // Saved back, the file has this version's eight fields, and loads as it was.
    closed.Cds->Edit();
    closed.F("QTDOAEFET")->SetAsFloat(5);
    closed.Cds->Post();
    const String saved = Dir.File("NOVO.cds");
    closed.Cds->SaveToFile(saved);
    TEfetivos again("cdsOutraVez");
    again.Cds->LoadFromFile(saved);
    EXPECT_EQ(again.Cds->FieldCount(), 8);
    EXPECT_EQ(Dump(again.Cds), Dump(closed.Cds));

    // A keyed save over a file that the earlier version wrote meanwhile merges its rows.
    TEfetivos keyed("cdsChave");
    keyed.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    keyed.Cds->LoadFromFile(path);
    older->AppendRecordValues({Variant(String("00003")), Variant(String("03")), Variant(EncodeDate(2024, 3, 7)),
                               Variant(String("Portaria")), Variant(7.0), Variant(0.0), Variant(7.0)});
    older->SaveToFile(path);
    keyed.Row("04", EncodeDate(2024, 3, 8), "00004", "Jardim", 1, 1, 1);
    keyed.Cds->SaveToFile(path);
    TEfetivos merged("cdsMesclado");
    merged.Cds->LoadFromFile(path);
    EXPECT_EQ(merged.Cds->TotalRecordCount(), 4);
    ASSERT_TRUE(merged.Cds->Locate("CDSERVFILI", Variant(String("00003")), {}));
    EXPECT_TRUE(merged.F("QTDOAEFET")->IsNull());
    EXPECT_EQ(merged.F("QTTOTEFET")->AsFloat(), 7);

    // The same earlier file with QTTOTEFET as a text: a known field of another kind is refused.
    older->Close();
    delete older->FieldByName("QTTOTEFET");
    add(new TStringField(&owner), "QTTOTEFET");
    older->CreateDataSet();
    older->AppendRecordValues({Variant(String("00001")), Variant(String("01")), Variant(EncodeDate(2024, 3, 5)),
                               Variant(String("Limpeza")), Variant(1.0), Variant(2.0), Variant(String("3"))});
    const String otherKind = Dir.File("OUTROTIPO.cds");
    older->SaveToFile(otherKind);
    const std::string otherBytes = ReadBytes(otherKind);
    TargetRows = Dump(Target.Cds);
    EXPECT_EQ(Refusal(otherBytes, "OUTROTIPO.cds"),
              "O arquivo '" + Dir.File("OUTROTIPO.cds") +
                  "' não serve para 'cdsAlvo': o campo 'QTTOTEFET' é texto no arquivo e número em 'cdsAlvo'");
}

// The row of a later version: the eight fields and two more, one of them required.
struct TLaterRow : TEfetivos {
    explicit TLaterRow(const String& name = "cdsPosterior") : TEfetivos(name) {
        Add<TFloatField>("QTNOVO");
        TStringField* note = AddString("OBSERVACAO");
        note->SetSize(30);
        note->SetRequired(true);
    }
    void Row(const String& service, double count, const String& note) {
        Cds->Append();
        F("CDFILIAL")->SetAsString("01");
        F("DTEFETPLAN")->SetAsDateTime(EncodeDate(2024, 3, 5));
        F("CDSERVFILI")->SetAsString(service);
        F("NMSERVICO")->SetAsString("Serviço " + service);
        F("QTCLIEEFET")->SetAsFloat(1);
        F("QTTOTEFET")->SetAsFloat(1);
        F("QTNOVO")->SetAsFloat(count);
        F("OBSERVACAO")->SetAsString(note);
        Cds->Post();
    }
};

// A file written by a version whose row has fields this one lacks: it loads (into an open dataset and
// into a closed one, and as a copy), the fields it does not know kept hidden with the rows; the next
// save writes them back as they were (the required flag too) and a new row leaves them empty; closed,
// the dataset has its own fields only. A known field of another kind is still refused.
TEST_F(PacketFile, AFileWithFieldsOfALaterVersionKeepsThemAndWritesThemBack) {
    TLaterRow later;
    later.Cds->CreateDataSet();
    later.Row("00001", 7, "primeira");
    later.Row("00002", 8, "segunda");
    const String path = Dir.File("POSTERIOR.cds");
    later.Cds->SaveToFile(path);

    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "into an open dataset" : "into a closed one");
        TEfetivos older("cdsAnterior");
        if (open) {
            older.Cds->CreateDataSet();
            older.Row("99", EncodeDate(2020, 1, 1), "99999", "Sai", 1);
        }
        older.Cds->LoadFromFile(path);
        ASSERT_EQ(older.Cds->TotalRecordCount(), 2);
        EXPECT_EQ(older.Cds->FieldCount(), 10);
        EXPECT_FALSE(older.F("QTNOVO")->Visible());
        EXPECT_FALSE(older.F("OBSERVACAO")->Required()) << "a field it does not know is not its to enforce";
        // Edit a row's own field, add a row: the fields it does not know stay with the rows.
        older.Cds->First();
        older.Cds->Edit();
        older.F("QTCLIEEFET")->SetAsFloat(3);
        older.Cds->Post();
        older.Row("01", EncodeDate(2024, 3, 5), "00003", "Novo", 2);
        // The snapshot copy keeps them too.
        TEfetivos copy("cdsCopia");
        copy.Cds->SetData(older.Cds->Data());
        EXPECT_EQ(Dump(copy.Cds), Dump(older.Cds));
        const String saved = Dir.File("GRAVADO.cds");
        older.Cds->SaveToFile(saved);

        TLaterRow back("cdsDeVolta");
        back.Cds->LoadFromFile(saved);
        EXPECT_TRUE(back.F("OBSERVACAO")->Required()) << "the flag is written back as it was";
        ASSERT_TRUE(back.Cds->Locate("CDSERVFILI", Variant(String("00001")), {}));
        EXPECT_EQ(back.F("QTCLIEEFET")->AsFloat(), 3);
        EXPECT_EQ(back.F("QTNOVO")->AsFloat(), 7);
        EXPECT_EQ(back.F("OBSERVACAO")->AsString(), "primeira");
        ASSERT_TRUE(back.Cds->Locate("CDSERVFILI", Variant(String("00002")), {}));
        EXPECT_EQ(back.F("QTNOVO")->AsFloat(), 8);
        EXPECT_EQ(back.F("OBSERVACAO")->AsString(), "segunda");
        ASSERT_TRUE(back.Cds->Locate("CDSERVFILI", Variant(String("00003")), {}));
        EXPECT_TRUE(back.F("QTNOVO")->IsNull());
        EXPECT_TRUE(back.F("OBSERVACAO")->IsNull());

        // A file of its own fields only makes the hidden ones go; closed, it has its own fields.
        older.Cds->LoadFromFile(Good);
        EXPECT_EQ(older.Cds->FieldCount(), 8);
        EXPECT_EQ(Dump(older.Cds), Dump(E.Cds));
        older.Cds->LoadFromFile(path);
        older.Cds->Close();
        EXPECT_EQ(older.Cds->FieldCount(), 8);
    }

    // A later version's file whose known field QTTOTEFET is a text: refused, nothing changed.
    TEfetivos otherKind("cdsOutroTipo");
    otherKind.Add<TFloatField>("QTNOVO");
    delete otherKind.F("QTTOTEFET");
    otherKind.AddString("QTTOTEFET");
    otherKind.Cds->CreateDataSet();
    otherKind.Cds->SaveToFile(Dir.File("OUTROTIPO.cds"));
    EXPECT_EQ(Refusal(ReadBytes(Dir.File("OUTROTIPO.cds")), "OUTROTIPO.cds"),
              "O arquivo '" + Dir.File("OUTROTIPO.cds") +
                  "' não serve para 'cdsAlvo': o campo 'QTTOTEFET' é texto no arquivo e número em 'cdsAlvo'");
    EXPECT_EQ(Target.Cds->FieldCount(), 8);
}

// Two hosts of different versions on one file with key fields: the earlier one's save merges over a
// file that the later one wrote meanwhile, keeping the later one's rows with the fields it does not
// know, and its own posted rows; nothing is kept aside.
TEST_F(PacketFile, AKeyedSaveOverALaterVersionsFileKeepsItsFields) {
    const String path = Dir.File("COMPARTILHADO.cds");
    TEfetivos older("cdsAnterior");
    older.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    older.Cds->LoadFromFile(Good);
    older.Cds->SaveToFile(path);

    TLaterRow later;
    later.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    later.Cds->LoadFromFile(path);
    later.Row("00010", 5, "da versão nova");
    later.Cds->SaveToFile(path);

    older.Row("01", EncodeDate(2024, 3, 5), "00011", "Da antiga", 4);
    older.Cds->First();
    older.Cds->Edit();
    older.F("QTCLIEEFET")->SetAsFloat(9);
    older.Cds->Post();
    String aside;
    older.Cds->OnKeptAside = [&](TClientDataSet*, const String&, const String& name) { aside = name; };
    older.Cds->SaveToFile(path);
    EXPECT_TRUE(aside.empty()) << aside;
    EXPECT_EQ(older.Cds->TotalRecordCount(), 4);

    TLaterRow back("cdsDeVolta");
    back.Cds->LoadFromFile(path);
    EXPECT_EQ(back.Cds->TotalRecordCount(), 4);
    ASSERT_TRUE(back.Cds->Locate("CDSERVFILI", Variant(String("00010")), {}));
    EXPECT_EQ(back.F("QTNOVO")->AsFloat(), 5);
    EXPECT_EQ(back.F("OBSERVACAO")->AsString(), "da versão nova");
    ASSERT_TRUE(back.Cds->Locate("CDSERVFILI", Variant(String("00011")), {}));
    EXPECT_TRUE(back.F("QTNOVO")->IsNull());
    ASSERT_TRUE(back.Cds->Locate("CDSERVFILI", Variant(String("00001")), {}));
    EXPECT_EQ(back.F("QTCLIEEFET")->AsFloat(), 9);
}

TEST(PacketChecksum, IsTheCrc32cOfEachThird) {
    const auto* check = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(Crc32c(check, 9), 0xE3069283u);  // the CRC-32C check value
    EXPECT_EQ(Crc32cSoftware(check, 9), 0xE3069283u);
    EXPECT_EQ(Crc32c(nullptr, 0), 0u);
    // The processor's instruction and the tables agree on every length and alignment, and the three
    // parts are cut where the layout says.
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{23}, size_t{24}, size_t{52}, size_t{999}}) {
        for (size_t start : {size_t{0}, size_t{1}}) {
            const uint8_t* p = bytes.data() + start;
            EXPECT_EQ(Crc32c(p, size), Crc32cSoftware(p, size)) << size << " at " << start;
            const size_t a = size / 3 / 8 * 8;
            TPacketChecksum sum = PacketChecksum(p, size);
            EXPECT_EQ(sum.Part[0], Crc32cSoftware(p, a)) << size;
            EXPECT_EQ(sum.Part[1], Crc32cSoftware(p + a, a)) << size;
            EXPECT_EQ(sum.Part[2], Crc32cSoftware(p + 2 * a, size - 2 * a)) << size;
            // Bytes in pieces give the checksum of their concatenation, wherever the pieces are cut.
            for (size_t cut1 : {size_t{0}, size / 5, size / 3, size / 2}) {
                for (size_t cut2 : {cut1, (cut1 + size) / 2, size}) {
                    const TFilePiece pieces[3] = {{p, cut1}, {p + cut1, cut2 - cut1}, {p + cut2, size - cut2}};
                    EXPECT_EQ(PacketChecksum(pieces), sum) << size << " cut at " << cut1 << ", " << cut2;
                }
            }
        }
    }
}

}  // namespace
