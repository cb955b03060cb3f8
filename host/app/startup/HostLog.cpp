/*
 * Turns each text into one stamped line of bounded length and sends it to stderr and to a file of
 * limited size. Write and WriteToFile build the line and hand it to Append, which makes room, then
 * opens, writes and closes the file for that line alone. Failures go through Notice, which has its
 * own stream and does not use the file, so a failing log does not call itself. The dialogs class
 * logs errors and messages before passing them on, and gives a declining answer where no inner
 * dialogs exist.
 */
#include "host/app/startup/HostLog.h"

#include "host/app/HostConsts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vcl/rtl/SaveFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

THostLog::THostLog(String fileName, long long maxBytes, bool toStderr, std::FILE* notices)
    : FFileName(std::move(fileName)), FMaxBytes(maxBytes), FToStderr(toStderr), FNotices(notices) {}

String THostLog::DefaultFileName() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path counts as unset, or the log's place would depend on the current folder.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return (state + QStringLiteral("/efetivos/mdihost.log")).toStdString();
}

String THostLog::Line(const String& text) const {
    String body = text;
    // Lengths are bytes. With a two-byte character at 8191 and 8192, body[8192] is a continuation
    // byte, so the cut steps back to 8191 and drops the whole character.
    if (body.size() > MaxLineBytes) {
        // Cut where a character starts, so the line stays UTF-8.
        size_t cut = MaxLineBytes;
        while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
        body = body.substr(0, cut) + Format(SLogLineCut, {std::to_string(text.size() - cut)});
    }
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString() +
        " mdihost: " + body + "\n";
}

// The flag belongs to the caller and is cleared in Append once the same step works again, so a run
// of failures gives one notice.
void THostLog::Notice(bool& told, const String& text) {
    if (told || !FNotices) return;
    told = true;
    const String line = Line(text);
    std::fputs(line.c_str(), FNotices);
    std::fflush(FNotices);
}

void THostLog::Write(const String& text) {
    const String line = Line(text);
    if (FToStderr) {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    Append(line);
}

void THostLog::WriteToFile(const String& text) { Append(Line(text)); }

void THostLog::Append(const String& line) {
    if (FFileName.empty()) return;
    const QString file = QString::fromStdString(FFileName);
    QDir().mkpath(QFileInfo(file).absolutePath());
    struct stat st {};
    // Only a regular file is moved, not a device or pipe. An empty one is left alone, so a line
    // longer than the limit is still written. With a limit of 262144, 262100 bytes plus a line of
    // 50 moves the file; reaching 262144 exactly does not.
    if (::stat(FFileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        st.st_size + static_cast<long long>(line.size()) > FMaxBytes) {
        const String old = FFileName + ".1";
        if (::rename(FFileName.c_str(), old.c_str()) == 0) {
            FRotateTold = false;
        } else {
            // The old lines cannot be kept aside: they go, so that the file keeps its limit.
            const int error = errno;
            Notice(FRotateTold,
                   Format(SLogCannotRotate, {FFileName, SaveFile::CauseText(error), std::to_string(FMaxBytes)}));
            if (::truncate(FFileName.c_str(), 0) != 0) {
                Notice(FWriteTold, Format(SLogCannotWrite, {FFileName, SaveFile::CauseText(errno)}));
                return;
            }
        }
    }
    const int fd = ::open(FFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        Notice(FWriteTold, Format(SLogCannotWrite, {FFileName, SaveFile::CauseText(errno)}));
        return;
    }
    size_t done = 0;
    int error = 0;
    // A write may take only part of the line; the loop goes on from done.
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so a full disk is given as the cause.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Closing can report a write that failed late; an earlier error is kept as the real cause.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0)
        Notice(FWriteTold, Format(SLogCannotWrite, {FFileName, SaveFile::CauseText(error)}));
    else
        FWriteTold = false;
}

void TLoggingDialogs::Error(const String& message) {
    // Logged before the inner call, which may wait until the user closes a box.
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
