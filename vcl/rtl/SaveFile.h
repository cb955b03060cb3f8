// SaveFile: replacing a data file whole, keeping an unreadable one aside, and the lock that writers of
// one file share.
//
// THREAT MODEL. The data file lives in a data folder that several accounts may write: the members of
// the folder's group (installed: root:efetivos, setgid), or, in a folder left writable by everybody,
// every account; the folder has no sticky bit, since every writer must replace the file by a rename.
// Whoever may write the folder is a writer of the file: such an account can replace the file, remove
// it, fill it with garbage or put a link, a FIFO or an old copy in its place, and hold its lock; what
// it can do to the counts stays in the folder (a file it damaged is refused and kept aside there, no
// row the others saved is lost without a trace). What it cannot do is reach past the folder through
// another account's saves: a save or a load run by one account (root included) never follows a link
// that another account put in the folder (guarantee 11), never creates, renames, writes or reads a file
// outside the folder through one, never writes through a FIFO or a device put there, and never hangs
// on one. Links that the folder's owner or the running user made are followed as before: the link
// beside the installed program, root's in a folder only root may write, leads into the data folder.
// An account that may not write the folder can only read what the folder's modes let it read.
//
// What a save through this unit promises:
// 1. ReplaceFile replaces the content of the file at `path` by the given bytes, atomically and durably:
//    the bytes go to a temporary file in the folder of the file's final target, which is flushed to disk,
//    renamed over that target, and the folder flushed. A failure at any step up to the rename leaves the
//    old content whole (the temporary file removed) and raises EFileError "Não foi possível gravar
//    '<path>': <cause>". A failure after the rename (the folder cannot be opened or flushed) is no failed
//    save: the new content is in the file, only its durability is unconfirmed; it raises EFileUnconfirmed
//    (below), which is no EFileError. A call interrupted by a signal (EINTR) is made again and a short
//    write goes on from the byte where it stopped: neither is a failure. The bytes may lie in any number
//    of pieces; they are written with gathered writes, straight from where they lie, and the file holds
//    them one after the other.
// 2. A path that is a symbolic link (or a chain of them) is followed to its final target, link by link
//    as guarantee 11 allows; the target is replaced and the links stay links, so a data folder reached
//    through a link stays where it is. A link whose target does not exist yet gets that target created.
// 3. KeepAside renames a file that could not be read to "<name>.ilegivel-AAAAMMDD-HHMMSS" beside it
//    ("-2", "-3" ... when that name is taken) and returns the new name; nothing else is touched. A
//    rename that fails raises EFileError with its cause and the file stays where it was.
// 4. TFileLock is the lock of one file that all its writers take: a lock file beside the final target
//    (".<name>.lock"), locked with flock. The kernel releases it when the holder's process ends in any
//    way, killed included, so a lock is never left stale; the lock file itself stays and is harmless.
//    Two locks of one file exclude each other also within one process. A writer waits for the lock for
//    at most a few seconds, then the save fails naming the file ("está em uso"). Readers take no lock:
//    every writer replaces the file by a rename (guarantee 1), so a file once opened holds one whole
//    version, whatever writers do meanwhile, and a reader never waits for a writer.
// 5. FolderWriteProblem tells, without changing anything, whether a save to `path` can create its files
//    in the target's folder: empty when it can, else the cause ("permissão negada", ...).
// 6. FileIdentity is what one stat tells of the file (device, inode, size, modification time): two
//    equal identities of one path mean that nobody replaced or rewrote it in between.
// 7. Temporary files. The temporary file of a save to a target is ".<name>.tmp-<pid>-<n>" beside it, and
//    it lives only while its writer holds the target's write lock: ReplaceFile takes the lock for its
//    whole run unless the calling thread holds it already (a TFileLock lmWrite of the same target, as
//    the client dataset's save does). A writer killed between creating its temporary file and the
//    rename leaves that file behind; the next ReplaceFile of the same target, holding the lock, removes
//    every file of exactly that pattern for exactly that target (and nothing else: another target's
//    files, the kept-aside files and the lock file do not match). Since no live writer of the target can
//    hold the lock at that moment, only dead writers' files match. (FolderWriteProblem's probe has the
//    same pattern and is made without the lock; removing it under a live prober only makes the
//    prober's own removal find nothing.)
// 8. A failed call is no damage. What this unit and its readers call a file that could not be read (the
//    file that KeepAside takes) is a file whose bytes were read whole and refused; a call that fails
//    (open, read, fstat, stat: a failing disk, too many open files, a full quota) says nothing of the
//    bytes, fails the load or the save that made it with its cause ("Não foi possível ler '<path>':
//    erro de entrada e saída no disco"), and leaves the file where and as it is, for the next attempt.
//    A call that a signal interrupts (EINTR) is made again, on the read side as on the write side.
//    CheckedIdentity is the stat of a writer that must not take a stat that failed for a file that is
//    not there.
// 9. Files for a group. The files that saves create beside the target (the temporary file that becomes
//    the file, the lock file) belong to the folder's group and are readable and writable by everyone
//    whom the folder lets write, whatever the process's umask: the group is set explicitly where the
//    system allows it (the folder's setgid bit makes it so already; otherwise a member of the group may
//    give a file to it) and the mode by fchmod. A first file gets, for its group and for others, what the
//    folder grants them (writing: read and write; listing only: read); a file that replaces another
//    keeps the other's mode, with the writing that the folder's sharing needs added. A file that could
//    not be given to the folder's group grants its group no more than everybody else. A lock file
//    that an earlier save left narrower is widened by its owner's next save. When a file refuses a
//    writer all the same, the message names that file (the lock file, not the link it was reached by).
// 10. Every cause in a message of this unit, and every cause that CauseText gives the readers of files,
//    is Portuguese: the errno values that opening, writing, flushing, renaming, locking and listing a
//    file can meet have their own text; any other is named "erro do sistema <NOME> (<número>)".
// 11. No link hijacking. A symbolic link on the way to the file (the path itself, or what a link leads
//    to) that lies in a folder that its group or everybody may write is followed only when it belongs to
//    the running user or to the folder's owner: the rule that the kernel's protected_symlinks applies in
//    sticky world-writable folders, applied in every folder shared for writing, sticky or not. (In a
//    folder that only its owner may write, a link is the owner's or root's doing, and is followed.) Any other link is not followed, for reading or writing, and the load or the save
//    fails naming it ("o link simbólico '<link>' pertence a outro usuário ..."). The lock file and the
//    temporary files are never reached through a link (O_NOFOLLOW; O_EXCL), so a link planted in their
//    place, dangling or not, makes nothing be created or opened where it leads. What is at the final
//    target must be a regular file: a load opens it without waiting (O_NONBLOCK) and refuses anything
//    else (the reader's fstat); a save leaves a FIFO, a device or a socket where it is and fails
//    ("não é um arquivo comum"); a lock file that is no regular file is refused the same way.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <sys/stat.h>

// The new content is in the file, but the system did not confirm that it is on the disk (the folder's
// flush after the rename failed): "Os dados foram gravados em '<path>', mas o sistema não confirmou que
// estão salvos no disco (<cause>) ...". Not an EFileError: nothing of the save is to be undone or redone.
class EFileUnconfirmed : public Exception {
    using Exception::Exception;
};

// One piece of the bytes to write, held elsewhere.
struct TFilePiece {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};

struct TFileIdentity {
    uint64_t Device = 0, Inode = 0, Size = 0;
    int64_t ModifiedNs = 0;
    friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};

namespace SaveFile {

// The path's final target: symbolic links followed (relative ones from the link's folder), at most 40.
// A path that is no link is returned as it is. For what the user is shown; saves and loads go by
// CheckedTarget (guarantee 11).
String FinalTarget(const String& path);
// The identity of the regular file at path (links followed); none when there is no regular file.
std::optional<TFileIdentity> FileIdentity(const String& path);
// The same for a writer (guarantee 8): its links checked as CheckedTarget does (guarantee 11); none only
// when nothing is there (ENOENT, ENOTDIR) or what is there is no regular file; EFileError "Não foi
// possível ler '<path>': <cause>" when the stat fails otherwise.
std::optional<TFileIdentity> CheckedIdentity(const String& path);
// Whether a stat of path (links followed) says that nothing is there (ENOENT, ENOTDIR); a stat that
// fails otherwise says nothing of the kind.
bool NothingThere(const String& path);
// The identity that a stat (or fstat) of a file gave: the one form every identity is made in, so that
// identities taken by path and by descriptor compare.
TFileIdentity IdentityOf(const struct stat& st);
// The path's final target for a writer (guarantee 11): a link in a folder shared for writing followed
// only when it belongs to the running user or to the folder's owner; EFileError "Não foi possível gravar '<path>': <cause>"
// naming the link that was not followed, or the cause of a look that failed. A path that leads nowhere
// yet gives the file that a save would make.
String CheckedTarget(const String& path);
// Opens the file at path for reading (guarantee 11): its links checked, the last part not followed, and
// without waiting when it is a FIFO: a descriptor, or -1 with errno; EFileError (SCannotReadFile) for a
// link not followed. The caller checks with fstat that it holds a regular file.
int OpenForReading(const String& path);
// Guarantees 1, 2 and 7.
void ReplaceFile(const String& path, std::span<const TFilePiece> pieces);
// Guarantee 3: the name the file went to.
String KeepAside(const String& path);
// Guarantee 5.
String FolderWriteProblem(const String& path);
// The folder of the final target of path (what the user is told about).
String TargetFolder(const String& path);
// The Portuguese cause of an errno value, as the messages of this unit give it (guarantee 10).
String CauseText(int error);

}  // namespace SaveFile

class TFileLock {
public:
    // Takes the write lock of the file at path (guarantee 4); EFileError when it cannot.
    explicit TFileLock(const String& path);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    // Whether the calling thread holds the write lock of the file at path.
    static bool HeldForWriting(const String& path);

private:
    int FFd = -1;
    String FLockPath;
};
