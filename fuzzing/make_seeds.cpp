// Writes the seeds of the data packet target into the folder given: files that the data layer saved
// itself (rows of every field kind, an empty dataset, the effective-count row's eight fields, a row of
// an earlier version that lacks some of the fields, one of a later version with more).
#include "fuzzing/FuzzSupport.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s PASTA\n", argv[0]);
        return 2;
    }
    FuzzInit();
    const String dir = argv[1];
    {
        TFuzzRows rows;
        rows.Fill();
        rows.Cds->SaveToFile(dir + "/linhas.cds");
    }
    {
        TFuzzRows rows;
        rows.Cds->CreateDataSet();
        rows.Cds->SaveToFile(dir + "/vazio.cds");
    }
    {
        TComponent owner(nullptr);
        auto* cds = new TClientDataSet(&owner);
        const char* texts[] = {"CDFILIAL", "CDSERVFILI", "NMSERVICO"};
        for (const char* name : texts) {
            auto* f = new TStringField(&owner);
            f->SetFieldName(name);
            f->SetDataSet(cds);
        }
        auto* date = new TDateTimeField(&owner);
        date->SetFieldName("DTEFETPLAN");
        date->SetDataSet(cds);
        for (const char* name : {"QTCLIEEFET", "QTFUNEFET", "QTDOAEFET", "QTTOTEFET"}) {
            auto* f = new TFloatField(&owner);
            f->SetFieldName(name);
            f->SetDataSet(cds);
        }
        cds->CreateDataSet();
        for (int i = 0; i < 3; ++i) {
            cds->Append();
            cds->FieldByName("CDFILIAL")->SetAsString(i == 2 ? "002" : "001");
            cds->FieldByName("CDSERVFILI")->SetAsString("0000" + std::to_string(i + 1));
            cds->FieldByName("NMSERVICO")->SetAsString("Serviço " + std::to_string(i));
            cds->FieldByName("DTEFETPLAN")->SetAsDateTime(TDateTime(46027 + i));
            cds->FieldByName("QTCLIEEFET")->SetAsFloat(i + 0.5);
            cds->Post();
        }
        cds->SaveToFile(dir + "/efetivos.cds");
    }
    {
        // A file of a version whose row lacks some of the target's fields, in another order: it loads
        // with those fields empty.
        TComponent owner(nullptr);
        auto* cds = new TClientDataSet(&owner);
        auto* date = new TDateTimeField(&owner);
        date->SetFieldName("DTEFETPLAN");
        date->SetDataSet(cds);
        auto* branch = new TStringField(&owner);
        branch->SetFieldName("CDFILIAL");
        branch->SetDataSet(cds);
        auto* count = new TFloatField(&owner);
        count->SetFieldName("QTCLIEEFET");
        count->SetDataSet(cds);
        cds->CreateDataSet();
        for (int i = 0; i < 3; ++i)
            cds->AppendRecordValues({Variant(TDateTime(46027 + i)), Variant(String(i == 1 ? "002" : "001")),
                                     i == 2 ? Variant::Null() : Variant(i * 1.5)});
        cds->SaveToFile(dir + "/anterior.cds");
    }
    {
        // A file of a version whose row has fields the target lacks: they are kept hidden and written
        // back.
        TFuzzRows rows;
        auto* extra = new TStringField(rows.Owner.get());
        extra->SetFieldName("OBSERVACAO");
        extra->SetSize(12);
        extra->SetDataSet(rows.Cds);
        auto* count = new TIntegerField(rows.Owner.get());
        count->SetFieldName("QTNOVO");
        count->SetDataSet(rows.Cds);
        rows.Fill();
        rows.Cds->SaveToFile(dir + "/posterior.cds");
    }
    return 0;
}
