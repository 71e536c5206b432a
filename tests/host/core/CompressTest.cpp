// Compressing into an output file: what is read back is what was written, and a stream
// that cannot be written whole leaves no file and no temporary behind.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "host/core/Compress.h"
#include "host/core/OutputFile.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Text that does not compress to nothing: a counting ramp with noise in it.
std::string text(size_t n, uint32_t seed = 12345) {
    std::string s;
    uint32_t x = seed;
    while (s.size() < n) {
        x = x * 1664525u + 1013904223u;
        s += std::to_string(s.size()) + ":" + std::to_string(x >> 8) + ",";
    }
    s.resize(n);
    return s;
}

struct Folder {
    fs::path p = fs::temp_directory_path() / ("bs_compress_" + std::to_string(::getpid()));
    Folder() {
        fs::remove_all(p);
        fs::create_directories(p);
    }
    ~Folder() { fs::remove_all(p); }
    size_t count() const { return size_t(std::distance(fs::directory_iterator(p), fs::directory_iterator())); }
};

TEST(CompressWriter, WrittenInPiecesReadsBackWhole) {
    Folder d;
    const std::string path = (d.p / "x.zst").string();
    const std::string all = text(700000);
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
    EXPECT_EQ(d.count(), 1u);
}

// A full disk (a file-size limit stands in) mid-stream: the writer stops, the commit
// names the target and the reason, and the folder holds what it held before.
TEST(CompressWriter, AStreamCutByAFullDiskLeavesNothing) {
    Folder d;
    const std::string path = (d.p / "x.zst").string();
    std::string message;
    {
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit r = before;
        r.rlim_cur = 32 * 1024;
        setrlimit(RLIMIT_FSIZE, &r);
        {
            auto f = OutputFile::create(path, {.durable = true, .mode = 0644});
            ASSERT_TRUE(f.ok());
            CompressWriter z(*f);
            bool ok = true;
            for (int i = 0; i < 40 && ok; ++i) ok = z.write(text(100000, uint32_t(i)));
            if (ok) ok = z.finish();
            EXPECT_FALSE(ok) << "a cut stream was written as whole";
            auto c = f->commit();
            ASSERT_FALSE(c.ok());
            message = c.error().message();
        }
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
    }
    EXPECT_EQ(message, path + ": cannot write: File too large");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(d.count(), 0u);
}

} // namespace
