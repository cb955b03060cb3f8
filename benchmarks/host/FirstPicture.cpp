// The probe that ends a program at its first picture, for bench_startup. Loaded into the program under
// test with LD_PRELOAD, so that the host and the minimal window are measured the same way and neither
// carries code for it: when the Qt application is made, an event filter on it waits for the first paint
// of a widget in a shown top-level window; once that paint pass has ended (the backing store has been
// flushed: the window shows its first picture), the probe writes one line to the file descriptor named
// by EFV_FIRST_PICTURE_FD and ends the process at once (no exit handlers: what comes after the first
// picture is not measured).
//
// The line: "first-picture <CLOCK_MONOTONIC ns> <VmRSS kB> <VmHWM kB> <ns when the Qt application was made>
// <widgets>"; the number of widgets in the application shows that the two windows are alike (and
// EFV_FIRST_PICTURE_WIDGETS=1 lists them, EFV_FIRST_PICTURE_SMAPS=FILE copies the memory map);
// the last splits the start-up into what comes before the program's Qt application (loading and
// relocating the libraries, their constructors, the program's own steps before it) and what after.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

long long ApplicationMade = 0;

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long StatusKb(const char* text, const char* key) {
    const char* at = std::strstr(text, key);
    return at ? std::strtol(at + std::strlen(key), nullptr, 10) : -1;
}

[[noreturn]] void Report() {
    const long long now = Now();
    char status[8192] = {};
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        const size_t n = std::fread(status, 1, sizeof status - 1, f);
        status[n] = 0;
        std::fclose(f);
    }
    const char* fdText = std::getenv("EFV_FIRST_PICTURE_FD");
    const int fd = fdText ? std::atoi(fdText) : 2;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "first-picture %lld %ld %ld %lld %lld\n", now,
                                StatusKb(status, "VmRSS:"), StatusKb(status, "VmHWM:"), ApplicationMade,
                                static_cast<long long>(QApplication::allWidgets().size()));
    if (n > 0 && ::write(fd, line, static_cast<size_t>(n)) < 0) _exit(3);
    // EFV_FIRST_PICTURE_SMAPS=FILE: the process's memory map at that moment, with what each mapping holds
    // resident (/proc/self/smaps), to see where the memory goes.
    if (const char* copy = std::getenv("EFV_FIRST_PICTURE_SMAPS"); copy && *copy)
        if (FILE* in = std::fopen("/proc/self/smaps", "r")) {
            if (FILE* out = std::fopen(copy, "w")) {
                char buffer[65536];
                for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                    if (std::fwrite(buffer, 1, got, out) != got) break;
                std::fclose(out);
            }
            std::fclose(in);
        }
    // EFV_FIRST_PICTURE_WIDGETS=1: the class of every widget too, one a line, to compare the windows.
    if (const char* list = std::getenv("EFV_FIRST_PICTURE_WIDGETS"); list && *list == '1')
        for (QWidget* w : QApplication::allWidgets()) {
            const QByteArray name = QByteArray(w->metaObject()->className()) + (w->isVisible() ? " shown" : " hidden") +
                " in " + (w->parentWidget() ? w->parentWidget()->metaObject()->className() : "-") + " " +
                QByteArray::number(w->width()) + "x" + QByteArray::number(w->height()) + "\n";
            if (::write(fd, name.constData(), static_cast<size_t>(name.size())) < 0) _exit(3);
        }
    _exit(0);
}

class TFirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!FSeen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget* top = static_cast<QWidget*>(watched)->window();
            if (top->isVisible() && !(top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip)) {
                FSeen = true;
                // After this paint pass and its flush.
                QTimer::singleShot(0, [] { Report(); });
            }
        }
        return false;
    }

private:
    bool FSeen = false;
};

void Install() {
    ApplicationMade = Now();
    QCoreApplication::instance()->installEventFilter(new TFirstPaint(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
