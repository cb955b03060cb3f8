/*
 * Writes time-stamped lines to stderr and to a log file of limited size, and puts that log in
 * front of another dialogs object. Errors and messages are logged first and then passed to the
 * inner dialogs, if there are some. Questions go straight to the inner dialogs; without them the
 * question is logged and the answer is the one that declines.
 */
#include "host/app/startup/HostLog.h"

#include "host/app/HostConsts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

THostLog::THostLog(String fileName, long long maxBytes, bool toStderr)
    : FFileName(std::move(fileName)), FMaxBytes(maxBytes), FToStderr(toStderr) {}

String THostLog::DefaultFileName() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an unset one.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return (state + QStringLiteral("/efetivos/mdihost.log")).toStdString();
}

void THostLog::Write(const String& text) {
    const String line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString() +
        " mdihost: " + text + "\n";
    if (FToStderr) {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    if (FFileName.empty()) return;
    const QString file = QString::fromStdString(FFileName);
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QFileInfo info(file);
    // With a limit of 1000, a file of 950 bytes and a line of 60 make 1010, so the file is set
    // aside first. An empty file takes even a line longer than the limit.
    if (info.exists() && info.size() > 0 && info.size() + static_cast<long long>(line.size()) > FMaxBytes) {
        // QFile::rename does not overwrite, so the previous old log must go first.
        QFile::remove(file + QStringLiteral(".1"));
        QFile::rename(file, file + QStringLiteral(".1"));
    }
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(line.data(), static_cast<qint64>(line.size()));
}

void TLoggingDialogs::Error(const String& message) {
    FLog.Write(Format(SLogError, {message}));
    if (FInner) FInner->Error(message);
}

void TLoggingDialogs::ErrorWithDetail(const String& message, const String& detail) {
    FLog.Write(detail.empty() ? Format(SLogError, {message}) : Format(SLogErrorDetail, {message, detail}));
    if (FInner) FInner->ErrorWithDetail(message, detail);
}

bool TLoggingDialogs::Confirm(const String& message) {
    if (FInner) return FInner->Confirm(message);
    FLog.Write(Format(SLogUnansweredConfirm, {message}));
    return false;
}

TQuestionAnswer TLoggingDialogs::Question(const String& message) {
    if (FInner) return FInner->Question(message);
    FLog.Write(Format(SLogUnansweredQuestion, {message}));
    return qaCancel;
}

void TLoggingDialogs::Message(const String& message) {
    FLog.Write(Format(SLogWarning, {message}));
    if (FInner) FInner->Message(message);
}

int TLoggingDialogs::Pick(const TPickList& list) {
    if (FInner) return FInner->Pick(list);
    FLog.Write(Format(SLogUnpickedList, {list.Title}));
    return -1;
}
