// Forms and the application: the dispatch and HandleException, CreateForm and its failures, MDI
// children, showing and activation, closing, release, data modules, and the screen's cursor.
#include "tests/controls/ControlsTestSupport.h"
#include "vcl/controls/ExtCtrls.h"
#include "vcl/rtl/Modules.h"
#include "vcl/classes/Reader.h"

#include <gmock/gmock.h>

#include <stdexcept>

// The test program is a module, so that CreateForm finds the definitions embedded in it.
static TModuleRegistrar ThisModule("controls_tests");

namespace {
int LiveCounted = 0;  // TCtlPainelContado and TfrmCtlConstrucao instances alive
}

// A panel that counts its instances, to see that a failed creation leaves nothing behind.
class TCtlPainelContado : public TPanel {
    VCL_CLASS(TCtlPainelContado)
public:
    // The count moves with each construction and destruction, so it returns to 0 only when no
    // panel is left. A test that leaked one would also upset the later tests that compare it with
    // 0.
    explicit TCtlPainelContado(TComponent* owner) : TPanel(owner) { ++LiveCounted; }
    ~TCtlPainelContado() override { --LiveCounted; }
};
VCL_PUBLISHED(TCtlPainelContado, TPanel) {}

// Adds nothing to TComponent. It gives the data module's cmpConexao field a class of its own to
// point at.
class TCtlComponente : public TComponent {
    VCL_CLASS(TCtlComponente)
public:
    using TComponent::TComponent;
};
VCL_PUBLISHED(TCtlComponente, TComponent) {}

// The two pointers stay null until the definition is read, when components named panTopo and
// edtNome are stored in them. The form's owner frees nothing through these fields; they are plain
// references to components.
class TfrmCtlCriacao : public TForm {
    VCL_CLASS(TfrmCtlCriacao)
public:
    using TForm::TForm;
    TPanel* panTopo = nullptr;
    TEdit* edtNome = nullptr;
    void FormCreate(TObject*) {
        if (Hook) Hook(this);
    }
    // Static because a test has to set it before CreateForm makes the instance. It outlives each
    // test, so the fixture must empty it again.
    static inline std::function<void(TfrmCtlCriacao*)> Hook;
};
// The strings are the names a form definition uses, so they must match it. Renaming a member here
// without its string leaves the definition working, while changing the string breaks the link.
VCL_PUBLISHED(TfrmCtlCriacao, TForm) {
    c.Field("panTopo", &TfrmCtlCriacao::panTopo);
    c.Field("edtNome", &TfrmCtlCriacao::edtNome);
    c.Handler("FormCreate", &TfrmCtlCriacao::FormCreate);
}

// Its embedded definition fails while being read, after a counted panel was made, so the test can
// see the cleanup of a half-built form.
class TfrmCtlFalha : public TForm {
    VCL_CLASS(TfrmCtlFalha)
public:
    using TForm::TForm;
};
VCL_PUBLISHED(TfrmCtlFalha, TForm) {}

// Its construction fails after it made a component of its own.
class TfrmCtlConstrucao : public TForm {
    VCL_CLASS(TfrmCtlConstrucao)
public:
    explicit TfrmCtlConstrucao(TComponent* owner) : TForm(owner) {
        // No variable keeps the pointer: the form owns the panel. When the constructor throws, C++
        // still runs the destructor of the finished TForm base, and that is what frees the panel.
        new TCtlPainelContado(this);
        throw Exception("construção falhou");
    }
};
VCL_PUBLISHED(TfrmCtlConstrucao, TForm) {}

// A form class without a definition of its own.
class TfrmCtlSemDefinicao : public TForm {
    VCL_CLASS(TfrmCtlSemDefinicao)
public:
    using TForm::TForm;
};
VCL_PUBLISHED(TfrmCtlSemDefinicao, TForm) {}

class TfrmCtlMdi : public TForm {
    VCL_CLASS(TfrmCtlMdi)
public:
    using TForm::TForm;
    // Starts true, so a false value proves both that FormCreate ran and that the form was not yet
    // visible at that moment.
    bool VisibleInOnCreate = true;
    void FormCreate(TObject*) { VisibleInOnCreate = Visible(); }
};
VCL_PUBLISHED(TfrmCtlMdi, TForm) { c.Handler("FormCreate", &TfrmCtlMdi::FormCreate); }

class TdmCtlDados : public TDataModule {
    VCL_CLASS(TdmCtlDados)
public:
    using TDataModule::TDataModule;
    TCtlComponente* cmpConexao = nullptr;
    // A counter and not a flag, so that a second run of the handler would show as 2.
    int Created = 0;
    void DataModuleCreate(TObject*) { ++Created; }
};
VCL_PUBLISHED(TdmCtlDados, TDataModule) {
    c.Field("cmpConexao", &TdmCtlDados::cmpConexao);
    c.Handler("DataModuleCreate", &TdmCtlDados::DataModuleCreate);
}

// Holds a reference to any component, as a query holds its connection.
class TCtlReferencia : public TComponent {
    VCL_CLASS(TCtlReferencia)
public:
    using TComponent::TComponent;
    // A reference without ownership. Reading a definition sets it through SetAlvo, the setter
    // published under the name Alvo.
    TComponent* Alvo = nullptr;
    void SetAlvo(TComponent* v) { Alvo = v; }
};
VCL_PUBLISHED(TCtlReferencia, TComponent) { c.Property("Alvo", &TCtlReferencia::SetAlvo); }

namespace {

// Compares addresses and never reads through the pointer, since some tests ask about a form that
// has already been destroyed.
bool FormListed(const TCustomForm* form) {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i) == form) return true;
    return false;
}

// ---- dispatch and HandleException --------------------------------------------------------------------------

class DispatchTest : public ::testing::Test {
protected:
    // Takes the place of the application's dialogs for as long as the fixture lives, so the tests
    // can script the answers and inspect what was shown.
    TScriptedDialogs Dialogs;
};

// Abort raises an EAbort. Dispatch returns false because the call did not finish, yet no dialog
// appears; handing an EAbort straight to HandleException is equally silent.
TEST_F(DispatchTest, ASilentAbortShowsNothing) {
    EXPECT_FALSE(Application->Dispatch([] { Abort(); }));
    Application->HandleException(EAbort());
    EXPECT_TRUE(Dialogs.Shown().empty());
}

// Covers three kinds of throw: the library's Exception, a standard exception, and an int, which
// carries no text and so gets the general message. The empty callback at the end shows that true
// means the call ended without an exception.
TEST_F(DispatchTest, OtherExceptionsShowTheirMessageAsAnError) {
    Dialogs.ExpectError("Data deve ser informada");
    Dialogs.ExpectError("falha do sistema");
    Dialogs.ExpectError("Erro desconhecido");
    EXPECT_FALSE(Application->Dispatch([] { throw Exception("Data deve ser informada"); }));
    EXPECT_FALSE(Application->Dispatch([] { throw std::runtime_error("falha do sistema"); }));
    EXPECT_FALSE(Application->Dispatch([] { throw 42; }));
    EXPECT_TRUE(Application->Dispatch([] {}));
    EXPECT_EQ(Dialogs.Errors().size(), 3u);
}

TEST_F(DispatchTest, ProgrammaticCallsPropagateAndOnlyTheOutermostDispatchHandles) {
    TLog log;
    // The exception is thrown and caught inside the callback, so it never reaches Dispatch, which
    // returns true and shows no error.
    EXPECT_TRUE(Application->Dispatch([&] {
        try {
            throw Exception("interna");
        } catch (const Exception& e) {
            log.push_back(e.Message());
        }
        EXPECT_TRUE(Application->InDispatch());
    }));
    // The state must be undone when the outermost dispatch ends; release of forms closed with
    // caFree depends on that moment.
    EXPECT_FALSE(Application->InDispatch());
    EXPECT_EQ(log, TLog{"interna"});
}

TEST(DialogsSeam, ShortcutsGoThroughTheInstalledDialogsAndTheDefaultAnswersNo) {
    {
        // Lives in a block of its own, because its end gives the application its default dialogs
        // back, which the lines after the block test.
        TScriptedDialogs dialogs;
        dialogs.ExpectMessage("Gravado");
        dialogs.ExpectConfirm(true, "Confirma exclusão?");
        dialogs.ExpectQuestion(qaNo, "Gravar as alterações pendentes?");
        ShowMessage("Gravado");
        EXPECT_TRUE(MessageConfirm("Confirma exclusão?"));
        EXPECT_EQ(MessageQuestion("Gravar as alterações pendentes?"), qaNo);
    }
    // Without scripted dialogs the stderr default says no and cancels: a question is cancelled, so
    // that nothing is dropped on nobody's word.
    EXPECT_FALSE(MessageConfirm("Confirma?"));
    EXPECT_EQ(MessageQuestion("Gravar as alterações pendentes?"), qaCancel);
    // A cancelled pick answers -1, which cannot be mistaken for the index of the first row, 0.
    EXPECT_EQ(Application->Dialogs().Pick(TPickList{"Lista", {}, {}, {{"a"}}, 0}), -1);
}

TEST(DialogsSeam, TheStderrDefaultWritesEachTextOnItsLinesWithHowItWasAnswered) {
    // A text that holds '%' or "%s" is written as it is, never read as a format.
    InitApplication();
    // Capturing starts after InitApplication, so the comparison below sees just the text of the
    // dialog calls.
    testing::internal::CaptureStderr();
    Application->Dialogs().Error("Falhou 100% em %s");
    Application->Dialogs().ErrorWithDetail("Não gravado", "disco cheio");
    MessageConfirm("Confirma?");
    MessageQuestion("Gravar?");
    ShowMessage("Gravado");
    Application->Dialogs().Pick(TPickList{"Serviços", {}, {}, {{"a"}}, 0});
    // Fetching the text also ends the capture. The comparison is exact: the order of calls, the
    // line breaks and the two-space indent before the detail all count.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Erro: Falhou 100% em %s\n"
              "Erro: Não gravado\n  Detalhes: disco cheio\n"
              "Confirmação (respondida não): Confirma?\n"
              "Pergunta (cancelada): Gravar?\n"
              "Gravado\n"
              "Lista 'Serviços' (cancelada)\n");
}

// ---- CreateForm --------------------------------------------------------------------------------------------

class CreateFormTest : public ::testing::Test {
protected:
    // The hooks capture locals of the test by reference. Left in place, a hook would reach into a
    // finished test when a later one creates this form.
    void TearDown() override { TfrmCtlCriacao::Hook = nullptr; }
    TScriptedDialogs Dialogs;
};

TEST_F(CreateFormTest, ReadsTheDefinitionSetsTheReferenceAndThenRunsOnCreate) {
    TfrmCtlCriacao* frm = nullptr;
    TfrmCtlCriacao* seenInOnCreate = nullptr;
    // The hook reads the caller's variable through this pointer while CreateForm is still running.
    // It sees the new form only if the variable was set before OnCreate, which form code relies on
    // when it uses its global form variable.
    TfrmCtlCriacao** reference = &frm;
    TfrmCtlCriacao::Hook = [&](TfrmCtlCriacao* self) {
        seenInOnCreate = *reference;
        EXPECT_NE(self->edtNome, nullptr);  // the definition is read by then
    };
    Application->CreateForm(frm);
    ASSERT_NE(frm, nullptr);
    // Application owns the form and would keep it beyond this test. Deleting it here takes it out
    // of the owner, the screen's list and the global names.
    std::unique_ptr<TfrmCtlCriacao> owned(frm);
    EXPECT_EQ(seenInOnCreate, frm);
    EXPECT_EQ(frm->Owner(), Application);
    EXPECT_EQ(frm->Name(), "frmCtlCriacao");
    EXPECT_EQ(frm->Caption(), "Criação");
    ASSERT_NE(frm->panTopo, nullptr);
    EXPECT_EQ(frm->panTopo->Width(), 292);  // aligned to the client area of a 300-pixel form
    EXPECT_EQ(frm->edtNome->Parent(), frm->panTopo);
    EXPECT_FALSE(frm->Visible());  // a normal form waits for Show
    EXPECT_TRUE(FormListed(frm));
    EXPECT_EQ(FindGlobalComponent("frmCtlCriacao"), frm);
    // Destroyed early, and not at the end of the scope, so that the next line can check that the
    // name is no longer found.
    owned.reset();
    EXPECT_EQ(FindGlobalComponent("frmCtlCriacao"), nullptr);
}

// A failure in OnCreate differs from one in reading or construction: the message is shown, nothing
// reaches the caller, and the form stays listed with its variable set.
TEST_F(CreateFormTest, AFailureInOnCreateIsHandledAndTheFormExists) {
    TfrmCtlCriacao::Hook = [](TfrmCtlCriacao*) { throw Exception("Filial não encontrada"); };
    Dialogs.ExpectError("Filial não encontrada");
    TfrmCtlCriacao* frm = nullptr;
    EXPECT_NO_THROW(Application->CreateForm(frm));
    ASSERT_NE(frm, nullptr);
    std::unique_ptr<TfrmCtlCriacao> owned(frm);
    EXPECT_TRUE(FormListed(frm));
    EXPECT_NE(frm->edtNome, nullptr);
}

TEST_F(CreateFormTest, ASilentAbortInOnCreateShowsNothing) {
    TfrmCtlCriacao::Hook = [](TfrmCtlCriacao*) { Abort(); };
    TfrmCtlCriacao* frm = nullptr;
    Application->CreateForm(frm);
    ASSERT_NE(frm, nullptr);
    // No smart pointer here, as nothing between the assertion and this line can leave the test
    // early.
    delete frm;
    EXPECT_TRUE(Dialogs.Shown().empty());
}

TEST_F(CreateFormTest, AReadingFailureDestroysTheHalfBuiltFormAndReachesTheCaller) {
    // Gives the variable a value other than null to begin with. Otherwise the final check for null
    // would pass even if CreateForm never touched it.
    TfrmCtlFalha previous(nullptr);
    TfrmCtlFalha* frm = &previous;  // CreateForm empties the reference
    // Counted after previous was made, so that this form does not disturb the comparison at the
    // end.
    const int forms = Screen->FormCount();
    try {
        Application->CreateForm(frm);
        // Reached only if nothing was raised. An exception of another type is not caught below and
        // fails the test as well.
        FAIL() << "CreateForm should have raised";
    } catch (const EReadError& e) {
        // The message has to lead to the spot in the definition: its name, the line and the
        // offending property.
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("TFRMCTLFALHA, linha 6"));
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("Cor"));
    }
    EXPECT_EQ(frm, nullptr);
    EXPECT_EQ(LiveCounted, 0);  // the panel it had read went with it
    EXPECT_EQ(Screen->FormCount(), forms);
    EXPECT_EQ(FindGlobalComponent("frmCtlFalha"), nullptr);
    EXPECT_EQ(Application->FindComponent("frmCtlFalha"), nullptr);
    EXPECT_TRUE(Dialogs.Shown().empty());
}

TEST_F(CreateFormTest, AConstructionFailureReachesTheCallerWithNothingLeft) {
    // The counts are taken beforehand and compared afterwards, because forms and components from
    // elsewhere may exist. A form left in either list would be a pointer to an object whose
    // construction never finished.
    const int forms = Screen->FormCount();
    const int owned = Application->ComponentCount();
    TfrmCtlConstrucao* frm = nullptr;
    EXPECT_THROW(Application->CreateForm(frm), Exception);
    EXPECT_EQ(frm, nullptr);
    EXPECT_EQ(LiveCounted, 0);
    EXPECT_EQ(Screen->FormCount(), forms);
    EXPECT_EQ(Application->ComponentCount(), owned);
}

// A missing definition raises EReadError like a bad one, and the variable stays null.
TEST_F(CreateFormTest, AFormClassWithoutADefinitionIsRefused) {
    TfrmCtlSemDefinicao* frm = nullptr;
    EXPECT_THROW(Application->CreateForm(frm), EReadError);
    EXPECT_EQ(frm, nullptr);
    // TForm itself needs none.
    TForm* plain = nullptr;
    Application->CreateForm(plain);
    ASSERT_NE(plain, nullptr);
    delete plain;
}

TEST_F(CreateFormTest, AnMdiChildIsVisibleAndActiveAsSoonAsItExists) {
    TfrmCtlMdi* frm = nullptr;
    Application->CreateForm(frm);
    ASSERT_NE(frm, nullptr);
    std::unique_ptr<TfrmCtlMdi> owned(frm);
    EXPECT_FALSE(frm->VisibleInOnCreate);  // shown after OnCreate
    EXPECT_TRUE(frm->Visible());
    EXPECT_EQ(Screen->ActiveForm(), frm);
    // The screen keeps its forms from back to front, so the last index is the front-most form.
    EXPECT_EQ(Screen->Forms(Screen->FormCount() - 1), frm);
    // Creating the child also gives the focus to its edit, which is looked up by name since this
    // class has no field for it.
    EXPECT_EQ(Screen->ActiveControl(), frm->FindComponent("edtCampo"));
}

TEST_F(CreateFormTest, ADataModuleIsListedAndFoundByNameFromOtherDefinitions) {
    // Serves as the old count and as the index of the new module. With 2 modules before, the count
    // becomes 3 and the new one is at index 2.
    const int modules = Screen->DataModuleCount();
    TdmCtlDados* dm = nullptr;
    Application->CreateForm(dm);
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(dm->Created, 1);
    EXPECT_EQ(Screen->DataModuleCount(), modules + 1);
    EXPECT_EQ(Screen->DataModules(modules), dm);
    EXPECT_EQ(FindGlobalComponent("dmCtlDados"), dm);

    TForm form(nullptr);
    // The definition is parsed from text and read into an existing form. The dotted value names a
    // component of another root: dmCtlDados is found globally, then cmpConexao inside it, so the
    // module must exist before this read.
    ReadComponent(ParseFormDefinition("object frmRef: TForm\n"
                                      "  object refConexao: TCtlReferencia\n"
                                      "    Alvo = dmCtlDados.cmpConexao\n"
                                      "  end\n"
                                      "end\n",
                                      "TESTE"),
                  &form, "TESTE");
    auto* ref = dynamic_cast<TCtlReferencia*>(form.FindComponent("refConexao"));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Alvo, dm->cmpConexao);

    delete dm;
    EXPECT_EQ(Screen->DataModuleCount(), modules);
    EXPECT_EQ(FindGlobalComponent("dmCtlDados"), nullptr);
}

// ---- showing, activation and closing ----------------------------------------------------------------------

class ShowCloseTest : public ::testing::Test {
protected:
    TScriptedDialogs Dialogs;
    TUserDriver User;
};

// The log shows the difference between showing and activating. The first a.Show() gives a.show and
// a.activate, b.Show() gives b.activate, the second a.Show() gives a.activate without a.show, and
// hiding a activates b again.
TEST_F(ShowCloseTest, ShowBringsToTheFrontAndActivatesHidingActivatesTheNextOne) {
    TForm a(nullptr), b(nullptr);
    TLog log;
    a.OnShow = [&](TObject*) { log.push_back("a.show"); };
    a.OnActivate = [&](TObject*) { log.push_back("a.activate"); };
    b.OnActivate = [&](TObject*) { log.push_back("b.activate"); };
    a.Show();
    b.Show();
    EXPECT_EQ(Screen->ActiveForm(), &b);
    EXPECT_EQ(Screen->Forms(Screen->FormCount() - 1), &b);
    a.Show();  // already visible: only to the front
    EXPECT_EQ(Screen->Forms(Screen->FormCount() - 1), &a);
    EXPECT_EQ(Screen->ActiveForm(), &a);
    a.Hide();
    EXPECT_EQ(Screen->ActiveForm(), &b);
    EXPECT_EQ(log, (TLog{"a.show", "a.activate", "b.activate", "a.activate", "b.activate"}));
    b.Hide();
    EXPECT_EQ(Screen->ActiveForm(), nullptr);
}

TEST_F(ShowCloseTest, ApplicationsPeerHearsOfTheFormsListChanging) {
    TRecordingPeer peer;
    Application->SetPeer(&peer);
    {
        TForm form(nullptr);
        form.Show();
    }
    // The application outlives the local peer, so the pointer has to be cleared before the peer
    // goes out of scope.
    Application->SetPeer(nullptr);
    EXPECT_GE(peer.Count(pcChildren), 3);  // created, shown, destroyed
}

struct TCloseCase {
    const char* Name;
    TFormStyle Style;
    bool CanClose;
    int Action;  // -1: no OnClose handler; else the TCloseAction it sets
    bool VisibleAfter;
    TWindowState StateAfter;
    // Makes a failing case print its name instead of the raw bytes of the structure.
    friend void PrintTo(const TCloseCase& c, std::ostream* os) { *os << c.Name; }
};

class CloseTest : public ShowCloseTest, public ::testing::WithParamInterface<TCloseCase> {};

// One body for all cases: OnCloseQuery runs first and may refuse, then OnClose chooses the action.
// Visibility, window state and the log of handlers are compared with the case's values.
TEST_P(CloseTest, CloseQueryThenTheCloseAction) {
    const TCloseCase& c = GetParam();
    TForm form(nullptr);
    form.SetFormStyle(c.Style);
    form.Show();
    TLog log;
    form.OnCloseQuery = [&](TObject*, bool& canClose) {
        EXPECT_TRUE(canClose);
        log.push_back("query");
        canClose = c.CanClose;
    };
    // With -1 no handler is installed, so the default action decides what happens.
    if (c.Action >= 0)
        form.OnClose = [&](TObject*, TCloseAction& action) {
            EXPECT_EQ(action, caHide);  // the default, for MDI children too
            log.push_back("close");
            action = static_cast<TCloseAction>(c.Action);
        };
    form.Close();
    EXPECT_EQ(form.Visible(), c.VisibleAfter);
    EXPECT_EQ(form.WindowState(), c.StateAfter);
    TLog expected{"query"};
    // OnClose is expected only after a query that agreed. In QueryRefuses the action is caHide,
    // but canClose ends false, so the log holds just "query" and the form stays visible.
    if (c.CanClose && c.Action >= 0) expected.push_back("close");
    EXPECT_EQ(log, expected);
}

INSTANTIATE_TEST_SUITE_P(Actions, CloseTest,
                         ::testing::Values(TCloseCase{"QueryRefuses", fsNormal, false, caHide, true, wsNormal},
                                           TCloseCase{"DefaultHides", fsNormal, true, -1, false, wsNormal},
                                           TCloseCase{"MdiChildDefaultHides", fsMDIChild, true, -1, false, wsNormal},
                                           TCloseCase{"NoneKeepsIt", fsNormal, true, caNone, true, wsNormal},
                                           TCloseCase{"Minimize", fsMDIChild, true, caMinimize, true, wsMinimized}),
                         [](const auto& info) { return String(info.param.Name); });

// A form that counts its destructions.
class TCountedForm : public TForm {
public:
    // Keeps a reference to the test's counter, which must outlive the form; the count can then be
    // read after the form is gone.
    TCountedForm(int& destroyed) : TForm(nullptr), Destroyed(destroyed) {}
    ~TCountedForm() override { ++Destroyed; }
    int& Destroyed;
};

TEST_F(ShowCloseTest, CaFreeOutsideADispatchDestroysAtOnce) {
    int destroyed = 0;
    // Closing with caFree destroys the form, so the test has no delete of its own; one would
    // destroy it twice.
    auto* form = new TCountedForm(destroyed);
    form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    form->Close();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ShowCloseTest, CaFreeInsideADispatchWaitsUntilTheOutermostDispatchEnds) {
    int destroyed = 0;
    auto* form = new TCountedForm(destroyed);
    auto* pan = new TPanel(form);
    pan->SetParent(form);
    form->Show();
    form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    // The value -1 tells a handler that never ran from one that ran and saw 0 destructions.
    int destroyedInHandler = -1;
    pan->OnClick = [&](TObject*) {
        form->Close();
        Application->Dispatch([] {});  // a nested dispatch ends: still not the outermost
        destroyedInHandler = destroyed;
        // Reading pan is allowed only while the form lives, since the panel goes with it. If the
        // form was destroyed too early, the checks after the click report it without touching
        // freed memory.
        if (destroyed == 0) {
            EXPECT_EQ(pan->Parent(), form);  // the form and its controls are whole
        }
    };
    // The driver's click is the outermost dispatch. The count is 0 inside the handler and 1 once
    // this call returns.
    User.Click(pan);
    EXPECT_EQ(destroyedInHandler, 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(FormListed(form));
}

TEST_F(ShowCloseTest, TheUsersCloseRunsThroughTheDispatch) {
    TForm form(nullptr);
    form.Show();
    form.OnCloseQuery = [](TObject*, bool&) { throw Exception("Há alterações não gravadas"); };
    Dialogs.ExpectError("Há alterações não gravadas");
    // Unlike Close, this runs inside a dispatch, so the exception ends in the error dialog and not
    // in the test. The query never agreed, hence the form stays visible.
    form.UserClose();
    EXPECT_TRUE(form.Visible());
}

TEST_F(ShowCloseTest, CloseQueryOnlyAsks) {
    TForm form(nullptr);
    form.Show();
    EXPECT_TRUE(form.CloseQuery()) << "no handler: the form may close";
    TLog log;
    // Captured by reference, so changing it later changes the handler's answer without installing
    // a new one.
    bool agree = false;
    form.OnCloseQuery = [&](TObject*, bool& canClose) {
        EXPECT_TRUE(canClose);
        log.push_back("query");
        canClose = agree;
    };
    form.OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
    EXPECT_FALSE(form.CloseQuery());
    agree = true;
    EXPECT_TRUE(form.CloseQuery());
    // Two calls give two queries and no "close": OnClose is not run, even when the answer is yes.
    EXPECT_EQ(log, (TLog{"query", "query"}));
    EXPECT_TRUE(form.Visible());
    form.OnCloseQuery = [](TObject*, bool&) { throw Exception("Falhou"); };
    EXPECT_THROW(form.CloseQuery(), Exception) << "what the handler raises goes on to the caller";
}

TEST_F(ShowCloseTest, CloseQueryFormsAsksEveryFormFrontMostFirstUntilOneRefuses) {
    TForm a(nullptr), b(nullptr), c(nullptr);
    TForm hidden(nullptr);  // asked too: a change not yet saved may sit on a form that is not shown
    // Showing in this order stacks the forms as hidden, a, b, c from back to front. Hiding the
    // first leaves it in the list, and showing a again moves a to the front: hidden, b, c, a.
    for (TForm* f : {&hidden, &a, &b, &c}) f->Show();
    hidden.Hide();
    a.Show();  // front-most: a, then c, b, hidden
    TLog log;
    bool bAgrees = true;
    hidden.OnCloseQuery = [&](TObject*, bool&) { log.push_back("hidden"); };
    a.OnCloseQuery = [&](TObject*, bool&) { log.push_back("a"); };
    b.OnCloseQuery = [&](TObject*, bool& canClose) {
        log.push_back("b");
        canClose = bAgrees;
    };
    c.OnCloseQuery = [&](TObject*, bool&) { log.push_back("c"); };
    EXPECT_TRUE(Application->CloseQueryForms());
    EXPECT_EQ(log, (TLog{"a", "c", "b", "hidden"}));
    log.clear();
    bAgrees = false;
    EXPECT_FALSE(Application->CloseQueryForms());
    // The refusal of b ends the round, so hidden, which lies behind it, is not asked.
    EXPECT_EQ(log, (TLog{"a", "c", "b"}));
    EXPECT_TRUE(a.Visible() && b.Visible() && c.Visible()) << "asking closes nothing";
    EXPECT_EQ(Screen->ActiveForm(), &a);
}

// The front form is asked first and refuses both times, once with an error that is shown and once
// with a silent abort. The form behind it is therefore never asked.
TEST_F(ShowCloseTest, CloseQueryFormsShowsWhatAQueryRaisesAndCountsItAsARefusal) {
    TForm back(nullptr), front(nullptr);
    back.Show();
    front.Show();
    bool backAsked = false;
    back.OnCloseQuery = [&](TObject*, bool&) { backAsked = true; };
    front.OnCloseQuery = [](TObject*, bool&) { throw Exception("Não foi possível gravar"); };
    Dialogs.ExpectError("Não foi possível gravar");
    EXPECT_FALSE(Application->CloseQueryForms());
    front.OnCloseQuery = [](TObject*, bool&) { Abort(); };
    EXPECT_FALSE(Application->CloseQueryForms()) << "a silent abort refuses too, and shows nothing";
    EXPECT_FALSE(backAsked);
    // The one scripted error must have been used by the first round.
    Dialogs.VerifyAllConsumed();
}

TEST_F(ShowCloseTest, CloseQueryFormsDoesNotAskAFormThatAnEarlierQueryDestroyed) {
    int destroyed = 0;
    // Shown before front, so it lies behind it and its turn comes later. The query of front
    // deletes it in between, so the loop must not follow a pointer it noted before the deletion.
    auto* gone = new TCountedForm(destroyed);
    gone->Show();
    bool goneAsked = false;
    gone->OnCloseQuery = [&](TObject*, bool&) { goneAsked = true; };
    TForm front(nullptr);
    front.Show();
    front.OnCloseQuery = [&](TObject*, bool&) { delete gone; };
    // A form that vanished during the round does not count as a refusal.
    EXPECT_TRUE(Application->CloseQueryForms());
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(goneAsked);
}

TEST_F(ShowCloseTest, DestructionRunsOnDestroyWhileTheComponentsExist) {
    bool panelThere = false;
    auto* form = new TForm(nullptr);
    auto* pan = new TPanel(form);
    pan->SetName("pan");
    // The handler can still find the panel by name, so OnDestroy runs before the form frees the
    // components it owns.
    form->OnDestroy = [&](TObject*) { panelThere = form->FindComponent("pan") == pan; };
    form->Show();
    delete form;
    EXPECT_TRUE(panelThere);
    EXPECT_FALSE(FormListed(form));
    EXPECT_NE(Screen->ActiveForm(), form);
}

// ---- the screen's cursor -----------------------------------------------------------------------------------

TEST(ScreenCursor, ChangesAreNotifiedOnceAndNotForTheSameCursor) {
    InitApplication();
    std::vector<TCursor> seen;
    // Brings the cursor to a known state before the handler is installed, so this change is not
    // recorded.
    Screen->SetCursor(crDefault);
    Screen->OnCursorChange = [&](TCursor c) { seen.push_back(c); };
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crDefault);
    // The handler holds a reference to the local vector, while the screen lives on after the test.
    Screen->OnCursorChange = nullptr;
    // Three calls leave two entries, as setting crHourGlass a second time changes nothing.
    EXPECT_EQ(seen, (std::vector<TCursor>{crHourGlass, crDefault}));
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

// Names are found whatever their case, and an unknown name returns false. In the other direction,
// a cursor without a name is written as its decimal number.
TEST(ScreenCursor, CursorNamesReadBothWays) {
    TCursor c = crDefault;
    EXPECT_TRUE(IdentToCursor("crHourGlass", c));
    EXPECT_EQ(c, -11);
    EXPECT_TRUE(IdentToCursor("CRHANDPOINT", c));
    EXPECT_EQ(c, crHandPoint);
    EXPECT_FALSE(IdentToCursor("crNada", c));
    EXPECT_EQ(CursorToString(crSQLWait), "crSQLWait");
    EXPECT_EQ(CursorToString(5), "5");
}

}  // namespace
