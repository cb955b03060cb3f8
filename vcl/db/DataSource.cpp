// Data sources, data links and query parameters.
//
// A data source stands between one dataset and the data-aware controls: each control holds a TDataLink
// on the source, and the dataset tells the links of every enabled source what changed (DataSet.cpp).
// A link is in its source's list from SetDataSource until it is destroyed or moved; a source is in its
// dataset's list from SetDataSet until either of the two goes.
#include "vcl/db/DB.h"
#include "vcl/db/DBConsts.h"
#include "vcl/classes/TypInfo.h"

#include <algorithm>

// ---- TDataLink -------------------------------------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    if (FDataSource) {
        auto& links = FDataSource->FLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
        FDataSource = nullptr;
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == FDataSource) return;
    if (FDataSource) {
        auto& links = FDataSource->FLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    FDataSource = source;
    if (source) source->FLinks.push_back(this);
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

bool TDataLink::Active() const {
    return FDataSource && FDataSource->Enabled() && FDataSource->DataSet() && FDataSource->DataSet()->Active();
}

bool TDataLink::Editing() const { return Active() && IsEditMode(FDataSource->DataSet()->State()); }

bool TDataLink::Edit() {
    if (Active()) FDataSource->Edit();
    return Editing();
}

// ---- TDataSource -----------------------------------------------------------------------------------------

VCL_PUBLISHED(TDataSource, TComponent) {
    c.Property("DataSet", &TDataSource::SetDataSet);
    c.Property("Enabled", &TDataSource::SetEnabled);
    c.Property("AutoEdit", &TDataSource::SetAutoEdit);
    c.Event("OnStateChange", &TDataSource::OnStateChange);
    c.Event("OnDataChange", &TDataSource::OnDataChange);
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    Destroying();
    if (FDataSet) {
        FDataSet->RemoveDataSource(this);
        RemoveFreeNotification(FDataSet);
        FDataSet = nullptr;
    }
    // Every link is let go; each hears ActiveChanged from SetDataSource.
    while (!FLinks.empty()) FLinks.back()->SetDataSource(nullptr);
}

TDataSetState TDataSource::State() const { return FDataSet && FEnabled ? FDataSet->State() : dsInactive; }

void TDataSource::SetDataSet(TDataSet* dataSet) {
    const TDataSetState oldState = State();
    if (dataSet != FDataSet) {
        if (FDataSet) {
            FDataSet->RemoveDataSource(this);
            RemoveFreeNotification(FDataSet);
        }
        FDataSet = dataSet;
        if (dataSet) {
            dataSet->AddDataSource(this);
            FreeNotification(dataSet);
        }
    }
    // Bound anew, or to the same dataset again: every control re-reads what it shows.
    std::vector<TDataLink*> links = FLinks;
    for (TDataLink* l : links) {
        if (std::find(FLinks.begin(), FLinks.end(), l) == FLinks.end()) continue;
        l->ActiveChanged();
        if (l->Active()) l->DataSetChanged();
    }
    if (State() != oldState && OnStateChange && !IsDestroying() && !IsLoading()) OnStateChange(this);
}

void TDataSource::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    std::vector<TDataLink*> links = FLinks;
    for (TDataLink* l : links) {
        if (std::find(FLinks.begin(), FLinks.end(), l) == FLinks.end()) continue;
        l->ActiveChanged();
        if (l->Active()) l->DataSetChanged();
    }
}

void TDataSource::Edit() {
    if (FAutoEdit && State() == dsBrowse) FDataSet->Edit();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FDataSet && FDataSet) {
        // The dataset normally lets go of its sources itself while it is destroyed; this covers a dataset
        // that goes some other way.
        FDataSet = nullptr;
        std::vector<TDataLink*> links = FLinks;
        for (TDataLink* l : links)
            if (std::find(FLinks.begin(), FLinks.end(), l) != FLinks.end()) l->ActiveChanged();
    }
}

// ---- parameters ------------------------------------------------------------------------------------------

VCL_PUBLISHED(TParam, TCollectionItem) {
    c.Property("Name", &TParam::SetName);
    c.Property("DataType", &TParam::SetDataType);
    c.Property("ParamType", &TParam::SetParamType);
}

TParam* TParams::FindParam(const String& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), name)) return Items(i);
    return nullptr;
}

TParam& TParams::ParamByName(const String& name) const {
    TParam* p = FindParam(name);
    if (!p) throw EDatabaseError(Format(SParamNotFound, {name}));
    return *p;
}

TParam* TParams::CreateParam(TFieldType type, const String& name, TParamType paramType) {
    TParam* p = Add();
    p->SetName(name);
    p->SetDataType(type);
    p->SetParamType(paramType);
    return p;
}
