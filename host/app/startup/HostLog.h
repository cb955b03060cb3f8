// The host's log: what went wrong, for an operator to read afterwards.
//
// Every line is "AAAA-MM-DD hh:mm:ss mdihost: text" (local time), written to stderr and appended to the
// log file. The file lives in the user's state folder, $XDG_STATE_HOME/efetivos/mdihost.log (without
// XDG_STATE_HOME, ~/.local/state/efetivos/mdihost.log); its folder is made when missing. The file is
// kept small: a line that would take it past MaxBytes first moves it to mdihost.log.1 (replacing the one
// there), so at most twice MaxBytes are kept; when the move fails (a folder that cannot be written),
// the file is emptied instead, so it never grows past its limit. A line holds at most MaxLineBytes of
// text (a megabyte of a setting's value is cut there, and says how much was left out).
//
// The log tells when it cannot log: the first time the file cannot be written (its folder cannot be
// made, the file cannot be opened, a full disk), or cannot be moved aside, one line says so on stderr,
// with the file and the cause; after that the lines go on to stderr alone until the file can be written
// again, when a later failure is told again.
//
// TLoggingDialogs sits in front of the dialogs seam: every error that the user is shown is written to
// the log first ("erro: "), with its detail, and every information message ("aviso: ": a counts file
// kept aside, say). Without inner dialogs (no display: a modal box would wait for ever)
// the log's stderr line is all there is; a confirmation is then answered no, a question cancel and a
// pick list cancelled, as the layer's own stderr dialogs do.
#pragma once

#include "vcl/controls/Dialogs.h"
#include "vcl/rtl/SysUtils.h"

#include <cstdio>

class THostLog {
public:
    static constexpr long long DefaultMaxBytes = 256 * 1024;
    static constexpr size_t MaxLineBytes = 8 * 1024;

    // fileName "" writes to stderr only. toStderr: the lines go to stderr too. notices: where the log
    // says that it cannot write its file (stderr; tests give a file of their own).
    explicit THostLog(String fileName, long long maxBytes = DefaultMaxBytes, bool toStderr = true,
                      std::FILE* notices = stderr);

    void Write(const String& text);
    // A line for the file alone (what stderr has had already).
    void WriteToFile(const String& text);
    const String& FileName() const { return FFileName; }

    // $XDG_STATE_HOME/efetivos/mdihost.log, else ~/.local/state/efetivos/mdihost.log.
    static String DefaultFileName();

private:
    String Line(const String& text) const;
    void Append(const String& line);
    void Notice(bool& told, const String& text);

    String FFileName;
    long long FMaxBytes;
    bool FToStderr;
    std::FILE* FNotices;
    bool FWriteTold = false;  // the file's failure to be written has been told
    bool FRotateTold = false;
};

class TLoggingDialogs : public TDialogs {
public:
    TLoggingDialogs(THostLog& log, TDialogs* inner) : FLog(log), FInner(inner) {}

    TDialogs* Inner() const { return FInner; }
    void SetInner(TDialogs* inner) { FInner = inner; }

    void Error(const String& message) override;
    void ErrorWithDetail(const String& message, const String& detail) override;
    bool Confirm(const String& message) override;
    TQuestionAnswer Question(const String& message) override;
    void Message(const String& message) override;
    int Pick(const TPickList& list) override;

private:
    THostLog& FLog;
    TDialogs* FInner;
};
