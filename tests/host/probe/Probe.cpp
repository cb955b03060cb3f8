/*
 * Keeps one growing list of log lines for the process, built on first use.
 */
#include "tests/host/probe/Probe.h"

// Returned by reference so that callers append to the same list; a function-local static exists
// before any caller's static constructor can log to it.
std::vector<std::string>& ProbeLog() {
    static std::vector<std::string> log;
    return log;
}
