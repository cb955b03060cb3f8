/*
 * Copies the visible fields of each row into a pick list, shows it modally and moves the dataset
 * to the chosen row. A dataset opened here stays open, even after a cancel.
 */
#include "host/sup/Pesquisa.h"

#include "vcl/db/DB.h"
#include "vcl/controls/Dialogs.h"
#include "vcl/controls/Forms.h"

bool Pesquisa::Pesquisar_Plus(TDataSource* source, const String& title, bool abreFechado, bool mostraTitulos) {
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet) return false;
    if (!dataSet->Active()) {
        if (!abreFechado) return false;
        dataSet->Open();
    }

    TPickList list;
    list.Title = title;
    std::vector<TField*> fields;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        if (!field->Visible()) continue;
        fields.push_back(field);
        list.Columns.push_back(mostraTitulos ? field->DisplayLabel() : String());
        list.ColumnWidths.push_back(field->DisplayWidth());
    }

    const int original = dataSet->RecNo();
    // Keeps bound controls from following the scan; both the normal and the exception path must
    // enable them again.
    dataSet->DisableControls();
    try {
        dataSet->First();
        while (!dataSet->Eof()) {
            std::vector<String> row;
            row.reserve(fields.size());
            for (TField* field : fields) row.push_back(field->Text());
            list.Rows.push_back(std::move(row));
            dataSet->Next();
        }
        // Back to the starting row before the dialog, so a cancel needs no further work.
        if (original > 0) dataSet->SetRecNo(original);
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
    list.Current = original > 0 ? original - 1 : 0;

    const int picked = Application->Dialogs().Pick(list);
    if (picked < 0 || picked >= static_cast<int>(list.Rows.size())) return false;
    // Rows were collected from First onwards, so list index 0 is record 1.
    dataSet->SetRecNo(picked + 1);
    return true;
}
