// Assets: resolved through the search paths in order, shared while in use, and a
// missing file is one error line and a usable (empty) result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "host/core/Asset.h"
#include "host/core/Log.h"

namespace fs = std::filesystem;

namespace {
// Gives each test two search folders on disk. The search paths are shared by the whole process, so
// they are saved before being replaced and put back afterwards. The process id in the folder name
// keeps test processes running at once apart.
class AssetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("bs_asset_test_" + std::to_string(::getpid()));
        fs::create_directories(root / "first");
        fs::create_directories(root / "second");
        write(root / "second" / "a.txt", "from second");
        write(root / "first" / "b.txt", "from first");
        // b.txt exists in both folders, so the text that loads shows which folder won.
        write(root / "second" / "b.txt", "shadowed");
        saved = Assets::searchPaths();
        Assets::setSearchPaths({(root / "first").string(), (root / "second").string()});
    }
    void TearDown() override {
        Assets::setSearchPaths(saved);
        fs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on file before a
    // test loads it. An existing file is replaced.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    fs::path root;
    std::vector<std::string> saved;
};
} // namespace

TEST_F(AssetFiles, SearchPathsInOrder) {
    EXPECT_EQ(Assets::resolve("a.txt"), (root / "second" / "a.txt").string());
    EXPECT_EQ(Assets::resolve("b.txt"), (root / "first" / "b.txt").string());
    // A name found in no folder comes back unchanged, as does an absolute path.
    EXPECT_EQ(Assets::resolve("none.txt"), "none.txt");
    EXPECT_EQ(Assets::resolve("/abs/x.txt"), "/abs/x.txt");
    auto b = Assets::load<TextAsset>("b.txt");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->ok);
    EXPECT_EQ(b->text, "from first");
    // The path reported is the name asked for, not the resolved file.
    EXPECT_EQ(Assets::pathOf(b.get()), "b.txt");
}

TEST_F(AssetFiles, SharedWhileInUseReloadedAfter) {
    auto a1 = Assets::load<TextAsset>("a.txt");
    auto a2 = Assets::load<TextAsset>("a.txt");
    EXPECT_EQ(a1.get(), a2.get());
    // Both references must go before the file is rewritten and loaded again, since an asset still
    // in use is shared rather than reread.
    a1.reset();
    a2.reset();
    write(root / "second" / "a.txt", "changed");
    auto a3 = Assets::load<TextAsset>("a.txt");
    EXPECT_EQ(a3->text, "changed");
}

TEST_F(AssetFiles, MissingFileIsOneErrorAndAnEmptyText) {
    LogCapture log;
    auto m = Assets::load<TextAsset>("missing.txt");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->ok);
    EXPECT_TRUE(m->text.empty());
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains("missing.txt"));
    // A type without a loader yields null, unlike a missing file, which yields an object with ok
    // false.
    struct Unknown {};
    EXPECT_EQ(Assets::load<Unknown>("a.txt"), nullptr);
    EXPECT_EQ(log.count("no loader"), 1);
}
