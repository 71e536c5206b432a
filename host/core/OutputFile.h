// Output files of the programs (traces, sound recordings, frames, plots, recordings):
// either the whole file ends up under its name, or nothing does.
//
//   auto f = OutputFile::create(path);          // error: the folder is missing, read-only...
//   if (!f) return f.error();
//   f->write(text);                             // checked; the first failure is kept
//   if (auto r = f->commit(); !r) return r;     // flushed, closed, renamed into place
//
// The bytes go to a temporary name beside the target ("<name>.part<pid>_<n>"), and
// commit() renames it over the target only when every write, the flush and the close
// succeeded; otherwise the temporary is removed and the target is left as it was. An
// OutputFile dropped without commit() removes its temporary too.
//
// A symbolic link is followed: the file it names is replaced and the link stays. A target
// that is not a regular file (a device such as /dev/null or /dev/full, a pipe, a
// terminal) is written in place, since nothing can be renamed over it; its write errors
// are reported all the same.
//
// A durable output (Options::durable: the song cache, recordings) is also synced to the
// disk before the rename and its folder after it, so once commit() returns it survives a
// power loss, and a crash never leaves a file cut short under the name.
//
// Every OutputFile whose writing or commit failed is counted (failureCount()), so a
// program can end with a non-zero exit code after an output went wrong somewhere deep
// inside it, without each writer having to carry its result back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/Result.h"

class OutputFile {
public:
    struct Options {
        // Synced to the disk before the rename into place, the folder after it.
        bool durable = false;
        // The permissions the new file gets whatever the umask (0644); 0 keeps those of
        // the file replaced, or the umask's for a new one.
        unsigned mode = 0;
    };
    static Result<OutputFile> create(const std::string& path);
    static Result<OutputFile> create(const std::string& path, const Options& opts);
    // For logs that must survive a crash (the trace): written straight under the name,
    // no temporary; write failures are reported all the same, and what to do with a
    // file left cut is the caller's.
    static Result<OutputFile> createInPlace(const std::string& path);

    OutputFile(OutputFile&& o) noexcept;
    OutputFile& operator=(OutputFile&& o) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // abandon() unless committed

    // Buffered; false once any write failed (later writes are dropped).
    bool write(const void* data, size_t n);
    bool write(std::string_view s) { return write(s.data(), s.size()); }
    // For writers that go back to fill in a header (sound files). Positions are bytes
    // from the start; seek returns the new position or -1.
    // Hands what is buffered to the file now (a log that must survive a crash).
    bool flush() { return flushBuffer(); }
    int64_t seek(int64_t offset, int whence);
    int64_t tell() const;
    int64_t size();
    // Reads back what was written (a header writer may reread its own header).
    int64_t read(void* data, size_t n);

    // Flushes, closes and renames into place; the error names the target and the reason
    // (the first write failure if there was one).
    Result<void> commit();
    // Closes and removes the temporary; the target is untouched.
    void abandon();

    bool ok() const { return m_failed.empty(); }
    bool open() const { return m_fd >= 0; }
    // The first failure, "" while none.
    const std::string& failure() const { return m_failed; }
    // The name the file was asked for, and whether it is written in place (a device).
    const std::string& path() const { return m_path; }
    bool inPlace() const { return m_inPlace; }

    // Marks the file failed with `what` (the first failure is kept): for a writer on top
    // of it (an encoder) whose own fault must stop the commit. Later writes are dropped.
    void fail(const std::string& what);

    // Outputs of this process whose writing or commit failed so far.
    static uint64_t failureCount();

private:
    OutputFile() = default;
    bool flushBuffer();
    bool writeAll(const char* p, size_t n);

    std::string m_path;   // as asked
    std::string m_target; // what is replaced (the link's target for a symbolic link)
    std::string m_tmp;    // empty when written in place
    int m_fd = -1;
    bool m_inPlace = false;
    bool m_durable = false;
    int64_t m_pos = 0; // the file position the buffer starts at
    std::vector<char> m_buf;
    std::string m_failed;
};

// The path a write to `path` ends up at: symbolic links of the last part followed (a
// dangling one too), the folders left as spelled.
std::string resolveLinks(const std::string& path);

// Writes `data` as the whole of `path` through an OutputFile.
Result<void> writeFileAtomically(const std::string& path, std::string_view data);
