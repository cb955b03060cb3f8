// SaveFile: the atomic replacement, the keep-aside and the lock (what each promises: SaveFile.h).
#include "vcl/rtl/SaveFile.h"
#include "vcl/rtl/RtlConsts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void WriteError(const String& path, int e) {
    throw EFileError(Format(SCannotWriteFile, {path, SaveFile::CauseText(e)}));
}

[[noreturn]] void UnconfirmedError(const String& path, int e) {
    throw EFileUnconfirmed(Format(SWrittenUnconfirmed, {path, SaveFile::CauseText(e)}));
}

// A call made again while a signal interrupts it.
template <class TCall>
auto Restarted(TCall call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

String FolderOf(const String& path) {
    const size_t slash = path.rfind('/');
    return slash == String::npos ? String(".") : slash == 0 ? String("/") : path.substr(0, slash);
}

String NameOf(const String& path) {
    const size_t slash = path.rfind('/');
    return slash == String::npos ? path : path.substr(slash + 1);
}

// The path of a file named `name` in the folder of `path`.
String Beside(const String& path, const String& name) {
    const size_t slash = path.rfind('/');
    return (slash == String::npos ? String() : path.substr(0, slash + 1)) + name;
}

// A path as the user is shown it: its folder without "." and ".." parts or links (a relative link's
// target is reached from the link's folder, "programa/../dados").
String Shown(const String& path) {
    char* real = ::realpath(FolderOf(path).c_str(), nullptr);
    if (!real) return path;
    String folder = real;
    std::free(real);
    return (folder == "/" ? folder : folder + "/") + NameOf(path);
}

// Temporary files of a target: "." + name + TempInfix + "<pid>-<n>".
constexpr const char* TempInfix = ".tmp-";

String UniqueTemp(const String& target) {
    static std::atomic<unsigned> counter{0};
    return Beside(target,
                  "." + NameOf(target) + TempInfix + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

// Whether `entry` is a temporary file's name for the target named `name`: exactly the pattern, digits
// on both sides of the one dash.
bool IsTempOf(std::string_view entry, const String& name) {
    const String prefix = "." + name + TempInfix;
    if (!entry.starts_with(prefix)) return false;
    entry.remove_prefix(prefix.size());
    const size_t dash = entry.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == entry.size()) return false;
    auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(entry.substr(0, dash)) && digits(entry.substr(dash + 1));
}

// Removes the temporary files that earlier writers of `target` left behind (guarantee 7). Called with
// the target's write lock held; what cannot be removed stays, and the save goes on.
void RemoveLeftTemps(const String& target) {
    DIR* dir = ::opendir(FolderOf(target).c_str());
    if (!dir) return;
    const String name = NameOf(target);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        if (IsTempOf(entry->d_name, name)) (void)::unlink(Beside(target, entry->d_name).c_str());
    }
    ::closedir(dir);
}

// Who may read and write the files that saves create in a folder (guarantee 9): the folder's group,
// and the bits of its mode that grant each class of users reading or writing.
struct TFolderShare {
    bool Known = false;
    gid_t Group = 0;
    mode_t Fresh = 0600;  // a new file's mode: each class gets what the folder grants it
    mode_t Needed = 0;  // the bits every file must have: writing for each class that may write the folder
};

TFolderShare ShareOf(const String& folder) {
    TFolderShare share;
    struct stat st {};
    if (Restarted([&] { return ::stat(folder.c_str(), &st); }) != 0 || !S_ISDIR(st.st_mode)) return share;
    share.Known = true;
    share.Group = st.st_gid;
    const mode_t d = st.st_mode;
    share.Fresh = S_IRUSR | S_IWUSR;
    share.Fresh |= (d & S_IWGRP) ? (S_IRGRP | S_IWGRP) : (d & S_IRGRP) ? S_IRGRP : 0;
    share.Fresh |= (d & S_IWOTH) ? (S_IROTH | S_IWOTH) : (d & S_IROTH) ? S_IROTH : 0;
    share.Needed = ((d & S_IWGRP) ? (S_IRGRP | S_IWGRP) : 0) | ((d & S_IWOTH) ? (S_IROTH | S_IWOTH) : 0);
    return share;
}

// Gives the file open at fd (made by this process, or its own) the folder's group where the system allows
// it, and `mode` whatever the umask. A file left in another group than the folder's grants that group no
// more than it grants everybody else. What the system refuses leaves the file as it is: the save goes on,
// and the one whom the file then refuses is told which file it was.
void ShareFile(int fd, const TFolderShare& share, mode_t mode, bool evenWhenSo = false) {
    struct stat st {};
    if (!share.Known || Restarted([&] { return ::fstat(fd, &st); }) != 0) return;
    if (st.st_gid != share.Group && Restarted([&] { return ::fchown(fd, static_cast<uid_t>(-1), share.Group); }) == 0)
        st.st_gid = share.Group;
    if (st.st_gid != share.Group) mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | ((mode & S_IRWXO) << 3);
    if (evenWhenSo || (st.st_mode & 07777) != mode) (void)Restarted([&] { return ::fchmod(fd, mode); });
}

// The path's final target, each symbolic link on the way in a folder that others may write followed only
// when it belongs to the running user or to the folder's owner (guarantee 11); empty when so, else the cause (a link
// not followed, or a look at the path that failed) with `target` where it stopped.
String ResolveChecked(const String& path, String& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (Restarted([&] { return ::lstat(target.c_str(), &st); }) != 0) {
            const int e = errno;
            return e == ENOENT ? String() : SaveFile::CauseText(e);  // nothing there: the end of the way
        }
        if (!S_ISLNK(st.st_mode)) return {};
        // Only where others than the folder's owner may write can a link be another account's plant.
        struct stat folder {};
        if (st.st_uid != ::geteuid()) {
            if (Restarted([&] { return ::stat(FolderOf(target).c_str(), &folder); }) != 0)
                return SaveFile::CauseText(errno);
            if ((folder.st_mode & (S_IWGRP | S_IWOTH)) && folder.st_uid != st.st_uid)
                return Format(SForeignLink, {Shown(target)});
        }
        String link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return SaveFile::CauseText(errno);
        link.resize(static_cast<size_t>(n));
        target = link.starts_with('/') ? link : Beside(target, link);
    }
    return SaveFile::CauseText(ELOOP);
}

String LockPathOfTarget(const String& target) { return Beside(target, "." + NameOf(target) + ".lock"); }

String LockPath(const String& path) { return LockPathOfTarget(SaveFile::CheckedTarget(path)); }

// The lock files whose write lock the calling thread holds, once per TFileLock.
std::vector<String>& WriteLocksHeld() {
    thread_local std::vector<String> held;
    return held;
}

}  // namespace

namespace SaveFile {

String CauseText(int e) {
    switch (e) {
    case ENOENT: return SCauseNotFound;
    case EACCES:
    case EPERM: return SCauseDenied;
    case ENOSPC: return SCauseDiskFull;
    case EDQUOT: return SCauseQuota;
    case EROFS: return SCauseReadOnly;
    case EIO: return SCauseIO;
    case EISDIR: return SCauseIsFolder;
    case ENOTDIR: return SCauseNotFolder;
    case ENAMETOOLONG: return SCauseNameTooLong;
    case EMFILE:
    case ENFILE: return SCauseTooManyOpen;
    case EFBIG: return SCauseTooLarge;
    case EBUSY: return SCauseBusy;
    case ELOOP: return SCauseLinkLoop;
    case ENOMEM: return SCauseNoMemory;
    case EXDEV: return SCauseOtherDisk;
    case EEXIST:
    case ENOTEMPTY: return SCauseExists;
    case EMLINK: return SCauseFolderFull;
    case ETXTBSY: return SCauseRunning;
    case ENOLCK: return SCauseNoLocks;
    case EWOULDBLOCK: return SCauseUnavailable;
    case EINTR: return SCauseInterrupted;
    case EBADF: return SCauseNotOpen;
    case EINVAL: return SCauseInvalid;
    case EOVERFLOW: return SCauseTooLargeToOpen;
    case ESTALE: return SCauseStale;
    case ETIMEDOUT: return SCauseTimedOut;
    case EOPNOTSUPP: return SCauseNotSupported;
    case ENXIO:
    case ENODEV: return SCauseNoDevice;
    case EFAULT: return SCauseBadAddress;
    default: {
        const char* name = ::strerrorname_np(e);
        return Format(SCauseOther, {name ? name : SCauseUnnamed, std::to_string(e)});
    }
    }
}

String FinalTarget(const String& path) {
    String current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        String link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0) return current;
        link.resize(static_cast<size_t>(n));
        current = link.starts_with('/') ? link : Beside(current, link);
    }
    return current;
}

String TargetFolder(const String& path) { return FolderOf(FinalTarget(path)); }

String CheckedTarget(const String& path) {
    String target;
    const String cause = ResolveChecked(path, target);
    if (!cause.empty()) throw EFileError(Format(SCannotWriteFile, {path, cause}));
    return target;
}

int OpenForReading(const String& path) {
    String target;
    const String cause = ResolveChecked(path, target);
    if (!cause.empty()) throw EFileError(Format(SCannotReadFile, {path, cause}));
    // Not through a link put there since (the last part is not followed) and without waiting for a
    // writer when what is there is a FIFO: the caller's fstat tells it is no regular file.
    const int fd = Restarted([&] { return ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); });
    if (fd < 0 && errno == ELOOP) throw EFileError(Format(SCannotReadFile, {path, SLinkNotFollowed}));
    return fd;
}

std::optional<TFileIdentity> FileIdentity(const String& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return IdentityOf(st);
}

std::optional<TFileIdentity> CheckedIdentity(const String& path) {
    const String target = CheckedTarget(path);
    struct stat st {};
    if (Restarted([&] { return ::lstat(target.c_str(), &st); }) != 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) return std::nullopt;
        throw EFileError(Format(SCannotReadFile, {path, CauseText(e)}));
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return IdentityOf(st);
}

bool NothingThere(const String& path) {
    struct stat st {};
    return Restarted([&] { return ::stat(path.c_str(), &st); }) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

TFileIdentity IdentityOf(const struct stat& st) {
    return TFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                         static_cast<uint64_t>(st.st_size),
                         static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void ReplaceFile(const String& path, std::span<const TFilePiece> pieces) {
    const String target = CheckedTarget(path);
    if (NameOf(target).empty()) WriteError(path, EISDIR);
    // What is there is replaced only when it is a file: a FIFO, a device or a socket put in its place is
    // left as it is, and the save refused (a folder: the rename says so).
    struct stat there {};
    if (Restarted([&] { return ::lstat(target.c_str(), &there); }) == 0 && !S_ISREG(there.st_mode) &&
        !S_ISDIR(there.st_mode))
        throw EFileError(Format(SCannotWriteFile, {path, Format(SNotARegularFile, {Shown(target)})}));
    const String folder = FolderOf(target);
    // The temporary file lives only under the target's write lock: the caller's, or one taken here.
    std::optional<TFileLock> ownLock;
    if (!TFileLock::HeldForWriting(target)) ownLock.emplace(path);
    RemoveLeftTemps(target);

    String temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // A name still taken (a file that could not be removed above) is passed over for the next one.
        temp = UniqueTemp(target);
        fd = Restarted([&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
        if (fd < 0 && (errno != EEXIST || attempt == 8)) WriteError(path, errno);
    }
    auto fail = [&](int e) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        WriteError(path, e);
    };
    // The old file's mode is kept, with what the folder's sharing needs added; a first file gets the
    // folder's (guarantee 9).
    const TFolderShare share = ShareOf(folder);
    struct stat old {};
    const bool hadOld = Restarted([&] { return ::stat(target.c_str(), &old); }) == 0 && S_ISREG(old.st_mode);
    ShareFile(fd, share, hadOld ? (old.st_mode & 0777) | share.Needed : share.Fresh, true);

    // The pieces go out in gathered writes (up to IOV_MAX pieces and 1 GiB a call); a short write goes
    // on from the byte where it stopped.
    size_t piece = 0, at = 0;  // the next byte to write: piece `piece`, at `at` within it
    std::vector<iovec> batch;
    batch.reserve(std::min<size_t>(pieces.size(), IOV_MAX));
    for (;;) {
        while (piece < pieces.size() && at == pieces[piece].Size) {
            ++piece;
            at = 0;
        }
        if (piece == pieces.size()) break;
        batch.clear();
        size_t count = 0;
        for (size_t k = piece; k < pieces.size() && batch.size() < IOV_MAX && count < (size_t{1} << 30); ++k) {
            const size_t from = k == piece ? at : 0;
            const size_t take = std::min(pieces[k].Size - from, (size_t{1} << 30) - count);
            if (take == 0) continue;
            batch.push_back(iovec{const_cast<uint8_t*>(pieces[k].Data + from), take});
            count += take;
        }
        ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) fail(EIO);
        size_t advance = static_cast<size_t>(n);
        while (advance > 0) {
            const size_t left = pieces[piece].Size - at;
            if (advance < left) {
                at += advance;
                advance = 0;
            } else {
                advance -= left;
                ++piece;
                at = 0;
            }
        }
    }
    if (Restarted([&] { return ::fsync(fd); }) != 0) fail(errno);
    // Linux releases the descriptor even when close reports EINTR, and the bytes are flushed already:
    // only a reported write error (a network file system's) fails the save.
    const int closed = ::close(fd);
    const int closeError = errno;
    fd = -1;
    if (closed != 0 && closeError != EINTR) fail(closeError);
    if (Restarted([&] { return ::rename(temp.c_str(), target.c_str()); }) != 0) fail(errno);

    // The new file is in place; flush the folder so that the rename itself survives a crash. What goes
    // wrong from here on leaves the new content in the file, unconfirmed.
    const int dirFd = Restarted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dirFd < 0) UnconfirmedError(path, errno);
    if (Restarted([&] { return ::fsync(dirFd); }) != 0 && errno != EINVAL && errno != EROFS) {
        const int e = errno;
        ::close(dirFd);
        UnconfirmedError(path, e);
    }
    ::close(dirFd);
}

String KeepAside(const String& path) {
    const String target = CheckedTarget(path);
    auto refused = [&](int e) {
        return EFileError(Format(SCannotWriteFile, {path, Format(SNotKeptAside, {CauseText(e)})}));
    };
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const String base = target + ".ilegivel-" + stamp;
    String aside = base;
    for (int n = 2;; ++n) {
        struct stat taken {};
        if (::lstat(aside.c_str(), &taken) != 0) {
            if (errno == ENOENT) break;  // a free name
            throw refused(errno);
        }
        aside = base + "-" + std::to_string(n);
    }
    if (Restarted([&] { return ::rename(target.c_str(), aside.c_str()); }) != 0) throw refused(errno);
    return aside;
}

String FolderWriteProblem(const String& path) {
    String target;
    const String cause = ResolveChecked(path, target);
    if (!cause.empty()) return cause;
    const String probe = UniqueTemp(target);
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return CauseText(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace SaveFile

TFileLock::TFileLock(const String& path) {
    const String lockPath = LockPath(path);
    const TFolderShare share = ShareOf(FolderOf(lockPath));
    // A lock file that another writer has just made is, for a moment, still in the mode that its umask
    // gave it: a refusal is tried again for a little while before it counts.
    int openError = 0;
    for (int attempt = 0;; ++attempt) {
        // Never through a link (one planted there, dangling, would have the lock made where it leads),
        // and never waiting on a FIFO put in its place.
        FFd = Restarted([&] {
            return ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, share.Fresh);
        });
        openError = errno;
        if (FFd >= 0 || openError != EACCES || attempt == 20) break;
        struct stat there {};
        if (::lstat(lockPath.c_str(), &there) != 0) break;  // the folder refused to make it: no waiting helps
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A lock file that is there and refuses is named itself: that is the file to mend, not the link the
    // save went through. Where no lock file could be made, the folder refused the save of the file.
    if (FFd < 0) {
        struct stat there {};
        const bool present = ::lstat(lockPath.c_str(), &there) == 0;
        if (present && S_ISLNK(there.st_mode))
            throw EFileError(Format(SCannotWriteFile, {Shown(lockPath), SLinkNotFollowed}));
        WriteError(present ? Shown(lockPath) : path, openError);
    }
    struct stat st {};
    if (Restarted([&] { return ::fstat(FFd, &st); }) == 0 && !S_ISREG(st.st_mode)) {
        ::close(FFd);
        FFd = -1;
        throw EFileError(Format(SCannotWriteFile, {path, Format(SNotARegularFile, {Shown(lockPath)})}));
    }
    // Only the lock's owner can set its mode; a lock made by an earlier version under a narrow umask is
    // mended by its owner's next save.
    if (st.st_uid == ::geteuid() && st.st_nlink == 1) ShareFile(FFd, share, (st.st_mode & 0777) | share.Needed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        if (e == EINTR) continue;
        if (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(FFd);
            FFd = -1;
            if (e == EWOULDBLOCK) throw EFileError(Format(SCannotWriteFile, {path, SFileLockedElsewhere}));
            WriteError(path, e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FLockPath = lockPath;
    WriteLocksHeld().push_back(lockPath);
}

TFileLock::~TFileLock() {
    // A lock that exists is held: the constructor throws when it cannot take it.
    std::vector<String>& held = WriteLocksHeld();
    const auto it = std::find(held.begin(), held.end(), FLockPath);
    if (it != held.end()) held.erase(it);
    ::close(FFd);  // closing releases the flock
}

bool TFileLock::HeldForWriting(const String& path) {
    const std::vector<String>& held = WriteLocksHeld();
    return !held.empty() && std::find(held.begin(), held.end(), LockPath(path)) != held.end();
}
