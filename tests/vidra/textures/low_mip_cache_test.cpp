// The low-mip cache reader on the recording device: entries written as raw
// words at their offsets, copies out of the one buffer holding the file, names
// already known skipped, and whole-file refusals that register nothing.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/recording_render_device.hpp"
#include "textures/low_mip_cache.hpp"
#include "textures/texture_cache.hpp"

using namespace Vidra;

namespace {

// One mip level as an entry describes it: size is the number of data bytes append writes for it,
// pitch the bytes from one row of texels or blocks to the next.
struct Level {
    uint32_t size;
    uint32_t pitch;
};

// The defaults describe a valid 8 x 8 texture, so a test changes just the fields it is about.
// Format 71 is read as BC1, whose 4 x 4 blocks take 8 bytes: the first level has two rows of two
// blocks, 32 bytes at pitch 16, and the 4 x 4 level is one block of 8 bytes, 40 bytes in all.
struct Entry {
    std::string name;
    uint32_t width = 8, height = 8, format = 71, version = 3;
    std::vector<Level> levels = {{32, 16}, {8, 8}};
    uint32_t magic = 0x434D4F4C;
};

// Lowest byte first, by shifts, so the result does not depend on the host's byte order.
void put32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes.push_back(uint8_t(value >> (8 * i)));
    }
}

// Appends the entry; returns the file offset of each level's data.
std::vector<size_t> append(std::vector<uint8_t>& file, const Entry& e) {
    // Seven words, 28 bytes, lead an entry, with the level count at byte 20 and the name length at
    // byte 24. RefusedFilesRegisterNothing cuts and patches files at these positions, so a change
    // of order here has to be made there too.
    put32(file, e.magic);
    put32(file, e.version);
    put32(file, e.width);
    put32(file, e.height);
    put32(file, e.format);
    put32(file, uint32_t(e.levels.size()));
    put32(file, uint32_t(e.name.size()));
    for (const Level& l : e.levels) put32(file, l.size);
    for (const Level& l : e.levels) put32(file, l.pitch);
    file.insert(file.end(), e.name.begin(), e.name.end());
    std::vector<size_t> offsets;
    for (const Level& l : e.levels) {
        // Rounds the size of the whole file, not of the entry, up to a multiple of 512. An entry
        // named a.dds at the start of a file ends its name at 28 + 16 + 5 = 49, so its two default
        // levels land at 512 and 1024. The next entry's header follows the last data byte without
        // padding.
        file.resize((file.size() + 511) / 512 * 512, 0);
        offsets.push_back(file.size());
        for (uint32_t i = 0; i < l.size; i++) {
            // The offset of this level is already in the list, so level 0 counts up from 16 and
            // level 1 from 32, which gives neighbouring levels different bytes.
            file.push_back(uint8_t(offsets.size() * 16 + i));
        }
    }
    return offsets;
}

std::string pointer(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

class LowMipCacheTest : public testing::Test {
protected:
    // The log stands first because the device and the list refer to it; members are destroyed in
    // reverse order, so it outlives both.
    test_support::RenderCallLog log;
    test_support::RecordingRenderDevice device{log};
    test_support::RecordingCommandList list{log, RenderCommandListType::COPY};
    std::unique_ptr<RenderBuffer> upload;
    LowMipTextureMap textures;
    uint64_t total = 0;

    bool load(const std::vector<uint8_t>& file) {
        return LowMipCache::load(&device, &list, file.data(), file.size(), &upload, &textures, &total);
    }
};

TEST_F(LowMipCacheTest, EntriesCopyTheirLevelsOutOfTheFileBuffer) {
    std::vector<uint8_t> file;
    Entry first;
    // The backslashes are there for the key: the map must hold this entry under forward slashes.
    first.name = "dir\\sub\\a.dds";
    const auto firstOffsets = append(file, first);
    Entry second;
    second.name = "b.png";
    second.width = 4;
    second.height = 2;
    second.format = 28;
    second.levels = {{512, 256}, {256, 256}};
    const auto secondOffsets = append(file, second);
    ASSERT_TRUE(load(file));

    ASSERT_EQ(textures.size(), 2u);
    ASSERT_EQ(textures.count("dir/sub/a.dds"), 1u);
    ASSERT_EQ(textures.count("b.png"), 1u);
    const CachedTexture& a = *textures["dir/sub/a.dds"].texture;
    const CachedTexture& b = *textures["b.png"].texture;
    EXPECT_FALSE(textures["b.png"].transitioned);
    EXPECT_EQ(a.format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(a.width, 8u);
    EXPECT_EQ(a.mipLevels, 2u);
    EXPECT_EQ(a.memorySize, 40u);
    EXPECT_EQ(b.format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(b.memorySize, 768u);
    EXPECT_EQ(total, 808u);

    auto* buffer = dynamic_cast<test_support::RecordingBuffer*>(upload.get());
    ASSERT_NE(buffer, nullptr);
    // The buffer holds the file unchanged, headers and padding included, which is why the offsets
    // returned by append serve directly as copy offsets below.
    EXPECT_EQ(buffer->memory, file);
    const std::string ta = pointer(a.texture.get()), tb = pointer(b.texture.get()), buf = pointer(buffer);
    auto copy = [&](const std::string& t, int level, const std::string& footprint, size_t offset) {
        return t + " subresource " + std::to_string(level) + " <- " + buf + " footprint " + footprint + " " +
               std::to_string(offset) + " at 0 0 0";
    };
    // Row widths: a 16-byte BC1 pitch is two blocks, eight texels; 256 bytes of RGBA8 are 64 texels.
    const std::vector<std::string> expected = {
        copy(ta, 0, "54 8 8 1 8", firstOffsets[0]),
        copy(ta, 1, "54 4 4 1 4", firstOffsets[1]),
        copy(tb, 0, "20 4 2 1 64", secondOffsets[0]),
        copy(tb, 1, "20 2 1 1 64", secondOffsets[1]),
    };
    std::vector<std::string> recorded;
    for (const auto& call : log.named("copyTextureRegion")) {
        recorded.push_back(call.args);
    }
    EXPECT_EQ(recorded, expected);
    ASSERT_EQ(log.count("barriers"), 1u);
    EXPECT_EQ(log.named("barriers")[0].args, "4 buffers textures " + ta + ":7 " + tb + ":7");
}

TEST_F(LowMipCacheTest, KnownNamesAreSkippedAndTheNextEntryFollowsTheirData) {
    auto known = std::make_unique<CachedTexture>();
    CachedTexture* knownTexture = known.get();
    // Marked as transitioned, which a newly loaded entry is not, so the checks below would notice
    // if the load replaced or reset this one.
    textures["a.dds"].texture = std::move(known);
    textures["a.dds"].transitioned = true;
    std::vector<uint8_t> file;
    Entry skipped;
    skipped.name = "a.dds";
    append(file, skipped);
    Entry next;
    next.name = "c.dds";
    append(file, next);
    ASSERT_TRUE(load(file));
    EXPECT_EQ(textures["a.dds"].texture.get(), knownTexture);
    EXPECT_TRUE(textures["a.dds"].transitioned);
    ASSERT_NE(textures["c.dds"].texture, nullptr);
    // Just the 32 + 8 bytes of c.dds count. Finding that entry at all shows that the reader
    // stepped over the skipped entry's padded data.
    EXPECT_EQ(total, 40u);
    EXPECT_EQ(log.count("copyTextureRegion"), 2u);
}

TEST_F(LowMipCacheTest, TheLaterOfTwoEntriesWithOneNameIsRegisteredAlone) {
    std::vector<uint8_t> file;
    Entry earlier;
    earlier.name = "same.dds";
    append(file, earlier);
    Entry later = earlier;
    later.width = 4;
    later.height = 4;
    later.levels = {{8, 8}};
    const auto laterOffsets = append(file, later);
    ASSERT_TRUE(load(file));
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures["same.dds"].texture->width, 4u);
    EXPECT_EQ(total, 8u);
    // Nothing is recorded for the earlier texture, which is gone before the list runs.
    ASSERT_EQ(log.count("copyTextureRegion"), 1u);
    // The space before the number and the " at" after it keep it from matching part of a longer
    // number. The later level starts at 1536, the earlier entry's levels at 512 and 1024.
    EXPECT_NE(log.named("copyTextureRegion")[0].args.find(" " + std::to_string(laterOffsets[0]) + " at"),
              std::string::npos);
}

TEST_F(LowMipCacheTest, RefusedFilesRegisterNothing) {
    auto file = [](std::vector<Entry> entries) {
        std::vector<uint8_t> bytes;
        for (const Entry& e : entries) {
            append(bytes, e);
        }
        return bytes;
    };
    Entry good;
    good.name = "good.dds";
    Entry version4 = good;
    version4.name = "v4.dds";
    version4.version = 4;
    Entry magic = good;
    magic.magic = 0x434D4F4D;
    Entry noRenderFormat = good;
    noRenderFormat.format = 88;
    Entry pitchTooSmall = good;
    // A row of 8 BC1 texels is two blocks, 16 bytes, so a pitch of 8 cannot hold it.
    pitchTooSmall.levels = {{32, 8}, {8, 8}};
    Entry dataTooSmall = good;
    // Two block rows at pitch 16 need 32 bytes, and 24 are given.
    dataTooSmall.levels = {{24, 16}, {8, 8}};
    Entry tooManyLevels = good;
    // An 8 x 8 texture halves to 4, 2 and 1, four levels at most; this is a fifth.
    tooManyLevels.levels = {{32, 16}, {8, 8}, {8, 8}, {8, 8}, {8, 8}};
    Entry zeroWidth = good;
    zeroWidth.width = 0;

    std::vector<uint8_t> truncatedName = file({good});
    // Header and both arrays stay whole, and the name keeps 3 of its 8 characters.
    truncatedName.resize(28 + 16 + 3);
    std::vector<uint8_t> truncatedArrays = file({good});
    truncatedArrays.resize(30);
    std::vector<uint8_t> truncatedData = file({good});
    truncatedData.pop_back();
    std::vector<uint8_t> hugeCount = file({good});
    // The count becomes 0x3FFFFFFF. Two arrays of 4-byte words would then take 8 x 0x3FFFFFFF
    // bytes, more than 32 bits can hold, so the size check must not wrap.
    hugeCount[20] = 0xFF;
    hugeCount[21] = 0xFF;
    hugeCount[22] = 0xFF;
    hugeCount[23] = 0x3F;
    std::vector<uint8_t> trailing = file({good});
    trailing.push_back(0x4C);

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"second entry of version 4", file({good, version4})},
        {"wrong magic", file({good, magic})},
        {"format without a render format", file({good, noRenderFormat})},
        {"pitch narrower than a row", file({pitchTooSmall})},
        {"level data shorter than its rows", file({dataTooSmall})},
        {"more levels than the size allows", file({tooManyLevels})},
        {"width 0", file({zeroWidth})},
        {"name past the end", truncatedName},
        {"arrays past the end", truncatedArrays},
        {"mip data past the end", truncatedData},
        {"a level count whose arrays cannot fit", hugeCount},
        {"a partial entry after the last", trailing},
    };
    for (const auto& c : cases) {
        textures.clear();
        total = 0;
        log.clear();
        EXPECT_FALSE(load(c.bytes)) << c.name;
        EXPECT_TRUE(textures.empty()) << c.name;
        EXPECT_EQ(total, 0u) << c.name;
        EXPECT_EQ(log.count("copyTextureRegion"), 0u) << c.name;
        EXPECT_EQ(upload, nullptr) << c.name;
    }
    // The unmodified entry loads, so the refusals above come from what each case changed.
    ASSERT_TRUE(load(file({good})));
    EXPECT_EQ(textures.size(), 1u);
}

}  // namespace
