// Ownership, free notifications, names, string lists, collections and the class registry.
#include "tests/classes/TestClasses.h"

#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

namespace {

// Records its own destruction and every notification it receives. Its destructor destroys its owned
// components while it is still a TTracker, so that it hears of their removal.
struct TTracker : TComponent {
    // One list serves all the trackers, so that the order of events across different objects can
    // be compared as a single sequence. Being static, it outlives each tracker and each test;
    // SetUp empties it.
    static std::vector<String>& Log() {
        static std::vector<String> log;
        return log;
    }

    TTracker(TComponent* owner, const String& name) : TComponent(owner) { SetName(name); }
    ~TTracker() override {
        // Both calls are made here because virtual calls from TComponent's destructor no longer
        // reach TTracker::Notification. As they come before the log line, the entries of owned
        // components precede the owner's own: ~c1, then c's removal of c1, then ~c.
        Destroying();
        DestroyComponents();
        // Written before the base destructor runs; the holders and the owner are told after that,
        // hence "~target" stands ahead of "holder: remove target".
        Log().push_back("~" + Name());
    }

    TComponent* Held = nullptr;
    // Keeps a plain pointer and takes no ownership; the free notification is what lets Held be
    // cleared when c is destroyed by someone else. c must not be null, since it is called at once.
    void Hold(TComponent* c) {
        Held = c;
        c->FreeNotification(this);
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        String what = operation == opInsert ? "insert " : "remove ";
        // The name can still be read on a removal caused by destruction, because the TComponent
        // part of the component is alive at that point. The suffix tells that case from a change
        // of owner, which also arrives as opRemove.
        Log().push_back(Name() + ": " + what + component->Name() + (component->IsDestroying() ? " (destroying)" : ""));
        if (operation == opRemove && component == Held) Held = nullptr;
        // Called last, with Held already cleared, so a callback that deletes other trackers finds
        // this one in its final state.
        if (operation == opRemove && OnRemoved) OnRemoved(component);
    }

public:
    std::function<void(TComponent*)> OnRemoved;
};

class ComponentTest : public ::testing::Test {
protected:
    // Trackers declared as locals log their destruction when a test body ends, after its last
    // check; without the clearing, those lines would show up in the next test.
    void SetUp() override { TTracker::Log().clear(); }
    std::vector<String>& Log() { return TTracker::Log(); }
};

TEST_F(ComponentTest, OwnerDestroysItsComponentsLastCreatedFirst) {
    auto* owner = new TTracker(nullptr, "owner");
    new TTracker(owner, "a");
    new TTracker(owner, "b");
    auto* c = new TTracker(owner, "c");
    new TTracker(c, "c1");
    // c1 belongs to c, so it is not counted here: the owner has a, b and c.
    ASSERT_EQ(owner->ComponentCount(), 3);
    // Drops the insertion lines logged while the tree was built, leaving the destruction alone to
    // compare.
    Log().clear();
    delete owner;
    // The owner hears of each removal; a component's own components go before it leaves its owner.
    std::vector<String> expected{"~c1",   "c: remove c1 (destroying)",    "~c", "owner: remove c (destroying)",
                                 "~b",    "owner: remove b (destroying)", "~a", "owner: remove a (destroying)",
                                 "~owner"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(ComponentTest, ComponentDestroyedAloneLeavesItsOwner) {
    TTracker owner(nullptr, "owner");
    auto* a = new TTracker(&owner, "a");
    auto* b = new TTracker(&owner, "b");
    EXPECT_EQ(a->Owner(), &owner);
    EXPECT_EQ(owner.FindComponent("A"), a);  // names without letter case
    // b is left to the owner's destructor. a must leave the owner's list now, or that destructor
    // would delete it a second time.
    delete a;
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), b);
    EXPECT_EQ(owner.FindComponent("a"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

TEST_F(ComponentTest, OwnerHearsOfInsertion) {
    TTracker owner(nullptr, "owner");
    TTracker other(nullptr, "other");
    Log().clear();
    // The owner is notified from TComponent's constructor, before SetName runs in TTracker's body,
    // so the name is still empty at that moment whatever is passed here. That is why the expected
    // line ends in "insert ".
    auto* a = new TTracker(&owner, "");
    a->SetName("a");
    EXPECT_EQ(Log(), std::vector<String>{"owner: insert "});
    Log().clear();
    // a changes owner without being destroyed, so the removal line carries no "(destroying)". From
    // here on it is other that destroys a.
    other.InsertComponent(a);  // moves: the old owner hears of the removal first
    EXPECT_EQ(a->Owner(), &other);
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(Log(), (std::vector<String>{"owner: remove a", "other: insert a"}));
}

TEST_F(ComponentTest, FreeNotificationClearsTheHoldersPointer) {
    TTracker holder(nullptr, "holder");
    auto* target = new TTracker(nullptr, "target");
    holder.Hold(target);
    Log().clear();
    delete target;
    EXPECT_EQ(holder.Held, nullptr);
    EXPECT_EQ(Log(), (std::vector<String>{"~target", "holder: remove target (destroying)"}));
}

TEST_F(ComponentTest, FreeNotificationIsMutual) {
    // The holder goes first: the target learns of it too, and its own destruction later reaches nobody.
    auto* holder = new TTracker(nullptr, "holder");
    auto* target = new TTracker(nullptr, "target");
    // A single call links both sides: target asked for nothing, yet the deletion of holder is
    // reported to it. That deletion also ends the link, so deleting target later does not reach
    // the dead holder.
    holder->Hold(target);
    Log().clear();
    delete holder;
    EXPECT_EQ(Log(), (std::vector<String>{"~holder", "target: remove holder (destroying)"}));
    Log().clear();
    delete target;
    EXPECT_EQ(Log(), std::vector<String>{"~target"});
}

TEST_F(ComponentTest, NotifiedComponentMayDestroyAnotherOneWaitingForTheSameNotification) {
    auto* target = new TTracker(nullptr, "target");
    TTracker* h1 = new TTracker(nullptr, "h1");
    TTracker* h2 = new TTracker(nullptr, "h2");
    h1->Hold(target);
    h2->Hold(target);
    // Whichever hears first destroys the other, which must then hear nothing more.
    h1->OnRemoved = [&](TComponent*) { delete std::exchange(h2, nullptr); };
    // std::exchange empties the local pointer before the delete, so the null one shows afterwards
    // which holder went.
    h2->OnRemoved = [&](TComponent*) { delete std::exchange(h1, nullptr); };
    Log().clear();
    delete target;
    // Which holder is told first is left open, but exactly one of them must be gone.
    ASSERT_TRUE((h1 == nullptr) != (h2 == nullptr));
    TTracker* survivor = h1 ? h1 : h2;
    EXPECT_EQ(survivor->Held, nullptr);
    // If h1 hears first, the lines are ~target, "h1: remove target (destroying)" and ~h2. The
    // order is not checked, since it depends on which holder comes first.
    EXPECT_EQ(Log().size(), 3u);  // ~target, the survivor's notification, ~ of the other
    survivor->OnRemoved = nullptr;
    delete survivor;
}

TEST_F(ComponentTest, RemoveFreeNotificationEndsTheLinkBothWays) {
    TTracker holder(nullptr, "holder");
    auto* target = new TTracker(nullptr, "target");
    holder.Hold(target);
    target->RemoveFreeNotification(&holder);
    Log().clear();
    delete target;
    EXPECT_EQ(Log(), std::vector<String>{"~target"});
    // Held still has the old address, which is compared here but not followed.
    EXPECT_EQ(holder.Held, target);  // nobody told it: that is what removing the link means
}

TEST_F(ComponentTest, SiblingsLinkedByFreeNotificationDuringOwnerDestruction) {
    auto* owner = new TTracker(nullptr, "owner");
    auto* first = new TTracker(owner, "first");
    auto* second = new TTracker(owner, "second");
    // Each sibling holds the other, so the owner's teardown crosses their link. second tells its
    // holder before its owner; that clears first->Held, and the destruction of first is then
    // reported to the owner alone.
    first->Hold(second);
    second->Hold(first);
    Log().clear();
    delete owner;  // second goes first; first forgets it, so nothing reaches second afterwards
    std::vector<String> expected{"~second", "first: remove second (destroying)", "owner: remove second (destroying)",
                                 "~first",  "owner: remove first (destroying)",  "~owner"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(ComponentTest, OwnerNotificationComesAfterOwnedComponentsAreGone) {
    TTracker holder(nullptr, "holder");
    auto* parent = new TTracker(nullptr, "parent");
    auto* child = new TTracker(parent, "child");
    // The child is held from outside its parent. The expected order is the child's own line, the
    // outside holder, the parent in its role of owner, and the parent's own line last.
    holder.Hold(child);
    Log().clear();
    delete parent;
    EXPECT_EQ(holder.Held, nullptr);
    EXPECT_EQ(Log(),
              (std::vector<String>{"~child", "holder: remove child (destroying)", "parent: remove child (destroying)",
                                   "~parent"}));
}

// ---- names -------------------------------------------------------------------------------------------------

struct TNameCase {
    const char* Name;
    bool Valid;
};
// gtest finds this function by the argument's type and uses it to show the parameter of a failed
// case; without it the struct would be printed as bytes.
void PrintTo(const TNameCase& c, std::ostream* os) { *os << "'" << c.Name << "'"; }

class ComponentNameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(ComponentNameTest, Identifier) {
    TComponent c(nullptr);
    if (GetParam().Valid) {
        c.SetName(GetParam().Name);
        EXPECT_EQ(c.Name(), GetParam().Name);
    } else {
        // Set first, so that the check at the end can show that a refused name leaves the previous
        // one in place.
        c.SetName("before");
        try {
            c.SetName(GetParam().Name);
            FAIL() << "accepted " << GetParam().Name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), String("'") + GetParam().Name + "' não é um nome de componente válido");
        }
        EXPECT_EQ(c.Name(), "before");
    }
}

// Accepted are the empty name and a letter or underscore followed by letters or digits. A leading
// digit, a blank, a dot, a hyphen and accented letters are refused, so "ação" fails although it is
// a word.
INSTANTIATE_TEST_SUITE_P(Names, ComponentNameTest,
                         ::testing::Values(TNameCase{"btnOk", true}, TNameCase{"_x1", true}, TNameCase{"A", true},
                                           TNameCase{"", true}, TNameCase{"1abc", false}, TNameCase{"a b", false},
                                           TNameCase{"a.b", false}, TNameCase{"a-b", false}, TNameCase{"ação", false}),
                         [](const auto& info) { return CaseName(info.index, info.param.Name); });

TEST(ComponentNames, UniqueAmongTheOwnersComponentsWithoutCase) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("btnOk");
    try {
        // Differs from a's name in case alone. The error quotes the name being set, BTNOK, and not
        // the btnOk already there.
        b->SetName("BTNOK");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Já existe um componente com o nome BTNOK");
    }
    EXPECT_EQ(b->Name(), "");
    // The uniqueness check has to leave the component itself out, or a name could not be changed
    // in case.
    a->SetName("BtnOK");  // its own name in another case
    EXPECT_EQ(a->Name(), "BtnOK");
    b->SetName("");  // unnamed components do not clash
    new TComponent(&owner);
    TComponent other(nullptr);
    auto* c = new TComponent(&other);
    c->SetName("btnOk");  // another owner
    // owner already has BtnOK, so c cannot move in. The refused move must not take c away from its
    // former owner either, which the next line checks.
    EXPECT_THROW(owner.InsertComponent(c), Exception);
    EXPECT_EQ(c->Owner(), &other);
}

// ---- TPersistent, TStrings, TCollection -------------------------------------------------------------------

TEST(Persistent, AssignOfAnIncompatibleClassRaises) {
    TStrings lines;
    TTestFont font;
    try {
        // The message names the source's class first and the target's second.
        lines.Assign(font);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Não é possível atribuir TTestFont a TStrings");
    }
    EXPECT_THROW(font.Assign(lines), Exception);
}

TEST(Persistent, ClassNameAndInheritance) {
    TTestPanel panel(nullptr);
    EXPECT_EQ(panel.ClassName(), "TTestPanel");
    EXPECT_TRUE(panel.InheritsFrom(TTestControl::StaticClass()));
    EXPECT_TRUE(panel.InheritsFrom(TObject::StaticClass()));
    EXPECT_FALSE(panel.InheritsFrom(TTestCompound::StaticClass()));
    // The chain of parents ends in null at TObject, which is where a walk to the ancestors stops.
    EXPECT_EQ(TObject::StaticClass().Parent(), nullptr);
    EXPECT_EQ(TPersistent::StaticClass().Parent(), &TObject::StaticClass());
    EXPECT_EQ(TObject().ClassName(), "TObject");
}

struct TTextCase {
    const char* Text;
    std::vector<String> Lines;
};
void PrintTo(const TTextCase& c, std::ostream* os) { *os << ::testing::PrintToString(String(c.Text)); }

class StringsTextTest : public ::testing::TestWithParam<TTextCase> {};

TEST_P(StringsTextTest, SetText) {
    // Starts with a line in it, so that each case also shows that SetText replaces the content
    // instead of adding to it.
    TStrings s{"old"};
    s.SetText(GetParam().Text);
    EXPECT_EQ(s.Lines(), GetParam().Lines);
}

// A break ends a line and does not begin another: "a\nb\n" gives two lines, "\n" one empty line
// and "" none. "\r\n" counts as one break, while a lone "\r" stays in the text as an ordinary
// character. Blanks are kept.
INSTANTIATE_TEST_SUITE_P(Texts, StringsTextTest,
                         ::testing::Values(TTextCase{"", {}}, TTextCase{"a", {"a"}}, TTextCase{"a\nb\n", {"a", "b"}},
                                           TTextCase{"a\r\nb", {"a", "b"}}, TTextCase{"\n", {""}},
                                           TTextCase{"a\n\nb", {"a", "", "b"}}, TTextCase{" \n ", {" ", " "}},
                                           TTextCase{"a\rb", {"a\rb"}}),
                         [](const auto& info) { return CaseName(info.index, info.param.Text); });

TEST(Strings, EditingAndChangeEvents) {
    TStrings s;
    int changes = 0;
    s.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &s);
        ++changes;
    };
    EXPECT_EQ(s.Add("b"), 0);
    s.Insert(0, "a");
    s.Add("c");
    s.SetStrings(2, "C");
    // Text puts a break after the last line too, which SetText does not read back as an extra
    // empty line.
    EXPECT_EQ(s.Text(), "a\nb\nC\n");
    EXPECT_EQ(s.IndexOf("b"), 1);
    EXPECT_EQ(s.IndexOf("B"), -1);
    s.Delete(0);
    EXPECT_EQ(s.Lines(), (std::vector<String>{"b", "C"}));
    // One event for each edit so far: Add, Insert, Add, SetStrings and Delete.
    EXPECT_EQ(changes, 5);
    // Two lines are left, so Delete takes 0 or 1, while Insert also takes 2, the position after
    // the last line.
    EXPECT_THROW(s.Delete(2), Exception);
    EXPECT_THROW(s.Insert(3, "x"), Exception);
    TStrings other{"x", "y"};
    s.Assign(other);
    EXPECT_EQ(s.Lines(), other.Lines());
    // Replacing the content by Assign counts as one change however many lines it brings. The two
    // refused calls above raised no event.
    EXPECT_EQ(changes, 6);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
}

TEST(Collection, ItemsKnowTheirCollectionAndIndex) {
    TOwnedCollection<TTestColumn> columns;
    int changes = 0;
    columns.OnChange = [&](TCollection*) { ++changes; };
    TTestColumn* a = columns.Add();
    TTestColumn* b = columns.Add();
    EXPECT_EQ(a->Collection(), &columns);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_STREQ(b->ClassName().c_str(), "TTestColumn");
    columns.Delete(0);
    EXPECT_EQ(columns.Count(), 1);
    EXPECT_EQ(columns[0], b);
    EXPECT_EQ(b->Index(), 0);
    // Two calls of Add and one of Delete; b's index went from 1 to 0 without an event of its own.
    EXPECT_EQ(changes, 3);
    EXPECT_THROW(columns.Delete(1), Exception);
    columns.Clear();
    EXPECT_EQ(columns.Count(), 0);
    // One event for the whole Clear.
    EXPECT_EQ(changes, 4);
}

// ---- the class registry ---------------------------------------------------------------------------------

TEST(ClassRegistry, FindsRegisteredClassesWithoutCase) {
    EXPECT_EQ(FindClass("TComponent"), &TComponent::StaticClass());
    EXPECT_EQ(FindClass("tstrings"), &TStrings::StaticClass());
    EXPECT_EQ(FindClass("TCOLLECTION"), &TCollection::StaticClass());
    EXPECT_EQ(FindClass("TTestPanel"), &TTestPanel::StaticClass());
    EXPECT_EQ(FindClass("TNaoExiste"), nullptr);
    // Being registered and being creatable are separate: TStrings and TCollection are found by
    // name above but cannot be created through their class info.
    EXPECT_TRUE(TComponent::StaticClass().CanCreate());
    EXPECT_FALSE(TStrings::StaticClass().CanCreate());
    EXPECT_FALSE(TCollection::StaticClass().CanCreate());
}

TEST(ClassRegistry, LaterRegistrationHidesEarlierUntilUnregistered) {
    TClassInfo first("TDuplicada", &TComponent::StaticClass());
    // The two names differ in case alone, so both registrations answer to the same lookup.
    TClassInfo second("TDUPLICADA", &TComponent::StaticClass());
    RegisterClass(&first);
    RegisterClass(&second);
    EXPECT_EQ(FindClass("TDuplicada"), &second);
    UnregisterClass(&second);
    EXPECT_EQ(FindClass("TDuplicada"), &first);
    // The earlier one unregistered first (its package unloaded): the later stays, and then nothing.
    RegisterClass(&second);
    UnregisterClass(&first);
    EXPECT_EQ(FindClass("TDuplicada"), &second);
    // The registry is given the addresses of these two locals, so both have to be out of it before
    // the test returns.
    UnregisterClass(&second);
    EXPECT_EQ(FindClass("TDuplicada"), nullptr);
}

TEST(ClassRegistry, CreatesThroughTheClassInfo) {
    TComponent owner(nullptr);
    // The new component belongs to owner, which destroys it at the end of the test; c must not be
    // deleted here.
    TComponent* c = FindClass("TTestPanel")->Create(&owner);
    EXPECT_EQ(c->Owner(), &owner);
    EXPECT_NE(dynamic_cast<TTestPanel*>(c), nullptr);
}

TEST(ClassInfo, LookupsWalkToTheAncestors) {
    const TClassInfo& panel = TTestPanel::StaticClass();
    ASSERT_NE(panel.FindProperty("caption"), nullptr);  // TTestControl's, without case
    EXPECT_NE(panel.FindProperty("Tag"), nullptr);  // TComponent's
    EXPECT_EQ(panel.FindProperty("Nada"), nullptr);
    const TClassInfo& derived = TTestDerivedForm::StaticClass();
    EXPECT_NE(derived.FindField("panMain"), nullptr);
    EXPECT_NE(derived.FindField("lblNew"), nullptr);
    EXPECT_EQ(TTestBaseForm::StaticClass().FindField("lblNew"), nullptr);
    // Comparing addresses shows which class's entry was found: this one comes from the derived
    // form's own table, the next from its ancestor's.
    EXPECT_EQ(derived.FindHandler("btnOkClick"), &derived.FHandlers.at("btnOkClick"));
    EXPECT_EQ(derived.FindHandler("PANMAINCLICK"), &TTestBaseForm::StaticClass().FHandlers.at("panMainClick"));
}

}  // namespace
