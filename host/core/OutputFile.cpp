/*
 * Writes output through a 64 KiB buffer and raw POSIX calls, normally to a temporary that takes
 * the target's name at the end. Three members steer every call: m_fd (-1 once closed), m_tmp
 * (non-empty while a temporary is still owed a rename or removal) and m_failed (the first failure,
 * which makes later writes drop their data). Bytes pass from write() through flushBuffer() to
 * writeAll(), and commit() settles the result. Anything not committed is cleaned up by abandon(),
 * which the destructor and move assignment both call.
 */
#include "host/core/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<uint64_t> g_failures{0};
// Shared by all outputs of the process and atomic, so two threads creating files at once draw
// different serials.
std::atomic<unsigned> g_serial{0};
constexpr size_t kBufferBytes = 1 << 16;

std::string errnoText(int e) { return std::strerror(e); }

// Paths under /dev and /proc (/dev/stdout, /proc/self/fd/3) name what the caller
// already holds open: written as they are, never replaced.
bool isSpecialPath(const std::string& p) { return p.rfind("/dev/", 0) == 0 || p.rfind("/proc/", 0) == 0; }
} // namespace

// The hop limit ends a cycle such as a -> b -> a, which returns one of its names instead of
// looping forever. A relative link is read from its own folder: /a/b/x pointing to ../c becomes
// /a/b/../c. A path that cannot be examined counts as no link and is returned as it stands.
std::string resolveLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p(path);
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.string();
}

uint64_t OutputFile::failureCount() { return g_failures.load(); }

Result<OutputFile> OutputFile::create(const std::string& path) { return create(path, Options{}); }

Result<OutputFile> OutputFile::create(const std::string& path, const Options& opts) {
    if (path.empty()) return makeError("output", "no file name given");
    OutputFile f;
    f.m_path = path;
    struct stat st{};
    // stat follows links, so a link to a device is seen as the device, while a dangling link
    // counts as missing and has its target created below.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return makeError(path, "cannot write: it is a folder");
    if ((exists && !S_ISREG(st.st_mode)) || isSpecialPath(path)) {
        f.m_inPlace = true;
        f.m_target = path;
        f.m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (exists ? 0 : O_CREAT), 0666);
        if (f.m_fd < 0) return makeError(path, "cannot write: " + errnoText(errno));
        return f;
    }
    // The file a link names is the one replaced (the link stays a link). Only links are
    // followed, never ".." by spelling: the folders resolve as the kernel resolves them.
    f.m_target = resolveLinks(path);
    f.m_durable = opts.durable;
    // Each writer its own temporary: the pid keeps processes apart, the serial the files
    // of one process. One left by a process that died with a pid now reused is stepped
    // over, never opened.
    int e = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Built on the resolved target, not on the link, because rename cannot cross file systems
        // and the link may lead to another one. For out.wav, pid 1234 and serial 0 the name is
        // out.wav.part1234_0.
        f.m_tmp = f.m_target + ".part" + std::to_string(::getpid()) + "_" + std::to_string(g_serial.fetch_add(1));
        f.m_fd = ::open(f.m_tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Saved at once, since the string and filesystem calls further down may overwrite errno.
        e = errno;
        if (f.m_fd >= 0 || e != EEXIST) break;
    }
    if (f.m_fd < 0) {
        f.m_tmp.clear();
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(f.m_target).parent_path();
        // Spelled with "." or "..", the folder named is not the one missing: the plain
        // reason says it better.
        bool plain = true;
        for (const auto& part : parent) plain = plain && part != "." && part != "..";
        if (e == ENOENT && plain && !parent.empty() && !std::filesystem::is_directory(parent, ec))
            return makeError(path, "cannot write: the folder " + parent.string() + " does not exist");
        return makeError(path, "cannot write: " + errnoText(e));
    }
    // A replaced file keeps its permissions, unless the caller asks for its own.
    if (opts.mode != 0) (void)::fchmod(f.m_fd, mode_t(opts.mode & 07777));
    else if (exists) (void)::fchmod(f.m_fd, st.st_mode & 07777);
    f.m_buf.reserve(kBufferBytes);
    return f;
}

Result<OutputFile> OutputFile::createInPlace(const std::string& path) {
    if (path.empty()) return makeError("output", "no file name given");
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return makeError(path, "cannot write: it is a folder");
    OutputFile f;
    f.m_path = f.m_target = path;
    f.m_inPlace = true;
    // O_TRUNC discards the old content as soon as the file is opened. With m_tmp left empty,
    // commit() only flushes and closes, and abandon() keeps whatever has already been written.
    f.m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (f.m_fd < 0) {
        const int e = errno;
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (e == ENOENT && !parent.empty() && !std::filesystem::is_directory(parent, ec))
            return makeError(path, "cannot write: the folder " + parent.string() + " does not exist");
        return makeError(path, "cannot write: " + errnoText(e));
    }
    f.m_buf.reserve(kBufferBytes);
    return f;
}

// The default member values (no descriptor, no temporary) are set first, so the abandon() inside
// the assignment finds nothing to close or remove.
OutputFile::OutputFile(OutputFile&& o) noexcept { *this = std::move(o); }

OutputFile& OutputFile::operator=(OutputFile&& o) noexcept {
    if (this == &o) return *this;
    // Any uncommitted output held here is given up first; otherwise its descriptor would leak and
    // its temporary stay on disk.
    abandon();
    m_path = std::move(o.m_path);
    m_target = std::move(o.m_target);
    m_tmp = std::move(o.m_tmp);
    // The source gives up the descriptor, so its destructor cannot close the one now owned here.
    m_fd = std::exchange(o.m_fd, -1);
    m_inPlace = o.m_inPlace;
    m_durable = o.m_durable;
    m_pos = o.m_pos;
    m_buf = std::move(o.m_buf);
    m_failed = std::move(o.m_failed);
    return *this;
}

OutputFile::~OutputFile() { abandon(); }

// An empty m_failed means no failure, so `what` must not be empty. Returning early on a repeat
// also keeps each output from being counted more than once.
void OutputFile::fail(const std::string& what) {
    if (!m_failed.empty()) return;
    m_failed = what;
    g_failures.fetch_add(1);
}

// write may take fewer bytes than asked, so the loop continues from where it stopped. A result of
// 0 is reported as a full disk rather than retried endlessly. m_pos moves only when all n bytes
// were taken.
bool OutputFile::writeAll(const char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(m_fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            fail("cannot write: " + errnoText(w < 0 ? errno : ENOSPC));
            return false;
        }
        done += size_t(w);
    }
    m_pos += int64_t(done);
    return true;
}

// The buffer ends up empty whatever happens, so after a failure the pending bytes are dropped and
// never retried.
bool OutputFile::flushBuffer() {
    if (m_fd < 0 || !m_failed.empty()) {
        m_buf.clear();
        return m_failed.empty() && m_fd >= 0;
    }
    const bool ok = writeAll(m_buf.data(), m_buf.size());
    m_buf.clear();
    return ok;
}

bool OutputFile::write(const void* data, size_t n) {
    if (m_fd < 0) {
        if (m_failed.empty()) fail("cannot write: the file is already closed");
        return false;
    }
    if (!m_failed.empty()) return false;
    const char* p = static_cast<const char*>(data);
    // With 65000 bytes held, another 1000 would pass 65536, so the 65000 go out first and the 1000
    // start a new buffer. Flushing before a large block goes straight through keeps the bytes in
    // order.
    if (m_buf.size() + n > kBufferBytes) {
        if (!flushBuffer()) return false;
        if (n >= kBufferBytes) return writeAll(p, n); // large blocks go straight through
    }
    m_buf.insert(m_buf.end(), p, p + n);
    return true;
}

int64_t OutputFile::seek(int64_t offset, int whence) {
    // The buffered bytes belong at the old position and must reach the file before it moves. A
    // failed lseek returns -1 without marking the output failed.
    if (!flushBuffer()) return -1;
    const off_t r = ::lseek(m_fd, off_t(offset), whence);
    if (r < 0) return -1;
    m_pos = int64_t(r);
    return m_pos;
}

// Counts bytes not yet handed to the file: m_pos 65536 with 100 buffered gives 65636.
int64_t OutputFile::tell() const { return m_pos + int64_t(m_buf.size()); }

int64_t OutputFile::size() {
    if (!flushBuffer()) return -1;
    struct stat st{};
    if (::fstat(m_fd, &st) != 0) return -1;
    // A device or pipe has no meaningful st_size, so the position reached stands in for it.
    return S_ISREG(st.st_mode) ? int64_t(st.st_size) : m_pos;
}

int64_t OutputFile::read(void* data, size_t n) {
    if (!flushBuffer()) return -1;
    ssize_t r;
    do r = ::read(m_fd, data, n);
    while (r < 0 && errno == EINTR);
    if (r > 0) m_pos += r;
    return r;
}

Result<void> OutputFile::commit() {
    if (m_fd < 0) {
        if (m_failed.empty()) fail("cannot write: the file is already closed");
        return makeError(m_path, m_failed);
    }
    // The result can be ignored because a failure is kept in m_failed, which each later step
    // checks.
    flushBuffer();
    // Taken out of m_fd before closing, so the descriptor is closed exactly once and a second
    // commit() reports the file as already closed.
    const int fd = std::exchange(m_fd, -1);
    const bool sync = m_durable && !m_tmp.empty();
    // Must come before the rename, or after a power loss the name could lead to data that never
    // reached the disk.
    if (sync && m_failed.empty() && ::fsync(fd) != 0) fail("cannot write: " + errnoText(errno));
    if (::close(fd) != 0 && m_failed.empty()) fail("cannot write: " + errnoText(errno));
    if (m_failed.empty() && !m_tmp.empty() && std::rename(m_tmp.c_str(), m_target.c_str()) != 0)
        fail("cannot move the finished file into place: " + errnoText(errno));
    if (!m_failed.empty()) {
        if (!m_tmp.empty()) ::unlink(m_tmp.c_str());
        m_tmp.clear();
        return makeError(m_path, m_failed);
    }
    // The temporary name no longer exists after the rename; clearing it stops abandon() from
    // unlinking it later.
    m_tmp.clear();
    // The rename itself lasts once the folder is synced. The file is whole under its name
    // either way, so a folder that cannot be synced is not an error.
    if (sync) {
        // A bare name such as out.wav has an empty parent path, hence the "." for the current
        // folder.
        const std::string dir = std::filesystem::path(m_target).parent_path().string();
        if (const int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
            (void)::fsync(d);
            ::close(d);
        }
    }
    return {};
}

// Can be called repeatedly, as each step leaves nothing for the next call. It neither records nor
// counts a failure.
void OutputFile::abandon() {
    m_buf.clear();
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (!m_tmp.empty()) ::unlink(m_tmp.c_str());
    m_tmp.clear();
}

Result<void> writeFileAtomically(const std::string& path, std::string_view data) {
    auto f = OutputFile::create(path);
    if (!f) return f.error();
    // The result needs no check: commit() returns the first write failure and removes the
    // temporary.
    f->write(data);
    return f->commit();
}
