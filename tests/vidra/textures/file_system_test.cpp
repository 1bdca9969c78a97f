// The pack file systems: zip packs made by the zip tool and by the fixture
// writer (subdirectory prefix, backslash names, methods, damaged entries),
// directory packs (walks, reads, canonical names) and the confinement of every
// path to the pack.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "pack_fixtures.hpp"
#include "support/scratch_dir.hpp"
#include "textures/file_system.hpp"

using namespace Vidra;
using namespace pack_fixtures;
namespace fs = std::filesystem;

namespace {

// Writes zip archives and directory trees to disk, opens them through the common FileSystem
// interface and compares what comes out. walk() and loadText() serve both kinds: the first gathers
// the names an iteration yields, in a set that folds duplicates, and the second asks getSize() for
// the length and then load() for exactly that many bytes. Names in a zip pack act as plain keys,
// while paths in a directory pack are resolved on the host, so the two kinds differ on unknown
// names, links and steps back. They also differ on buffers shorter than the file.
std::set<std::string> walk(FileSystem& fileSystem) {
    std::set<std::string> names;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        names.insert(*it);
    }
    return names;
}

// A failed load becomes a marker text, so a comparison reports it like any other wrong content.
// For an unknown name getSize() gives 0 and the load is tried with an empty buffer.
std::string loadText(FileSystem& fileSystem, const std::string& path) {
    std::string out(fileSystem.getSize(path), '\0');
    if (!fileSystem.load(path, reinterpret_cast<uint8_t*>(out.data()), out.size())) {
        return "<failed>";
    }
    return out;
}

TEST(FileSystemZip, ZipToolPacksShowOnlyTheirSubdirectoryStoredOrDeflated) {
    test_support::ScratchDir dir;
    const std::string image(3000, 'x');  // compressible, so -9 really deflates
    writeFile(dir.path() / "tree/textures/a/b.dds", image);
    writeFile(dir.path() / "tree/textures/c.png", "png bytes");
    writeFile(dir.path() / "tree/readme.txt", "read me");
    // The tool stores with -0 and deflates with -9, so the same checks cover both ways of reading.
    for (const char* options : {"-0", "-9"}) {
        SCOPED_TRACE(options);
        const fs::path archive = dir.path() / (std::string("pack") + options + ".vzp");
        ASSERT_TRUE(zipTool(dir.path() / "tree", archive, options, "textures readme.txt"));
        auto zip = FileSystemZip::create(archive, "textures");
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(walk(*zip), (std::set<std::string>{"a/b.dds", "c.png"}));
        EXPECT_FALSE(zip->exists("readme.txt"));
        // Names are relative to the chosen subdirectory, so the full archive name is no longer
        // found.
        EXPECT_FALSE(zip->exists("textures/a/b.dds"));
        EXPECT_EQ(zip->getSize("a/b.dds"), image.size());
        EXPECT_EQ(loadText(*zip, "a/b.dds"), image);
        EXPECT_EQ(loadText(*zip, "c.png"), "png bytes");
        // This name has the wrong case and isn't in the pack, yet it comes back as given. A
        // directory pack answers an unknown name with an empty string.
        EXPECT_EQ(zip->makeCanonical("A/B.dds"), "A/B.dds") << "unchanged, found or not";

        // An empty prefix opens the whole archive. The expected names are files only, with no
        // entries for directories.
        auto whole = FileSystemZip::create(archive, "");
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(walk(*whole), (std::set<std::string>{"textures/a/b.dds", "textures/c.png", "readme.txt"}));
        EXPECT_EQ(loadText(*whole, "readme.txt"), "read me");
    }
}

TEST(FileSystemZip, NamesMethodsAndZstandardFromTheFixtureWriter) {
    test_support::ScratchDir dir;
    const std::string text = std::string(5000, 'z') + "tail";
    const fs::path archive = dir.path() / "p.vzp";
    ZipEntry lzma = stored("lzma.dds", "whatever");
    // An entry with an unsupported method is hidden altogether instead of failing at load: below,
    // it neither exists nor has a size.
    lzma.method = 14;
    writeZip(archive, {stored("a\\b.png", "backslashed"), zstandard("z.dds", text), deflated("d.png", text), lzma,
                       stored("dup.png", "first"), stored("dup.png", "second")});
    auto zip = FileSystemZip::create(archive, "");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(walk(*zip), (std::set<std::string>{"a/b.png", "z.dds", "d.png", "dup.png"}));
    EXPECT_EQ(loadText(*zip, "a/b.png"), "backslashed");
    // Backslashes are turned into slashes in the archive's names, not in the name asked for.
    EXPECT_FALSE(zip->exists("a\\b.png"));
    EXPECT_EQ(loadText(*zip, "z.dds"), text);
    EXPECT_EQ(loadText(*zip, "d.png"), text);
    EXPECT_FALSE(zip->exists("lzma.dds"));
    EXPECT_EQ(zip->getSize("lzma.dds"), 0u);
    EXPECT_EQ(loadText(*zip, "dup.png"), "second") << "a later record replaces an earlier one";
}

TEST(FileSystemZip, DamagedEntriesFailToLoadAndWriteNothingPastTheBuffer) {
    test_support::ScratchDir dir;
    const std::string text = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* what;
        ZipEntry entry;
        bool damagedHeader;
        uint64_t bufferSize;  // 0: the recorded size
    };
    // The text is 32 bytes long. Recording 33 leaves the decoder one byte short of the claim;
    // recording 31, as for longDeflate, makes it produce one byte more than the buffer takes.
    ZipEntry shortZstd = zstandard("e", text);
    shortZstd.uncompressedSize += 1;
    ZipEntry shortDeflate = deflated("e", text);
    shortDeflate.uncompressedSize += 1;
    ZipEntry longDeflate = deflated("e", text);
    longDeflate.uncompressedSize -= 1;
    // Stored data is a plain copy, so the two recorded sizes have to agree; here 32 bytes stand
    // against 31.
    ZipEntry unequalStored = stored("e", text);
    unequalStored.uncompressedSize -= 1;
    ZipEntry truncatedData = stored("e", text);
    truncatedData.data.resize(4);  // the recorded sizes claim more than is there
    truncatedData.uncompressedSize = 4000;
    const std::vector<Case> cases = {
        {"buffer one byte short", stored("e", text), false, text.size() - 1},
        {"local header signature", stored("e", text), true, 0},
        {"Zstandard gives fewer bytes", shortZstd, false, 0},
        {"Deflate gives fewer bytes", shortDeflate, false, 0},
        {"Deflate gives more bytes", longDeflate, false, 0},
        {"stored with unequal sizes", unequalStored, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = dir.path() / "damaged.vzp";
        // The last argument picks the entry whose local header gets damaged: 0 is the only entry,
        // and -1 is none.
        writeZip(archive, {c.entry}, c.damagedHeader ? 0 : -1);
        auto zip = FileSystemZip::create(archive, "");
        ASSERT_NE(zip, nullptr);
        // The damage doesn't show until load(), so the entry is still listed.
        EXPECT_TRUE(zip->exists("e"));
        const uint64_t size = c.bufferSize != 0 ? c.bufferSize : zip->getSize("e");
        // The 16 bytes beyond the size passed to load() are a guard. The text is ASCII and holds
        // no 0xA5, so a decoded byte written there would show.
        std::vector<uint8_t> buffer(size + 16, 0xA5);
        EXPECT_FALSE(zip->load("e", buffer.data(), size));
        EXPECT_TRUE(std::all_of(buffer.begin() + ptrdiff_t(size), buffer.end(), [](uint8_t b) { return b == 0xA5; }));
        // A buffer that is too small must be refused before anything is copied. In the other cases
        // bytes within the size may have been written before the failure, so just the guard is
        // checked.
        if (c.bufferSize != 0) {
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xA5; }))
                << "nothing written";
        }
    }
    // Data that would run past the end of the file: the archive ends early.
    std::string bytes = zipBytes({truncatedData});
    const fs::path archive = dir.path() / "truncated.vzp";
    writeFile(archive, bytes);
    auto zip = FileSystemZip::create(archive, "");
    // The pack may be refused on opening or the entry on loading; either outcome is accepted.
    if (zip != nullptr) {
        std::vector<uint8_t> buffer(4000);
        EXPECT_FALSE(zip->load("e", buffer.data(), buffer.size()));
    }
}

TEST(FileSystemZip, UnopenablePacksAreRefusedWithTheMappingStepsText) {
    test_support::ScratchDir dir;
    writeFile(dir.path() / "empty.vzp", "");
    writeFile(dir.path() / "text.vzp", "this is no zip archive at all");
    struct Case {
        fs::path path;
        std::string message;
    };
    // Error 22 is EINVAL, which Linux gives for mapping a file of length zero. A file that maps
    // but is no zip archive is refused without a message.
    const std::vector<Case> cases = {
        {dir.path() / "missing.vzp", "CreateFileW for " + (dir.path() / "missing.vzp").string() + " failed with error 2.\n"},
        {dir.path() / "empty.vzp", "CreateFileMappingW failed with error 22.\n"},
        {dir.path() / "text.vzp", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        testing::internal::CaptureStderr();
        EXPECT_EQ(FileSystemZip::create(c.path, ""), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

TEST(FileSystemZip, EntryNamesNeverReachTheHostFileSystem) {
    test_support::ScratchDir dir;
    writeFile(dir.path() / "escape.png", "host file");
    // The archive sits one level down, so ../escape.png taken as a path beside it would be the
    // host file written above. The different contents tell which of the two was read.
    const fs::path archive = dir.path() / "pack/p.vzp";
    writeZip(archive, {stored("../escape.png", "archived"), stored("/tmp/abs.png", "absolute"),
                       stored("../written.png", "must not appear")});
    auto zip = FileSystemZip::create(archive, "");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(loadText(*zip, "../escape.png"), "archived");
    EXPECT_EQ(loadText(*zip, "/tmp/abs.png"), "absolute");
    for (const std::string& name : walk(*zip)) {
        // The text is dropped; the loads are run to see that they neither change escape.png nor
        // create written.png.
        loadText(*zip, name);
    }
    EXPECT_EQ(readFile(dir.path() / "escape.png"), "host file");
    EXPECT_FALSE(fs::exists(dir.path() / "written.png"));
    // Steps back in an entry name aren't stripped, so the bare file name finds nothing.
    EXPECT_FALSE(zip->exists("escape.png"));
}

TEST(FileSystemDirectory, WalksRegularFilesOfEverySubdirectoryAndReads) {
    test_support::ScratchDir dir;
    const fs::path root = dir.path() / "pack";
    writeFile(root / "a.png", "aaaa");
    writeFile(root / "Tex/A.dds", "dds");
    writeFile(root / "deep/er/c.png", "c");
    // An empty directory adds no name to the walk, and it serves as a pack without files at the
    // end of the test.
    fs::create_directories(root / "emptydir");
    FileSystemDirectory directory(root);
    EXPECT_EQ(walk(directory), (std::set<std::string>{"a.png", "Tex/A.dds", "deep/er/c.png"}));
    EXPECT_EQ(loadText(directory, "Tex/A.dds"), "dds");
    EXPECT_EQ(directory.makeCanonical("Tex/A.dds"), "Tex/A.dds");
    EXPECT_EQ(directory.makeCanonical("tex/a.dds"), "") << "case is kept on this host";
    // Steps within the path are resolved, so different spellings of one file come out under one
    // name.
    EXPECT_EQ(directory.makeCanonical("deep/./er/../er/c.png"), "deep/er/c.png");
    EXPECT_EQ(directory.getSize("missing.png"), 0u);
    EXPECT_FALSE(directory.exists(""));
    EXPECT_FALSE(directory.exists("missing.png"));
    // A directory counts as existing here, although walk() doesn't list it.
    EXPECT_TRUE(directory.exists("deep/er"));
    // Unlike a zip pack, a directory pack accepts a buffer shorter than the file. It also accepts
    // a longer one, so success doesn't mean that the buffer was filled.
    uint8_t two[2] = {};
    EXPECT_TRUE(directory.load("a.png", two, 2)) << "reads only what the buffer holds";
    std::vector<uint8_t> longer(10, 0);
    EXPECT_TRUE(directory.load("a.png", longer.data(), longer.size())) << "a shorter file still loads";
    EXPECT_FALSE(directory.load("missing.png", longer.data(), longer.size()));

    FileSystemDirectory empty(root / "emptydir");
    EXPECT_TRUE(empty.begin() == empty.end());
}

TEST(FileSystemDirectory, PathsThatLeaveThePackReadNothing) {
    test_support::ScratchDir dir;
    const fs::path root = dir.path() / "pack";
    writeFile(root / "inside.png", "inside");
    writeFile(root / "sub/x.png", "x");
    writeFile(dir.path() / "outside.png", "secret");
    writeFile(dir.path() / "outdir/y.png", "secret too");
    // The link's own name lies inside the pack and holds no step back, so checking the text of a
    // path isn't enough: links have to be resolved before the result is compared with the root.
    // The directory link below tests the same for a parent in the middle of a path.
    fs::create_symlink(dir.path() / "outside.png", root / "link.png");
    fs::create_directory_symlink(dir.path() / "outdir", root / "linkdir");
    fs::create_symlink(root / "inside.png", root / "innerlink.png");
    // The operator / of fs::path drops its left side when the right side is absolute, so a plain
    // join with the root would lead straight to this file.
    const std::string absolute = (dir.path() / "outside.png").string();
    FileSystemDirectory directory(root);
    for (const std::string& path : {std::string("../outside.png"), std::string("sub/../../outside.png"), absolute,
                                    std::string("link.png"), std::string("linkdir/y.png"), std::string("..")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(directory.getSize(path), 0u);
        EXPECT_FALSE(directory.exists(path));
        EXPECT_EQ(directory.makeCanonical(path), "");
        std::vector<uint8_t> buffer(16, 0);
        EXPECT_FALSE(directory.load(path, buffer.data(), buffer.size()));
        EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0));
    }
    EXPECT_EQ(loadText(directory, "sub/../inside.png"), "inside") << "a step back that stays inside is fine";
    EXPECT_EQ(loadText(directory, "innerlink.png"), "inside") << "links inside the pack are followed";
    // The canonical name is that of the target, so a link and its file share one name.
    EXPECT_EQ(directory.makeCanonical("innerlink.png"), "inside.png");
}

}  // namespace
