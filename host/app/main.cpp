// mdihost: the MDI host program.
//
// Start-up, in this order: Qt (which takes its own options such as -platform offscreen) with its
// Portuguese texts and its locale, the process's date and number formats (Brazilian ones where the user
// has no regional setting), the application and screen objects, the settings (HostSettings.h), the
// branch context, the main window with its desktop peer, the data module with its database, the
// packages (loaded and offered in "Telas"; those given with --open also opened). A failure on that road
// (a bad option, a database or a package that cannot be used) is a clear message: a modal dialog on a
// desktop, and always a line on stderr, since without a display nobody sees the dialog (offscreen, the
// dialog is left out and the host goes on). Only a bad option stops the host (exit code 2).
//
// --screenshot FILE: once the screens are open and laid out, the main window is painted into FILE
// (PNG) and the host exits 0 (1 when the file cannot be written).
//
// At exit the packages are unloaded (their forms first, then Finalize, then the library), then the
// data module goes, while Qt still runs.
#include "HostSettings.h"
#include "MainWindow.h"
#include "PackageLoader.h"
#include "QtForms.h"

#include "Forms.h"
#include "SysUtils.h"

#ifdef EFV_HAVE_SUP
#include "Filial.h"
#endif
#ifdef EFV_HAVE_GER
#include "DBGeral.h"
#endif
#ifdef EFV_HAVE_SUPQT
#include "SupQt.h"
#endif

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// A start-up failure: stderr always, the dialog where somebody can see it.
void Report(QWidget* parent, const String& message)
{
    std::fprintf(stderr, "mdihost: %s\n", message.c_str());
    if (!Offscreen())
        QMessageBox::critical(parent, QStringLiteral("Erro"), QString::fromStdString(message));
}

// Qt's own texts (context menus, standard buttons, the MDI window menu) in the language of the program's
// texts: Qt's base catalogue, which holds those of QtCore, QtGui, QtWidgets and QtSql, from Qt's
// translations package; without it Qt's texts stay English. Qt's locale is the one that the process's
// date format comes from (FormatLocaleOf, as InitFormatSettings takes it), so that Qt's widgets (the
// calendar) show dates as the layer reads and writes them.
void InitQtLanguage(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    QLocale::setDefault(QLocale(QString::fromStdString(FormatLocaleOf("LC_TIME"))));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitQtLanguage(app);
#ifdef EFV_HAVE_SUPQT
    InitSupQt();  // the support library's widgets register their factories when it is loaded
#endif
    InitFormatSettings();
    InitApplication();
    Application->SetTitle("Efetivos");

    std::vector<String> args;
    for (const QString& a : app.arguments().mid(1)) args.push_back(a.toStdString());
    for (const String& a : args)
        if (a == "--help" || a == "-h") {
            std::printf("%s\n", HostUsage().c_str());
            return 0;
        }
    const String exeDir = QCoreApplication::applicationDirPath().toStdString();
    THostSettings settings;
    try {
        settings = ReadHostSettings(args, exeDir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mdihost: %s\n", e.what());
        return 2;
    }

#ifdef EFV_HAVE_SUP
    SetFilialContext(settings.BranchCode, settings.BranchName);
#endif

    TMainWindow window(QStringLiteral("Sistema - Filial %1 - %2")
                           .arg(QString::fromStdString(settings.BranchCode), QString::fromStdString(settings.BranchName)));
    // Without a display a modal dialog would wait for ever: the layer's stderr dialogs serve there.
    if (Offscreen()) Application->SetDialogs(nullptr);
    window.resize(1024, 700);
    window.show();

#ifdef EFV_HAVE_GER
    try {
        Application->CreateForm(dtmDBGeral);
        dtmDBGeral->Configure(settings.Driver, settings.DatabasePath(), settings.Host, settings.Port, settings.User,
                              settings.Options);
        if (settings.Driver == "QSQLITE" && settings.DatabasePath() != ":memory:" &&
            !QFileInfo::exists(QString::fromStdString(settings.DatabasePath())))
            throw Exception("O banco de dados '" + settings.DatabasePath() + "' não foi encontrado");
        dtmDBGeral->Connect();
    } catch (const std::exception& e) {
        Report(&window, String("Não foi possível abrir o banco de dados: ") + e.what());
    }
#endif

    TPackageLoader loader;
    auto load = [&](const String& file) -> TLoadedPackage* {
        try {
            const bool fresh = loader.Find(settings.BesideExecutable(file)) == nullptr;
            TLoadedPackage& p = loader.Load(settings.BesideExecutable(file));
            if (fresh) window.AddScreen(p);
            return &p;
        } catch (const std::exception& e) {
            Report(&window, e.what());
            return nullptr;
        }
    };
    for (const String& file : settings.Packages) load(file);
    for (const String& file : settings.Open)
        if (TLoadedPackage* p = load(file)) {
            if (p->HasIniProc())
                window.OpenScreen(*p);
            else
                Report(&window, "O pacote '" + p->Name() + "' não tem tela a abrir (não exporta IniProc)");
        }

    int result = 0;
    if (!settings.Screenshot.empty()) {
        const QString file = QString::fromStdString(settings.Screenshot);
        QTimer::singleShot(300, &window, [&window, file, &result] {
            QtSyncForms();
            QCoreApplication::processEvents();
            if (!window.grab().save(file, "PNG")) {
                std::fprintf(stderr, "mdihost: não foi possível gravar a imagem '%s'\n", file.toLocal8Bit().constData());
                result = 1;
            }
            QCoreApplication::exit(result);
        });
    }
    const int loop = app.exec();
    if (result == 0) result = loop;

    try {
        loader.UnloadAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mdihost: %s\n", e.what());
    }
#ifdef EFV_HAVE_GER
    delete dtmDBGeral;
#endif
    return result;
}
