#include "host/sup/Pesquisa.h"

#include "vcl/db/DB.h"
#include "vcl/controls/Dialogs.h"
#include "vcl/controls/Forms.h"

#include <map>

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

    // Rows that show the same in every column cannot be told apart: the list shows the first of them
    // once, and picking it stands the dataset on that first one.
    const int original = dataSet->RecNo();
    std::vector<int> recNos;  // the dataset's row of each row of the list
    std::map<std::vector<String>, int> listed;  // a row's texts -> its row in the list
    list.Current = 0;
    dataSet->DisableControls();
    try {
        dataSet->First();
        while (!dataSet->Eof()) {
            std::vector<String> row;
            row.reserve(fields.size());
            for (TField* field : fields) row.push_back(field->Text());
            const auto [at, added] = listed.emplace(row, static_cast<int>(list.Rows.size()));
            if (added) {
                list.Rows.push_back(std::move(row));
                recNos.push_back(dataSet->RecNo());
            }
            if (dataSet->RecNo() == original) list.Current = at->second;
            dataSet->Next();
        }
        if (original > 0) dataSet->SetRecNo(original);
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();

    const int picked = Application->Dialogs().Pick(list);
    if (picked < 0 || picked >= static_cast<int>(list.Rows.size())) return false;
    dataSet->SetRecNo(recNos[static_cast<size_t>(picked)]);
    return true;
}
