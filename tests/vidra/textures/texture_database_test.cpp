// The texture database: "vidra.json" read key by key with its defaults and
// type errors, written sorted with an indent of 4, the wildcard filters, hash
// texts, and the matching of a pack's files to its entries.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pack_fixtures.hpp"
#include "support/scratch_dir.hpp"
#include "textures/file_system.hpp"
#include "textures/texture_database.hpp"
#include "textures/texture_packs.hpp"

using namespace Vidra;
using namespace pack_fixtures;
using nlohmann::json;

namespace {

// Follows the texture database from JSON text to resolved files. The tests hand text to read(),
// which parses it and builds a database, and then compare its fields, its hash index or the text
// written back. The Resolution tests go one step further: they put small files into a pack folder,
// and resolve() turns entries into a map from hash value to file, operation and shift. The files
// have to exist before that, since an entry without a matching file gets no place in the map. The
// failing reads all use well-formed JSON, so the database itself has to refuse them, not the
// parser.
TextureDatabase read(const std::string& text) { return TextureDatabase(json::parse(text)); }

// Two kinds of missing are told apart. Without a configuration object the in-memory defaults hold:
// shift Half and hash version 5. An object that is present but names no versions is read as an old
// one, with hash version 1 and shift None, just as configuration version 2 gives.
TEST(TextureDatabase, ConfigurationKeysTakeTheirDefaultsWhenMissing) {
    struct Case {
        const char* text;
        TextureHashKind autoPath;
        TextureOperation operation;
        TextureShift shift;
        uint32_t hashVersion;
    };
    using K = TextureHashKind;
    using O = TextureOperation;
    using S = TextureShift;
    // Unknown values do not fail for these keys: "other" reads as Vidra, "bogus" as Preload
    // although a missing operation is Stream, and the number 7 as shift None. With
    // configurationVersion 3 only the shift changes to Half; the hash version stays 1, as neither
    // version is derived from the other.
    const std::vector<Case> cases = {
        {R"({})", K::Vidra, O::Stream, S::Half, 5},
        {R"({"textures": []})", K::Vidra, O::Stream, S::Half, 5},
        {R"({"configuration": {}})", K::Vidra, O::Stream, S::None, 1},
        {R"({"configuration": {"configurationVersion": 3}})", K::Vidra, O::Stream, S::Half, 1},
        {R"({"configuration": {"configurationVersion": 2}})", K::Vidra, O::Stream, S::None, 1},
        {R"({"configuration": {"configurationVersion": 1, "defaultShift": "half"}})", K::Vidra, O::Stream, S::Half, 1},
        {R"({"configuration": {"autoPath": "rice", "defaultOperation": "stall", "hashVersion": 2}})", K::Rice,
         O::Stall, S::None, 2},
        {R"({"configuration": {"autoPath": "other", "defaultOperation": "bogus", "defaultShift": 7,
             "hashVersion": 6}})", K::Vidra, O::Preload, S::None, 6},
        {R"({"configuration": {"defaultOperation": "preload", "defaultShift": "auto", "hashVersion": 4}})", K::Vidra,
         O::Preload, S::Auto, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextureDatabase d = read(c.text);
        EXPECT_EQ(d.config.autoPath, c.autoPath);
        EXPECT_EQ(d.config.defaultOperation, c.operation);
        EXPECT_EQ(d.config.defaultShift, c.shift);
        EXPECT_EQ(d.config.hashVersion, c.hashVersion);
        // The version in the text picks the default shift and is then replaced, so an old database
        // that is written again must carry its shift spelled out.
        EXPECT_EQ(d.config.configurationVersion, 3u) << "always 3 in memory";
    }
    // A database built without JSON has to equal one read from {}, so a new pack starts at hash
    // version 5 and not at 1.
    const TextureDatabase fresh;
    EXPECT_EQ(fresh.config.autoPath, K::Vidra);
    EXPECT_EQ(fresh.config.defaultOperation, O::Stream);
    EXPECT_EQ(fresh.config.defaultShift, S::Half);
    EXPECT_EQ(fresh.config.configurationVersion, 3u);
    EXPECT_EQ(fresh.config.hashVersion, 5u);
}

TEST(TextureDatabase, EntriesFiltersAndExtraFilesReadWithTheirDefaults) {
    const TextureDatabase d = read(R"({
        "textures": [
            {},
            {"path": "a/b", "hashes": {"vidrav1": "00000000000000AB", "rice": "r#1"}},
            {"hashes": {"vidra": "0x12", "vidrav1": "99"}, "operation": "nothing", "shift": 1},
            {"hashes": {"vidra": "ff"}, "operation": "stall", "shift": "half"}
        ],
        "operationFilters": [{"wildcard": "ui\\*"}, {"operation": "preload"}],
        "shiftFilters": [{"wildcard": "a\\b\\*", "shift": "none"}, {}],
        "extraFiles": ["notes.txt", "x/y.bin"]
    })");
    ASSERT_EQ(d.textures.size(), 4u);
    EXPECT_EQ(d.textures[0].path, "");
    EXPECT_EQ(d.textures[0].hashes.vidra, "");
    EXPECT_EQ(d.textures[0].hashes.rice, "");
    // Missing keys leave an entry at Auto, to be settled later by filters and defaults. Unknown or
    // wrongly typed values do not: "nothing" and 1 in entry 2 give Preload and None.
    EXPECT_EQ(d.textures[0].operation, TextureOperation::Auto);
    EXPECT_EQ(d.textures[0].shift, TextureShift::Auto);
    EXPECT_EQ(d.textures[1].hashes.vidra, "00000000000000AB") << "the older key stands in";
    EXPECT_EQ(d.textures[1].hashes.rice, "r#1");
    EXPECT_EQ(d.textures[2].hashes.vidra, "0x12") << "vidra wins over vidrav1";
    EXPECT_EQ(d.textures[2].operation, TextureOperation::Preload);
    EXPECT_EQ(d.textures[2].shift, TextureShift::None);
    EXPECT_EQ(d.textures[3].operation, TextureOperation::Stall);
    EXPECT_EQ(d.textures[3].shift, TextureShift::Half);
    ASSERT_EQ(d.operationFilters.size(), 2u);
    EXPECT_EQ(d.operationFilters[0].wildcard, "ui/*");
    // A filter does not fall back to Auto: a missing operation means Stream, a missing shift Half.
    // A missing wildcard becomes the empty text, which matches an empty path only.
    EXPECT_EQ(d.operationFilters[0].operation, TextureOperation::Stream);
    EXPECT_EQ(d.operationFilters[1].wildcard, "");
    EXPECT_EQ(d.operationFilters[1].operation, TextureOperation::Preload);
    ASSERT_EQ(d.shiftFilters.size(), 2u);
    EXPECT_EQ(d.shiftFilters[0].wildcard, "a/b/*");
    EXPECT_EQ(d.shiftFilters[0].shift, TextureShift::None);
    EXPECT_EQ(d.shiftFilters[1].shift, TextureShift::Half);
    EXPECT_EQ(d.extraFiles, (std::vector<std::string>{"notes.txt", "x/y.bin"}));
    // Indexed under the numeric value of the vidra text; the empty one is not.
    EXPECT_EQ(d.hashMap.size(), 3u);
    // The index leads from a hash value to a position in textures: "00000000000000AB" becomes 0xAB
    // and points to 1. Positions also count entry 0, which has no hash, so moving entries without
    // rebuilding the map would make it point to the wrong ones.
    EXPECT_EQ(d.hashMap.at(0xAB), 1u);
    EXPECT_EQ(d.hashMap.at(0x12), 2u);
    EXPECT_EQ(d.hashMap.at(0xFF), 3u);
}

// One bad key anywhere loses the whole database; no partial result is returned. A null is a wrong
// type here and not a missing key, so "vidrav1": null throws. The entry key "shift" is more
// lenient and accepts a number as None.
TEST(TextureDatabase, KeysOfTheWrongTypeFailTheWholeRead) {
    const std::vector<const char*> cases = {
        R"([])",
        R"("text")",
        R"({"configuration": "x"})",
        R"({"configuration": {"hashVersion": "5"}})",
        R"({"configuration": {"configurationVersion": []}})",
        R"({"textures": {}})",
        R"({"textures": [1]})",
        R"({"textures": [{"path": 3}]})",
        R"({"textures": [{"hashes": []}]})",
        R"({"textures": [{"hashes": {"vidra": 12}}]})",
        R"({"textures": [{"hashes": {"vidrav1": null}}]})",
        R"({"textures": [{"hashes": {"rice": false}}]})",
        R"({"operationFilters": [[]]})",
        R"({"shiftFilters": [{"wildcard": 1}]})",
        R"({"extraFiles": [7]})",
        R"({"extraFiles": "a"})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(read(text), json::type_error);
    }
}

// Version numbers that are not whole 32-bit numbers are refused, never converted.
TEST(TextureDatabase, VersionsMustBeWholeNumbersThatFit) {
    // 4294967296 is 2^32, one more than a uint32_t holds, and a plain conversion would turn it
    // into 0. In the same way -1 would become 4294967295, and 2.5 would become 2, which looks like
    // a proper version.
    const std::vector<const char*> cases = {
        R"({"configuration": {"hashVersion": 4.44444e+73}})",
        R"({"configuration": {"hashVersion": 2.5}})",
        R"({"configuration": {"configurationVersion": -1}})",
        R"({"configuration": {"configurationVersion": 4294967296}})",
        R"({"configuration": {"hashVersion": 4294967296.0}})",
        R"({"configuration": {"hashVersion": -1.0}})",
        R"({"configuration": {"hashVersion": 4.000001}})",
        R"({"configuration": {"configurationVersion": 2.5}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Expects only the common base class of the JSON library's errors, which leaves open how a
        // bad number is reported. The test of wrong types above insists on type_error.
        EXPECT_THROW(read(text), json::exception);
    }
    EXPECT_EQ(read(R"({"configuration": {"hashVersion": 4294967295}})").config.hashVersion, 4294967295u);

    // A whole value written as a fraction or with an exponent is that number.
    const struct {
        const char* text;
        uint32_t hashVersion;
        TextureShift shift;  // the default that the configuration version picks
    } whole[] = {
        {R"({"configuration": {"hashVersion": 5.0}})", 5, TextureShift::None},
        {R"({"configuration": {"hashVersion": 2e0, "configurationVersion": 3.0}})", 2, TextureShift::Half},
        {R"({"configuration": {"hashVersion": 4294967295.0, "configurationVersion": 2.0}})", 4294967295u,
         TextureShift::None},
        {R"({"configuration": {"hashVersion": 0.0, "configurationVersion": 30e-1}})", 0, TextureShift::Half},
    };
    // 30e-1 is 3.0 and picks Half like a plain 3, while 2.0 picks None. 4294967295.0 loses nothing
    // on the way, because a double holds every whole number up to 2^53 exactly.
    for (const auto& c : whole) {
        SCOPED_TRACE(c.text);
        const TextureDatabase d = read(c.text);
        EXPECT_EQ(d.config.hashVersion, c.hashVersion);
        EXPECT_EQ(d.config.defaultShift, c.shift);
    }
}

// The input uses older forms: configuration version 1, the key vidrav1 and a backslash in a
// wildcard. The output has version 3, vidra and a forward slash, so writing also brings a database
// up to date.
TEST(TextureDatabase, WritesEveryKeySortedWithAnIndentOfFour) {
    TextureDatabase d = read(R"({"configuration": {"configurationVersion": 1, "hashVersion": 2,
        "autoPath": "rice", "defaultOperation": "stall", "defaultShift": "none"},
        "textures": [{"path": "tex/a", "hashes": {"vidrav1": "0a", "rice": ""}},
                     {"path": "", "hashes": {"vidra": "0b", "rice": "x#1"}, "operation": "preload", "shift": "half"}],
        "shiftFilters": [{"wildcard": "b\\*", "shift": "none"}]})");
    TexturePacks packs;
    // The database is copied in, so d stays available as the reference for the toJson comparison
    // below.
    packs.database = d;
    std::ostringstream out;
    ASSERT_TRUE(packs.writeDatabase(out));
    // The exact text counts, down to the newline after the last brace. Empty lists and empty
    // strings are still written, but Auto is not: the first entry has neither an operation nor a
    // shift key.
    EXPECT_EQ(out.str(), R"({
    "configuration": {
        "autoPath": "rice",
        "configurationVersion": 3,
        "defaultOperation": "stall",
        "defaultShift": "none",
        "hashVersion": 2
    },
    "extraFiles": [],
    "operationFilters": [],
    "shiftFilters": [
        {
            "shift": "none",
            "wildcard": "b/*"
        }
    ],
    "textures": [
        {
            "hashes": {
                "rice": "",
                "vidra": "0a"
            },
            "path": "tex/a"
        },
        {
            "hashes": {
                "rice": "x#1",
                "vidra": "0b"
            },
            "operation": "preload",
            "path": "",
            "shift": "half"
        }
    ]
}
)");
    // Read back, an Auto entry stays Auto.
    const TextureDatabase again = read(out.str());
    EXPECT_EQ(again.textures[0].operation, TextureOperation::Auto);
    EXPECT_EQ(again.textures[0].shift, TextureShift::Auto);
    EXPECT_EQ(again.toJson(), d.toJson());
    std::ostringstream empty;
    TexturePacks fresh;
    ASSERT_TRUE(fresh.writeDatabase(empty));
    // Compared as parsed JSON, so only keys and values matter here; the layout is already fixed by
    // the text above.
    EXPECT_EQ(json::parse(empty.str()),
              json::parse(R"({"configuration": {"autoPath": "vidra", "configurationVersion": 3,
                  "defaultOperation": "stream", "defaultShift": "half", "hashVersion": 5},
                  "textures": [], "operationFilters": [], "shiftFilters": [], "extraFiles": []})"));
}

// The wildcard has to cover the whole path, so abc does not match abcd. A star takes any run of
// characters, even an empty one or one with a slash in it, as in x*y and xay/y. A question mark
// takes exactly one character, and case counts.
TEST(TextureDatabase, WildcardsMatchCharacterByCharacter) {
    struct Case {
        const char* wildcard;
        const char* path;
        bool match;
    };
    // Some rows need the matcher to go back. For *ab and aab, a star that takes nothing lets a
    // match, but then b meets the second a; the star has to take one character and the rest be
    // tried again. A matcher without that step would wrongly refuse the path.
    const std::vector<Case> cases = {
        {"", "", true},        {"", "a", false},           {"*", "", true},          {"**", "", true},
        {"?", "", false},      {"*", "anything/at.all", true}, {"ui/*", "ui/a.png", true}, {"ui/*", "b.png", false},
        {"ui/*", "UI/a.png", false}, {"*.png", "a.png", true}, {"*.png", "a.dds", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},  {"a*b*c", "axxbyyc", true},   {"a*b*c", "axxbyy", false}, {"*a", "aaa", true},
        {"*ab", "aab", true},  {"a*", "a", true},            {"?*?", "ab", true},        {"?*?", "a", false},
        {"x*y", "xay/y", true}, {"abc", "abcd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcardMatch(c.wildcard, c.path), c.match) << c.wildcard << " / " << c.path;
    }
}

TEST(TextureDatabase, HashTextsExtensionsAndTheIndex) {
    struct HashCase {
        const char* text;
        uint64_t value;
    };
    // Reading stops at the first character that is no hex digit, so ABCDEF#3 gives 0xABCDEF, and
    // zz gives 0. The text with 17 digits exceeds 64 bits and is held at UINT64_MAX instead of
    // losing its top digit. A result of 0 therefore does not tell an empty or unreadable text from
    // a real zero.
    for (const HashCase& c : std::vector<HashCase>{{"", 0},
                                                   {"zz", 0},
                                                   {"0x1F", 0x1F},
                                                   {"0X1f", 0x1F},
                                                   {"00a1b2c3d4e5f607", 0x00a1b2c3d4e5f607},
                                                   {"ABCDEF#3", 0xABCDEF},
                                                   {"ffffffffffffffff", UINT64_MAX},
                                                   {"1ffffffffffffffff", UINT64_MAX},
                                                   {"0x", 0}}) {
        EXPECT_EQ(TextureDatabase::stringToHash(c.text), c.value) << c.text;
    }
    // Always 16 lower case digits, so a value does not give back the text it was read from: "AB"
    // would return as 00000000000000ab.
    EXPECT_EQ(TextureDatabase::hashToString(0xAB), "00000000000000ab");
    EXPECT_EQ(TextureDatabase::hashToString(UINT64_MAX), "ffffffffffffffff");
    // The extensions .png and .dds are removed in any mix of case, while the rest of the path
    // keeps its own. The dot is needed, so "png" stays whole.
    EXPECT_EQ(TextureDatabase::removeKnownExtension("Tex/A.PNG"), "Tex/A");
    EXPECT_EQ(TextureDatabase::removeKnownExtension("a.Dds"), "a");
    EXPECT_EQ(TextureDatabase::removeKnownExtension("a.jpg"), "a.jpg");
    EXPECT_EQ(TextureDatabase::removeKnownExtension(".png"), "");
    EXPECT_EQ(TextureDatabase::removeKnownExtension("png"), "png");

    TextureDatabase d;
    TextureDatabaseEntry entry;
    entry.path = "first";
    entry.hashes.vidra = "0a";
    EXPECT_EQ(d.addReplace(entry), 0u);
    entry.path = "second";
    entry.hashes.vidra = "0b";
    EXPECT_EQ(d.addReplace(entry), 1u);
    // The hash is compared by value and not by text: "000A" and "0a" are both 10. The third call
    // therefore writes over position 0 and returns it, and the list stays at two entries.
    entry.path = "replaced";
    entry.hashes.vidra = "000A";
    EXPECT_EQ(d.addReplace(entry), 0u) << "the same value replaces the entry";
    EXPECT_EQ(d.textures.size(), 2u);
    EXPECT_EQ(d.getEntry(0xA).path, "replaced");
    // An unknown hash yields a default entry instead of an exception. Its empty vidra text tells
    // it from a hit, since entries without that text are not indexed.
    const TextureDatabaseEntry none = d.getEntry(0x77);
    EXPECT_TRUE(none.hashes.vidra.empty());
    EXPECT_EQ(none.operation, TextureOperation::Auto);
    EXPECT_EQ(none.shift, TextureShift::Auto);
}

class Resolution : public testing::Test {
protected:
    test_support::ScratchDir dir;
    // Has to stay below dir: members are initialised in the order of their declaration, and this
    // initialiser calls dir.path().
    std::filesystem::path root = dir.path() / "pack";

    // Reads the text and resolves it against the pack folder. A test that wants the files to
    // preload passes a set; otherwise a local one takes them and is dropped. The 2 is a file
    // system index that the filter test expects back in the resolved entry.
    ResolvedReplacementMap resolve(const std::string& text, std::set<std::string>* preload = nullptr) {
        FileSystemDirectory fileSystem(root);
        const TextureDatabase d = read(text);
        ResolvedReplacementMap map;
        std::set<std::string> paths;
        d.resolveReplacements(fileSystem, 2, map, preload != nullptr ? *preload : paths);
        return map;
    }
};

TEST_F(Resolution, FiltersDecideAutoOperationsAndTheLastMatchingFilterWins) {
    writeFile(root / "ui/a.png", "a");
    writeFile(root / "b.png", "b");
    writeFile(root / "c.png", "c");
    std::set<std::string> preload;
    // ui/a matches both operation filters and takes the later one, preload, while b.png matches
    // only the star and gets stall. A broad filter thus belongs before the narrow ones, or it
    // would override them.
    const ResolvedReplacementMap map = resolve(R"({
        "operationFilters": [{"wildcard": "*", "operation": "stall"}, {"wildcard": "ui/*", "operation": "preload"}],
        "shiftFilters": [{"wildcard": "b*", "shift": "none"}],
        "textures": [{"path": "ui/a", "hashes": {"vidra": "1"}},
                     {"path": "b.png", "hashes": {"vidra": "2"}},
                     {"path": "c", "hashes": {"vidra": "3"}, "operation": "stream", "shift": "half"}]})",
                                               &preload);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(1).operation, TextureOperation::Preload);
    // The entry's own setting is kept beside the resolved one, so a later pass can still see that
    // it was Auto.
    EXPECT_EQ(map.at(1).databaseOperation, TextureOperation::Auto);
    EXPECT_EQ(map.at(1).shift, TextureShift::Half) << "the default shift";
    EXPECT_EQ(map.at(1).relativePath, "ui/a.png");
    EXPECT_EQ(map.at(1).fileSystemIndex, 2u);
    EXPECT_EQ(map.at(2).operation, TextureOperation::Stall);
    EXPECT_EQ(map.at(2).shift, TextureShift::None);
    EXPECT_EQ(map.at(3).operation, TextureOperation::Stream) << "set in the entry, filters do not apply";
    EXPECT_EQ(map.at(3).shift, TextureShift::Half);
    // Only a resolved Preload puts a file into the set, under the path that was found, extension
    // included, and not under the entry's "ui/a".
    EXPECT_EQ(preload, (std::set<std::string>{"ui/a.png"}));
}

TEST_F(Resolution, PathsPreferDdsOverPngAndAutomaticKeysFollowTheirKind) {
    writeFile(root / "tex/a.dds", "d");
    writeFile(root / "tex/a.png", "p");
    writeFile(root / "only.png", "p");
    writeFile(root / "0123456789ABCDEF.PNG", "auto");
    writeFile(root / "00000000000000ff.jpg", "never");
    writeFile(root / "r/NAME#AB12CD34#3#1_ciByRGBA.png", "rice");
    writeFile(root / "r/nohash_x.png", "no key");
    // A known extension is dropped from an entry's path, then .dds is preferred to .png: tex/a.PNG
    // finds tex/a.dds, and only.dds finds only.png. The last three entries have no path, so they
    // depend on a file whose name spells their hash.
    ResolvedReplacementMap map = resolve(R"({"textures": [
        {"path": "tex/a.PNG", "hashes": {"vidra": "a1"}},
        {"path": "only.dds", "hashes": {"vidra": "a2"}},
        {"path": "missing", "hashes": {"vidra": "a3"}},
        {"path": "../pack/tex/a", "hashes": {"vidra": "a4"}},
        {"hashes": {"vidra": "0123456789abcdef"}},
        {"hashes": {"vidra": "00000000000000ff"}},
        {"hashes": {"vidra": "0123456789ABCDEF"}}]})");
    EXPECT_EQ(map.at(0xa1).relativePath, "tex/a.dds");
    EXPECT_EQ(map.at(0xa2).relativePath, "only.png");
    EXPECT_EQ(map.count(0xa3), 0u);
    // The path would lead back to tex/a, which exists, so the entry is dropped for leaving the
    // pack and not for want of a file.
    EXPECT_EQ(map.count(0xa4), 0u) << "a path that leaves the pack resolves to nothing";
    EXPECT_EQ(map.at(0x0123456789abcdef).relativePath, "0123456789ABCDEF.PNG");
    EXPECT_EQ(map.count(0xff), 0u) << ".jpg files have no automatic key";
    // Seven entries leave three results. The last one spells the value of the fifth in upper case
    // and so adds no key of its own.
    EXPECT_EQ(map.size(), 3u);

    // With autoPath rice the key comes out of the file name: here the part from after the first #
    // up to the underscore, in lower case, which is ab12cd34#3#1.
    map = resolve(R"({"configuration": {"autoPath": "rice"}, "textures": [
        {"hashes": {"vidra": "b1", "rice": "ab12cd34#3#1"}},
        {"hashes": {"vidra": "b2", "rice": "AB12CD34#3#1"}}]})");
    EXPECT_EQ(map.at(0xb1).relativePath, "r/NAME#AB12CD34#3#1_ciByRGBA.png");
    EXPECT_EQ(map.count(0xb2), 0u) << "keys are lower case; the stored hash is compared as written";
}

TEST_F(Resolution, TheFirstEntryOfAHashIsResolvedWhileTheIndexKeepsTheLater) {
    writeFile(root / "one.png", "1");
    writeFile(root / "two.png", "2");
    const std::string text = R"({"textures": [{"path": "one", "hashes": {"vidra": "c"}},
                                              {"path": "two", "hashes": {"vidra": "c"}}]})";
    // Resolving keeps the first entry of a hash, while reading lets the last one overwrite the
    // index. So 0xc resolves to one.png although hashMap holds 1, the position of two.png.
    const ResolvedReplacementMap map = resolve(text);
    EXPECT_EQ(map.at(0xc).relativePath, "one.png");
    EXPECT_EQ(read(text).hashMap.at(0xc), 1u);
}

TEST_F(Resolution, ResolvingAgainFollowsChangedDefaults) {
    writeFile(root / "a.png", "a");
    TextureDatabase d = read(R"({"textures": [{"path": "a", "hashes": {"vidra": "1"}},
                                              {"path": "a", "hashes": {"vidra": "2"}, "operation": "stall"}]})");
    FileSystemDirectory fileSystem(root);
    ResolvedReplacementMap map;
    std::set<std::string> preload;
    d.resolveReplacements(fileSystem, 0, map, preload);
    d.config.defaultOperation = TextureOperation::Preload;
    d.config.defaultShift = TextureShift::None;
    // These passes work on the finished map and get neither the file system nor the preload set,
    // so the files found stay as they are and the set is not brought up to date. Hash 1 was Auto
    // and moves from Stream to Preload; hash 2 names stall itself and keeps it.
    d.resolveOperations(map);
    d.resolveShifts(map);
    EXPECT_EQ(map.at(1).operation, TextureOperation::Preload);
    EXPECT_EQ(map.at(1).shift, TextureShift::None);
    EXPECT_EQ(map.at(2).operation, TextureOperation::Stall);
}

}  // namespace
