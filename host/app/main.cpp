// mdihost: the MDI host program.
//
// The command line is read first (startup/HostStartup.h), so that --help and --version answer without
// a display. Then Qt (which takes its own options such as -platform offscreen) with its Portuguese
// texts and its locale, the process's date and number formats (Brazilian ones where the user has no
// regional setting), the application and screen objects, the logging dialogs, and the start-up proper
// (THostStartup): the settings, the main window, the branch and the database, the packages. Every
// failure on that road is shown through the dialogs seam, whose logging dialogs write it to the log
// (stderr and the log file, startup/HostLog.h) and show it in a modal dialog where there is a display
// (offscreen, the dialog is left out and the host goes on). A bad option or setting stops the host
// (exit code 2).
//
// Without a display (no DISPLAY, an X server that does not answer, a platform plugin that cannot start)
// Qt would print its English texts and abort the process; here a Portuguese message says so, with Qt's
// reason, on the log, and the host exits 1.
//
// --screenshot FILE: once the screens are open and laid out, the main window is painted into FILE
// (PNG) and the host exits: 0 when the start-up met no error and no warning, 1 when it met one (a
// settings warning, the database, a package, a damaged language module: a smoke test sees it) or the
// picture cannot be written.
//
// At exit the packages are unloaded (their forms first, then Finalize, then the library), then the
// data module goes, while Qt still runs.
#include "host/app/HostConsts.h"
#include "host/app/startup/HostLog.h"
#include "host/app/startup/HostStartup.h"
#include "host/app/MainWindow.h"
#include "host/app/PackageLoader.h"
#include "vcl/qt/QtDialogs.h"
#include "vcl/qt/QtForms.h"

#include "vcl/controls/Forms.h"
#include "vcl/rtl/SysUtils.h"

#include "host/sup/qt/SupQt.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// Whether the Qt application can be made: without a display Qt stops the process, and a refused
// command line is then only logged.
bool DisplayLikely(const THostCommandLine& command) {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return command.PlatformGiven || set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Qt's own texts (context menus, standard buttons, the MDI window menu) in the language of the program's
// texts: Qt's base catalogue, which holds those of QtCore, QtGui, QtWidgets and QtSql, from Qt's
// translations package; without it Qt's texts stay English. Qt's locale is the one that the process's
// date format comes from (FormatLocaleOf, as InitFormatSettings takes it), so that Qt's widgets (the
// calendar) show dates as the layer reads and writes them.
void InitQtLanguage(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    QLocale::setDefault(QLocale(QString::fromStdString(FormatLocaleOf("LC_TIME"))));
}

// The program's icon, drawn as packaging/efetivos-mdihost.svg is (a 64-unit square): a sheet of
// head-counts, three columns of a tally under a branch's roof. Drawn at the size asked for when it is
// asked for (the window system takes the sizes it shows when the window is made; offscreen, nothing
// asks), not at start.
class TProgramIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 64.0, rect.height() / 64.0);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0x1f, 0x5a, 0x96));
        painter->drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
        const QColor gold(0xf2, 0xc1, 0x4e);
        QPainterPath roof;
        roof.moveTo(12, 26);
        roof.lineTo(32, 12);
        roof.lineTo(52, 26);
        roof.closeSubpath();
        painter->fillPath(roof, gold);
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(QRectF(14, 40, 8, 14), 1.5, 1.5);
        painter->drawRoundedRect(QRectF(28, 32, 8, 22), 1.5, 1.5);
        painter->drawRoundedRect(QRectF(42, 36, 8, 18), 1.5, 1.5);
        painter->setBrush(gold);
        painter->drawRoundedRect(QRectF(11, 55, 42, 2.5), 1, 1);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : {16, 24, 32, 48, 64, 128}) sizes << QSize(size, size);
        return sizes;
    }
    QIconEngine* clone() const override { return new TProgramIconEngine; }
};

QIcon ProgramIcon() { return QIcon(new TProgramIconEngine); }

// While the Qt application is made: what Qt says is kept, and a fatal message (no platform could
// start) ends the host with a Portuguese message instead of Qt's abort. Once it is made, what Qt said
// goes to stderr as Qt would have written it.
struct TQtStartWatch {
    static inline THostLog* Log = nullptr;
    static inline String Platform;
    static inline QStringList Said;

    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
        Said << message;
        if (type != QtFatalMsg) return;
        const char* display = std::getenv("DISPLAY");
        const String detail = Said.join(QStringLiteral(" ")).simplified().toStdString();
        if (Log)
            Log->Write(
                Format(SLogErrorDetail,
                       {Format(SNoDisplay, {Platform, display && *display ? String(display) : String(SNoDisplayUnset)}),
                        detail}));
        std::_Exit(1);
    }
    static void Done() {
        qInstallMessageHandler(nullptr);
        for (const QString& line : Said) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        Said.clear();
    }
};

// The platform Qt will start: -platform, else QT_QPA_PLATFORM, else the default of this system's Qt.
String PlatformOf(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return argv[i + 1];
    const char* env = std::getenv("QT_QPA_PLATFORM");
    return env && *env ? String(env) : String("xcb");
}

class TWindowScreens : public THostScreens {
public:
    explicit TWindowScreens(TMainWindow& window) : FWindow(window) {}
    void AddScreen(const TLoadedPackage& package) override { FWindow.AddScreen(package); }
    bool OpenScreen(const TLoadedPackage& package) override { return FWindow.OpenScreen(package); }

private:
    TMainWindow& FWindow;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<String> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const THostCommandLine command = ParseHostCommandLine(arguments);
    if (command.Action == THostCommandLine::caHelp || command.Action == THostCommandLine::caVersion) {
        std::printf("%s\n", command.Text.c_str());
        return 0;
    }
    THostLog log(THostLog::DefaultFileName());
    SetPackageFatalNoticeFile(log.FileName());
    if (command.Action == THostCommandLine::caError && !DisplayLikely(command)) {
        log.Write(Format(SLogError, {command.Text}));
        return 2;
    }
    // Taken before Qt runs: the current folder is where the command line's paths start.
    const String workingDir = QDir::currentPath().toStdString();

    TQtStartWatch::Log = &log;
    TQtStartWatch::Platform = PlatformOf(argc, argv);
    qInstallMessageHandler(&TQtStartWatch::Handler);
    QApplication app(argc, argv);
    TQtStartWatch::Done();
    QApplication::setApplicationVersion(QString::fromUtf8(EFV_VERSION));
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("efetivos-mdihost"));
    InitQtLanguage(app);
    InitSupQt();  // the support library's widgets register their factories when it is loaded
    InitFormatSettings();
    InitApplication();
    Application->SetTitle(SApplicationTitle);

    // Until the main window's desktop exists, errors go to dialogs of their own.
    TQtDialogs earlyDialogs;
    TLoggingDialogs dialogs(log, Offscreen() ? nullptr : &earlyDialogs);
    Application->SetDialogs(&dialogs);
    if (command.Action == THostCommandLine::caError) {
        THostStartup::Report(command.Text);
        return 2;
    }

    THostStartup startup;
    if (!startup.ReadSettings(command.HostArguments, QCoreApplication::applicationDirPath().toStdString(), workingDir))
        return 2;
    const THostSettings& settings = startup.Settings();

    TMainWindow window(QString::fromStdString(Format(SMainWindowTitle, {settings.BranchCode, settings.BranchName})));
    // The desktop installed its dialogs: the logging ones go in front of them.
    TDialogs* desktopDialogs = Application->SetDialogs(&dialogs);
    dialogs.SetInner(Offscreen() ? nullptr : desktopDialogs);
    window.resize(1024, 700);
    window.show();

    // The libraries started before main, the packages start as they load: their notices after each.
    const auto logNotice = [&log](const String& notice) { log.WriteToFile(Format(SLogWarning, {notice})); };
    startup.ReportModuleNotices(logNotice);
    startup.OpenDatabase();
    TWindowScreens screens(window);
    startup.LoadPackages(screens);
    startup.ReportModuleNotices(logNotice);
    // After the packages: the about box names the files that they keep.
    window.SetAboutDetails(QString::fromStdString(startup.AboutText(log.FileName())));

    int result = 0;
    if (!settings.Screenshot.empty()) {
        const QString file = QString::fromStdString(settings.Screenshot);
        QTimer::singleShot(300, &window, [&window, &log, &startup, file, &result] {
            QtSyncForms();
            QCoreApplication::processEvents();
            if (!window.grab().save(file, "PNG")) {
                log.Write(Format(SLogError, {Format(SScreenshotNotWritten, {file.toStdString()})}));
                result = 1;
            }
            // A smoke test sees what went wrong on the way (each problem has been logged).
            if (startup.Problems() > 0) {
                log.Write(Format(SLogWarning, {Format(SStartUpProblems, {std::to_string(startup.Problems())})}));
                result = 1;
            }
            QCoreApplication::exit(result);
        });
    }
    const int loop = app.exec();
    if (result == 0) result = loop;

    startup.Finish();
    Application->SetDialogs(desktopDialogs);
    return result;
}
