/*
 * Builds a live form around a small client dataset and gives tests a step language to drive it.
 * The constructor fills the dataset first and hooks the events afterwards, so a test begins on the
 * first row, with the focus in the grid and an empty log. Run turns each step into a call on the
 * user driver or on a control, and the handlers write what follows into the shared Log. KeyName
 * and Run use one key table, so a named key reads the same in a step and in the log.
 */
#include "tests/dbctrls/DBCtrlsFixture.h"

#include "vcl/controls/StdCtrls.h"

#include <map>

// The entry is written before the base class gets the message, so its place in the log does not
// depend on how the script handles it.
void TLoggedDialogs::Error(const String& message) {
    FLog.push_back("error");
    TScriptedDialogs::Error(message);
}

bool TLoggedDialogs::Confirm(const String& message) {
    FLog.push_back("confirm " + message);
    return TScriptedDialogs::Confirm(message);
}

namespace {

// Read both ways: Run finds a code by its name, KeyName a name by its code, so a key should stand
// here under one name.
const std::map<String, uint16_t>& NamedKeys() {
    static const std::map<String, uint16_t> keys{
        {"Tab", VK_TAB},      {"Down", VK_DOWN},  {"Up", VK_UP},       {"PgDn", VK_NEXT},
        {"PgUp", VK_PRIOR},   {"Left", VK_LEFT},  {"Right", VK_RIGHT}, {"Home", VK_HOME},
        {"End", VK_END},      {"Ins", VK_INSERT}, {"Del", VK_DELETE},  {"Esc", VK_ESCAPE},
        {"Enter", VK_RETURN}, {"F2", VK_F2},      {"F9", VK_F9},       {"Back", VK_BACK},
    };
    return keys;
}

String CharName(Char ch) {
    switch (ch) {
    case U'\r': return "Enter";
    case U'\b': return "Back";
    case U'\t': return "Tab";
    case 0x1B: return "Esc";
    default: break;
    }
    // ASCII stands for itself; anything above is written with its code in decimal, so U'É' (0xC9)
    // becomes U+201.
    String s;
    if (ch < 0x80)
        s += static_cast<char>(ch);
    else
        s = "U+" + std::to_string(static_cast<unsigned>(ch));
    return s;
}

}  // namespace

String KeyName(uint16_t key, TShiftState shift) {
    String name;
    for (const auto& [n, k] : NamedKeys())
        if (k == key) name = n;
    if (name.empty()) {
        // The virtual key codes of letters and digits equal the ASCII capitals and digits, which
        // is why typing x logs "kd X".
        if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
            name = String(1, static_cast<char>(key));
        else if (key == VK_OEM_MINUS)
            name = "-";
        else if (key == VK_OEM_PLUS)
            name = "+";
        else if (key == VK_OEM_PERIOD)
            name = ".";
        else if (key == VK_SPACE)
            name = "Space";
        else
            name = "0x" + std::to_string(key);
        return name;  // character keys: the shift that types them is not part of the name
    }
    if (shift.Contains(ssShift)) name = "S-" + name;
    // Ctrl goes in front of Shift, so a key with both reads C-S-Tab.
    if (shift.Contains(ssCtrl)) name = "C-" + name;
    return name;
}

template <class F>
F* TDbCtrlsTest::AddField(const char* name) {
    auto* field = new F(Form);
    field->SetName(String("cds") + name);
    field->SetFieldName(name);
    field->SetDataSet(Cds);
    return field;
}

TDbCtrlsTest::TDbCtrlsTest() {
    InitApplication();
    Dialogs = std::make_unique<TLoggedDialogs>(Log);
    Form = new TForm(Application);
    Form->SetBounds(0, 0, 600, 400);

    Cds = new TClientDataSet(Form);
    Cds->SetName("cds");
    Code = AddField<TStringField>("CODE");
    Name = AddField<TStringField>("NAME");
    Qty = AddField<TFloatField>("QTY");
    Price = AddField<TFloatField>("PRICE");
    // The fields must be attached by now, because CreateDataSet builds the dataset's structure
    // from them.
    Cds->CreateDataSet();
    const struct {
        const char* code;
        const char* name;
        double qty, price;
    } rows[] = {{"A", "Alfa", 1, 10}, {"B", "Beta", 2, 20}, {"C", "Gama", 3, 30}};
    for (const auto& r : rows) {
        Cds->Append();
        Code->SetAsString(r.code);
        Name->SetAsString(r.name);
        Qty->SetAsFloat(r.qty);
        Price->SetAsFloat(r.price);
        Cds->Post();
    }
    Cds->First();

    Dts = new TDataSource(Form);
    Dts->SetDataSet(Cds);

    Grid = new TDBGrid(Form);
    Grid->SetName("dbg");
    Grid->SetParent(Form);
    Grid->SetBounds(0, 0, 500, 200);
    for (const char* field : {"CODE", "NAME", "QTY", "PRICE"}) Grid->Columns()->Add()->SetFieldName(field);
    Grid->Columns()->Items(1)->SetReadOnly(true);
    Grid->SetDataSource(Dts);

    Nav = new TDBNavigator(Form);
    Nav->SetParent(Form);
    Nav->SetBounds(0, 210, 240, 25);
    Nav->SetDataSource(Dts);

    PostButton = new TSpeedButton(Form);
    PostButton->SetParent(Form);
    PostButton->SetBounds(250, 210, 25, 25);
    // Posts through the dataset, with no call to the grid, so text still in the grid's editor has
    // to reach the record through the post itself.
    PostButton->OnClick = [this](TObject*) { Cds->Post(); };

    Other = new TEdit(Form);
    Other->SetParent(Form);
    Other->SetBounds(0, 240, 100, 21);

    Grid->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) {
        Log.push_back("kd " + KeyName(key, shift));
    };
    Grid->OnKeyPress = [this](TObject*, Char& key) {
        Log.push_back("kp " + CharName(key));
        // Logged first, then cleared: a consumed character still leaves its kp entry.
        if (DropChar && key == DropChar) key = 0;
    };
    Grid->OnColExit = [this](TObject*) {
        TField* f = Grid->SelectedField();
        Log.push_back("colexit " + (f ? f->FieldName() + "=" + f->Text() : String("?")));
        // Abort raises the silent exception; the entry is already in the log when the column move
        // breaks off.
        if (AbortColExit) Abort();
    };
    Grid->OnColEnter = [this](TObject*) {
        TField* f = Grid->SelectedField();
        Log.push_back("colenter " + (f ? f->FieldName() : String("?")));
    };
    Grid->OnEditButtonClick = [this](TObject*) { Log.push_back("editbutton"); };
    Cds->BeforeInsert = [this](TDataSet*) { Log.push_back("beforeinsert"); };
    Cds->BeforePost = [this](TDataSet*) {
        Log.push_back("beforepost QTY=" + Qty->Text());
        if (AbortBeforePost) Abort();
    };
    Cds->AfterPost = [this](TDataSet*) {
        Log.push_back("afterpost");
        if (FirstAfterPost) Cds->First();
    };
    Cds->AfterCancel = [this](TDataSet*) { Log.push_back("cancel"); };
    Cds->AfterDelete = [this](TDataSet*) { Log.push_back("delete"); };
    Dts->OnStateChange = [this](TObject*) {
        Log.push_back(String("state ") + TEnumNames<TDataSetState>::Names()[Dts->State()]);
    };

    Form->Show();
    Grid->SetFocus();
    Log.clear();
}

TDbCtrlsTest::~TDbCtrlsTest() {
    // The form goes first, with the components it owns; Log and Dialogs are still alive for a
    // handler that runs meanwhile.
    delete Form;
    Dialogs.reset();
}

void TDbCtrlsTest::Key(uint16_t key, TShiftState shift) {
    if (shift.Empty() && key == VK_RETURN)
        User.Char(U'\r');
    else if (shift.Empty() && key == VK_BACK)
        User.Char(U'\b');
    else
        User.Key(key, shift);
}

void TDbCtrlsTest::TypeEdit(TCustomEdit* edit, const String& text) {
    ASSERT_EQ(TUserDriver::Focused(), edit) << "the edit must hold the focus";
    User.Type(text);
}

void TDbCtrlsTest::Run(const std::vector<String>& steps) {
    for (const String& step : steps) {
        if (step.rfind("type:", 0) == 0) {
            Type(step.substr(5));
        } else if (step.rfind("text:", 0) == 0) {
            // Replaces the whole text without keystrokes, so no kd or kp entry comes of it.
            Grid->UserSetEditorText(step.substr(5));
        } else if (step.rfind("click:", 0) == 0) {
            const String arg = step.substr(6);
            const size_t comma = arg.find(',');
            // For "click:2,3" arg is "2,3" and the comma is at 1: row 2, column 3, both counted
            // from 0.
            Grid->UserSelectCell(std::stoi(arg.substr(0, comma)), std::stoi(arg.substr(comma + 1)));
        } else if (step == "button") {
            Grid->UserEditButtonClick();
        } else if (step == "leave") {
            User.Focus(Other);
        } else if (step == "nav:post") {
            Nav->UserClickButton(nbPost);
        } else if (step == "sbt") {
            User.Click(PostButton);
        } else {
            String name = step;
            TShiftState shift;
            // Peels the prefixes off in whatever order they come: C-S-Tab gives Ctrl, then Shift,
            // and leaves Tab.
            for (;;) {
                if (name.rfind("S-", 0) == 0) {
                    shift.Include(ssShift);
                    name = name.substr(2);
                } else if (name.rfind("C-", 0) == 0) {
                    shift.Include(ssCtrl);
                    name = name.substr(2);
                } else {
                    break;
                }
            }
            auto it = NamedKeys().find(name);
            // A failure here ends Run only; the calling test goes on to its own checks.
            ASSERT_NE(it, NamedKeys().end()) << "unknown step " << step;
            Key(it->second, shift);
        }
    }
}

String TDbCtrlsTest::Cell(int row, const String& field) const { return Cds->DisplayText(row, Cds->FieldByName(field)); }

// The index counts from 0; -1 means that no column shows the field.
int TDbCtrlsTest::ColumnOf(const String& field) const {
    for (int i = 0; i < Grid->ColumnCount(); ++i)
        if (Grid->Columns()->Items(i)->FieldName() == field) return i;
    return -1;
}
