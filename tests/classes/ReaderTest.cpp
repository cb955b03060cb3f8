// Reading definitions onto components: creation, fields, parents, properties, events, references,
// collections, inherited definitions through the module resources, and each kind of error.
#include "tests/classes/TestClasses.h"

#include "vcl/rtl/Modules.h"

#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <memory>

// The test program is a module, so that FindResource finds the definitions embedded in it.
static TModuleRegistrar ThisModule("classes_tests");

namespace {

// A component whose Loaded fails, to see that failure reported with the definition's line.
class TTestFailingLoad : public TComponent {
    VCL_CLASS(TTestFailingLoad)
public:
    using TComponent::TComponent;
    // The base Loaded runs first, so the failure comes after the component has done its normal
    // end-of-loading work. The error table expects the text back as "TESTE, linha 2: bad: falha no
    // Loaded": the reader puts the resource, the line of the component's object header and the
    // component's name in front.
    void Loaded() override {
        TComponent::Loaded();
        throw Exception("falha no Loaded");
    }
};

}  // namespace

// Nothing is published beyond what TComponent has; the error table only needs to create the class
// by its name.
VCL_PUBLISHED(TTestFailingLoad, TComponent) {}

namespace {

// Parses the text and applies it to a root that already exists, so calling it twice on one form
// layers the second definition over the first. The resource name goes to both the parser and the
// reader, and the expected messages show it as the prefix "TESTE, linha N".
void Read(const String& text, TComponent* root, const String& resource = "TESTE") {
    ReadComponent(ParseFormDefinition(text, resource), root, resource);
}

class ReaderTest : public ::testing::Test {
protected:
    // LoadedLog is shared by all the tests in the process, so it has to be emptied before each one
    // or the order checks would see names from earlier tests. The data module must exist under
    // this name before any read, because BaseText refers to DMTEST.conn.
    void SetUp() override {
        LoadedLog().clear();
        dm = std::make_unique<TTestDataModule>(nullptr);
        dm->SetName("dmTest");
    }
    // Lives as long as the fixture, so forms that are local to a test body are destroyed before
    // the module whose conn they point to.
    std::unique_ptr<TTestDataModule> dm;
};

// Shared by several tests, which depend on its exact shape: btnOk sits inside panMain, its Link
// names a component defined later, the module name is in another letter case, and lblFree has no
// field in the form. Adding, removing or reordering an object changes the expected component
// counts and Loaded order.
const char* const BaseText = R"(object frmBase: TTestBaseForm
  Caption = 'Base'
  OnCreate = FormCreate
  object panMain: TTestPanel
    Caption = 'Principal'
    Width = 200
    Visible = False
    Ratio = 1.5
    Align = taTop
    Font.Name = 'Arial'
    Font.Style = [tsBold, tsUnderline]
    Font.Size = 10
    OnClick = panMainClick
    object btnOk: TTestControl
      Caption = 'OK'
      Link = edtName
      Target = frmBase
      OnClick = btnOkClick
    end
  end
  object edtName: TTestCompound
    Items.Strings = (
      'um'
      'dois')
    Connection = DMTEST.conn
    OnKey = edtNameKey
    Data = {
      0102
      FF}
  end
  object lblFree: TTestControl
    Target = edtName.Inner
    Tag = 7
  end
end
)";

TEST_F(ReaderTest, CreatesComponentsAndSetsTheirProperties) {
    TTestBaseForm form(nullptr);
    Read(BaseText, &form);
    EXPECT_EQ(form.Name(), "frmBase");
    EXPECT_EQ(form.Caption, "Base");
    // The four are panMain, btnOk, edtName and lblFree. btnOk counts although it is nested in
    // panMain, while edtName's Inner does not, since it is not owned by the form directly.
    ASSERT_EQ(form.ComponentCount(), 4);

    // Published fields, ownership and parents.
    ASSERT_NE(form.panMain, nullptr);
    // The field checks are assertions, not expectations, because the lines below dereference these
    // pointers.
    ASSERT_NE(form.btnOk, nullptr);
    ASSERT_NE(form.edtName, nullptr);
    EXPECT_EQ(form.panMain, form.FindComponent("panMain"));
    EXPECT_EQ(form.btnOk->Owner(), &form);
    // The field is declared with a more general type than the definition names, so the cast proves
    // that the class written in the text was the one created.
    EXPECT_NE(dynamic_cast<TTestCompound*>(form.edtName), nullptr);
    EXPECT_EQ(form.panMain->ParentComponent, &form);
    EXPECT_EQ(form.btnOk->ParentComponent, form.panMain);
    // Ownership and parenthood are separate: the form owns btnOk, but panMain is its parent and
    // lists it as a child.
    EXPECT_EQ(form.panMain->Children, std::vector<TTestControl*>{form.btnOk});
    EXPECT_EQ(form.edtName->ParentComponent, &form);
    auto* lblFree = dynamic_cast<TTestControl*>(form.FindComponent("lblFree"));  // a component without a field
    ASSERT_NE(lblFree, nullptr);

    // Values of each kind.
    EXPECT_EQ(form.panMain->Caption, "Principal");
    EXPECT_EQ(form.panMain->Width, 200);
    EXPECT_FALSE(form.panMain->Visible);
    // 1.5 has an exact binary representation, so an exact comparison is sound here.
    EXPECT_EQ(form.panMain->Ratio, 1.5);
    EXPECT_EQ(form.panMain->Align, taTop);
    EXPECT_EQ(form.panMain->Font()->Name, "Arial");
    EXPECT_EQ(form.panMain->Font()->Style, (TTestStyles{tsBold, tsUnderline}));
    EXPECT_EQ(form.panMain->Font()->Size, 10);
    EXPECT_EQ(form.edtName->Items()->Lines(), (std::vector<String>{"um", "dois"}));
    // The hexadecimal text is split over two lines, 0102 and FF, and must come out as one run of
    // three bytes.
    EXPECT_EQ(form.edtName->Data, (std::vector<uint8_t>{0x01, 0x02, 0xFF}));
    EXPECT_EQ(lblFree->Tag(), 7);

    // References: a component defined further down, the root itself, a global module's component, and a
    // sub-component of a component of the form.
    EXPECT_EQ(form.btnOk->Link, form.edtName);
    EXPECT_EQ(form.btnOk->Target, &form);
    // The definition says DMTEST and the module is called dmTest, so this also shows that the
    // module lookup ignores letter case.
    EXPECT_EQ(form.edtName->Connection, dm->conn);
    EXPECT_EQ(lblFree->Target, static_cast<TTestCompound*>(form.edtName)->Inner);

    // Events bound to the root's handlers.
    ASSERT_TRUE(form.OnCreate && form.btnOk->OnClick && form.panMain->OnClick && form.edtName->OnKey);
    form.OnCreate(&form);
    form.btnOk->OnClick(form.btnOk);
    form.panMain->OnClick(form.panMain);
    // The handler receives the key by reference and sets it to 0. Starting from 13 shows that the
    // event reached the real handler and that the change travels back to the caller.
    int key = 13;
    form.edtName->OnKey(form.edtName, key);
    EXPECT_EQ(key, 0);
    // The order is that of the calls just above, with btnOk before panMain, and not the order in
    // the definition.
    EXPECT_EQ(form.Calls,
              (std::vector<String>{"Base.FormCreate", "Base.btnOkClick", "Base.panMainClick", "Base.edtNameKey"}));
    // No OnClick is written for lblFree, so its event must still be empty.
    EXPECT_FALSE(lblFree->OnClick);
}

TEST_F(ReaderTest, LoadedRunsInReadingOrderAfterReferencesAreResolved) {
    TTestBaseForm form(nullptr);
    Read(BaseText, &form);
    // The root comes first, then the components in the order in which their headers appear, going
    // into children before moving on: btnOk follows panMain and precedes edtName.
    EXPECT_EQ(LoadedLog(), (std::vector<String>{"frmBase", "panMain", "btnOk", "edtName", "lblFree"}));
    EXPECT_TRUE(form.panMain->LoadingWhileSet);  // properties are set while the component is loading
    // btnOk links to edtName, which is defined after it. The link can only be there during btnOk's
    // Loaded if references are resolved before that call.
    EXPECT_TRUE(form.btnOk->LinkedAtLoaded);
    for (int i = 0; i < form.ComponentCount(); ++i) {
        EXPECT_FALSE(form.Components(i)->IsLoading()) << form.Components(i)->Name();
        // Masks a single flag out of the state, so other flags that may be set do not disturb the
        // check.
        EXPECT_EQ(form.Components(i)->ComponentState() & csReading, 0);
    }
    EXPECT_FALSE(form.IsLoading());
}

TEST_F(ReaderTest, ReferencesHoldNoDanglingPointer) {
    TTestBaseForm form(nullptr);
    Read(BaseText, &form);
    // The form is still alive and goes out of scope later, so edtName must also leave the form's
    // list of owned components here, or it would be deleted twice.
    delete form.edtName;  // btnOk.Link asked for a free notification
    EXPECT_EQ(form.btnOk->Link, nullptr);
}

TEST_F(ReaderTest, CollectionsAreReplacedWhole) {
    TTestBaseForm form(nullptr);
    Read(R"(object frmBase: TTestBaseForm
  object grdMain: TTestControl
    Columns = <
      item
        FieldName = 'CDSERVFILI'
        Width = 91
        Font.Style = [tsBold]
      end
      item
        FieldName = 'NMSERVICO'
        ReadOnly = True
      end>
  end
end
)",
         &form);
    // The same collection pointer is used after all three reads, so the test also relies on the
    // reader refilling the existing collection and not swapping in a new object.
    auto* columns = form.grdMain->Columns();
    ASSERT_EQ(columns->Count(), 2);
    EXPECT_EQ(columns->Items(0)->FieldName, "CDSERVFILI");
    EXPECT_EQ(columns->Items(0)->Width, 91);
    EXPECT_EQ(columns->Items(0)->Font()->Style, TTestStyles{tsBold});
    EXPECT_FALSE(columns->Items(0)->ReadOnly);
    EXPECT_EQ(columns->Items(1)->FieldName, "NMSERVICO");
    // The second item sets no Width, so 64 is the value a new column starts with; the 91 of the
    // first item does not carry over.
    EXPECT_EQ(columns->Items(1)->Width, 64);
    EXPECT_TRUE(columns->Items(1)->ReadOnly);

    // Uses inherited because grdMain already exists on the form; object would try to create a
    // second component with that name. The two columns become one, not three, so a collection in a
    // later definition replaces the earlier items and does not add to them.
    Read(
        "inherited frmBase: TTestBaseForm\n  inherited grdMain: TTestControl\n    Columns = <\n      item\n"
        "        FieldName = 'X'\n      end>\n  end\nend\n",
        &form);
    ASSERT_EQ(columns->Count(), 1);
    EXPECT_EQ(columns->Items(0)->FieldName, "X");
    // An empty collection is still a setting: it clears the items, unlike leaving Columns out,
    // which would keep them.
    Read("inherited frmBase: TTestBaseForm\n  inherited grdMain: TTestControl\n    Columns = <>\n  end\nend\n", &form);
    EXPECT_EQ(columns->Count(), 0);
}

TEST_F(ReaderTest, InheritedComponentsNestInsideOthers) {
    TTestBaseForm form(nullptr);
    Read(BaseText, &form);
    Read(R"(inherited frmBase: TTestBaseForm
  inherited panMain: TTestPanel
    Caption = 'Outro'
    object panInner: TTestPanel
      object lblDeep: TTestControl
        Link = btnOk
      end
    end
  end
end
)",
         &form);
    auto* panInner = dynamic_cast<TTestPanel*>(form.FindComponent("panInner"));
    auto* lblDeep = dynamic_cast<TTestControl*>(form.FindComponent("lblDeep"));
    // Both casts give null if the component is missing or of another class, so this must stop the
    // test before the dereferences below.
    ASSERT_TRUE(panInner && lblDeep);
    EXPECT_EQ(panInner->Owner(), &form);  // the root owns every component, however deep
    EXPECT_EQ(lblDeep->Owner(), &form);
    EXPECT_EQ(panInner->ParentComponent, form.panMain);
    EXPECT_EQ(lblDeep->ParentComponent, panInner);
    // The new child goes after the one that was there from the first reading.
    EXPECT_EQ(form.panMain->Children, (std::vector<TTestControl*>{form.btnOk, panInner}));
    EXPECT_EQ(form.panMain->Caption, "Outro");
    EXPECT_EQ(form.panMain->Width, 200);  // what the second definition does not set stays
    // btnOk came from the first reading, so references in the second one are looked up among all
    // the root's components and not just the newly read ones.
    EXPECT_EQ(lblDeep->Link, form.btnOk);
}

TEST_F(ReaderTest, IntegerIdentifiers) {
    // The identifiers must be registered before the reading that uses them. The definition writes
    // CLTESTE for clTeste, to show that case does not matter. The negative value goes to Tag,
    // because Width refuses negative numbers.
    TIntegerIdentRegistrar idents{{"clTeste", 42}, {"crTeste", -11}};
    TTestBaseForm form(nullptr);
    Read(
        "object frmBase: TTestBaseForm\n  object panMain: TTestPanel\n    Width = CLTESTE\n    Tag = crTeste\n"
        "  end\nend\n",
        &form);
    EXPECT_EQ(form.panMain->Width, 42);
    EXPECT_EQ(form.panMain->Tag(), -11);
}

TEST_F(ReaderTest, ConversionsAcceptEquivalentForms) {
    TTestBaseForm form(nullptr);
    // Several of these accepted forms have a refused neighbour in the error table: Align takes 2
    // but not 3, Width takes 3.0 but not 2.5, and Visible takes false in lower case but not 1.
    Read(
        "object frmBase: TTestBaseForm\n  object panMain: TTestPanel\n    Align = 2\n    Width = 3.0\n"
        "    Ratio = -2\n    Visible = false\n    Font.Style = [tsBold]\n    Font.Style = []\n  end\nend\n",
        &form);
    EXPECT_EQ(form.panMain->Align, taClient);  // an enumeration's ordinal
    EXPECT_EQ(form.panMain->Width, 3);  // an integral float
    EXPECT_EQ(form.panMain->Ratio, -2.0);  // an integer where a float goes
    EXPECT_FALSE(form.panMain->Visible);  // True/False without letter case
    EXPECT_TRUE(form.panMain->Font()->Style.Empty());  // the later setting wins, an empty set included
}

TEST_F(ReaderTest, AnotherInstanceOfTheSameFormGetsAUniqueName) {
    TComponent owner(nullptr);
    // Both forms belong to owner, which deletes them at the end of the test. Sharing an owner is
    // what makes their names clash.
    auto* first = new TTestBaseForm(&owner);
    auto* second = new TTestBaseForm(&owner);
    Read(BaseText, first);
    Read(BaseText, second);
    EXPECT_EQ(first->Name(), "frmBase");
    // The name is taken by the first form under the same owner, so the reader adds a suffix and
    // does not fail.
    EXPECT_EQ(second->Name(), "frmBase_1");
    EXPECT_EQ(second->btnOk->Target, second);  // the definition's own name still means this root
    // The third form has no owner, so its clash can only come from the global components.
    AddGlobalComponent(first);
    TTestBaseForm third(nullptr);
    Read(BaseText, &third);
    // The second form is also called frmBase_1, but it is neither global nor a sibling of this
    // one, so the same suffix is free again.
    EXPECT_EQ(third.Name(), "frmBase_1");
    // The list of global components outlives the test, so the form is taken out before owner
    // deletes it.
    RemoveGlobalComponent(first);
}

TEST(GlobalComponents, FoundByNameWithoutCase) {
    TComponent a(nullptr);
    a.SetName("dtmDBGeral");
    // Having a name is not enough to be found; the component must be added first.
    EXPECT_EQ(FindGlobalComponent("dtmDBGeral"), nullptr);
    AddGlobalComponent(&a);
    // Added twice on purpose: a single removal below must be enough to make the lookup fail.
    AddGlobalComponent(&a);
    EXPECT_EQ(FindGlobalComponent("DTMDBGERAL"), &a);
    // An empty name finds nothing, even while the list has an entry.
    EXPECT_EQ(FindGlobalComponent(""), nullptr);
    RemoveGlobalComponent(&a);
    EXPECT_EQ(FindGlobalComponent("dtmDBGeral"), nullptr);
}

// ---- errors --------------------------------------------------------------------------------------------

struct TReadErrorCase {
    const char* Body;  // the root's body, from line 2 on
    const char* Message;  // the whole message
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TReadErrorCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const TReadErrorCase& c, std::ostream* os) { *os << c.Body; }

// A separate fixture, because the cases are parameterized. It does not clear LoadedLog, since
// these tests never look at it. The data module is present so that dmTest.naoHa fails on the
// missing component and not on a missing module.
class ReaderErrorTest : public ::testing::TestWithParam<TReadErrorCase> {
protected:
    void SetUp() override {
        dm = std::make_unique<TTestDataModule>(nullptr);
        dm->SetName("dmTest");
    }
    std::unique_ptr<TTestDataModule> dm;
};

TEST_P(ReaderErrorTest, NamesResourceLineAndName) {
    auto form = std::make_unique<TTestBaseForm>(nullptr);
    try {
        Read(String("object frmBase: TTestBaseForm\n") + GetParam().Body + "end\n", form.get());
        FAIL() << "read without error";
    } catch (const EReadError& e) {
        // Compares the whole text, so the resource, line, component path and wording are all fixed
        // by the table.
        EXPECT_EQ(e.Message(), GetParam().Message);
    }
    form.reset();  // what was created before the error belongs to the root and goes with it
}

#define PANEL(lines) "  object panMain: TTestPanel\n" lines "  end\n"

INSTANTIATE_TEST_SUITE_P(
    Errors, ReaderErrorTest,
    ::testing::Values(
        // components
        TReadErrorCase{"  object x: TNaoExiste\n  end\n", "TESTE, linha 2: classe 'TNaoExiste' desconhecida"},
        TReadErrorCase{"  object x: TStrings\n  end\n", "TESTE, linha 2: classe 'TStrings' não pode ser criada"},
        TReadErrorCase{"  inherited panX: TTestPanel\n  end\n",
                       "TESTE, linha 2: componente 'panX' herdado não encontrado"},
        TReadErrorCase{PANEL("") "  inherited panMain: TTestCompound\n  end\n",
                       "TESTE, linha 4: componente 'panMain' herdado é da classe TTestPanel, e não TTestCompound"},
        TReadErrorCase{PANEL("") "  object PANMAIN: TTestPanel\n  end\n",
                       "TESTE, linha 4: Já existe um componente com o nome PANMAIN"},
        TReadErrorCase{
            "  object panMain: TTestControl\n  end\n",
            "TESTE, linha 2: o campo 'panMain' de TTestBaseForm não aceita um componente da classe TTestControl"},
        TReadErrorCase{"  object bad: TTestFailingLoad\n  end\n", "TESTE, linha 2: bad: falha no Loaded"},
        // properties
        TReadErrorCase{"  Cor = 5\n", "TESTE, linha 2: frmBase: propriedade 'Cor' desconhecida em TTestBaseForm"},
        TReadErrorCase{PANEL("    Cor = 5\n"), "TESTE, linha 3: panMain: propriedade 'Cor' desconhecida em TTestPanel"},
        TReadErrorCase{PANEL("    Font.Nome = 'x'\n"),
                       "TESTE, linha 3: panMain.Font: propriedade 'Nome' desconhecida em TTestFont"},
        TReadErrorCase{PANEL("    Caption.X = 1\n"),
                       "TESTE, linha 3: panMain: a propriedade 'Caption' de TTestPanel não é um objeto"},
        TReadErrorCase{PANEL("    NoFont.Name = 'x'\n"),
                       "TESTE, linha 3: panMain: a propriedade 'NoFont' de TTestPanel está vazia"},
        TReadErrorCase{PANEL("    Font = 'Arial'\n"),
                       "TESTE, linha 3: panMain: a propriedade 'Font' de TTestPanel é um objeto e não recebe um valor; "
                       "use Font.<propriedade>"},
        TReadErrorCase{PANEL("    Font = <>\n"),
                       "TESTE, linha 3: panMain: a propriedade 'Font' de TTestPanel não é uma coleção"},
        TReadErrorCase{PANEL("    Columns = <\n      item\n      end\n      item\n        Widht = 3\n      end>\n"),
                       "TESTE, linha 7: panMain.Columns[1]: propriedade 'Widht' desconhecida em TTestColumn"},
        TReadErrorCase{PANEL("    Columns = <\n      item\n        Font.Style = [tsNada]\n      end>\n"),
                       "TESTE, linha 5: panMain.Columns[0].Font.Style: valor 'tsNada' desconhecido; valores aceitos: "
                       "tsBold, tsItalic, tsUnderline"},
        TReadErrorCase{PANEL("    Width = 'x'\n"),
                       "TESTE, linha 3: panMain.Width: um número inteiro era esperado, e não um texto"},
        TReadErrorCase{
            PANEL("    Width = 2.5\n"),
            "TESTE, linha 3: panMain.Width: um número inteiro era esperado, e não um número com casas decimais"},
        TReadErrorCase{
            PANEL("    Width = clNada\n"),
            "TESTE, linha 3: panMain.Width: identificador 'clNada' desconhecido onde um número inteiro era esperado"},
        TReadErrorCase{PANEL("    Width = -5\n"), "TESTE, linha 3: panMain.Width: largura negativa: -5"},
        TReadErrorCase{PANEL("    Caption = <>\n"),
                       "TESTE, linha 3: panMain.Caption: um texto entre aspas era esperado, e não uma coleção < >"},
        TReadErrorCase{
            PANEL("    Caption = Principal\n"),
            "TESTE, linha 3: panMain.Caption: um texto entre aspas era esperado, e não o identificador 'Principal'"},
        TReadErrorCase{
            PANEL("    Align = taFoo\n"),
            "TESTE, linha 3: panMain.Align: valor 'taFoo' desconhecido; valores aceitos: taNone, taTop, taClient"},
        TReadErrorCase{
            PANEL("    Align = 3\n"),
            "TESTE, linha 3: panMain.Align: valor 3 fora da enumeração; valores aceitos: taNone, taTop, taClient"},
        TReadErrorCase{PANEL("    Font.Style = tsBold\n"),
                       "TESTE, linha 3: panMain.Font.Style: um conjunto [ ] era esperado"},
        TReadErrorCase{PANEL("    Visible = 1\n"),
                       "TESTE, linha 3: panMain.Visible: True ou False era esperado, e não um número inteiro"},
        TReadErrorCase{PANEL("    Ratio = 'x'\n"),
                       "TESTE, linha 3: panMain.Ratio: um número era esperado, e não um texto"},
        TReadErrorCase{PANEL("    Data = 'x'\n"), "TESTE, linha 3: panMain.Data: dados binários { } eram esperados"},
        TReadErrorCase{
            PANEL("    Items.Strings = (\n      'a'\n      1)\n"),
            "TESTE, linha 5: panMain.Items.Strings: um texto entre aspas era esperado, e não um número inteiro"},
        TReadErrorCase{PANEL("    Items.Strings = 'a'\n"),
                       "TESTE, linha 3: panMain.Items.Strings: uma lista ( ) era esperada"},
        // events
        TReadErrorCase{PANEL("    OnClick = naoExiste\n"),
                       "TESTE, linha 3: panMain.OnClick: método 'naoExiste' não encontrado para OnClick"},
        TReadErrorCase{PANEL("    OnKey = btnOkClick\n"),
                       "TESTE, linha 3: panMain.OnKey: método 'btnOkClick' não tem a assinatura do evento OnKey"},
        TReadErrorCase{PANEL("    OnClick = edtNameKey\n"),
                       "TESTE, linha 3: panMain.OnClick: método 'edtNameKey' não tem a assinatura do evento OnClick"},
        TReadErrorCase{PANEL("    OnClick = 'btnOkClick'\n"),
                       "TESTE, linha 3: panMain.OnClick: o nome de um método era esperado em OnClick"},
        // references, resolved after the whole definition
        TReadErrorCase{PANEL("    Link = naoHa\n") "  object other: TTestControl\n  end\n",
                       "TESTE, linha 3: panMain.Link: componente 'naoHa' não encontrado para Link"},
        TReadErrorCase{PANEL("    Connection = dmTest.naoHa\n"),
                       "TESTE, linha 3: panMain.Connection: componente 'dmTest.naoHa' não encontrado para Connection"},
        TReadErrorCase{PANEL("    Connection = dmOutro.conn\n"),
                       "TESTE, linha 3: panMain.Connection: componente 'dmOutro.conn' não encontrado para Connection"},
        TReadErrorCase{PANEL("    Connection = conn\n"),
                       "TESTE, linha 3: panMain.Connection: componente 'conn' não encontrado para Connection"},
        TReadErrorCase{PANEL("    Connection = panMain\n"),
                       "TESTE, linha 3: panMain.Connection: componente 'panMain' não serve para Connection"},
        TReadErrorCase{PANEL("    Link = 'panMain'\n"),
                       "TESTE, linha 3: panMain.Link: uma referência a um componente era esperada"}),
    [](const auto& info) {
        // For "TESTE, linha 2: classe ..." the name starts at "classe". The search stops at the
        // first ": ", so each message in the table needs that separator. GoogleTest requires
        // unique test names, and the index is passed along because messages can start alike.
        const std::string message = info.param.Message;  // named after what is wrong, past "linha N: "
        return CaseName(info.index, message.substr(message.find(": ") + 2));
    });

#undef PANEL

TEST_F(ReaderTest, RootOfAnotherClassIsRefused) {
    TTestBaseForm form(nullptr);
    try {
        Read("object frmDerived: TTestDerivedForm\nend\n", &form);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(),
                  "TESTE, linha 1: a definição é de TTestDerivedForm, mas o componente é da classe TTestBaseForm");
    }
    TTestDerivedForm derived(nullptr);
    // The check works in one direction: the root may be of the named class or of one derived from
    // it, but not of a base.
    Read("object frmBase: TTestBaseForm\nend\n", &derived);  // a base's definition fits a derived root
    EXPECT_EQ(derived.Name(), "frmBase");
}

TEST_F(ReaderTest, ComponentsReadBeforeAnErrorStayWithTheRoot) {
    auto form = std::make_unique<TTestBaseForm>(nullptr);
    // The panel and its button are complete before the unknown class on the last object stops the
    // reading.
    EXPECT_THROW(Read("object frmBase: TTestBaseForm\n  object panMain: TTestPanel\n    object btnOk: TTestControl\n"
                      "    end\n  end\n  object x: TNaoExiste\n  end\nend\n",
                      form.get()),
                 EReadError);
    // panMain and btnOk stay, and nothing was added for x.
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(form->btnOk->Owner(), form.get());
    EXPECT_TRUE(form->btnOk->IsLoading());  // never loaded: the reading did not finish
    // Destroying a form whose components are still in the loading state must work, since this is
    // what a caller does after a failed reading.
    form.reset();
}

// ---- module resources and inherited definitions --------------------------------------------------------

TEST_F(ReaderTest, ReadComponentResReadsAModuleResource) {
    TTestBaseForm form(nullptr);
    // The resource is named after the form's class in capitals, which is also the name
    // InitInheritedComponent's errors show.
    ReadComponentRes("TTESTBASEFORM", &form);
    EXPECT_EQ(form.Name(), "frmBase");
    ASSERT_NE(form.grdMain, nullptr);
    // The derived definition, tested below, replaces these three columns with two.
    EXPECT_EQ(form.grdMain->Columns()->Count(), 3);
    try {
        ReadComponentRes("TNAOEXISTE", &form);
        FAIL();
    } catch (const EReadError& e) {
        // There is no line number here, because the failure comes before there is a definition to
        // parse.
        EXPECT_EQ(e.Message(), "recurso 'TNAOEXISTE' não encontrado");
    }
}

TEST_F(ReaderTest, InheritedDefinitionsAreReadBaseFirst) {
    TTestDerivedForm form(nullptr);
    // Goes through the classes from the form's own up to, but not including, the one given, and
    // applies their definitions starting with the base. The result tells whether at least one
    // definition was found.
    EXPECT_TRUE(InitInheritedComponent(&form, TComponent::StaticClass()));
    EXPECT_EQ(form.Name(), "frmDerived");
    EXPECT_EQ(form.Caption, "Derivado");
    ASSERT_TRUE(form.panMain && form.btnOk && form.edtName && form.grdMain && form.lblNew);
    EXPECT_EQ(form.panMain->Caption, "Principal 2");
    EXPECT_EQ(form.panMain->Font()->Name, "Arial");  // from the base, untouched by the derived definition
    EXPECT_EQ(form.btnOk->Caption, "OK");
    EXPECT_EQ(form.btnOk->Width, 75);
    EXPECT_EQ(form.btnOk->Link, form.edtName);
    EXPECT_EQ(form.lblNew->ParentComponent, form.panMain);
    EXPECT_EQ(form.panMain->Children, (std::vector<TTestControl*>{form.btnOk, form.lblNew}));
    // The base definition has three columns; the derived one gives its own list, which replaces
    // them whole.
    ASSERT_EQ(form.grdMain->Columns()->Count(), 2);
    EXPECT_EQ(form.grdMain->Columns()->Items(0)->FieldName, "CDSERVFILI");
    EXPECT_EQ(form.grdMain->Columns()->Items(1)->FieldName, "NMSERVICO");

    // The base definition binds btnOkClick: the derived class's handler of that name takes its place;
    // a handler only the base has is still bound.
    form.btnOk->OnClick(form.btnOk);
    // lblNew's event is bound to the same handler name, which is why Derived.btnOkClick is
    // expected twice in the list below.
    form.lblNew->OnClick(form.lblNew);
    form.panMain->OnClick(form.panMain);
    form.OnCreate(&form);
    EXPECT_EQ(
        form.Calls,
        (std::vector<String>{"Derived.btnOkClick", "Derived.btnOkClick", "Base.panMainClick", "Base.FormCreate"}));

    // Loaded once for each component, after both definitions.
    EXPECT_EQ(LoadedLog(), (std::vector<String>{"frmDerived", "panMain", "btnOk", "edtName", "grdMain", "lblNew"}));
    // Two definitions were applied to this form, so calling Loaded at the end of each one would
    // give a count above 1.
    EXPECT_EQ(form.btnOk->LoadedCount, 1);
}

TEST_F(ReaderTest, InheritedChainStopsAtTheGivenClass) {
    TTestBaseForm base(nullptr);
    EXPECT_TRUE(InitInheritedComponent(&base, TComponent::StaticClass()));
    EXPECT_EQ(base.Name(), "frmBase");
    // The embedded base definition has panMain, btnOk, edtName and grdMain; it is not the same
    // text as BaseText, which has lblFree in place of grdMain.
    EXPECT_EQ(base.ComponentCount(), 4);

    // Without the base's definition the derived one names components that do not exist.
    TTestDerivedForm derived(nullptr);
    try {
        // The given class is itself left out, so naming the base here skips its definition and
        // only the derived one is read.
        InitInheritedComponent(&derived, TTestBaseForm::StaticClass());
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "TTESTDERIVEDFORM, linha 3: componente 'panMain' herdado não encontrado");
    }

    // Finding no definition is not an error: the call returns False and leaves the component
    // without children, so a caller can tell this apart from a failed reading, which throws.
    TTestPanel panel(nullptr);  // no class of its chain has a definition
    EXPECT_FALSE(InitInheritedComponent(&panel, TComponent::StaticClass()));
    EXPECT_EQ(panel.ComponentCount(), 0);
}

}  // namespace
