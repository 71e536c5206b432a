// Output files are whole or absent: a write that fails (a full device, a file-size limit
// standing in for a full disk) leaves the old file or nothing, never a cut one; links
// are followed; nothing temporary is left behind. A compressed stream written into one
// is whole or absent the same way.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/core/Compress.h"
#include "host/core/OutputFile.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder named after the process, so test programs running side by side do not meet. Two
// of these alive in one process would share the folder, and the second would empty it.
struct Dir {
    fs::path p = fs::temp_directory_path() / ("bs_outfile_" + std::to_string(::getpid()));
    Dir() {
        fs::remove_all(p);
        fs::create_directories(p);
    }
    ~Dir() { fs::remove_all(p); }
    std::string file(const std::string& n) const { return (p / n).string(); }
    // Names in the folder other than `keep`: temporaries left behind show up here.
    std::vector<std::string> others(std::initializer_list<std::string> keep) const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(p)) {
            std::string n = e.path().filename().string();
            if (std::find(keep.begin(), keep.end(), n) == keep.end()) out.push_back(n);
        }
        return out;
    }
};

std::string slurp(const std::string& path) {
    // A path that cannot be opened reads as an empty string, so callers that must tell missing
    // from empty check for the file first.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A ramp of bytes, so a cut or a shifted copy does not compare equal.
std::string ramp(size_t n) {
    std::string s(n, '\0');
    // The first term alone repeats every 256 bytes; the second shifts it by one every 251. Byte 0
    // is 0 and byte 256 is 1, so a block copied 256 bytes off is noticed.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

// While alive, files may grow to `bytes` at most: writes past it fail with EFBIG, as a
// full disk fails them with ENOSPC.
struct FileSizeLimit {
    rlimit before{};
    void (*handler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. It has to be ignored before the limit drops, so
        // that a write past it returns an error instead.
        handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit r = before;
        // Only the soft limit is lowered. The hard one stays, since an unprivileged process could
        // not raise it again in the destructor.
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the signal handler returns, so no write can meet the low
        // limit with the default action in force.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
    }
};

TEST(OutputFile, AWholeWriteAppearsUnderItsNameOnlyAtCommit) {
    Dir d;
    const std::string path = d.file("out.bin"), data = ramp(300000); // past the buffer
    auto f = OutputFile::create(path);
    ASSERT_TRUE(f.ok()) << f.error().message();
    for (size_t at = 0; at < data.size(); at += 1000) f->write(data.data() + at, std::min<size_t>(1000, data.size() - at));
    EXPECT_FALSE(fs::exists(path)) << "nothing under the name before commit";
    ASSERT_TRUE(f->commit().ok());
    EXPECT_EQ(slurp(path), data);
    EXPECT_EQ(d.others({"out.bin"}), std::vector<std::string>{});
}

TEST(OutputFile, ReplacingAFileKeepsItsPermissionsAndALinkStaysALink) {
    Dir d;
    const std::string real = d.file("real.txt"), link = d.file("link.txt");
    put(real, "old");
    ::chmod(real.c_str(), 0640);
    // The target is relative to the link's own folder, so the writer must resolve it there and not
    // against the working directory.
    fs::create_symlink("real.txt", link);
    ASSERT_TRUE(writeFileAtomically(link, "new text").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "new text");
    struct stat st{};
    ::stat(real.c_str(), &st);
    // The mask drops the file-type bits. With the usual umask of 022 a new file would get 0644, so
    // 0640 shows that the mode was carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(d.others({"real.txt", "link.txt"}), std::vector<std::string>{});
}

TEST(OutputFile, DroppedWithoutCommitLeavesTheOldFileAndNoTemporary) {
    Dir d;
    const std::string path = d.file("keep.txt");
    put(path, "precious");
    {
        // The inner scope destroys the uncommitted file before the checks below look at the
        // folder.
        auto f = OutputFile::create(path);
        ASSERT_TRUE(f.ok());
        f->write(ramp(200000));
    }
    EXPECT_EQ(slurp(path), "precious");
    EXPECT_EQ(d.others({"keep.txt"}), std::vector<std::string>{});
}

// One way for a write to fail. setUp is a plain function pointer, so the lambdas in the table
// cannot capture anything and get the folder as an argument.
struct FailCase {
    const char* what;
    // Makes the path to write (in the folder), and returns the error text expected.
    std::string (*setUp)(const Dir& d, std::string& path);
    size_t bytes;  // how much is written
    bool atCreate; // refused at create rather than at write / commit
};

const FailCase kFailures[] = {
    {"a link to the full device",
     [](const Dir& d, std::string& path) {
         path = d.file("full.wav");
         // This device can be opened but refuses every write with ENOSPC. The expected message
         // names the link, not the device behind it.
         fs::create_symlink("/dev/full", path);
         return path + ": cannot write: No space left on device";
     },
     10, false},
    {"a file-size limit reached mid-file (a full disk)",
     [](const Dir& d, std::string& path) {
         path = d.file("big.bin");
         // The limit in the test is 65536 bytes, so these 16 bytes fit and the 400000 written
         // later do not.
         put(path, "the old contents");
         return path + ": cannot write: File too large";
     },
     400000, false},
    {"a missing folder",
     [](const Dir& d, std::string& path) {
         path = d.file("no/such/x.txt");
         return path + ": cannot write: the folder " + d.file("no/such") + " does not exist";
     },
     1, true},
    {"a folder",
     [](const Dir& d, std::string& path) {
         path = d.file("sub");
         fs::create_directories(path);
         return path + ": cannot write: it is a folder";
     },
     1, true},
    {"under a file, not a folder",
     [](const Dir& d, std::string& path) {
         put(d.file("plain"), "x");
         // The parent exists but is a file, so the system's own reason is expected here and not
         // the missing-folder text.
         path = d.file("plain/x.txt");
         return path + ": cannot write: Not a directory";
     },
     1, true},
};

class OutputFileFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(OutputFileFailures, FailOnceWithTheReasonAndLeaveNothingNew) {
    const FailCase& c = GetParam();
    Dir d;
    std::string path;
    const std::string expected = c.setUp(d, path);
    const std::string before = fs::is_regular_file(path) ? slurp(path) : std::string("(none)");
    const uint64_t failures = OutputFile::failureCount();
    std::string message;
    {
        FileSizeLimit limit(64 * 1024);
        auto f = OutputFile::create(path);
        if (!f) {
            message = f.error().message();
        } else {
            EXPECT_FALSE(c.atCreate) << c.what << ": opened";
            f->write(ramp(c.bytes));
            auto r = f->commit();
            ASSERT_FALSE(r.ok()) << c.what << ": reported as success";
            message = r.error().message();
        }
    }
    EXPECT_EQ(message, expected) << c.what;
    if (!c.atCreate) {
        EXPECT_EQ(OutputFile::failureCount(), failures + 1) << c.what << ": counted once";
    }
    if (fs::is_regular_file(path)) {
        EXPECT_EQ(slurp(path), before) << c.what << ": the old file was changed";
    }
    for (auto& e : fs::recursive_directory_iterator(d.p))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos)
            << c.what << ": temporary left: " << e.path();
}

INSTANTIATE_TEST_SUITE_P(Table, OutputFileFailures, ::testing::ValuesIn(kFailures));

// A durable output ends up whole with the permissions asked for whatever the umask (or
// those of the file it replaces when none are asked), and fails like any other.
TEST(OutputFile, DurableOutputsGetTheirPermissionsAndFailCleanly) {
    struct Case {
        const char* what;
        unsigned mode;        // asked for; 0: none
        unsigned existing;    // the file replaced has these; 0: no file yet
        unsigned expected;    // what the file has after the commit
        size_t bytes;         // written; past the size limit fails
    };
    const Case cases[] = {
        {"new, 0644 under umask 077", 0644, 0, 0644, 1000},
        {"replacing a 0600 file, 0644 asked", 0644, 0600, 0644, 1000},
        {"replacing a 0640 file, none asked", 0, 0640, 0640, 1000},
        {"past the size limit", 0644, 0600, 0600, 400000},
    };
    const mode_t umaskBefore = ::umask(077);
    for (const Case& c : cases) {
        Dir d;
        const std::string path = d.file("entry.zst");
        if (c.existing) {
            put(path, "the old contents");
            fs::permissions(path, fs::perms(c.existing));
        }
        std::string message;
        {
            FileSizeLimit limit(64 * 1024);
            auto f = OutputFile::create(path, {.durable = true, .mode = c.mode});
            ASSERT_TRUE(f.ok()) << c.what << ": " << f.error().message();
            f->write(ramp(c.bytes));
            auto r = f->commit();
            if (!r) message = r.error().message();
        }
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
        if (c.bytes > 64 * 1024) {
            EXPECT_EQ(message, path + ": cannot write: File too large") << c.what;
            EXPECT_EQ(slurp(path), "the old contents") << c.what;
        } else {
            EXPECT_EQ(message, "") << c.what;
            EXPECT_EQ(slurp(path), ramp(c.bytes)) << c.what;
        }
        EXPECT_EQ(d.others({"entry.zst"}), std::vector<std::string>{}) << c.what;
    }
    ::umask(umaskBefore);
}

// A process that died may have left a temporary under the name this one would use next
// (its pid reused): it is stepped over, not opened, and left to whoever cleans up.
TEST(OutputFile, ATemporaryLeftUnderTheNextNameIsSteppedOver) {
    Dir d;
    const std::string path = d.file("song.json");
    std::string first;
    {
        auto f = OutputFile::create(path);
        ASSERT_TRUE(f.ok());
        const auto names = d.others({});
        ASSERT_EQ(names.size(), 1u);
        first = names.front(); // song.json.part<pid>_<n>
    }
    const size_t sep = first.rfind('_');
    ASSERT_NE(sep, std::string::npos) << first;
    const unsigned long n = std::stoul(first.substr(sep + 1));
    std::vector<std::string> left;
    for (unsigned long k = n + 1; k <= n + 3; ++k) {
        left.push_back(first.substr(0, sep + 1) + std::to_string(k));
        put(d.file(left.back()), "a dead writer's half");
    }
    auto f = OutputFile::create(path);
    ASSERT_TRUE(f.ok()) << f.error().message();
    f->write("whole");
    ASSERT_TRUE(f->commit().ok());
    EXPECT_EQ(slurp(path), "whole");
    for (const std::string& name : left) EXPECT_EQ(slurp(d.file(name)), "a dead writer's half") << name;
}

// Text that does not compress to nothing, different for each seed.
std::string numbers(size_t n, uint32_t seed) {
    std::string s;
    uint32_t x = seed;
    while (s.size() < n) {
        x = x * 1664525u + 1013904223u;
        s += std::to_string(s.size()) + ":" + std::to_string(x >> 8) + ",";
    }
    s.resize(n);
    return s;
}

TEST(CompressWriter, WrittenInPiecesReadsBackWhole) {
    Dir d;
    const std::string path = d.file("x.zst");
    const std::string all = numbers(700000, 1);
    {
        auto f = OutputFile::create(path);
        ASSERT_TRUE(f.ok());
        CompressWriter z(*f);
        for (size_t at = 0; at < all.size(); at += 77777) ASSERT_TRUE(z.write(std::string_view(all).substr(at, 77777)));
        ASSERT_TRUE(z.finish());
        ASSERT_TRUE(f->commit().ok());
    }
    const std::string stored = slurp(path);
    EXPECT_TRUE(isCompressed(stored));
    EXPECT_LT(stored.size(), all.size());
    auto back = decompress(stored, path);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(*back, all);
    EXPECT_EQ(d.others({"x.zst"}), std::vector<std::string>{});
}

// A full disk mid-stream: the writer stops, the commit names the target and the reason,
// and the folder holds nothing new.
TEST(CompressWriter, AStreamCutByAFullDiskLeavesNothing) {
    Dir d;
    const std::string path = d.file("x.zst");
    std::string message;
    {
        FileSizeLimit limit(32 * 1024);
        auto f = OutputFile::create(path, {.durable = true, .mode = 0644});
        ASSERT_TRUE(f.ok());
        CompressWriter z(*f);
        bool ok = true;
        for (uint32_t i = 0; i < 40 && ok; ++i) ok = z.write(numbers(100000, i));
        if (ok) ok = z.finish();
        EXPECT_FALSE(ok) << "a cut stream was written as whole";
        auto c = f->commit();
        ASSERT_FALSE(c.ok());
        message = c.error().message();
    }
    EXPECT_EQ(message, path + ": cannot write: File too large");
    EXPECT_EQ(d.others({}), std::vector<std::string>{});
}

TEST(OutputFile, DevicesAreWrittenInPlace) {
    auto f = OutputFile::create("/dev/null");
    ASSERT_TRUE(f.ok());
    // Renaming a finished temporary over a device would replace the device node with an ordinary
    // file, so the bytes go straight to it.
    EXPECT_TRUE(f->inPlace());
    f->write(ramp(100000));
    EXPECT_TRUE(f->commit().ok());
    EXPECT_TRUE(fs::exists("/dev/null"));
}

} // namespace
