// Texture packs in a running texture cache on the recording device: which
// sources load and which are editable, the texts of failed loads, database
// problems, saving through ".new" and ".old", the editing operations, and
// replacements bound by operation: stalled, preloaded, streamed newest first.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "running_cache_fixture.hpp"
#include "textures/stream_worker.hpp"

using namespace Vidra;
using namespace pack_fixtures;
namespace fs = std::filesystem;

namespace {

// Real threads run here: conditions are polled with a generous limit.
bool eventually(const std::function<bool()>& condition) {
    // The steady clock cannot be set back or forward, so a change of the system time neither cuts
    // the limit short nor stretches it. The condition runs with no lock held here, so it may take
    // the cache's mutexes itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the limit: if this thread slept past the deadline while the condition
    // came true, the wait still succeeds.
    return condition();
}

std::string hashText(uint64_t hash) { return TextureDatabase::hashToString(hash); }

// The helpers here lock the table mutex on their own, and it is a std::mutex, which one thread
// must not lock twice. A callback given to withPacks must therefore not call boundReplacement or
// withPacks again.
class PackLoadingTest : public RunningCacheTest {
protected:
    // Under the table mutex, what a test reads of the packs.
    template <typename F>
    auto withPacks(F f) {
        // The lock lasts until the callback's result has been made. The plain auto return type
        // yields a value, so a string or a number read this way is a copy, but a returned pointer
        // is used after the lock is gone.
        std::lock_guard<std::mutex> lock(cache->tableMutex);
        return f(cache->textureTable.packs);
    }

    // The hash leads to a slot number, and the slot number to the replacement. A null result means
    // either that no slot has this hash or that its slot shows no replacement; a test that must
    // tell these apart has to look at the table itself.
    CachedTexture* boundReplacement(uint64_t hash) {
        std::lock_guard<std::mutex> lock(cache->tableMutex);
        auto it = cache->textureTable.slotByHash.find(hash);
        return it == cache->textureTable.slotByHash.end() ? nullptr : cache->textureTable.replacements[it->second];
    }

    // The hash is handed over outright instead of being computed from texture bytes, so a test can
    // pick the same number that its JSON names.
    void request(uint64_t hash) { cache->queueUpload(hash, 1, nullptr, 0, 8, 8, 0, LoadTile(), false); }
};

TEST_F(PackLoadingTest, OnlyASingleFolderIsEditable) {
    const fs::path a = folder("a", "");
    const fs::path b = folder("b", "");
    writeFile(scratch.path() / "tree/x.png", "x");
    const fs::path zip = scratch.path() / "p.vzp";
    ASSERT_TRUE(zipTool(scratch.path() / "tree", zip, "-0", "x.png"));
    struct Case {
        const char* what;
        std::vector<ReplacementSource> sources;
        bool editable;
    };
    // The cases run one after the other on the same cache, so each load must also clear what the
    // last one left. If the containers merely grew, "one pack file" would show three sources after
    // "two folders" instead of one.
    const std::vector<Case> cases = {
        {"one folder", {{a, ""}}, true},
        {"two folders", {{a, ""}, {b, ""}}, false},
        {"one pack file", {{zip, ""}}, false},
        {"a pack file and a folder", {{zip, ""}, {a, ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cache->loadReplacementSources(c.sources));
        // These containers run in parallel: entry i of each belongs to source i of the list that
        // was loaded. Code that indexes one of them by a file system index relies on all of them
        // having the same length.
        withPacks([&](TexturePacks& packs) {
            EXPECT_EQ(packs.editable, c.editable);
            EXPECT_EQ(packs.fileSystems.size(), c.sources.size());
            EXPECT_EQ(packs.resolvedMaps.size(), c.sources.size());
            EXPECT_EQ(packs.requestedPaths.size(), c.sources.size());
            EXPECT_EQ(packs.waitingLoads.size(), c.sources.size());
            EXPECT_EQ(packs.sources.size(), c.sources.size());
            return 0;
        });
    }
    // The last case left the packs not editable, so this also shows the flag being switched on
    // again, here through the call that takes a single source.
    EXPECT_TRUE(cache->loadReplacementSource({a, ""}));
    EXPECT_TRUE(withPacks([](TexturePacks& packs) { return packs.editable; }));
}

TEST_F(PackLoadingTest, ASourceThatFailsLoadsNothingWithItsText) {
    const fs::path good = folder("good", R"({"textures": [{"path": "", "hashes": {"vidra": "01"}}]})");
    writeFile(scratch.path() / "text.vzp", "no zip here");
    writeFile(scratch.path() / "empty.vzp", "");
    struct Case {
        const char* what;
        std::vector<ReplacementSource> sources;
        std::string message;
    };
    // In two cases the good folder comes first, so a source before the bad one is fine and must
    // still be dropped with it: a load takes all of its sources or none. The empty pack file gives
    // two lines, one for the mapping that fails and one for the pack as a whole.
    const std::vector<Case> cases = {
        {"missing second source",
         {{good, ""}, {scratch.path() / "missing", ""}},
         "Failed to identify what type of filesystem the path is.\n"},
        {"not a zip", {{scratch.path() / "text.vzp", ""}}, "Failed to load file system as a pack for replacements.\n"},
        {"empty pack file",
         {{good, ""}, {scratch.path() / "empty.vzp", ""}},
         "CreateFileMappingW failed with error 22.\nFailed to load file system as a pack for replacements.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A working pack is loaded before each failure. The empty containers checked below
        // therefore show that a failed load also removes the previous pack and does not fall back
        // to it.
        ASSERT_TRUE(cache->loadReplacementSource({good, ""}));
        // The capture starts after the good load, so the exact comparison below sees the text of
        // the failing load alone.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cache->loadReplacementSources(c.sources));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        withPacks([&](TexturePacks& packs) {
            EXPECT_TRUE(packs.fileSystems.empty());
            EXPECT_TRUE(packs.resolvedMaps.empty());
            EXPECT_FALSE(packs.editable);
            EXPECT_FALSE(packs.replacementExists(1));
            return 0;
        });
    }
    EXPECT_FALSE(cache->saveDatabase()) << "nothing editable after a failed load";
}

TEST_F(PackLoadingTest, DatabaseProblemsLeaveThePackLoadedWithoutReplacements) {
    const fs::path broken = folder("broken", R"({"textures": [)");
    writeFile(broken / "a.png", "a");
    // A low-mip cache with one 4 x 4 RGBA8 image, read although the database is not.
    std::string lowMip;
    put32(lowMip, 0x434D4F4C);
    put32(lowMip, 0);
    put32(lowMip, 4);
    put32(lowMip, 4);
    put32(lowMip, 28);
    put32(lowMip, 1);
    put32(lowMip, 5);
    // This is the size of the image bytes appended below, and it equals four rows of 256 bytes.
    // The same 1024 is what the packs must count as used and cached memory after the load.
    put32(lowMip, 1024);
    put32(lowMip, 256);
    lowMip += "a.png";
    // Nine 32-bit words take 36 bytes and the name five more, 41 in all. The padding brings that
    // to 512, and the 1024 image bytes follow from there.
    lowMip.resize(512, '\0');
    lowMip += std::string(1024, '\x7f');
    writeFile(broken / "vidra-low-mip-cache.bin", lowMip);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cache->loadReplacementSource({broken, ""}));
    const std::string message = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test. The rest of the message is the JSON library's own wording and is left open.
    EXPECT_EQ(message.rfind("JSON parsing error: ", 0), 0u) << message;
    EXPECT_EQ(message.back(), '\n');
    withPacks([](TexturePacks& packs) {
        EXPECT_EQ(packs.fileSystems.size(), 1u);
        EXPECT_TRUE(packs.resolvedMaps[0].empty());
        // Version 0 marks a source whose database gave nothing to use. The source keeps its place
        // in the parallel containers, and its other files, such as the low-mip cache, still count.
        EXPECT_EQ(packs.fileSystemHashVersions[0], 0u);
        EXPECT_EQ(packs.lowMipTextures.count("a.png"), 1u);
        EXPECT_EQ(packs.usedBytes, 1024u);
        EXPECT_EQ(packs.cachedBytes, 1024u);
        return 0;
    });

    // This pack differs from the working ones in its hash version. Its entry and its file are in
    // order, so an empty resolved map can only come from the version being refused.
    const fs::path future = folder("future", R"({"configuration": {"hashVersion": 6},
        "textures": [{"path": "a", "hashes": {"vidra": "01"}}]})");
    writeFile(future / "a.png", "a");
    const fs::path bare = folder("bare", "");
    const fs::path two = folder("two", R"({"configuration": {"hashVersion": 2},
        "textures": [{"path": "a", "hashes": {"vidra": "02"}}]})");
    writeFile(two / "a.png", "a");
    const fs::path five = folder("five", R"({"textures": [{"path": "a", "hashes": {"vidra": "05"}}]})");
    writeFile(five / "a.png", "a");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cache->loadReplacementSources({{five, ""}, {future, ""}, {bare, ""}, {two, ""}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a newer hash version is ignored silently";
    withPacks([](TexturePacks& packs) {
        // In the order of the sources: "five" has no configuration and gets 5, "future" asks for 6
        // and is ignored, "bare" has no database, and "two" states 2. The versions in use are then
        // 2 and 5, in ascending order and without the zeros.
        EXPECT_EQ(packs.fileSystemHashVersions, (std::vector<uint32_t>{5, 0, 0, 2}));
        EXPECT_EQ(packs.hashVersionsInUse, (std::vector<uint32_t>{2, 5}));
        EXPECT_TRUE(packs.resolvedMaps[1].empty());
        EXPECT_TRUE(packs.resolvedMaps[2].empty());
        // The database names the file without its extension, and the resolved record holds the
        // name found in the folder, "a.png". The file system index in the next check is the
        // position of the source in the list.
        EXPECT_EQ(packs.resolvedMaps[3].at(2).relativePath, "a.png");
        EXPECT_EQ(packs.resolvedMaps[0].at(5).fileSystemIndex, 0u);
        EXPECT_EQ(packs.usedBytes, 0u) << "the earlier pack's low-mip image went with it";
        return 0;
    });
}

// Sizes a file or a zip record claims for nothing: a sparse file, and a
// zip64 record in a pack of a few hundred bytes.
TEST_F(PackLoadingTest, FilesClaimingHugeSizesAreRefusedByNameAndTheRestStillWorks) {
    // 64 shifted left by 30 is 68719476736, the number the messages below must show. It is far
    // above every limit, and it does not fit in 32 bits, so a size cut to 32 bits would come out
    // as 0 and slip under them.
    constexpr uint64_t claimed = uint64_t(64) << 30;
    const fs::path loose = folder("loose", R"({"textures": [{"path": "big", "hashes": {"vidra": "81"}},
        {"path": "good", "hashes": {"vidra": "82"}}]})");
    writeFile(loose / "big.png", "PNG");
    fs::resize_file(loose / "big.png", claimed);
    png(loose / "good.png", 4, 4);
    const fs::path zipped = scratch.path() / "zipped.vzp";
    // This pack stalls while the loose folder streams by default, so the two oversized images are
    // refused on two different ways of reading.
    const std::string database = R"({"configuration": {"defaultOperation": "stall"},
        "textures": [{"path": "huge", "hashes": {"vidra": "91"}}]})";
    ZipEntry huge = stored("huge.png", "PNG");
    // The entry holds three bytes, and only the size in its record is raised. The check of the
    // file size below makes sure the pack stays tiny, so that the number is a mere claim.
    huge.uncompressedSize = claimed;
    writeZip(zipped, {stored("vidra.json", database), huge});
    ASSERT_LT(fs::file_size(zipped), 600u);
    const fs::path hugeFiles = folder("hugefiles", "");
    for (const char* name : {"vidra.json", "vidra-low-mip-cache.bin"}) {
        writeFile(hugeFiles / name, "{");
        fs::resize_file(hugeFiles / name, claimed);
    }

    testing::internal::CaptureStderr();
    // The folder with the oversized database and low-mip cache comes first. The load must still
    // succeed and go on to the other two sources.
    ASSERT_TRUE(cache->loadReplacementSources({{hugeFiles, ""}, {loose, ""}, {zipped, ""}}));
    request(0x81);
    request(0x82);
    request(0x91);
    // An empty upload queue settles the stalled image only. The streamed ones arrive later from
    // another thread, which is why the next two results are polled.
    cache->waitForUploadQueueEmpty();
    const bool bound = eventually([&] { return boundReplacement(0x82) != nullptr; });
    // The two loose images are streamed and the zipped one is stalled, so the count ends at 2,
    // with the refused read included. Waiting for good.png alone is not enough: newer requests are
    // read first, so it can be bound before big.png has been looked at, and its line would be
    // missing from the capture.
    const bool bothRead = eventually([&] {
        std::lock_guard<std::mutex> lock(cache->statisticsMutex);
        return cache->streamCount == 2;
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bound);
    EXPECT_TRUE(bothRead);
    EXPECT_EQ(boundReplacement(0x81), nullptr);
    EXPECT_EQ(boundReplacement(0x91), nullptr);
    const struct {
        const char* name;
        const char* limit;
    } refused[] = {
        {"vidra.json", "67108864-byte limit for a texture database"},
        {"vidra-low-mip-cache.bin", "134217728-byte limit for a low mip cache"},
        {"big.png", "134217728-byte limit for a texture image"},
        {"huge.png", "134217728-byte limit for a texture image"},
    };
    // Each line is searched for in the whole text because the refusals come from different threads
    // in no fixed order. The limits are 64 MiB for a database and 128 MiB for the other two kinds.
    for (const auto& r : refused) {
        const std::string line = std::string("Texture pack file ") + r.name + " is 68719476736 bytes, over the " +
                                 r.limit + "; it is not read.\n";
        EXPECT_NE(err.find(line), std::string::npos) << line << "in:\n" << err;
    }

    // The debugger's replacement from a file reads through the same bound.
    ASSERT_TRUE(cache->loadReplacementSource({loose, ""}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->replaceTextureFromFile(0x83, "big.png", TextureShift::None));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Texture pack file big.png is 68719476736 bytes"),
              std::string::npos);
}

TEST_F(PackLoadingTest, SavingKeepsThePreviousDatabaseAsOld) {
    const std::string original = R"({"textures": [{"path": "a", "hashes": {"vidra": "0a"}}]})";
    const fs::path pack = folder("pack", original);
    // An ".old" from some earlier save is already there. The save must replace it, so afterwards
    // it holds the text loaded here and not "older still".
    writeFile(pack / "vidra.json.old", "older still");
    writeFile(pack / "a.png", "a");
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    // The hash text "0a" is the number 0xa. The edit makes the saved text differ from the
    // original, so the checks can tell the new database from the one kept as ".old".
    cache->setTextureShift(0xa, TextureShift::None);
    ASSERT_TRUE(cache->saveDatabase());
    EXPECT_EQ(readFile(pack / "vidra.json.old"), original);
    EXPECT_FALSE(fs::exists(pack / "vidra.json.new"));
    const std::string saved = readFile(pack / "vidra.json");
    // The file must match the database in memory byte for byte: indented by four spaces and closed
    // with a newline. The parse below then shows that the edited shift is in it.
    EXPECT_EQ(saved, withPacks([](TexturePacks& packs) { return packs.database.toJson().dump(4) + "\n"; }));
    EXPECT_EQ(nlohmann::json::parse(saved)["textures"][0]["shift"], "none");

    // A folder without "vidra.json": a save makes the first one, with no ".old".
    const fs::path fresh = folder("fresh", "");
    ASSERT_TRUE(cache->loadReplacementSource({fresh, ""}));
    ASSERT_TRUE(cache->saveDatabase());
    EXPECT_FALSE(fs::exists(fresh / "vidra.json.old"));
    EXPECT_TRUE(nlohmann::json::parse(readFile(fresh / "vidra.json"))["textures"].empty())
        << "an editable load without a database starts from an empty one, never the previous pack's";
}

TEST_F(PackLoadingTest, ASaveStoppedBeforeItsLastRenameIsReadBack) {
    const std::string fromNew = R"({"textures": [{"path": "a", "hashes": {"vidra": "a1"}}]})";
    const std::string fromOld = R"({"textures": [{"path": "a", "hashes": {"vidra": "a2"}}]})";
    // The first 30 characters end inside the key "hashes", so this text does not parse, as after a
    // write that was cut off.
    const std::string cutOff = fromNew.substr(0, 30);
    // The pointers refer to the strings above, which must outlive this table. The two texts differ
    // only in their hash, a1 or a2, and that is how a case shows which file was read.
    const struct {
        const char* what;
        const char* newText;  // nullptr: no such file
        const char* oldText;
        uint64_t hash;        // the hash the read database gives; 0 for none
        const char* message;
    } cases[] = {
        {"both whole", fromNew.c_str(), fromOld.c_str(), 0xa1,
         "vidra.json is missing; the database is read from vidra.json.new, left by a save that did not finish.\n"},
        {"new cut off", cutOff.c_str(), fromOld.c_str(), 0xa2,
         "vidra.json is missing; the database is read from vidra.json.old, left by a save that did not finish.\n"},
        {"only old", nullptr, fromOld.c_str(), 0xa2,
         "vidra.json is missing; the database is read from vidra.json.old, left by a save that did not finish.\n"},
        {"neither", nullptr, nullptr, 0, ""},
    };
    int n = 0;
    // The ".new" file is tried first, and ".old" is used when ".new" is absent or does not parse.
    // A cut-off ".new" gets no message of its own; the one line names the file that was read in
    // the end. With neither file the folder loads silently without replacements.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path pack = folder("stopped" + std::to_string(n++), "");
        writeFile(pack / "a.png", "a");
        if (c.newText != nullptr) writeFile(pack / "vidra.json.new", c.newText);
        if (c.oldText != nullptr) writeFile(pack / "vidra.json.old", c.oldText);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        withPacks([&](TexturePacks& packs) {
            EXPECT_EQ(packs.resolvedMaps[0].size(), c.hash != 0 ? 1u : 0u);
            if (c.hash != 0) {
                EXPECT_EQ(packs.resolvedMaps[0].count(c.hash), 1u);
                EXPECT_EQ(packs.database.getEntry(c.hash).path, "a") << "the editable database is the one read";
            }
            return 0;
        });
    }
}

TEST_F(PackLoadingTest, SavingWritesNothingUnlessOneFolderIsLoaded) {
    const fs::path a = folder("a", "{}");
    const fs::path b = folder("b", "{}");
    // Nothing has been loaded at this point, so the first refusal is for want of a pack and the
    // second for having two.
    EXPECT_FALSE(cache->saveDatabase());
    ASSERT_TRUE(cache->loadReplacementSources({{a, ""}, {b, ""}}));
    EXPECT_FALSE(cache->saveDatabase());
    for (const fs::path& dir : {a, b}) {
        EXPECT_EQ(readFile(dir / "vidra.json"), "{}");
        EXPECT_FALSE(fs::exists(dir / "vidra.json.new"));
        EXPECT_FALSE(fs::exists(dir / "vidra.json.old"));
    }
}

TEST_F(PackLoadingTest, AFailedRenameStopsTheSaveWithTheSystemsText) {
    const fs::path pack = folder("pack", "{}");
    // An ".old" that cannot be removed: a folder with something in it.
    writeFile(pack / "vidra.json.old/keep", "k");
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->saveDatabase());
    // The text is that of the system error for a folder that is not empty, built here the same way
    // so that it matches whatever wording the platform uses.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::error_code(ENOTEMPTY, std::generic_category()).message() + "\n");
    // The save writes ".new" and meets the ".old" it cannot clear before it moves the current
    // database. A failure at this step therefore leaves the old "vidra.json" in place and the new
    // text beside it.
    EXPECT_EQ(readFile(pack / "vidra.json"), "{}") << "the previous database is untouched";
    EXPECT_TRUE(fs::exists(pack / "vidra.json.new"));
}

// Without a texture thread the queued replacement loads stay where a test can read them.
class PackEditingTest : public testing::Test {
protected:
    test_support::ScratchDir scratch;
    TextureCache cache;

    void SetUp() override {
        // The slots exist before any pack is loaded, so a load has something to search for. Hash
        // 9, which the database of the test names, is left out on purpose of this list and has no
        // slot.
        for (uint64_t hash : {1, 2, 3}) {
            auto* texture = new CachedTexture();
            texture->width = texture->height = 8;
            cache.textureTable.add(hash, 0, texture);
        }
    }
    // Nothing takes loads off the queue here, so the count for a hash only grows. Each search that
    // finds a replacement adds one, and the tests read the number of searches from it.
    size_t queuedLoads(uint64_t hash) {
        std::lock_guard<std::mutex> lock(cache.uploadMutex);
        return size_t(std::count_if(cache.replacementLoads.begin(), cache.replacementLoads.end(),
                                    [&](const ResolvedReplacement& r) { return r.hash == hash; }));
    }
    // This reads the first source only and throws if the hash was not resolved there. The
    // reference points into the map, so it must not be kept across another load.
    const ResolvedReplacement& resolved(uint64_t hash) { return cache.textureTable.packs.resolvedMaps[0].at(hash); }
};

TEST_F(PackEditingTest, SettersChangeTheDatabaseAndSearchAgainOnlyWhereTheyMust) {
    const fs::path pack = scratch.path() / "pack";
    // Three kinds of entry: 1 names a file that exists, 2 names a file that is missing, and 9 has
    // no path at all. Only the first can be resolved and queue a load.
    writeFile(pack / "vidra.json", R"({"textures": [{"path": "a", "hashes": {"vidra": "1"}},
        {"path": "gone", "hashes": {"vidra": "2"}}, {"path": "", "hashes": {"vidra": "9"}}]})");
    writeFile(pack / "a.png", "a");
    ASSERT_TRUE(cache.loadReplacementSource({pack, ""}));
    EXPECT_EQ(queuedLoads(1), 1u) << "the load searched every slot";
    EXPECT_EQ(queuedLoads(2), 0u);
    EXPECT_EQ(resolved(1).operation, TextureOperation::Stream);

    const nlohmann::json before = cache.textureTable.packs.database.toJson();
    cache.setTextureShift(3, TextureShift::None);
    EXPECT_EQ(cache.textureTable.packs.database.toJson(), before) << "no entry, no change";

    cache.setTextureShift(2, TextureShift::None);
    EXPECT_EQ(cache.textureTable.packs.database.getEntry(2).shift, TextureShift::None);
    EXPECT_EQ(queuedLoads(2), 0u);
    EXPECT_EQ(queuedLoads(1), 1u) << "an entry without a resolved file searches nothing again";

    // A resolved record keeps two values: the one in effect and the one written in the entry. The
    // setter has to update both and then search again so that the slot picks up the change, which
    // brings the count from 1 to 2.
    cache.setTextureShift(1, TextureShift::None);
    EXPECT_EQ(resolved(1).shift, TextureShift::None);
    EXPECT_EQ(resolved(1).databaseShift, TextureShift::None);
    EXPECT_EQ(queuedLoads(1), 2u);

    // The entry itself says Auto, so the new default takes effect in the resolved record while the
    // database value stays Auto. If the default were written into the entry, a later change of the
    // default would no longer reach it.
    cache.setDefaultOperation(TextureOperation::Stall);
    EXPECT_EQ(resolved(1).operation, TextureOperation::Stall);
    EXPECT_EQ(resolved(1).databaseOperation, TextureOperation::Auto);
    EXPECT_EQ(queuedLoads(1), 3u);

    cache.setTextureOperation(1, TextureOperation::Preload);
    EXPECT_EQ(resolved(1).operation, TextureOperation::Preload);
    // The reverse case: the entry was given its own shift above, so a changed default must not
    // touch it.
    cache.setDefaultShift(TextureShift::Half);
    EXPECT_EQ(resolved(1).shift, TextureShift::None) << "set in the entry";

    // Entry 2 stays although its file is missing, because it has a path. Entry 9 has neither a
    // path nor a file and goes, which leaves two of three.
    cache.removeUnusedEntries();
    EXPECT_EQ(cache.textureTable.packs.database.textures.size(), 2u) << "the pathless entry without a file goes";
    // Asking for a hash that has no entry gives an empty entry, so the empty hash text shows that
    // 9 is gone.
    EXPECT_EQ(cache.textureTable.packs.database.getEntry(9).hashes.vidra, "");

    // Several sources: nothing is editable and the setters do nothing.
    const fs::path other = scratch.path() / "other";
    fs::create_directories(other);
    // The pack is read from disk again, and the edits above were never saved. That is why the
    // operation at the end is Stream once more and not Preload.
    ASSERT_TRUE(cache.loadReplacementSources({{pack, ""}, {other, ""}}));
    const nlohmann::json kept = cache.textureTable.packs.database.toJson();
    cache.setDefaultOperation(TextureOperation::Preload);
    cache.setTextureOperation(1, TextureOperation::Stall);
    EXPECT_EQ(cache.textureTable.packs.database.toJson(), kept);
    EXPECT_EQ(resolved(1).operation, TextureOperation::Stream);
}

TEST_F(PackLoadingTest, StalledReplacementsAreBoundInTheSamePass) {
    // The hash text is spliced in between two raw strings, so the database holds the same number
    // that is requested below.
    const fs::path pack = folder("pack", R"({"configuration": {"defaultOperation": "stall"},
        "textures": [{"path": "s", "hashes": {"vidra": ")" + hashText(0x51) + R"("}}]})");
    png(pack / "s.png", 16, 16);
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    request(0x51);
    // No polling is needed here: a stalled image is read and bound within the upload pass, so it
    // must be there once the queue is empty. A streamed image could not be checked this way.
    cache->waitForUploadQueueEmpty();
    CachedTexture* bound = boundReplacement(0x51);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->width, 16u);
    // The slot shows the very image the packs hold under source 0 and this path, and that one slot
    // accounts for the single reference.
    EXPECT_EQ(withPacks([](TexturePacks& p) { return p.getTexture(0, "s.png"); }), bound);
    EXPECT_EQ(withPacks([&](TexturePacks& p) { return p.referenceCount(bound); }), 1u);
}

TEST_F(PackLoadingTest, PreloadedImagesAreReadDuringTheLoadAndBoundWithoutAReference) {
    const fs::path pack = folder("pack", R"({"configuration": {"defaultOperation": "preload"},
        "textures": [{"path": "p", "hashes": {"vidra": "61"}}]})");
    png(pack / "p.png", 8, 4);
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    {
        // The count is read once, without polling, because the load itself must wait for preloaded
        // files. The lock is released before the polling below.
        std::lock_guard<std::mutex> lock(cache->statisticsMutex);
        EXPECT_EQ(cache->streamCount, 1u) << "read before the load returned";
    }
    // The file has been read by now, but the image may enter the packs a little later, so its
    // arrival is polled.
    ASSERT_TRUE(eventually([&] { return withPacks([](TexturePacks& p) { return p.getTexture(0, "p.png"); }) != nullptr; }));
    request(0x61);
    ASSERT_TRUE(eventually([&] { return boundReplacement(0x61) != nullptr; }));
    withPacks([&](TexturePacks& p) {
        CachedTexture* image = p.getTexture(0, "p.png");
        // A preloaded image counts as used from the start, whether or not a slot shows it. Used
        // and cached bytes are therefore equal, and the reference count stays 0 even though the
        // slot for 0x61 is bound to it.
        EXPECT_EQ(p.usedBytes, image->memorySize);
        EXPECT_EQ(p.cachedBytes, image->memorySize);
        EXPECT_EQ(p.referenceCount(image), 0u);
        EXPECT_TRUE(p.unreferenced.empty()) << "not pooled";
        return 0;
    });
}

TEST_F(PackLoadingTest, StreamedImagesAreRequestedOnceAndBoundToEveryWaitingSlot) {
    // Two hashes name the same file. The second request must find the path already asked for and
    // wait, so that one read serves both slots with one shared image.
    const fs::path pack = folder("pack", R"({"textures": [{"path": "s", "hashes": {"vidra": "71"}},
        {"path": "s", "hashes": {"vidra": "72"}}]})");
    png(pack / "s.png", 32, 32);
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    request(0x71);
    request(0x72);
    ASSERT_TRUE(eventually([&] { return boundReplacement(0x71) != nullptr && boundReplacement(0x72) != nullptr; }));
    EXPECT_EQ(boundReplacement(0x71), boundReplacement(0x72));
    std::lock_guard<std::mutex> lock(cache->statisticsMutex);
    EXPECT_EQ(cache->streamCount, 1u);
}

// A file system that only notes the order in which paths are asked for.
class NotingFileSystem : public FileSystem {
public:
    // The stream thread adds to the list while the test lives on another thread, so additions are
    // guarded. The test reads the list without the lock, and only after the streams are idle.
    std::mutex mutex;
    std::vector<std::string> asked;
    FileSystemIterator begin() override { return {}; }
    FileSystemIterator end() override { return {}; }
    bool load(const std::string&, uint8_t*, uint64_t) override { return false; }
    uint64_t getSize(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex);
        asked.push_back(path);
        return 0;
    }
    bool exists(const std::string&) override { return false; }
    std::string makeCanonical(const std::string&) override { return {}; }
};

TEST(StreamWorkers, TheNewestRequestIsReadFirst) {
    // The order of these objects matters: each uses the ones above it. They are destroyed in
    // reverse, so the cache goes before the workers, the library and the device it was given.
    test_support::RenderCallLog log;
    test_support::RecordingRenderInterface renderInterface{log};
    std::unique_ptr<RenderDevice> device = renderInterface.createDevice();
    ShaderLibrary library{false, false};
    library.setupCommonShaders(&renderInterface, device.get());
    RenderWorker direct{device.get(), "Texture Direct", RenderCommandListType::DIRECT};
    RenderWorker copy{device.get(), "Texture Copy", RenderCommandListType::COPY};
    TextureCache cache(&direct, &copy, 1, &library);
    auto fileSystem = std::make_shared<NotingFileSystem>();
    {
        // The lock is held over all three additions. Otherwise the stream thread could take
        // "first" while it was the only request, and the order would depend on timing.
        std::lock_guard<std::mutex> lock(cache.streamMutex);
        for (const char* path : {"first", "second", "third"}) {
            cache.streamRequests.push_back({0, path, false, fileSystem});
        }
    }
    // The notice is given after the lock is released, so the thread it wakes can take the mutex at
    // once and finds all three requests.
    cache.streamCondition.notify_all();
    cache.waitForStreamIdle(false);
    EXPECT_EQ(fileSystem->asked, (std::vector<std::string>{"third", "second", "first"}));
    std::lock_guard<std::mutex> lock(cache.statisticsMutex);
    EXPECT_EQ(cache.streamCount, 3u) << "failed reads count too";
}

TEST_F(PackLoadingTest, ManualReplacementBindsAFileOfTheFolderOnly) {
    const fs::path pack = folder("pack", "");
    png(pack / "sub/r.png", 16, 8);
    png(scratch.path() / "outside.png", 16, 8);
    // The slot for 0x81 is made before any pack is loaded. The first call then fails only because
    // nothing is editable, although the slot exists.
    request(0x81);
    cache->waitForUploadQueueEmpty();
    EXPECT_FALSE(cache->replaceTextureFromFile(0x81, "sub/r.png", TextureShift::None)) << "nothing editable";
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    EXPECT_FALSE(cache->replaceTextureFromFile(0x81, "missing.png", TextureShift::None));
    // This path and the absolute one below lead to a PNG that does exist, so they are refused for
    // lying outside the folder and not for being missing.
    EXPECT_FALSE(cache->replaceTextureFromFile(0x81, "../outside.png", TextureShift::None));
    EXPECT_FALSE(cache->replaceTextureFromFile(0x81, (scratch.path() / "outside.png").string(), TextureShift::None));
    // Backslashes are accepted and turned into forward slashes. The entry then holds "sub/r"
    // without the extension, while the resolved record holds "sub/r.png", and the hash is written
    // with all 16 digits.
    ASSERT_TRUE(cache->replaceTextureFromFile(0x81, "sub\\r.png", TextureShift::None));
    ASSERT_TRUE(eventually([&] { return boundReplacement(0x81) != nullptr; }));
    CachedTexture* first = boundReplacement(0x81);
    withPacks([&](TexturePacks& p) {
        const TextureDatabaseEntry entry = p.database.getEntry(0x81);
        EXPECT_EQ(entry.path, "sub/r");
        EXPECT_EQ(entry.hashes.vidra, "0000000000000081");
        EXPECT_EQ(entry.shift, TextureShift::None);
        EXPECT_EQ(p.resolvedMaps[0].at(0x81).relativePath, "sub/r.png");
        EXPECT_EQ(p.getTexture(0, "sub/r.png"), first);
        return 0;
    });
    // Again: the image in memory is bound, not read into a new texture.
    request(0x82);
    cache->waitForUploadQueueEmpty();
    ASSERT_TRUE(cache->replaceTextureFromFile(0x82, "sub/r.png", TextureShift::Half));
    ASSERT_TRUE(eventually([&] { return boundReplacement(0x82) != nullptr; }));
    EXPECT_EQ(boundReplacement(0x82), first);
}

TEST_F(PackLoadingTest, UnloadingUnbindsEverySlotAndEmptiesThePacks) {
    const fs::path pack = folder("pack", R"({"configuration": {"defaultOperation": "stall"},
        "textures": [{"path": "s", "hashes": {"vidra": "91"}}]})");
    png(pack / "s.png", 4, 4);
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    request(0x91);
    cache->waitForUploadQueueEmpty();
    ASSERT_NE(boundReplacement(0x91), nullptr);
    // The slot itself outlives the unload and only its replacement goes, so the index found here
    // can still be used to read the table afterwards.
    uint32_t slot = 0;
    ASSERT_TRUE(cache->touchTextureIndex(0x91, 2, &slot));
    const uint32_t version = withPacks([&](TexturePacks&) { return cache->textureTable.versions[slot]; });
    const uint32_t generation = withPacks([&](TexturePacks&) { return cache->textureTable.generation; });
    cache->unloadReplacements();
    EXPECT_EQ(boundReplacement(0x91), nullptr);
    withPacks([&](TexturePacks& p) {
        // The version goes up by exactly one, for the single change from replaced to not replaced,
        // and so marks the slot as changed for whoever compares versions. The generation of the
        // table must rise as well.
        EXPECT_EQ(cache->textureTable.versions[slot], version + 1);
        EXPECT_GT(cache->textureTable.generation, generation);
        EXPECT_FALSE(cache->textureTable.replacementReferenced[slot]);
        EXPECT_TRUE(p.images.empty());
        EXPECT_TRUE(p.fileSystems.empty());
        EXPECT_TRUE(p.requestedPaths.empty());
        EXPECT_FALSE(p.replacementExists(0x91));
        EXPECT_EQ(p.usedBytes + p.cachedBytes, 0u);
        return 0;
    });
    EXPECT_EQ(cache->averageStreamTime(), 0u);
}

}  // namespace
