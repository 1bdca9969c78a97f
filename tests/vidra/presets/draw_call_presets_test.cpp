// Draw-call presets: the key record and its hash, the match tests, the
// library's caches and the JSON forms with their older variants.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "presets/draw_call_presets.hpp"

namespace {

using namespace Vidra;
using nlohmann::json;

// Assembles the value from byte 7 down to byte 0, so p[0] ends up least significant. The record
// checks therefore state a little-endian layout whatever the byte order of the host.
uint64_t rawU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) {
        v = (v << 8) | p[i];
    }
    return v;
}
uint32_t rawU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Fills slots from the front and leaves the rest as a default key has them, which the cases below
// rely on being zero. Nothing checks the count, so pass at most eight hashes.
DrawCallKey keyWithHashes(std::initializer_list<uint64_t> hashes) {
    DrawCallKey key;
    size_t i = 0;
    for (uint64_t h : hashes) {
        key.tmemHashes[i++] = h;
    }
    return key;
}

TEST(DrawCallKeyTest, BuiltFromADrawAsAnEightyEightByteRecord) {
    std::vector<DrawCallTile> textures(12);
    textures[2].textureHash = 0xAAAA000011112222ull;
    textures[3].textureHash = 0x5555;
    textures[3].fromFramebuffer = true;  // holds a tile-copy id, not a hash
    textures[4].textureHash = 0;
    textures[5].textureHash = 0x77;
    // Each hash carries its own index, so a wrong offset shows in the failure: 0x109 can only have
    // come from textures[9].
    for (size_t i = 6; i < textures.size(); i++) {
        textures[i].textureHash = 0x100 + i;
    }
    DrawCall draw;
    draw.tileIndex = 2;
    draw.tileCount = 10;  // more than a draw can have: only eight count
    draw.colorCombiner = 0xF0038000FC120000ull;
    draw.otherModeL = 0x00502048;
    draw.otherModeH = 0xEF182CF0;
    draw.geometryMode = 0x00220405;
    const DrawCallKey key(draw, textures);

    uint8_t raw[DrawCallKey::RecordSize];
    std::memcpy(raw, &key, sizeof(raw));
    // Slot i comes from textures[2 + i]. The framebuffer tile (slot 1) and the zero hash (slot 2)
    // stay as zeros in place; later hashes are not moved up to close the gap.
    const uint64_t expected[8] = {0xAAAA000011112222ull, 0, 0, 0x77, 0x106, 0x107, 0x108, 0x109};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(rawU64(raw + 8 * i), expected[i]) << i;
    }
    // The 64-bit combiner is stored low word first: 0xF0038000FC120000 gives 0xFC120000 at offset
    // 64 and 0xF0038000 at 68.
    EXPECT_EQ(rawU32(raw + 64), 0xFC120000u);
    EXPECT_EQ(rawU32(raw + 68), 0xF0038000u);
    EXPECT_EQ(rawU32(raw + 72), 0x00502048u);
    EXPECT_EQ(rawU32(raw + 76), 0xEF182CF0u);
    EXPECT_EQ(rawU32(raw + 80), 0x00220405u);
    // The last four bytes belong to the hashed record too, so they must hold a fixed value or
    // equal draws would hash differently.
    EXPECT_EQ(rawU32(raw + 84), 0u);

    // A tile index past the list gives no hashes rather than reading beyond it.
    draw.tileIndex = 11;
    // tileCount is still 10 here, but index 11 is the last texture, so one slot is filled and the
    // others stay zero.
    const DrawCallKey tail(draw, textures);
    EXPECT_EQ(tail.tmemHashes[0], 0x10Bu);
    EXPECT_EQ(tail.tmemHashes[1], 0u);
    draw.tileIndex = 40;
    EXPECT_EQ(DrawCallKey(draw, textures).tmemHashes[0], 0u);

    // The key hash is the XXH3-64 of the record, as the reference tool computes it.
    const auto path = std::filesystem::temp_directory_path() / ("h_key_record_" + std::to_string(::getpid()) + ".bin");
    {
        // The inner scope closes the stream, which flushes the 88 bytes to disk before xxhsum
        // opens the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(raw), sizeof(raw));
    }
    // -H3 selects the 64-bit XXH3 variant. The test needs xxhsum on the PATH, and the quotes keep
    // a temp path with spaces as one argument.
    const std::string command = "xxhsum -H3 '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    // popen succeeds even when the shell cannot find the tool. That case shows up here, as no
    // output to read.
    ASSERT_NE(fgets(line, sizeof(line), pipe), nullptr);
    pclose(pipe);
    std::filesystem::remove(path);
    const std::string text = line;
    // The digest follows the last "= " on the line, so searching from the end keeps a path
    // containing the same characters from being taken for it.
    const size_t eq = text.rfind("= ");
    ASSERT_NE(eq, std::string::npos) << text;
    EXPECT_EQ(std::stoull(text.substr(eq + 2), nullptr, 16), key.hash()) << text;
}

TEST(DrawCallKeyTest, ContainsHashesStopsAtTheFirstZero) {
    // Asks whether every hash of a, up to its first zero, also occurs in b before b's first zero.
    struct Case {
        const char* name;
        DrawCallKey a, b;
        bool expected;
    };
    // The two zero cases are not symmetric. {0, 9} counts as an empty list and so is contained in
    // {9}, while {9} is not found in {0, 9} because the search in b ends at slot 0. The eight-hash
    // cases have no zero to stop at, so there the slot count must end the search.
    const std::vector<Case> cases = {
        {"empty in anything", keyWithHashes({}), keyWithHashes({5}), true},
        {"order does not matter", keyWithHashes({1, 2}), keyWithHashes({2, 1}), true},
        {"missing hash", keyWithHashes({1, 3}), keyWithHashes({1, 2}), false},
        {"(A, 0) in (0, A)", keyWithHashes({9}), keyWithHashes({0, 9}), false},
        {"(0, A) in (A, 0)", keyWithHashes({0, 9}), keyWithHashes({9}), true},
        {"eight unequal", keyWithHashes({9}), keyWithHashes({1, 2, 3, 4, 5, 6, 7, 8}), false},
        {"found in the last slot", keyWithHashes({8}), keyWithHashes({1, 2, 3, 4, 5, 6, 7, 8}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.containsHashes(c.b), c.expected) << c.name;
    }
}

TEST(PresetDrawCallTest, MatchTests) {
    PresetDrawCall preset;
    preset.key = keyWithHashes({7, 8});
    preset.key.combineL = 0x11;
    preset.key.combineH = 0x22;
    preset.key.otherModeL = 0x0F0;
    preset.key.otherModeH = 0xA00;
    preset.key.geometryMode = 0x4;
    preset.mask.otherModeL = 0x0FF;
    preset.mask.otherModeH = 0xF00;
    preset.mask.geometryMode = 0x6;

    // Copies the preset's key and applies one change, so each case differs from a full match only
    // in the field it names.
    auto draw = [&](auto change) {
        DrawCallKey k = preset.key;
        change(k);
        return k;
    };
    struct Case {
        const char* name;
        // Selects which tests run: 0x80 combine, 0x100 texture, 0x200 other mode, 0x800 geometry
        // mode. A test whose bit is clear cannot reject a draw.
        uint64_t attribute;
        DrawCallKey drawKey;
        bool expected;
    };
    // Combine passes when either word is equal and fails only when both differ. The masked tests
    // compare just the mask's bits: geometry 0x4 against 0x5 under mask 0x6 is 4 on both sides and
    // passes, while 0x6 gives 6 and fails. Texture needs the same set of hashes in any order, so
    // an extra hash in the draw is a mismatch.
    const std::vector<Case> cases = {
        {"no tests match anything", 0, keyWithHashes({99}), true},
        {"other bits are ignored", 0x7F | 0x400 | (1ull << 40), keyWithHashes({99}), true},
        {"texture: same hashes other order", 0x100, draw([](DrawCallKey& k) { std::swap(k.tmemHashes[0], k.tmemHashes[1]); }), true},
        {"texture: extra hash", 0x100, draw([](DrawCallKey& k) { k.tmemHashes[2] = 3; }), false},
        {"texture: hash after a zero", 0x100, draw([](DrawCallKey& k) { k.tmemHashes[0] = 0; k.tmemHashes[2] = 7; }), false},
        {"combine: high word equal", 0x80, draw([](DrawCallKey& k) { k.combineL = 0x99; }), true},
        {"combine: low word equal", 0x80, draw([](DrawCallKey& k) { k.combineH = 0x99; }), true},
        {"combine: both differ", 0x80, draw([](DrawCallKey& k) { k.combineL = k.combineH = 0x99; }), false},
        {"other mode: outside the mask", 0x200, draw([](DrawCallKey& k) { k.otherModeL ^= 0xF00; k.otherModeH ^= 0xFF; }), true},
        {"other mode L: inside the mask", 0x200, draw([](DrawCallKey& k) { k.otherModeL ^= 0x1; }), false},
        {"other mode H: inside the mask", 0x200, draw([](DrawCallKey& k) { k.otherModeH ^= 0x100; }), false},
        {"geometry: outside the mask", 0x800, draw([](DrawCallKey& k) { k.geometryMode ^= 0x1; }), true},
        {"geometry: inside the mask", 0x800, draw([](DrawCallKey& k) { k.geometryMode ^= 0x2; }), false},
        {"all four, equal", 0xB80, preset.key, true},
    };
    for (const Case& c : cases) {
        preset.mask.attribute = c.attribute;
        EXPECT_EQ(preset.matches(c.drawKey), c.expected) << c.name;
    }
}

TEST(DrawCallLibraryTest, OneScanPerKeyInNameOrderAndCachesStay) {
    std::map<std::string, PresetMaterial> materials;
    materials["shiny"].description.specularExponent = 10;
    materials["dull"].description.specularExponent = 2;

    DrawCallLibrary library;
    auto addPreset = [&](const std::string& name, const std::string& material, bool enabled, uint32_t combineL) {
        PresetDrawCall& p = library.presets[name];
        p.enabled = enabled;
        p.materialPresetName = material;
        p.key.combineL = combineL;
        // No key looked up below has this high word. Since one equal combine word is enough to
        // match, leaving it at zero would make every enabled preset match every key.
        p.key.combineH = 0xDEAD;
        p.mask.attribute = DrawCallMask::CombineTest;
    };
    addPreset("b", "shiny", true, 1);
    addPreset("a", "dull", true, 1);
    addPreset("c", "shiny", true, 1);      // same material twice
    addPreset("d", "missing", true, 1);    // contributes nothing
    addPreset("e", "dull", false, 1);      // disabled
    addPreset("f", "dull", true, 2);       // another key

    DrawCallKey key;
    key.combineL = 1;
    const auto first = library.findMaterials(key, materials);
    ASSERT_EQ(first.size(), 3u);
    std::vector<std::string> order;
    // Each result pairs the key's hash with an index into library.materials, not with the material
    // itself.
    for (const auto& [hash, index] : first) {
        EXPECT_EQ(hash, key.hash());
        order.push_back(library.materials.at(index).description.specularExponent == 2 ? "dull" : "shiny");
    }
    // Presets are visited in name order, a, b, c, not in the order they were added. Disabled e, f
    // with its other key, and d with its unknown material give no entry.
    EXPECT_EQ(order, (std::vector<std::string>{"dull", "shiny", "shiny"}));
    // Presets b and c name the same material, so it is stored once and both entries share its
    // index: three results, two materials.
    EXPECT_EQ(first[1].second, first[2].second);
    EXPECT_EQ(library.materials.size(), 2u);

    // A later change to a preset or material is not seen by a key already matched.
    materials["shiny"].description.specularExponent = 50;
    library.presets.erase("a");
    const auto again = library.findMaterials(key, materials);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(library.materials.at(again[1].second).description.specularExponent, 10.0f);
    // The repeated lookup is answered from the cache, so the key is recorded once and "a" still
    // contributes although it was erased.
    EXPECT_EQ(library.seenKeys.size(), 1u);

    DrawCallKey other;
    other.combineL = 2;
    const auto second = library.findMaterials(other, materials);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(library.materials.at(second[0].second).description.specularExponent, 2.0f);
    // Preset f uses "dull", which the first lookup already stored, so a new key adds no second
    // copy.
    EXPECT_EQ(library.materials.size(), 2u);

    DrawCallKey nothing;
    nothing.combineL = 3;
    EXPECT_TRUE(library.findMaterials(nothing, materials).empty());
    EXPECT_TRUE(library.findMaterials(nothing, materials).empty());
    // A key that matches nothing is remembered as well. The count is three distinct keys, although
    // five lookups were made.
    EXPECT_EQ(library.seenKeys.size(), 3u);
}

TEST(DrawCallJsonTest, KeyFormsOldAndNew) {
    struct Case {
        const char* name;
        json source;
        DrawCallKey expected;
    };
    DrawCallKey allOnes;
    // The mere presence of "textureHashes" sets all eight slots to all ones, even when its value
    // is null, and it takes precedence over a "tmemHashes" beside it.
    std::fill(std::begin(allOnes.tmemHashes), std::end(allOnes.tmemHashes), ~uint64_t(0));
    DrawCallKey ten = keyWithHashes({1, 2, 3, 4, 5, 6, 7, 8});
    DrawCallKey three = keyWithHashes({1, 2, 3});
    DrawCallKey combine;
    combine.combineL = 0x89ABCDEF;
    combine.combineH = 0x01234567;
    DrawCallKey modes;
    modes.otherModeL = 4;
    modes.otherModeH = 5;
    modes.geometryMode = 6;
    modes.combineL = 7;
    modes.combineH = 8;
    // Hashes beyond the eighth are dropped and missing ones stay zero. A 64-bit "combine"
    // overrides the separate words and splits with its upper half in combineH: 0x0123456789ABCDEF
    // gives 0x01234567 and 0x89ABCDEF.
    const std::vector<Case> cases = {
        {"textureHashes", {{"textureHashes", nullptr}, {"tmemHashes", {1}}}, allOnes},
        {"ten hashes", {{"tmemHashes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}, ten},
        {"three hashes", {{"tmemHashes", {1, 2, 3}}}, three},
        {"combine wins", {{"combine", 0x0123456789ABCDEFull}, {"combineL", 1}, {"combineH", 2}}, combine},
        {"words", {{"combineL", 7}, {"combineH", 8}, {"otherModeL", 4}, {"otherModeH", 5}, {"geometryMode", 6}}, modes},
        {"empty", json::object(), DrawCallKey()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.source.get<DrawCallKey>(), c.expected) << c.name;
    }

    json written = json{{"stale", 1}};
    // Assigning a key replaces the whole JSON value instead of merging into it, and all eight hash
    // slots are written, zeros included.
    written = modes;
    EXPECT_FALSE(written.contains("stale"));
    EXPECT_EQ(written["tmemHashes"].size(), 8u);
    EXPECT_EQ(written.get<DrawCallKey>(), modes);
    EXPECT_THROW(json({{"tmemHashes", 5}}).get<DrawCallKey>(), json::type_error);
    EXPECT_THROW(json({{"tmemHashes", {"x"}}}).get<DrawCallKey>(), json::type_error);
    EXPECT_THROW(json(3).get<DrawCallKey>(), json::type_error);
}

TEST(DrawCallJsonTest, PresetFormsOldAndNew) {
    PresetDrawCall old;
    ASSERT_TRUE(old.readFromJson({{"enabled", true},
                                  {"filter", {{"combine", 0x100000002ull}, {"enabledAttributes", 256}}},
                                  {"materialPresetName", "m"}}));
    EXPECT_TRUE(old.enabled);
    EXPECT_EQ(old.key.combineL, 2u);
    EXPECT_EQ(old.key.combineH, 1u);
    // The old "filter" form carries no mask words, so these are read as all ones and every bit is
    // compared. 256 becomes attribute 0x100, the texture test alone.
    EXPECT_EQ(old.mask, (DrawCallMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x100}));
    EXPECT_EQ(old.materialPresetName, "m");

    PresetDrawCall negative;
    ASSERT_TRUE(negative.readFromJson({{"filter", {{"enabledAttributes", 0x80000000u}}}}));
    // The old attribute value is widened as a signed 32-bit number, so a set bit 31 fills the
    // upper half: 0x80000000 becomes 0xFFFFFFFF80000000.
    EXPECT_EQ(negative.mask.attribute, 0xFFFFFFFF80000000ull);

    PresetDrawCall bare;
    // Values set beforehand show that reading an empty object resets absent fields to their
    // defaults rather than keeping what the preset held.
    bare.materialPresetName = "x";
    bare.mask.attribute = 5;
    ASSERT_TRUE(bare.readFromJson(json::object()));
    EXPECT_EQ(bare.key, DrawCallKey());
    EXPECT_EQ(bare.mask, DrawCallMask());
    EXPECT_EQ(bare.materialPresetName, "");

    PresetDrawCall preset;
    preset.enabled = true;
    preset.key = keyWithHashes({0xFFFFFFFFFFFFFFFFull, 3});
    preset.key.geometryMode = 9;
    preset.mask = {1, 2, 3, 0xFFFFFFFFFFFFFFFFull};
    preset.materialPresetName = "glass";
    json j;
    ASSERT_TRUE(preset.writeToJson(j));
    EXPECT_FALSE(j.contains("filter"));
    // The attribute uses all 64 bits, so it must be written as unsigned; as a signed number this
    // value would appear as -1.
    EXPECT_TRUE(j["mask"]["attribute"].is_number_unsigned());
    PresetDrawCall back;
    ASSERT_TRUE(back.readFromJson(j));
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.key, preset.key);
    EXPECT_EQ(back.mask, preset.mask);
    EXPECT_EQ(back.materialPresetName, "glass");

    // Errors reach the caller; "enabled" read before them stays.
    PresetDrawCall broken;
    EXPECT_THROW(broken.readFromJson({{"enabled", true}, {"key", 1}}), json::type_error);
    EXPECT_TRUE(broken.enabled);
    EXPECT_THROW(broken.readFromJson({{"mask", {{"attribute", "x"}}}}), json::type_error);
    EXPECT_THROW(broken.readFromJson({{"materialPresetName", 4}}), json::type_error);
    // An empty object is accepted, as above, but an array is a type error even when it is empty.
    EXPECT_THROW(broken.readFromJson(json::array()), json::type_error);
}

// Opening the editor copies the draw's key into its preset and turns on every mask and attribute
// bit, so all four tests must pass. With identical words on both sides, only the texture test can
// fail, and it does when the first hash is zero.
TEST(DrawCallLibraryEditorTest, OpenWithKeyMatchesTheDrawUnlessAZeroLeads) {
    struct Case {
        DrawCallKey key;
        bool matchesItself;
    };
    DrawCallKey leadingZero = keyWithHashes({0, 5});
    DrawCallKey plain = keyWithHashes({5, 6});
    plain.combineL = 3;
    plain.otherModeH = 0xFFFF;
    // A new editor for each case lets the initial state, enabled but closed, be checked before
    // openWithKey changes it.
    for (const Case& c : {Case{plain, true}, Case{leadingZero, false}}) {
        DrawCallLibraryEditor editor;
        EXPECT_TRUE(editor.preset.enabled);
        EXPECT_FALSE(editor.open);
        editor.openWithKey(c.key);
        EXPECT_TRUE(editor.open);
        EXPECT_EQ(editor.preset.key, c.key);
        EXPECT_EQ(editor.preset.mask, (DrawCallMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, ~uint64_t(0)}));
        EXPECT_EQ(editor.preset.matches(c.key), c.matchesItself);
    }
}

}  // namespace
