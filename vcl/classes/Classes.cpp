// The component model: ownership, names, free notifications, string lists and collections.
//
// Destruction of a component, in this order: it marks itself csDestroying; every component it is linked
// with by FreeNotification (in either direction) gets Notification(this, opRemove) and forgets the link;
// the components it owns are destroyed, the last created first; finally it leaves its owner, which gets
// Notification(this, opRemove) too. So whoever held a pointer to it and asked to be told has cleared it
// before the memory goes.
#include "vcl/classes/Classes.h"

#include "vcl/classes/TypInfo.h"
#include "vcl/classes/VclConsts.h"

#include <algorithm>
#include <cassert>

// ---- TObject ---------------------------------------------------------------------------------------------

const TClassInfo& TObject::StaticClass() {
    static const TClassInfo info("TObject", nullptr);
    return info;
}

const TClassInfo& TObject::ClassInfo() const { return StaticClass(); }

String TObject::ClassName() const { return ClassInfo().Name(); }

bool TObject::InheritsFrom(const TClassInfo& cls) const { return ClassInfo().InheritsFrom(cls); }

// ---- TPersistent -----------------------------------------------------------------------------------------

VCL_PUBLISHED(TPersistent, TObject) {}

void TPersistent::Assign(const TPersistent& source) {
    throw Exception(Format(SAssignError, {source.ClassName(), ClassName()}));
}

// ---- TComponent ------------------------------------------------------------------------------------------

VCL_PUBLISHED(TComponent, TPersistent) { c.Property("Tag", &TComponent::SetTag); }

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // Tell everyone linked by free notification, each link once, whichever side asked for it. The list is
    // taken one at a time, since a notified component may destroy another one of the list, which then
    // leaves the list itself.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        auto& theirs = other->FFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() { FComponentState |= csDestroying; }

void TComponent::DestroyComponents() {
    // Each owned component leaves FComponents in its own destructor; take the last one each time, since
    // a destructor may destroy siblings as well.
    while (!FComponents.empty()) delete FComponents.back();
}

// Identifiers as the form definitions write them: a letter or '_', then letters, digits and '_'.
static bool IsValidIdent(const String& name) {
    if (name.empty()) return false;
    auto letter = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; };
    if (!letter(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char ch) { return letter(ch) || (ch >= '0' && ch <= '9'); });
}

void TComponent::SetName(const String& value) {
    if (value == FName) return;
    if (!value.empty() && !IsValidIdent(value)) throw Exception(Format(SInvalidComponentName, {value}));
    if (FOwner && !value.empty()) {
        TComponent* other = FOwner->FindComponent(value);
        if (other && other != this) throw Exception(Format(SDuplicateComponentName, {value}));
    }
    FName = value;
}

TComponent* TComponent::FindComponent(const String& name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    assert(component && component != this);
    if (component->FOwner == this) return;
    if (!component->FName.empty() && FindComponent(component->FName))
        throw Exception(Format(SDuplicateComponentName, {component->FName}));
    if (component->FOwner) component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    assert(component);
    if (component->FOwner != this) return;
    Notification(component, opRemove);
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component), FComponents.end());
    component->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    auto& theirs = component->FFreeNotifies;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
    FComponentState |= csFreeNotification;
    component->FComponentState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component), FFreeNotifies.end());
    auto& theirs = component->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::SetParentComponent(TComponent*) {}

TComponent* TComponent::GetParentComponent() const { return nullptr; }

void TComponent::Loaded() { FComponentState &= ~(csLoading | csReading); }

void TComponent::Notification(TComponent* component, TOperation operation) {
    // A component that goes is forgotten on this side as well, however it came to be linked.
    if (operation == opRemove && component)
        FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component), FFreeNotifies.end());
}

// ---- TStrings --------------------------------------------------------------------------------------------

VCL_PUBLISHED(TStrings, TPersistent) {
    c.Property("Strings", &TStrings::SetLines);
    c.Property("Text", &TStrings::SetText);
}

void TStrings::Changed() {
    if (OnChange) OnChange(this);
}

void TStrings::SetStrings(int index, const String& value) {
    FLines.at(index) = value;
    Changed();
}

int TStrings::Add(const String& line) {
    FLines.push_back(line);
    Changed();
    return Count() - 1;
}

void TStrings::Insert(int index, const String& line) {
    if (index < 0 || index > Count()) throw Exception(Format(SListIndexError, {std::to_string(index)}));
    FLines.insert(FLines.begin() + index, line);
    Changed();
}

void TStrings::Delete(int index) {
    if (index < 0 || index >= Count()) throw Exception(Format(SListIndexError, {std::to_string(index)}));
    FLines.erase(FLines.begin() + index);
    Changed();
}

void TStrings::Clear() {
    if (FLines.empty()) return;
    FLines.clear();
    Changed();
}

int TStrings::IndexOf(const String& line) const {
    auto it = std::find(FLines.begin(), FLines.end(), line);
    return it == FLines.end() ? -1 : static_cast<int>(it - FLines.begin());
}

String TStrings::Text() const {
    String text;
    for (const String& line : FLines) {
        text += line;
        text += '\n';
    }
    return text;
}

void TStrings::SetText(const String& text) {
    std::vector<String> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == String::npos) end = text.size();
        size_t stop = end;
        if (stop > start && end < text.size() && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    SetLines(std::move(lines));
}

void TStrings::SetLines(std::vector<String> lines) {
    FLines = std::move(lines);
    Changed();
}

void TStrings::Assign(const TPersistent& source) {
    if (auto* other = dynamic_cast<const TStrings*>(&source)) {
        if (other != this) SetLines(other->FLines);
        return;
    }
    TPersistent::Assign(source);
}

// ---- collections -----------------------------------------------------------------------------------------

VCL_PUBLISHED(TCollectionItem, TPersistent) {}

int TCollectionItem::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

void TCollectionItem::Changed() {
    if (FCollection) FCollection->Changed();
}

VCL_PUBLISHED(TCollection, TPersistent) {}

TCollectionItem* TCollection::Add() {
    FItems.push_back(FFactory(this));
    Changed();
    return FItems.back().get();
}

void TCollection::Delete(int index) {
    if (index < 0 || index >= Count()) throw Exception(Format(SCollectionIndexError, {std::to_string(index)}));
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TCollection::Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    Changed();
}

int TCollection::IndexOf(const TCollectionItem* item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
}

void TCollection::Changed() {
    if (OnChange) OnChange(this);
}
