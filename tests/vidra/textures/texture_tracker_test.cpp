// The texture tracker: one upload request per hash until it is forgotten,
// and the dump files with their names, bytes and sorted-key JSON.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../gbi/interpreter/interpreter_fixture.hpp"
#include "support/scratch_dir.hpp"
#include "textures/texture_cache.hpp"
#include "textures/texture_hash.hpp"
#include "textures/texture_tracker.hpp"

using namespace Vidra;

namespace {

// Runs loads through the RDP into TMEM, then hands the tracker a drawn tile and checks what comes
// out: requests in a TextureCache's upload queue, or files in a scratch directory. Uploads are
// keyed by a hash of TMEM contents, so the load has to come before the upload call. Dumping is
// switched on by setting dumpTexturesPath on the state, and the dumped bytes are compared with
// TMEM and with the guest memory the load read from. The tracker remembers hashes between calls,
// both for queued uploads and for written dumps, and several tests depend on that memory.
constexpr uint32_t TextureAddress = 0x30000;
constexpr uint32_t PaletteAddress = 0x31000;

// rdp and tracker are references into the base fixture's state, which exists by the time these
// members are initialised. A test therefore sees the same RDP and tracker that load and the dump
// calls work on.
struct TrackerFixture : vidra_test::Fixture {
    RDP& rdp = *state->rdp;
    TextureTracker& tracker = state->textureTracker;
    TextureCache cache;
    test_support::ScratchDir dir;

    TrackerFixture() {
        // The range also covers PaletteAddress. Stepping by 5 gives 256 different values before
        // the pattern repeats, so a dump that starts a few rows off compares unequal.
        for (uint32_t a = 0; a < 0x4000; a++) {
            ram.byte(TextureAddress + a, uint8_t(a * 5 + 1));
        }
    }
    // Records and replays one load, as the full sync does.
    void load(int kind, uint8_t siz, uint16_t width, uint32_t address, uint16_t tmem, uint16_t uls, uint16_t ult,
              uint16_t lrs, uint16_t lrt) {
        rdp.setTextureImage(0, 2, width, address);
        rdp.setTile(7, 0, siz, 4, tmem, 0, 0, 0, 0, 0, 0, 0);
        auto& loads = state->currentWorkload().drawData.loadOperations;
        // Clearing first makes loads[0] the load recorded below, even when a test calls load
        // twice.
        loads.clear();
        if (kind == 0) rdp.loadTile(7, uls, ult, lrs, lrt);
        if (kind == 1) rdp.loadBlock(7, uls, ult, lrs, lrt);
        if (kind == 2) rdp.loadTLUT(7, uls, ult, lrs, lrt);
        // A kind other than 0, 1 or 2 records nothing and fails here. The ASSERT leaves this
        // helper but not the calling test, which carries on.
        ASSERT_EQ(loads.size(), 1u);
        rdp.replayLoadOperation(loads[0]);
    }
    std::vector<uint8_t> read(const std::string& name) {
        // A missing file reads as an empty vector, so comparing it with expected bytes fails
        // without a separate existence check.
        std::ifstream in(dir.path() / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::string text(const std::string& name) {
        const std::vector<uint8_t> bytes = read(name);
        return std::string(bytes.begin(), bytes.end());
    }
    bool exists(const std::string& name) { return std::filesystem::exists(dir.path() / name); }
    // Copies guest memory in its stored order and does no range check, so address plus size must
    // stay within RAM.
    std::vector<uint8_t> guest(uint32_t address, uint32_t size) {
        return std::vector<uint8_t>(ram.data() + address, ram.data() + address + size);
    }
};

// Fields not passed in keep LoadTile's defaults, which appear as zeros in the JSON expected
// further down.
LoadTile drawnTile(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette = 0) {
    LoadTile tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    tile.tmem = tmem;
    tile.palette = palette;
    return tile;
}

TEST(TextureTracker, EachHashIsQueuedOnceUntilItIsForgotten) {
    TrackerFixture f;
    // Tile coordinates carry two fraction bits, so 15 << 2 and 7 << 2 name the last column and row
    // of a 16 x 8 texture. At 16 bits per texel a row is 32 bytes, or 4 TMEM words, matching the
    // drawn tile's line.
    f.load(0, 2, 16, TextureAddress, 0, 0, 0, 15 << 2, 7 << 2);
    const LoadTile tile = drawnTile(0, 2, 4, 0);
    const uint64_t hash = f.tracker.uploadTileTexture(*f.state, tile, f.cache, 12, 16, 8, 0);
    EXPECT_EQ(hash, hashTmemTexture(f.rdp.tmem, tile, 16, 8, 0, 5));
    // TMEM has not changed, so the hash is the same. It is returned even though nothing new is
    // queued.
    EXPECT_EQ(f.tracker.uploadTileTexture(*f.state, tile, f.cache, 12, 16, 8, 0), hash);
    ASSERT_EQ(f.cache.uploadQueue.size(), 1u);
    const TextureUploadRequest& request = f.cache.uploadQueue[0];
    EXPECT_EQ(request.hash, hash);
    EXPECT_EQ(request.creationFrame, 12u);
    EXPECT_EQ(request.width, 16u);
    EXPECT_EQ(request.height, 8u);
    EXPECT_TRUE(request.decodeTMEM);
    EXPECT_EQ(request.loadTile.line, 4);
    // The request holds all 4096 bytes of TMEM in its own vector, so later loads cannot alter what
    // was queued.
    EXPECT_EQ(request.bytes, std::vector<uint8_t>(f.rdp.tmem, f.rdp.tmem + 4096));

    // A hash that was never queued may be in the list without harm. The forgotten one is queued
    // again below, with its new frame 40.
    f.tracker.forgetHashes({hash, 0x1234});
    f.tracker.uploadTileTexture(*f.state, tile, f.cache, 40, 16, 8, 0);
    ASSERT_EQ(f.cache.uploadQueue.size(), 2u);
    EXPECT_EQ(f.cache.uploadQueue[1].creationFrame, 40u);

    // A request by hash alone carries no bytes to decode, but it follows the same once-only rule:
    // the call for frame 42 adds nothing.
    f.tracker.requestUploadByHash(*f.state, f.cache, 41, 32, 32, 0x5555);
    f.tracker.requestUploadByHash(*f.state, f.cache, 42, 32, 32, 0x5555);
    ASSERT_EQ(f.cache.uploadQueue.size(), 3u);
    EXPECT_TRUE(f.cache.uploadQueue[2].bytes.empty());
    EXPECT_FALSE(f.cache.uploadQueue[2].decodeTMEM);
    EXPECT_EQ(f.cache.uploadQueue[2].tlut, 0u);
}

TEST(TextureTracker, TmemRangesHashTheirBytesAndPlaceAndPaletteHashesNeverDump) {
    TrackerFixture f;
    f.load(0, 2, 16, TextureAddress, 0, 0, 0, 15 << 2, 7 << 2);
    f.state->dumpTexturesPath = f.dir.path().string();
    const uint64_t hash = f.tracker.uploadTmemRange(*f.state, drawnTile(2, 0, 1, 0), f.cache, 3, 2048 + 384, 256,
                                                    0, 0, 0x8000);
    std::vector<uint8_t> bytes(f.rdp.tmem + 2048 + 384, f.rdp.tmem + 2048 + 384 + 256);
    // The place is hashed after the bytes as two little-endian 16-bit numbers: 0x0980 is the
    // offset 2048 + 384 = 2432, and 0x0100 is the size 256. Equal bytes elsewhere in TMEM thus
    // feed the hash different input.
    for (uint8_t b : {uint8_t(0x80), uint8_t(0x09), uint8_t(0x00), uint8_t(0x01)}) {
        bytes.push_back(b);
    }
    EXPECT_EQ(hash, vidra_test::xxhsumPrefix(bytes.data(), bytes.size()));
    ASSERT_EQ(f.cache.uploadQueue.size(), 1u);
    // All of TMEM is queued even though the hash covers 256 bytes of it.
    EXPECT_EQ(f.cache.uploadQueue[0].bytes.size(), 4096u);
    EXPECT_FALSE(f.cache.uploadQueue[0].decodeTMEM);
    EXPECT_TRUE(std::filesystem::is_empty(f.dir.path())) << "width 0 never dumps";

    f.tracker.uploadTmemRange(*f.state, drawnTile(0, 2, 4, 0), f.cache, 3, 0, 4096, 16, 8, 0);
    EXPECT_FALSE(std::filesystem::is_empty(f.dir.path()));
}

TEST(TextureTracker, DumpWritesTheSixFilesOfAHashOncePerStart) {
    TrackerFixture f;
    f.load(0, 2, 16, TextureAddress, 0, 0, 0, 15 << 2, 7 << 2);
    // Palettes start at TMEM word 256 and a 16-colour palette takes 16 words, so palette 3 begins
    // at 256 + 3 * 16 = 304.
    f.load(2, 2, 16, PaletteAddress, 304, 0, 0, 15 << 2, 0);
    f.state->dumpTexturesPath = f.dir.path().string();
    const LoadTile tile = drawnTile(2, 0, 1, 0, 3);
    f.tracker.dumpTexture(0xABC, *f.state, tile, 16, 8, 0x8000);

    // File names start with the hash as 16 lower-case hex digits, padded with zeros.
    const std::string n = "0000000000000abc.v5";
    EXPECT_EQ(f.read(n + ".tmem"), std::vector<uint8_t>(f.rdp.tmem, f.rdp.tmem + 4096));
    // The tile load read 8 rows of 32 bytes; the drawn rows are narrower.
    EXPECT_EQ(f.read(n + ".rice.rdram"), f.guest(TextureAddress, 256));
    // Palette 3 of a 4-bit tile: the load at word 304, eight bytes counted per entry.
    EXPECT_EQ(f.read(n + ".rice.palette.rdram"), f.guest(PaletteAddress, 128));
    // The text is compared byte for byte, so key order, the four-space indent and the final
    // newline all count. The tlut value 0x8000 is written as RGBA16.
    const char* tileJSON =
        "{\n"
        "    \"height\": 8,\n"
        "    \"tile\": {\n"
        "        \"cms\": 0,\n        \"cmt\": 0,\n        \"fmt\": 2,\n        \"line\": 1,\n"
        "        \"lrs\": 0,\n        \"lrt\": 0,\n        \"masks\": 0,\n        \"maskt\": 0,\n"
        "        \"palette\": 3,\n        \"shifts\": 0,\n        \"shiftt\": 0,\n        \"siz\": 0,\n"
        "        \"tmem\": 0,\n        \"uls\": 0,\n        \"ult\": 0\n"
        "    },\n"
        "    \"tlut\": \"RGBA16\",\n"
        "    \"width\": 16\n"
        "}\n";
    EXPECT_EQ(f.text(n + ".tile.json"), tileJSON);
    // This describes the palette's load, not the drawn tile: 200704 is 0x31000, and lrs 60 is 15
    // << 2.
    const char* paletteJSON =
        "{\n"
        "    \"texture\": {\n"
        "        \"address\": 200704,\n        \"fmt\": 0,\n        \"siz\": 2,\n        \"width\": 16\n"
        "    },\n"
        "    \"tile\": {\n"
        "        \"cms\": 0,\n        \"cmt\": 0,\n        \"fmt\": 0,\n        \"line\": 4,\n"
        "        \"lrs\": 60,\n        \"lrt\": 0,\n        \"masks\": 0,\n        \"maskt\": 0,\n"
        "        \"palette\": 0,\n        \"shifts\": 0,\n        \"shiftt\": 0,\n        \"siz\": 2,\n"
        "        \"tmem\": 304,\n        \"uls\": 0,\n        \"ult\": 0\n"
        "    },\n"
        "    \"type\": \"TLUT\"\n"
        "}\n";
    EXPECT_EQ(f.text(n + ".rice.palette.json"), paletteJSON);
    EXPECT_NE(f.text(n + ".rice.json").find("\"type\": \"Tile\""), std::string::npos);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path())) {
        EXPECT_EQ(entry.path().filename().string().rfind(n, 0), 0u) << entry.path();
        files++;
    }
    EXPECT_EQ(files, 6u) << "no temporary file is left";

    std::filesystem::remove_all(f.dir.path());
    // The directory has to exist again, since is_empty throws for a missing path.
    std::filesystem::create_directories(f.dir.path());
    f.tracker.dumpTexture(0xABC, *f.state, tile, 16, 8, 0x8000);
    EXPECT_TRUE(std::filesystem::is_empty(f.dir.path())) << "dumped once";
    f.tracker.dumpedHashes.clear();  // dumping started again
    f.tracker.dumpTexture(0xABC, *f.state, tile, 16, 8, 0);
    EXPECT_TRUE(f.exists(n + ".tmem"));
    EXPECT_FALSE(f.exists(n + ".rice.palette.json")) << "tlut 0 writes no palette files";
    EXPECT_FALSE(f.exists(n + ".rice.palette.rdram"));
    EXPECT_NE(f.text(n + ".tile.json").find("\"tlut\": \"None\""), std::string::npos);
}

TEST(TextureTracker, DumpSourcesFollowTheKindOfTheLastLoadAtTheTilesAddress) {
    struct Case {
        const char* what;
        int kind;
        uint16_t uls, ult, lrs, lrt;
        uint16_t width, height;
        uint32_t expectedStart, expectedLength;
    };
    // In the TLUT case a drawn row is 4 * 2 = 8 bytes, so the 32-byte stride wins and two rows
    // give 64. In the block case lrs 63 means 64 texels, or 128 bytes, though the drawn 16 x 2
    // area needs just 64: the length comes from the load.
    const Case cases[] = {
        // A TLUT load: the image address, max(stride, drawn row bytes) x height.
        {"TLUT", 2, 0, 0, 15 << 2, 0, 4, 2, TextureAddress, 32 * 2},
        // A block with uls 0: image + stride x ult, its own 16 words.
        {"block", 1, 0, 3, 63, 0, 16, 2, TextureAddress + 32 * 3, 128},
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts with no dumped hashes; with a shared one, 0x77 would
        // be written for the first case and skipped for the second.
        TrackerFixture f;
        // The load and the drawn tile share TMEM word 40, which is what ties the dump to this
        // load.
        f.load(c.kind, 2, 16, TextureAddress, 40, c.uls, c.ult, c.lrs, c.lrt);
        f.state->dumpTexturesPath = f.dir.path().string();
        f.tracker.dumpTexture(0x77, *f.state, drawnTile(0, 2, 4, 40), c.width, c.height, 0);
        EXPECT_EQ(f.read("0000000000000077.v5.rice.rdram"), f.guest(c.expectedStart, c.expectedLength)) << c.what;
    }
}

TEST(TextureTracker, DumpsReadNothingOutsideGuestMemory) {
    TrackerFixture f;
    // The load needs 8 * 32 = 256 bytes but starts 64 before the end of memory. The memory dump is
    // left out entirely rather than shortened, while the JSON files are still written.
    f.load(0, 2, 16, uint32_t(vidra_test::TestRDRAMSize) - 64, 0, 0, 0, 15 << 2, 7 << 2);
    f.state->dumpTexturesPath = f.dir.path().string();
    f.tracker.dumpTexture(0x1, *f.state, drawnTile(0, 2, 4, 0), 16, 8, 0);
    EXPECT_FALSE(f.exists("0000000000000001.v5.rice.rdram"));
    EXPECT_TRUE(f.exists("0000000000000001.v5.rice.json"));
    EXPECT_TRUE(f.exists("0000000000000001.v5.tile.json"));
}

}  // namespace
