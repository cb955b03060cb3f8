// FaultInjection: file calls of this very test program made to fail from outside the code under test,
// by the fault shim (tests/rtl/faultshim/FaultShim.cpp) preloaded into the program. A TFaultArm arms the
// shim for as long as it lives; without one the shim counts nothing and changes nothing, so the other
// tests of the program run as they would without it.
//
// The programs that use it get the shim through their ctest registration (efv_preload_fault_shim):
// LD_PRELOAD, in a sanitized tree behind the sanitizer's runtime. A program run by hand needs the same
// preload; without it an arm throws, and the message says what to preload.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <stdexcept>
#include <string>

class TFaultArm {
public:
    // The nth call (1 = the first; 0 = every one) of `kind` ("open", "read", "stat", "write", "fsync",
    // "close", "rename", "chmod", "flock", "unlink", "truncate") on the folder `folder` whose file name matches
    // the pattern `name` (fnmatch: ".f.cds.tmp-*"; empty: any) fails with the errno value `error`. The
    // file name of a call is the last part of the path that it names or that its descriptor was opened
    // from (the folder's own name for the folder).
    static TFaultArm Call(const std::string& folder, const char* kind, int error, const std::string& name = {},
                          long nth = 0) {
        using TArm = int (*)(const char*, const char*, long, int, const char*);
        if (Shim<TArm>("efv_fault_arm")(folder.c_str(), kind, nth, error, name.c_str()) != 0)
            throw std::invalid_argument("the fault shim did not take the call fault " + std::string(kind) + " on " +
                                        folder);
        return TFaultArm();
    }

    // The writes on the files of `folder` whose name matches `name`, as a disk that takes them in pieces
    // and then fills: a call writes at most `most` bytes (0: all it is given); one descriptor takes
    // `room` bytes in all (-1: no end), the write that would pass that is cut where it ends and the next
    // one fails with `error`.
    static TFaultArm Writes(const std::string& folder, const std::string& name, size_t most, long long room = -1,
                            int error = 0) {
        using TArm = int (*)(const char*, const char*, size_t, long long, int);
        if (Shim<TArm>("efv_fault_arm_writes")(folder.c_str(), name.c_str(), most, room, error) != 0)
            throw std::invalid_argument("the fault shim did not take the write fault on " + folder);
        return TFaultArm();
    }

    ~TFaultArm() {
        if (void* disarm = ::dlsym(RTLD_DEFAULT, "efv_fault_disarm")) reinterpret_cast<void (*)()>(disarm)();
    }
    TFaultArm(const TFaultArm&) = delete;
    TFaultArm& operator=(const TFaultArm&) = delete;

    // How many calls of the armed kind on matching files were made since the arm.
    long Calls() const { return Shim<long (*)()>("efv_fault_calls")(); }

private:
    TFaultArm() = default;

    template <class F>
    static F Shim(const char* function) {
        void* found = ::dlsym(RTLD_DEFAULT, function);
        if (!found)
            throw std::runtime_error(
                "the fault shim is not preloaded into this test program: run its tests through ctest, or the "
                "program itself as LD_PRELOAD=" EFV_FAULT_PRELOAD " <program>");
        return reinterpret_cast<F>(found);
    }
};

// The pattern of the temporary files that a save of the file named `fileName` writes beside it.
inline std::string TemporaryFilesOf(const std::string& fileName) { return "." + fileName + ".tmp-*"; }
