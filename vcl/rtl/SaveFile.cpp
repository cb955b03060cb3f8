// SaveFile: the atomic replacement, the keep-aside and the lock (what each promises: SaveFile.h).
#include "SaveFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace {

TFileWriteFault& WriteFault() {
    static TFileWriteFault fault;
    return fault;
}

int Fault(TFileWriteStep step, uint64_t offset, size_t& count) {
    const TFileWriteFault& hook = WriteFault();
    return hook ? hook(step, offset, count) : 0;
}

[[noreturn]] void WriteError(const String& path, int e) {
    throw EFileError("Não foi possível gravar '" + path + "': " + SaveFile::CauseText(e));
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

String UniqueTemp(const String& target) {
    static std::atomic<unsigned> counter{0};
    return Beside(target,
                  "." + NameOf(target) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

String LockPath(const String& path) {
    const String target = SaveFile::FinalTarget(path);
    return Beside(target, "." + NameOf(target) + ".lock");
}

}  // namespace

void SetFileWriteFault(TFileWriteFault fault) { WriteFault() = std::move(fault); }

namespace SaveFile {

String CauseText(int e) {
    switch (e) {
    case ENOENT: return "o arquivo ou a pasta não existe";
    case EACCES:
    case EPERM: return "permissão negada";
    case ENOSPC: return "não há espaço livre no disco";
    case EDQUOT: return "a cota de disco do usuário se esgotou";
    case EROFS: return "o disco só permite leitura";
    case EIO: return "erro de entrada e saída no disco";
    case EISDIR: return "o caminho é uma pasta";
    case ENOTDIR: return "uma parte do caminho não é uma pasta";
    case ENAMETOOLONG: return "o nome do arquivo é longo demais";
    case EMFILE:
    case ENFILE: return "arquivos abertos demais";
    case EFBIG: return "o arquivo ficaria grande demais";
    case EBUSY: return "o arquivo está em uso";
    case ELOOP: return "há links simbólicos demais no caminho";
    case ENOMEM: return "memória insuficiente";
    default: return std::strerror(e);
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

std::optional<TFileIdentity> FileIdentity(const String& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return TFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                         static_cast<uint64_t>(st.st_size),
                         static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void ReplaceFile(const String& path, std::span<const TFilePiece> pieces) {
    const String target = FinalTarget(path);
    if (NameOf(target).empty()) WriteError(path, EISDIR);
    const String folder = FolderOf(target);
    const String temp = UniqueTemp(target);

    size_t none = 0;
    if (int e = Fault(fwCreate, 0, none)) WriteError(path, e);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) WriteError(path, errno);
    auto fail = [&](int e) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        WriteError(path, e);
    };
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 07777);

    // The pieces go out in gathered writes (up to IOV_MAX pieces and 1 GiB a call); a short write goes
    // on from the byte where it stopped.
    size_t done = 0;  // bytes of the file written so far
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
        size_t wanted = count;
        if (int e = Fault(fwWrite, done, wanted)) fail(e);
        if (wanted < count) {
            // The hook shortened this write: the batch ends after `wanted` bytes.
            size_t keep = 0, bytes = 0;
            while (keep < batch.size() && bytes + batch[keep].iov_len <= wanted) bytes += batch[keep++].iov_len;
            if (keep < batch.size() && bytes < wanted) batch[keep++].iov_len = wanted - bytes;
            batch.resize(keep);
            if (batch.empty()) fail(EIO);
        }
        ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) fail(EIO);
        done += static_cast<size_t>(n);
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
    if (int e = Fault(fwSync, done, none)) fail(e);
    if (::fsync(fd) != 0) fail(errno);
    if (int e = Fault(fwClose, done, none)) fail(e);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(errno);
    if (int e = Fault(fwRename, done, none)) fail(e);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);

    // The new file is in place; flush the folder so that the rename itself survives a crash.
    if (int e = Fault(fwSyncFolder, done, none)) WriteError(path, e);
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) WriteError(path, errno);
    if (::fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS) {
        int e = errno;
        ::close(dirFd);
        WriteError(path, e);
    }
    ::close(dirFd);
}

String KeepAside(const String& path) {
    const String target = FinalTarget(path);
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const String base = target + ".ilegivel-" + stamp;
    String aside = base;
    struct stat taken {};
    for (int n = 2; ::lstat(aside.c_str(), &taken) == 0; ++n) aside = base + "-" + std::to_string(n);
    if (::rename(target.c_str(), aside.c_str()) != 0)
        throw EFileError("Não foi possível gravar '" + path + "': o arquivo que não pôde ser lido não foi " +
                         "guardado à parte (" + CauseText(errno) + "), e nada foi gravado por cima dele");
    return aside;
}

String FolderWriteProblem(const String& path) {
    const String probe = UniqueTemp(FinalTarget(path));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return CauseText(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace SaveFile

TFileLock::TFileLock(const String& path, TMode mode) {
    const String lockPath = LockPath(path);
    FFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (FFd < 0 && mode == lmRead) FFd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) {
        const int e = errno;
        if (mode == lmRead) return;  // nobody can write here either
        WriteError(path, e);
    }
    const int operation = (mode == lmWrite ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::flock(FFd, operation) != 0) {
        const int e = errno;
        if (e == EINTR) continue;
        if (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(FFd);
            FFd = -1;
            if (e == EWOULDBLOCK)
                throw EFileError("Não foi possível " + String(mode == lmWrite ? "gravar" : "ler") + " '" + path +
                                 "': o arquivo está em uso por outro programa");
            if (mode == lmRead) return;
            WriteError(path, e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TFileLock::~TFileLock() {
    if (FFd >= 0) ::close(FFd);  // closing releases the flock
}
