// The component model: TObject, TPersistent, TComponent, string lists and collections.
//
// Ownership: a component owns the components created with it as owner and destroys them, last created
// first, when it is destroyed. A component that keeps a pointer to another one it does not own asks for
// a free notification (FreeNotification); when that other one is destroyed, Notification(c, opRemove)
// runs, and the holder clears its pointer, so no reference is ever left dangling.
//
// Every class that the form reader may create or configure declares VCL_CLASS(TThis) in its body and
// registers its published properties, fields and handlers in its source with VCL_PUBLISHED (TypInfo.h).
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TClassInfo;

// Declares the class's run-time type information: StaticClass() and the virtual ClassInfo().
#define VCL_CLASS(T)                              \
public:                                           \
    static const TClassInfo& StaticClass();       \
    const TClassInfo& ClassInfo() const override; \
                                                  \
private:

class TObject {
public:
    virtual ~TObject() = default;
    static const TClassInfo& StaticClass();
    virtual const TClassInfo& ClassInfo() const;
    String ClassName() const;
    bool InheritsFrom(const TClassInfo& cls) const;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
    VCL_CLASS(TPersistent)
public:
    // Copies the state of another object of a compatible class; raises Exception when it cannot.
    virtual void Assign(const TPersistent& source);
};

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag { csLoading = 1, csReading = 2, csDestroying = 4, csFreeNotification = 8 };

class TComponent : public TPersistent {
    VCL_CLASS(TComponent)
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const String& Name() const { return FName; }
    void SetName(const String& value);  // a name already taken among the owner's components raises
    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(index); }
    TComponent* FindComponent(const String& name) const;  // names compared without letter case
    int ComponentState() const { return FComponentState; }
    bool IsLoading() const { return (FComponentState & csLoading) != 0; }
    bool IsDestroying() const { return (FComponentState & csDestroying) != 0; }
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // Hooks of the form reader. SetParentComponent places a component read inside another one (a control
    // inside a panel); BeginLoading/Loaded frame the reading of its properties.
    virtual void SetParentComponent(TComponent* parent);
    virtual TComponent* GetParentComponent() const;
    void BeginLoading() { FComponentState |= csLoading | csReading; }
    virtual void Loaded();

    // The first steps of destruction, for derived destructors that must run them while their own part
    // still exists: Destroying marks the component csDestroying; DestroyComponents destroys the owned
    // components, the last created first. ~TComponent runs both again (the second time they do nothing).
    void Destroying();
    void DestroyComponents();

protected:
    virtual void Notification(TComponent* component, TOperation operation);

private:
    String FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    int FComponentState = 0;
    int FTag = 0;
};

// An ordered list of strings (lines), as SQL texts, hint lists and message tables use it.
class TStrings : public TPersistent {
    VCL_CLASS(TStrings)
public:
    TStrings() = default;
    TStrings(std::initializer_list<String> lines) : FLines(lines) {}
    int Count() const { return static_cast<int>(FLines.size()); }
    const String& operator[](int index) const { return FLines.at(index); }
    const String& Strings(int index) const { return FLines.at(index); }
    void SetStrings(int index, const String& value);
    int Add(const String& line);
    void Insert(int index, const String& line);
    void Delete(int index);
    void Clear();
    int IndexOf(const String& line) const;  // exact comparison; -1 when absent
    String Text() const;  // the lines, each followed by "\n"
    void SetText(const String& text);  // splits on "\n" (a "\r" before it is dropped)
    const std::vector<String>& Lines() const { return FLines; }
    void SetLines(std::vector<String> lines);
    void Assign(const TPersistent& source) override;

    TNotifyEvent OnChange;

private:
    void Changed();
    std::vector<String> FLines;
};
using TStringList = TStrings;

class TCollection;

class TCollectionItem : public TPersistent {
    VCL_CLASS(TCollectionItem)
public:
    explicit TCollectionItem(TCollection* collection) : FCollection(collection) {}
    TCollection* Collection() const { return FCollection; }
    int Index() const;

protected:
    void Changed();

private:
    TCollection* FCollection;
};

// A list of items of one item class, owned by the collection (grid columns, query parameters).
class TCollection : public TPersistent {
    VCL_CLASS(TCollection)
public:
    using TItemFactory = std::function<std::unique_ptr<TCollectionItem>(TCollection*)>;
    explicit TCollection(TItemFactory factory) : FFactory(std::move(factory)) {}
    int Count() const { return static_cast<int>(FItems.size()); }
    TCollectionItem* Items(int index) const { return FItems.at(index).get(); }
    TCollectionItem* Add();
    void Delete(int index);
    void Clear();
    int IndexOf(const TCollectionItem* item) const;

    // Runs after any item or the list changed; owners redraw or re-link from it.
    std::function<void(TCollection*)> OnChange;
    void Changed();

private:
    TItemFactory FFactory;
    std::vector<std::unique_ptr<TCollectionItem>> FItems;
};

// Typed access for collections of one item class: TOwnedCollection<TColumn>.
template <class TItem>
class TOwnedCollection : public TCollection {
public:
    TOwnedCollection() : TCollection([](TCollection* c) { return std::unique_ptr<TCollectionItem>(new TItem(c)); }) {}
    TItem* Items(int index) const { return static_cast<TItem*>(TCollection::Items(index)); }
    TItem* Add() { return static_cast<TItem*>(TCollection::Add()); }
    TItem* operator[](int index) const { return Items(index); }
};
