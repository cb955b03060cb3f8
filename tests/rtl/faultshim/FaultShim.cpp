// FaultShim: a shared object preloaded (LD_PRELOAD) into a program to make its file calls in one folder
// fail, one call at a time, as a full disk, a failing disk or a signal would make them fail.
//
// It stands in front of the C library's open, openat (and their 64-bit and fortified names), read,
// pread, readv, preadv, stat, lstat, fstat, fstatat (and their 64-bit names), write, pwrite, writev,
// pwritev, fsync, fdatasync, close, ftruncate, fchmod, flock, unlink, unlinkat, rename, renameat and
// renameat2. Only calls on the folder that the plan (below) names count: a path inside it
// (or the folder itself), or a descriptor that one of the calls above opened from such a path. Every
// other call goes straight to the C library. Calls are grouped by kind:
//
//   | kind     | calls                                      |
//   |----------|--------------------------------------------|
//   | open     | open, open64, openat, openat64, __open_2 … |
//   | read     | read, pread, pread64, readv, preadv …      |
//   | stat     | stat, lstat, fstat, fstatat, their …64     |
//   | write    | write, pwrite, pwrite64, writev, pwritev   |
//   | fsync    | fsync, fdatasync                           |
//   | close    | close                                      |
//   | truncate | ftruncate, ftruncate64                     |
//   | chmod    | fchmod                                     |
//   | flock    | flock                                      |
//   | unlink   | unlink, unlinkat                           |
//   | rename   | rename, renameat, renameat2                |
//
// Which calls fail is a plan, set in one of two ways.
//
// From the environment, for a program started under the shim (read at the first call):
//   EFV_FAULT_DIR    the folder whose calls count (absolute, without a trailing slash);
//   EFV_FAULT_CALL   the kind to fail, EFV_FAULT_NTH which of its counted calls (1 = the first);
//   EFV_FAULT_ERRNO  the error: a name ("EIO", "ENOSPC", "EINTR" …) makes that call return -1 with it
//                    without doing anything, except close, which releases the descriptor all the same
//                    (as Linux does whatever close reports); "short" makes a write call write only the
//                    first half of its bytes (at least one) and return that count;
//   EFV_FAULT_TRACE  a file that gets one line per counted call: "<kind> <name>[ !<fault>]", where
//                    <name> is the last part of the path that the call names or that the descriptor
//                    was opened from, and "!<fault>" marks the call that was failed.
// Without EFV_FAULT_DIR the shim counts nothing and changes nothing.
//
// From the program itself, when the shim is preloaded into it (a test program arming it around one
// save; tests/support/FaultInjection.h finds these through dlsym): each arm replaces the plan, the
// environment's included, and starts every count at zero; disarming leaves no plan, so that the calls
// go straight to the C library again.
//   int  efv_fault_arm(dir, kind, nth, error, name)
//        the nth call (1 = the first, 0 = every one) of `kind` on the folder `dir` whose file name
//        matches the pattern `name` (fnmatch: "*", "?", "[…]"; null or empty: any) fails with the
//        errno value `error`, or, with error -1, a write writes only the first half of its bytes;
//        returns 0, or -1 when an argument is not understood (nothing is armed then);
//   int  efv_fault_arm_writes(dir, name, most, room, error)
//        the writes on the matching files of `dir` go as on a disk that takes them in pieces and then
//        fills: one call writes at most `most` bytes (0: all it is given); one descriptor takes `room`
//        bytes in all (-1: no end): the write that would pass that is cut where it ends, and the next
//        one fails with `error`;
//   void efv_fault_disarm()
//   long efv_fault_calls()
//        how many calls of the armed kind on matching files were made since the arm.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <limits.h>
#include <stdio.h>

#include <atomic>

namespace {

enum TKind { kOpen, kWrite, kFsync, kClose, kTruncate, kChmod, kFlock, kUnlink, kRename, kRead, kStat, kKinds };
const char* const KindNames[kKinds] = {"open",  "write",  "fsync",  "close", "truncate", "chmod",
                                       "flock", "unlink", "rename", "read",  "stat"};

constexpr int MaxFds = 4096;
constexpr int NoFault = -1, ShortWrite = -2;

// The plan and what it counted. Every field is read and written under Mutex; Armed tells, without the
// mutex, whether there is a plan at all, so that a program with none pays one load per call.
struct TState {
    char Dir[4096] = {};
    size_t DirLength = 0;
    int FaultKind = -1;
    long FaultNth = 0;  // 0: every matching call
    int FaultErrno = NoFault;
    char FaultName[32] = {};  // the fault as the trace names it
    char NamePattern[256] = {};  // empty: every name
    size_t WriteMost = 0;  // the writes plan: at most this many bytes a call (0: no cap) ...
    long long WriteRoom = -1;  // ... and this many a descriptor (-1: no end)
    long Matching = 0;  // the calls of FaultKind on matching names so far
    int TraceFd = -1;
    char* FdPaths[MaxFds] = {};  // the path each counted descriptor was opened from
    long long Written[MaxFds] = {};  // the bytes written through it
};

TState State;
std::atomic<bool> Armed{false};
pthread_mutex_t Mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t Once = PTHREAD_ONCE_INIT;

class TLocked {
public:
    TLocked() { pthread_mutex_lock(&Mutex); }
    ~TLocked() { pthread_mutex_unlock(&Mutex); }
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;
};

template <class F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Say(const char* message) { Real<ssize_t (*)(int, const void*, size_t)>("write")(2, message, strlen(message)); }

int ErrnoByName(const char* name) {
    struct {
        const char* Name;
        int Value;
    } const table[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},       {"EINTR", EINTR},
        {"EACCES", EACCES}, {"EPERM", EPERM},   {"EXDEV", EXDEV},         {"EFBIG", EFBIG},
        {"EROFS", EROFS},   {"ENOLCK", ENOLCK}, {"EMFILE", EMFILE},       {"ENOENT", ENOENT},
        {"EAGAIN", EAGAIN}, {"EBUSY", EBUSY},   {"ESTALE", ESTALE},       {"EINVAL", EINVAL},
        {"EISDIR", EISDIR}, {"ELOOP", ELOOP},   {"EMLINK", EMLINK},       {"ENOTDIR", ENOTDIR},
        {"EEXIST", EEXIST}, {"ENOMEM", ENOMEM}, {"ENOTEMPTY", ENOTEMPTY}, {"ENAMETOOLONG", ENAMETOOLONG}};
    for (const auto& entry : table)
        if (strcmp(entry.Name, name) == 0) return entry.Value;
    return NoFault;
}

int KindByName(const char* name) {
    for (int k = 0; k < kKinds; ++k)
        if (name && strcmp(KindNames[k], name) == 0) return k;
    return -1;
}

// Forgets every descriptor and count and leaves no plan. Called with the mutex held.
void ClearLocked() {
    Armed.store(false, std::memory_order_release);
    for (int fd = 0; fd < MaxFds; ++fd) {
        free(State.FdPaths[fd]);
        State.FdPaths[fd] = nullptr;
        State.Written[fd] = 0;
    }
    State.Matching = 0;
    State.Dir[0] = '\0';
    State.DirLength = 0;
    State.FaultKind = -1;
    State.FaultNth = 0;
    State.FaultErrno = NoFault;
    State.FaultName[0] = '\0';
    State.NamePattern[0] = '\0';
    State.WriteMost = 0;
    State.WriteRoom = -1;
}

// Starts a plan on `dir` with nothing failing yet; false when the folder is no absolute path that fits.
// Called with the mutex held.
bool StartLocked(const char* dir, const char* pattern) {
    ClearLocked();
    if (!dir || dir[0] != '/' || strlen(dir) >= sizeof State.Dir) return false;
    if (pattern && strlen(pattern) >= sizeof State.NamePattern) return false;
    strcpy(State.Dir, dir);
    State.DirLength = strlen(dir);
    while (State.DirLength > 1 && State.Dir[State.DirLength - 1] == '/') State.Dir[--State.DirLength] = '\0';
    snprintf(State.NamePattern, sizeof State.NamePattern, "%s", pattern ? pattern : "");
    return true;
}

void NameFault(int error) {
    const char* name = error == ShortWrite ? "short" : error > 0 ? strerrorname_np(error) : nullptr;
    snprintf(State.FaultName, sizeof State.FaultName, "%s", name ? name : "?");
}

void Init() {
    if (const char* trace = getenv("EFV_FAULT_TRACE"))
        State.TraceFd =
            Real<int (*)(const char*, int, ...)>("open")(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const char* dir = getenv("EFV_FAULT_DIR");
    if (!dir || !*dir) return;
    TLocked lock;
    if (!StartLocked(dir, nullptr)) {
        Say("faultshim: EFV_FAULT_DIR not understood\n");
        abort();
    }
    const char* kind = getenv("EFV_FAULT_CALL");
    const char* nth = getenv("EFV_FAULT_NTH");
    const char* error = getenv("EFV_FAULT_ERRNO");
    if (kind && nth && error) {
        State.FaultKind = KindByName(kind);
        State.FaultNth = atol(nth);
        State.FaultErrno = strcmp(error, "short") == 0 ? ShortWrite : ErrnoByName(error);
        snprintf(State.FaultName, sizeof State.FaultName, "%s", error);
        if (State.FaultKind < 0 || State.FaultNth < 1 || State.FaultErrno == NoFault) {
            Say("faultshim: EFV_FAULT_CALL, EFV_FAULT_NTH or EFV_FAULT_ERRNO not understood\n");
            abort();
        }
    }
    Armed.store(true, std::memory_order_release);
}

bool Active() {
    pthread_once(&Once, Init);
    return Armed.load(std::memory_order_acquire);
}

// Whether an absolute path lies in the folder (or is the folder).
bool Inside(const char* path) {
    return path && strncmp(path, State.Dir, State.DirLength) == 0 &&
        (path[State.DirLength] == '\0' || path[State.DirLength] == '/');
}

const char* LastPart(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash && slash[1] ? slash + 1 : path;
}

// The path that (dirFd, path) names, when it can be told: absolute, or relative to a counted folder
// descriptor; false otherwise.
bool Resolve(int dirFd, const char* path, char* out, size_t size) {
    if (!path) return false;
    if (path[0] == '/' || dirFd == AT_FDCWD) {
        if (path[0] != '/') return false;  // relative to the current folder: not this shim's business
        snprintf(out, size, "%s", path);
        return true;
    }
    if (dirFd >= 0 && dirFd < MaxFds && State.FdPaths[dirFd]) {
        snprintf(out, size, "%s/%s", State.FdPaths[dirFd], path);
        return true;
    }
    return false;
}

bool Counted(int fd) { return fd >= 0 && fd < MaxFds && State.FdPaths[fd]; }

// Counts one call of `kind` on `name` and tells the fault to inject (NoFault for none). For a write,
// `count` is what the call is about to write, `fd` its descriptor; the writes plan may lower `count`.
// Called with the mutex held.
int CountLocked(TKind kind, const char* name, int fd = -1, size_t* count = nullptr) {
    int fault = NoFault;
    if (State.FaultKind == kind && (!State.NamePattern[0] || fnmatch(State.NamePattern, name, 0) == 0)) {
        const long n = ++State.Matching;
        if (kind == kWrite && (State.WriteMost > 0 || State.WriteRoom >= 0)) {
            if (State.WriteRoom >= 0) {
                const long long room = State.WriteRoom - State.Written[fd];
                if (room <= 0)
                    fault = State.FaultErrno;
                else if (static_cast<unsigned long long>(room) < *count)
                    *count = static_cast<size_t>(room);
            }
            if (State.WriteMost > 0 && *count > State.WriteMost) *count = State.WriteMost;
        } else if (State.FaultNth == 0 || State.FaultNth == n) {
            fault = State.FaultErrno;
        }
    }
    if (State.TraceFd >= 0) {
        char line[512];
        int length = snprintf(line, sizeof line, "%s %s%s%s\n", KindNames[kind], name, fault != NoFault ? " !" : "",
                              fault != NoFault ? State.FaultName : "");
        if (length > static_cast<int>(sizeof line) - 1) length = sizeof line - 1;
        Real<ssize_t (*)(int, const void*, size_t)>("write")(State.TraceFd, line, static_cast<size_t>(length));
    }
    return fault;
}

// Sets (or, with a null path, clears) the path a descriptor was opened from. Called with the mutex held.
void RememberLocked(int fd, const char* path) {
    if (fd < 0 || fd >= MaxFds) return;
    free(State.FdPaths[fd]);
    State.FdPaths[fd] = path ? strdup(path) : nullptr;
    State.Written[fd] = 0;
}

template <class TCall>
int OpenCounted(int dirFd, const char* path, TCall call) {
    if (!Active()) return call();
    char full[4096];
    int fault = NoFault;
    bool inside = false;
    {
        TLocked lock;
        inside = Resolve(dirFd, path, full, sizeof full) && Inside(full);
        if (inside) fault = CountLocked(kOpen, LastPart(full));
    }
    if (fault >= 0) {
        errno = fault;
        return -1;
    }
    const int fd = call();
    if (fd >= 0 && Armed.load(std::memory_order_acquire)) {
        // A number that an uncounted descriptor takes over forgets what an earlier one was opened from.
        const int saved = errno;
        TLocked lock;
        RememberLocked(fd, inside ? full : nullptr);
        errno = saved;
    }
    return fd;
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// A write call: the fault, a write cut short, or the call itself.
template <class TCall>
ssize_t WriteCounted(int fd, size_t count, TCall call) {
    if (!Active()) return call(count);
    int fault = NoFault;
    size_t take = count;
    bool counted = false;
    {
        TLocked lock;
        counted = Counted(fd);
        if (counted) fault = CountLocked(kWrite, LastPart(State.FdPaths[fd]), fd, &take);
    }
    if (!counted) return call(count);  // never under the mutex: a write may block for long
    if (fault == ShortWrite) {
        take = count > 1 ? count / 2 : count;
    } else if (fault >= 0) {
        errno = fault;
        return -1;
    }
    const ssize_t written = call(take);
    if (written > 0) {
        const int saved = errno;
        TLocked lock;
        if (Counted(fd)) State.Written[fd] += written;
        errno = saved;
    }
    return written;
}

// A gathered write's vector cut after `count` bytes.
int CutVector(const iovec* vector, int n, size_t count, iovec* out) {
    int k = 0;
    for (; k < n && count > 0; ++k) {
        out[k] = vector[k];
        if (out[k].iov_len > count) out[k].iov_len = count;
        count -= out[k].iov_len;
    }
    return k;
}

size_t VectorBytes(const iovec* vector, int n) {
    size_t total = 0;
    for (int k = 0; k < n; ++k) total += vector[k].iov_len;
    return total;
}

template <class TCall>
int FdCounted(TKind kind, int fd, TCall call) {
    if (!Active()) return call();
    int fault = NoFault;
    {
        TLocked lock;
        if (Counted(fd)) fault = CountLocked(kind, LastPart(State.FdPaths[fd]));
    }
    if (fault >= 0) {
        errno = fault;
        return -1;
    }
    return call();
}

// A call on one path, or on two (a rename: counted when either lies in the folder, named by the first).
template <class TCall>
int PathCounted(TKind kind, int dirFd, const char* path, int otherDirFd, const char* other, TCall call) {
    if (!Active()) return call();
    int fault = NoFault;
    {
        TLocked lock;
        char full[4096], otherFull[4096];
        const bool in = Resolve(dirFd, path, full, sizeof full) && Inside(full);
        if (in || (Resolve(otherDirFd, other, otherFull, sizeof otherFull) && Inside(otherFull)))
            fault = CountLocked(kind, LastPart(in ? full : path));
    }
    if (fault >= 0) {
        errno = fault;
        return -1;
    }
    return call();
}

// A read call: counted on a descriptor opened from the folder; never under the mutex, since a read may
// block for long.
template <class TCall>
ssize_t ReadCounted(int fd, TCall call) {
    if (!Active()) return call();
    int fault = NoFault;
    {
        TLocked lock;
        if (Counted(fd)) fault = CountLocked(kRead, LastPart(State.FdPaths[fd]));
    }
    if (fault >= 0) {
        errno = fault;
        return -1;
    }
    return call();
}

// A stat by (folder descriptor, path): of the descriptor itself with an empty path (AT_EMPTY_PATH), else of
// the path.
template <class TCall>
int StatAtCounted(int dirFd, const char* path, int flags, TCall call) {
    if ((flags & AT_EMPTY_PATH) && path && !*path) return FdCounted(kStat, dirFd, call);
    return PathCounted(kStat, dirFd, path, AT_FDCWD, nullptr, call);
}

}  // namespace

#define SHIM_EXPORT __attribute__((visibility("default")))

extern "C" {

SHIM_EXPORT int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    static auto real = Real<int (*)(const char*, int, ...)>("open");
    return OpenCounted(AT_FDCWD, path, [&] { return real(path, flags, mode); });
}

SHIM_EXPORT int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    static auto real = Real<int (*)(const char*, int, ...)>("open64");
    return OpenCounted(AT_FDCWD, path, [&] { return real(path, flags, mode); });
}

SHIM_EXPORT int __open_2(const char* path, int flags) {
    static auto real = Real<int (*)(const char*, int)>("__open_2");
    return OpenCounted(AT_FDCWD, path, [&] { return real(path, flags); });
}

SHIM_EXPORT int __open64_2(const char* path, int flags) {
    static auto real = Real<int (*)(const char*, int)>("__open64_2");
    return OpenCounted(AT_FDCWD, path, [&] { return real(path, flags); });
}

SHIM_EXPORT int openat(int dirFd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    static auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    return OpenCounted(dirFd, path, [&] { return real(dirFd, path, flags, mode); });
}

SHIM_EXPORT int openat64(int dirFd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    static auto real = Real<int (*)(int, const char*, int, ...)>("openat64");
    return OpenCounted(dirFd, path, [&] { return real(dirFd, path, flags, mode); });
}

SHIM_EXPORT int __openat_2(int dirFd, const char* path, int flags) {
    static auto real = Real<int (*)(int, const char*, int)>("__openat_2");
    return OpenCounted(dirFd, path, [&] { return real(dirFd, path, flags); });
}

SHIM_EXPORT ssize_t write(int fd, const void* data, size_t count) {
    static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    return WriteCounted(fd, count, [&](size_t n) { return real(fd, data, n); });
}

SHIM_EXPORT ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
    static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return WriteCounted(fd, count, [&](size_t n) { return real(fd, data, n, offset); });
}

SHIM_EXPORT ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset) {
    static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    return WriteCounted(fd, count, [&](size_t n) { return real(fd, data, n, offset); });
}

SHIM_EXPORT ssize_t writev(int fd, const iovec* vector, int n) {
    static auto real = Real<ssize_t (*)(int, const iovec*, int)>("writev");
    return WriteCounted(fd, VectorBytes(vector, n), [&](size_t bytes) {
        if (bytes == VectorBytes(vector, n)) return real(fd, vector, n);
        iovec cut[IOV_MAX];
        return real(fd, cut, CutVector(vector, n < IOV_MAX ? n : IOV_MAX, bytes, cut));
    });
}

SHIM_EXPORT ssize_t pwritev(int fd, const iovec* vector, int n, off_t offset) {
    static auto real = Real<ssize_t (*)(int, const iovec*, int, off_t)>("pwritev");
    return WriteCounted(fd, VectorBytes(vector, n), [&](size_t bytes) {
        if (bytes == VectorBytes(vector, n)) return real(fd, vector, n, offset);
        iovec cut[IOV_MAX];
        return real(fd, cut, CutVector(vector, n < IOV_MAX ? n : IOV_MAX, bytes, cut), offset);
    });
}

SHIM_EXPORT int fsync(int fd) {
    static auto real = Real<int (*)(int)>("fsync");
    return FdCounted(kFsync, fd, [&] { return real(fd); });
}

SHIM_EXPORT int fdatasync(int fd) {
    static auto real = Real<int (*)(int)>("fdatasync");
    return FdCounted(kFsync, fd, [&] { return real(fd); });
}

SHIM_EXPORT int close(int fd) {
    static auto real = Real<int (*)(int)>("close");
    if (!Active()) return real(fd);
    int fault = NoFault;
    {
        TLocked lock;
        if (Counted(fd)) {
            fault = CountLocked(kClose, LastPart(State.FdPaths[fd]));
            RememberLocked(fd, nullptr);
        }
    }
    const int result = real(fd);  // the descriptor is released whatever is reported
    if (fault >= 0) {
        errno = fault;
        return -1;
    }
    return result;
}

SHIM_EXPORT int ftruncate(int fd, off_t length) __THROW {
    static auto real = Real<int (*)(int, off_t)>("ftruncate");
    return FdCounted(kTruncate, fd, [&] { return real(fd, length); });
}

SHIM_EXPORT int ftruncate64(int fd, off_t length) __THROW {
    static auto real = Real<int (*)(int, off_t)>("ftruncate64");
    return FdCounted(kTruncate, fd, [&] { return real(fd, length); });
}

SHIM_EXPORT int fchmod(int fd, mode_t mode) __THROW {
    static auto real = Real<int (*)(int, mode_t)>("fchmod");
    return FdCounted(kChmod, fd, [&] { return real(fd, mode); });
}

SHIM_EXPORT int flock(int fd, int operation) __THROW {
    static auto real = Real<int (*)(int, int)>("flock");
    return FdCounted(kFlock, fd, [&] { return real(fd, operation); });
}

SHIM_EXPORT int unlink(const char* path) __THROW {
    static auto real = Real<int (*)(const char*)>("unlink");
    return PathCounted(kUnlink, AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path); });
}

SHIM_EXPORT int unlinkat(int dirFd, const char* path, int flags) __THROW {
    static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    return PathCounted(kUnlink, dirFd, path, AT_FDCWD, nullptr, [&] { return real(dirFd, path, flags); });
}

SHIM_EXPORT int rename(const char* from, const char* to) __THROW {
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    return PathCounted(kRename, AT_FDCWD, from, AT_FDCWD, to, [&] { return real(from, to); });
}

SHIM_EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) __THROW {
    static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    return PathCounted(kRename, fromDir, from, toDir, to, [&] { return real(fromDir, from, toDir, to); });
}

SHIM_EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) __THROW {
    static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return PathCounted(kRename, fromDir, from, toDir, to, [&] { return real(fromDir, from, toDir, to, flags); });
}

SHIM_EXPORT ssize_t read(int fd, void* data, size_t count) {
    static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
    return ReadCounted(fd, [&] { return real(fd, data, count); });
}

SHIM_EXPORT ssize_t __read_chk(int fd, void* data, size_t count, size_t size) {
    static auto real = Real<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk");
    return ReadCounted(fd, [&] { return real(fd, data, count, size); });
}

SHIM_EXPORT ssize_t pread(int fd, void* data, size_t count, off_t offset) {
    static auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return ReadCounted(fd, [&] { return real(fd, data, count, offset); });
}

SHIM_EXPORT ssize_t pread64(int fd, void* data, size_t count, off_t offset) {
    static auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    return ReadCounted(fd, [&] { return real(fd, data, count, offset); });
}

SHIM_EXPORT ssize_t readv(int fd, const iovec* vector, int n) {
    static auto real = Real<ssize_t (*)(int, const iovec*, int)>("readv");
    return ReadCounted(fd, [&] { return real(fd, vector, n); });
}

SHIM_EXPORT ssize_t preadv(int fd, const iovec* vector, int n, off_t offset) {
    static auto real = Real<ssize_t (*)(int, const iovec*, int, off_t)>("preadv");
    return ReadCounted(fd, [&] { return real(fd, vector, n, offset); });
}

SHIM_EXPORT ssize_t preadv64(int fd, const iovec* vector, int n, off_t offset) {
    static auto real = Real<ssize_t (*)(int, const iovec*, int, off_t)>("preadv64");
    return ReadCounted(fd, [&] { return real(fd, vector, n, offset); });
}

SHIM_EXPORT int stat(const char* path, struct stat* st) __THROW {
    static auto real = Real<int (*)(const char*, struct stat*)>("stat");
    return PathCounted(kStat, AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, st); });
}

SHIM_EXPORT int stat64(const char* path, struct stat64* st) __THROW {
    static auto real = Real<int (*)(const char*, struct stat64*)>("stat64");
    return PathCounted(kStat, AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, st); });
}

SHIM_EXPORT int lstat(const char* path, struct stat* st) __THROW {
    static auto real = Real<int (*)(const char*, struct stat*)>("lstat");
    return PathCounted(kStat, AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, st); });
}

SHIM_EXPORT int lstat64(const char* path, struct stat64* st) __THROW {
    static auto real = Real<int (*)(const char*, struct stat64*)>("lstat64");
    return PathCounted(kStat, AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, st); });
}

SHIM_EXPORT int fstat(int fd, struct stat* st) __THROW {
    static auto real = Real<int (*)(int, struct stat*)>("fstat");
    return FdCounted(kStat, fd, [&] { return real(fd, st); });
}

SHIM_EXPORT int fstat64(int fd, struct stat64* st) __THROW {
    static auto real = Real<int (*)(int, struct stat64*)>("fstat64");
    return FdCounted(kStat, fd, [&] { return real(fd, st); });
}

SHIM_EXPORT int fstatat(int dirFd, const char* path, struct stat* st, int flags) __THROW {
    static auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return StatAtCounted(dirFd, path, flags, [&] { return real(dirFd, path, st, flags); });
}

SHIM_EXPORT int fstatat64(int dirFd, const char* path, struct stat64* st, int flags) __THROW {
    static auto real = Real<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    return StatAtCounted(dirFd, path, flags, [&] { return real(dirFd, path, st, flags); });
}

// ---- the program's own control (the header comment) ------------------------------------------------------

SHIM_EXPORT int efv_fault_arm(const char* dir, const char* kind, long nth, int error, const char* name) {
    pthread_once(&Once, Init);  // the environment read first, so that it never replaces this plan later
    TLocked lock;
    const int k = KindByName(kind);
    if (k < 0 || nth < 0 || (error <= 0 && error != -1) || (error == -1 && k != kWrite) || !StartLocked(dir, name)) {
        ClearLocked();
        return -1;
    }
    State.FaultKind = k;
    State.FaultNth = nth;
    State.FaultErrno = error == -1 ? ShortWrite : error;
    NameFault(State.FaultErrno);
    Armed.store(true, std::memory_order_release);
    return 0;
}

SHIM_EXPORT int efv_fault_arm_writes(const char* dir, const char* name, size_t most, long long room, int error) {
    pthread_once(&Once, Init);
    TLocked lock;
    if (room < -1 || (room >= 0 && error <= 0) || (most == 0 && room < 0) || !StartLocked(dir, name)) {
        ClearLocked();
        return -1;
    }
    State.FaultKind = kWrite;
    State.FaultErrno = room >= 0 ? error : NoFault;
    State.WriteMost = most;
    State.WriteRoom = room;
    NameFault(State.FaultErrno);
    Armed.store(true, std::memory_order_release);
    return 0;
}

SHIM_EXPORT void efv_fault_disarm() {
    pthread_once(&Once, Init);
    TLocked lock;
    ClearLocked();
}

SHIM_EXPORT long efv_fault_calls() {
    TLocked lock;
    return State.Matching;
}

}  // extern "C"
