// Opening mods: zip containers made by the zip tool and folders in a scratch
// mods folder, the scan's lines and errors, the file handles, and the
// accessors of the opened mods.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "mod_fixtures.hpp"
#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt::mods;
using mod_fixtures::manifest;
using mod_fixtures::write_folder;
using mod_fixtures::write_text;
using mod_fixtures::write_zip;

namespace {

// Gives each test its own scratch folder and points the process-wide config folder at it; TearDown
// puts the old one back for later tests. context_ is declared last and so destroyed first, before
// the folder object its mods came from.
class ModOpening : public testing::Test {
protected:
    void SetUp() override {
        previous_ = portrt::get_config_folder();
        portrt::set_config_folder(dir_.path());
        std::filesystem::create_directories(mods());
        std::filesystem::create_directories(dir_.path() / "mod_config");
        context_.register_game_id("skf");
        context_.register_game_id("second");
    }
    void TearDown() override { portrt::set_config_folder(previous_); }

    std::filesystem::path mods() const { return dir_.path() / "mods"; }

    // Returns the errors and hands the printed lines back through out. The capture file lies
    // beside the mods folder, not in it, because the scan would otherwise meet it as an entry.
    std::vector<ModOpenErrorDetails> scan(std::string& out) {
        std::vector<ModOpenErrorDetails> errors;
        out = mod_fixtures::capture_stdout(dir_.path() / "out.txt", [&] { errors = context_.scan_mod_folder(mods()); });
        return errors;
    }

    test_support::ScratchDir dir_;
    std::filesystem::path previous_;
    ModContext context_;
};

}  // namespace

// The letter prefixes set the order in which failures are reported, and the expected table relies
// on it. a.zqm and a.ZQM have to be two separate files, so the scratch folder must be on a
// case-sensitive file system.
TEST_F(ModOpening, TheScanOpensContainersAndFoldersAndReportsEveryFailure) {
    write_zip(mods() / "a.zqm", {{"mod.json", manifest("a")}, {"thumb.png", "PNGA"}});
    write_zip(mods() / "a.ZQM", {{"mod.json", manifest("upper")}});
    write_zip(mods() / "a.zip", {{"mod.json", manifest("zipped")}});
    write_folder(mods() / "extra.mod", {{"mod.json", manifest("extra")}});
    write_text(mods() / "noext", "x");
    write_zip(mods() / "b_case.zqm", {{"Mod.json", manifest("b_case")}});
    write_zip(mods() / "c_nested.zqm", {{"sub/mod.json", manifest("c_nested")}});
    write_zip(mods() / "d_empty.zqm", {{"mod.json", ""}});
    write_zip(mods() / "e_dup.zqm", {{"mod.json", manifest("a")}});
    // Begins with the signature of a zip entry, so the first four bytes alone must not pass the
    // file off as an archive.
    write_text(mods() / "f_corrupt.zqm", "PK\x03\x04 this is not a zip at all");
    write_zip(mods() / "g_game.zqm", {{"mod.json", manifest("wg", R"("game_id": "other")")}});
    write_folder(mods() / "h_game", {{"mod.json", manifest("wg")}});
    write_folder(mods() / "i_nothing", {});

    std::string out;
    const std::vector<ModOpenErrorDetails> errors = scan(out);

    // The lines carry the stem, so the folder extra.mod shows as extra. f_corrupt is announced too
    // although it then fails; skipped entries get a line but no error.
    for (const char* line : {"Skipping non-mod a.ZQM\n", "Skipping non-mod a.zip\n", "Opening mod extra\n",
                             "Skipping non-mod noext\n", "Opening mod a\n", "Opening mod f_corrupt\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
    }
    const struct {
        const char* file;
        ModOpenError error;
        const char* param;
    } expected[] = {
        {"b_case.zqm", ModOpenError::NoManifest, ""},
        {"c_nested.zqm", ModOpenError::NoManifest, ""},
        {"d_empty.zqm", ModOpenError::FailedToParseManifest, ""},
        {"e_dup.zqm", ModOpenError::DuplicateMod, "a"},
        {"f_corrupt.zqm", ModOpenError::InvalidZip, ""},
        {"g_game.zqm", ModOpenError::WrongGame, "other"},
        // A mod refused for its game still holds its id for the scan.
        {"h_game", ModOpenError::DuplicateMod, "wg"},
        {"i_nothing", ModOpenError::NoManifest, ""},
    };
    ASSERT_EQ(errors.size(), std::size(expected)) << out;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].mod_path, mods() / expected[i].file);
        EXPECT_EQ(errors[i].error, expected[i].error) << expected[i].file;
        EXPECT_EQ(errors[i].error_param, expected[i].param) << expected[i].file;
    }
    ASSERT_EQ(context_.opened_mod_count(), 2u);
    EXPECT_EQ(context_.get_mod_id(0), "a");
    EXPECT_EQ(context_.get_mod_file_path(0), mods() / "a.zqm");
    EXPECT_EQ(context_.get_mod_id(1), "extra");
    const std::vector<char>& thumb = context_.get_mod_thumbnail(0);
    EXPECT_EQ(std::string(thumb.begin(), thumb.end()), "PNGA");

    // A second scan of an emptied folder forgets every mod.
    for (const auto& e : std::filesystem::directory_iterator(mods())) std::filesystem::remove_all(e.path());
    EXPECT_TRUE(scan(out).empty());
    EXPECT_EQ(context_.opened_mod_count(), 0u);
    EXPECT_TRUE(context_.get_mod_details("").empty());
}

namespace {

// Reads four bytes, lowest first: 50 4b 03 04 gives 0x04034b50. The cast through uint8_t keeps a
// byte of 0x80 or more from being sign-extended where char is signed. The caller keeps at + 4
// within the string.
uint32_t get_le32(const std::string& b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
void put_le32(std::string& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// Rewrites the uncompressed size that the local header and the central
// directory of a container claim for one entry; the data stays as it is.
void claim_size(const std::filesystem::path& archive, const std::string& name, uint32_t claimed) {
    std::string b = mod_fixtures::read_text(archive);
    // Each offset is tried as a possible header. The fixed part of a central directory record is
    // 46 bytes, so the bound keeps the header reads and the start of the name inside the string;
    // compare throws if its start lies past the end.
    for (std::size_t at = 0; at + 46 <= b.size(); ++at) {
        const uint32_t signature = get_le32(b, at);
        // A local header has the uncompressed size at 22 and the name at 30; a central directory
        // record has them at 24 and 46. Both copies change, so the container contradicts its data
        // and not itself. An entry whose name merely starts with the given one matches too.
        if (signature == 0x04034b50u && b.compare(at + 30, name.size(), name) == 0) put_le32(b, at + 22, claimed);
        if (signature == 0x02014b50u && b.compare(at + 46, name.size(), name) == 0) put_le32(b, at + 24, claimed);
    }
    mod_fixtures::write_text(archive, b);
}

}  // namespace

TEST_F(ModOpening, OutsizedOrDamagedFilesAreRefusedByNameAndTheScanGoesOn) {
    // 64 GiB, or 68719476736 bytes; the shift is done in uintmax_t because it would overflow a
    // 32-bit int. resize_file extends a file without the test writing the content, which takes
    // little disk space where sparse files are supported.
    constexpr uintmax_t sparse_size = uintmax_t{64} << 30;
    write_folder(mods() / "a_huge_manifest", {{"mod.json", manifest("a")}});
    std::filesystem::resize_file(mods() / "a_huge_manifest" / "mod.json", sparse_size);
    // Five MiB of blanks deflate to a few kilobytes.
    const std::string padded = manifest("b") + std::string(5 * 1024 * 1024, ' ');
    write_zip(mods() / "b_bomb.zqm", {{"mod.json", padded}});
    const std::string text = manifest("c");
    write_zip(mods() / "c_long.zqm", {{"mod.json", text + std::string(4000, ' ')}});
    // The data runs 4000 bytes past the claim, and cutting it at the claim would leave a complete,
    // valid manifest, so the mismatch itself has to be noticed. d_short is the reverse, with a
    // claim 64 bytes over what the data yields.
    claim_size(mods() / "c_long.zqm", "mod.json", uint32_t(text.size()));
    write_zip(mods() / "d_short.zqm", {{"mod.json", text}});
    claim_size(mods() / "d_short.zqm", "mod.json", uint32_t(text.size() + 64));
    // The last argument has to leave the entry uncompressed: the block below looks for the plain
    // text of the manifest in the archive.
    write_zip(mods() / "e_crc.zqm", {{"mod.json", text}}, true);
    {
        std::string b = mod_fixtures::read_text(mods() / "e_crc.zqm");
        const std::size_t at = b.find("Mod c");
        ASSERT_NE(at, std::string::npos);
        // Mod c becomes Nod c, which is still good JSON of the same length, so the checksum is
        // what gives the change away.
        b[at] = 'N';
        write_text(mods() / "e_crc.zqm", b);
    }
    write_folder(mods() / "f_huge_thumb", {{"mod.json", manifest("f")}, {"thumb.png", "PNG"}});
    std::filesystem::resize_file(mods() / "f_huge_thumb" / "thumb.png", sparse_size);
    write_folder(mods() / "g_fine", {{"mod.json", manifest("g")}, {"thumb.dds", "DDS "}});

    std::string out;
    // A refused thumbnail is reported on stderr and not in the returned errors. The capture ends
    // before the first assertion, so an early exit cannot leave it running.
    testing::internal::CaptureStderr();
    const std::vector<ModOpenErrorDetails> errors = scan(out);
    const std::string err = testing::internal::GetCapturedStderr();

    const struct {
        const char* file;
        std::string param;  // the start of it
    } expected[] = {
        {"a_huge_manifest", "mod.json is 68719476736 bytes, over the 4194304-byte limit for a mod manifest"},
        {"b_bomb.zqm", "mod.json is " + std::to_string(padded.size()) +
                           " bytes, over the 4194304-byte limit for a mod manifest"},
        {"c_long.zqm", "mod.json cannot be read: "},
        {"d_short.zqm", "mod.json cannot be read: "},
        {"e_crc.zqm", "mod.json cannot be read: "},
    };
    ASSERT_EQ(errors.size(), std::size(expected)) << out << err;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].mod_path, mods() / expected[i].file);
        EXPECT_EQ(errors[i].error, ModOpenError::FileError) << expected[i].file;
        EXPECT_EQ(errors[i].error_param.substr(0, expected[i].param.size()), expected[i].param) << expected[i].file;
    }
    EXPECT_NE(errors[4].error_param.find("CRC"), std::string::npos) << errors[4].error_param;

    // The mod with an outsized thumbnail opens without one, and says so.
    ASSERT_EQ(context_.opened_mod_count(), 2u);
    EXPECT_EQ(context_.get_mod_id(0), "f");
    EXPECT_TRUE(context_.get_mod_thumbnail(0).empty());
    const std::vector<char>& fine = context_.get_mod_thumbnail(1);
    EXPECT_EQ(std::string(fine.begin(), fine.end()), "DDS ");
    EXPECT_NE(err.find("f_huge_thumb has no thumbnail: thumb.png is 68719476736 bytes, over the 16777216-byte limit "
                       "for a thumbnail\n"),
              std::string::npos)
        << err;
}

TEST_F(ModOpening, AFolderOfMissingOrUnreadableEntriesIsReportedNotThrown) {
    std::string out;
    std::filesystem::remove_all(mods());
    // A folder that cannot be read has no mod to blame, so the error list stays empty and the
    // failure shows up in the output.
    EXPECT_TRUE(scan(out).empty());
    EXPECT_NE(out.find("Failed to read mods folder"), std::string::npos) << out;

    std::filesystem::create_directories(mods());
    // Creating the link works without a target; following it then fails during the scan, which
    // must return normally and name the entry.
    std::filesystem::create_symlink(dir_.path() / "nowhere", mods() / "dangling.zqm");
    EXPECT_TRUE(scan(out).empty());
    EXPECT_NE(out.find("dangling"), std::string::npos) << out;
}

TEST_F(ModOpening, OpenerResultsForPathsThatAreNoMods) {
    std::string param = "stale";
    EXPECT_EQ(context_.open_mod_from_path(mods() / "absent.zqm", param, {}, true), ModOpenError::DoesNotExist);
    EXPECT_EQ(param, "");
    // A named pipe exists but is neither file nor folder. Opening one for reading normally blocks
    // until a writer comes, so its kind has to be checked first or the test would hang.
    ASSERT_EQ(mkfifo((mods() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(context_.open_mod_from_path(mods() / "pipe", param, {}, true), ModOpenError::NotAFileOrFolder);
    write_folder(mods() / "two", {{"mod.json", R"({"game_id": "skf", "id": 3})"}});
    EXPECT_EQ(context_.open_mod_from_path(mods() / "two", param, {}, true), ModOpenError::IncorrectManifestFieldType);
    EXPECT_EQ(param, "id");
    EXPECT_EQ(context_.opened_mod_count(), 0u);
}

TEST_F(ModOpening, ThumbnailsContentTypesAndStoredConfiguration) {
    write_folder(mods() / "plain", {{"mod.json", manifest("plain")}, {"thumb.png", "PNG!"}});
    // A folder that bears the thumbnail's name must not count as one, so plain falls back to
    // thumb.png. code has both as files, and thumb.dds wins.
    std::filesystem::create_directories(mods() / "plain" / "thumb.dds");
    write_folder(mods() / "code", {{"mod.json", manifest("code", R"("config_schema": {"options": [
        {"id": "level", "name": "L", "type": "Number", "default": 3}]})")},
                                   {"mod_syms.bin", ""},
                                   {"thumb.dds", "DDS!"},
                                   {"thumb.png", "PNG!"}});
    write_zip(mods() / "patch.zqm", {{"mod.json", manifest("patch")}, {"patch.bps", "BPS1"}});
    // In place before the mod is opened; its level 8 takes precedence over the schema default 3.
    write_text(dir_.path() / "mod_config" / "code.json", R"({"mod_id": "code", "storage": {"level": 8}})");
    std::string param;
    ASSERT_EQ(context_.open_mod_from_path(mods() / "plain", param, {}, true), ModOpenError::Good) << param;
    ASSERT_EQ(context_.open_mod_from_path(mods() / "code", param, {}, true), ModOpenError::Good) << param;
    ASSERT_EQ(context_.open_mod_from_path(mods() / "patch.zqm", param, {}, true), ModOpenError::Good) << param;

    const std::vector<char>& plain_thumb = context_.get_mod_thumbnail(0);
    EXPECT_EQ(std::string(plain_thumb.begin(), plain_thumb.end()), "PNG!");
    const std::vector<char>& code_thumb = context_.get_mod_thumbnail(1);
    EXPECT_EQ(std::string(code_thumb.begin(), code_thumb.end()), "DDS!");
    // mod_syms.bin in code and patch.bps in patch each turn runtime_toggleable off; plain has
    // neither and keeps it.
    EXPECT_TRUE(context_.get_details_for_mod("plain")->runtime_toggleable);
    EXPECT_FALSE(context_.get_details_for_mod("code")->runtime_toggleable);
    EXPECT_FALSE(context_.get_details_for_mod("patch")->runtime_toggleable);
    EXPECT_EQ(context_.get_mod_config_value(1, "level"), portrt::config::ConfigValueVariant(8.0));
    // An unknown option and an index past the last mod both give a default-constructed variant
    // rather than an error.
    EXPECT_EQ(context_.get_mod_config_value(1, "none"), portrt::config::ConfigValueVariant());
    EXPECT_EQ(context_.get_mod_config_value(3, "level"), portrt::config::ConfigValueVariant());
}

TEST_F(ModOpening, ZipEntriesAreFoundByTheirExactName) {
    write_zip(mods() / "z.zqm", {{"mod.json", manifest("z")}, {"Data/File.bin", "abc"}, {"empty.bin", ""}});
    ModOpenError error = ModOpenError::FileError;
    ZipModFileHandle zip(mods() / "z.zqm", error);
    ASSERT_EQ(error, ModOpenError::Good);
    bool exists = false;
    EXPECT_EQ(zip.read_file("Data/File.bin", exists), (std::vector<char>{'a', 'b', 'c'}));
    EXPECT_TRUE(exists);
    // exists is what tells a file without content from a missing one, because the returned bytes
    // are empty in both cases.
    EXPECT_TRUE(zip.read_file("empty.bin", exists).empty());
    EXPECT_TRUE(exists);
    // Lookup is by the whole stored name: other letter case, the bare file name and a leading
    // slash all miss.
    for (const char* name : {"data/file.bin", "File.bin", "/Data/File.bin", "missing"}) {
        EXPECT_TRUE(zip.read_file(name, exists).empty()) << name;
        EXPECT_FALSE(exists) << name;
        EXPECT_FALSE(zip.file_exists(name)) << name;
    }
    EXPECT_TRUE(zip.file_exists("mod.json"));

    ModOpenError missing = ModOpenError::Good;
    ZipModFileHandle none(mods() / "none.zqm", missing);
    EXPECT_EQ(missing, ModOpenError::FileError);
    EXPECT_FALSE(none.file_exists("mod.json"));
}

TEST_F(ModOpening, NoNameLeavesALooseModsFolder) {
    write_folder(mods() / "loose", {{"mod.json", manifest("loose")}, {"sub/inner.txt", "in"}});
    write_text(mods() / "secret.txt", "outside");
    // The link itself lies inside the folder but leads out of it, so checking the text of the name
    // is not enough; its target counts.
    std::filesystem::create_symlink(mods() / "secret.txt", mods() / "loose" / "link.txt");
    ModOpenError error = ModOpenError::FileError;
    LooseModFileHandle loose(mods() / "loose", error);
    ASSERT_EQ(error, ModOpenError::Good);
    bool exists = false;
    EXPECT_EQ(loose.read_file("sub/inner.txt", exists), (std::vector<char>{'i', 'n'}));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(loose.file_exists("sub/inner.txt"));
    const std::string absolute = (mods() / "secret.txt").string();
    // Covers leaving by .., leaving after a real subfolder, and an absolute path, which replaces
    // the root when std::filesystem joins the two. A folder is no readable file either. The caller
    // sees the same result as for the missing name.
    for (const std::string& name : {std::string("../secret.txt"), std::string("sub/../../secret.txt"), absolute,
                                    std::string("link.txt"), std::string("sub"), std::string(""),
                                    std::string("missing")}) {
        EXPECT_TRUE(loose.read_file(name, exists).empty()) << name;
        EXPECT_FALSE(exists) << name;
        EXPECT_FALSE(loose.file_exists(name)) << name;
    }

    ModOpenError not_folder = ModOpenError::Good;
    LooseModFileHandle file_root(mods() / "secret.txt", not_folder);
    EXPECT_EQ(not_folder, ModOpenError::NotAFileOrFolder);
}

TEST_F(ModOpening, DetailsInModOrderAndDependencyStates) {
    // one asks for two and three from 1.2.0 up and names four, which is nowhere in the folder, as
    // optional. The scan reports no error for that; is_dependency_met answers for each dependency
    // later.
    write_folder(mods() / "one", {{"mod.json", manifest("one", R"("dependencies": ["two:1.2.0", "three:1.2.0"],
        "optional_dependencies": ["four"])")}});
    write_folder(mods() / "two", {{"mod.json", manifest("two", R"("version": "1.1.9")")}});
    write_folder(mods() / "three", {{"mod.json", manifest("three", R"("version": "1.2.0-beta")")}});
    std::string out;
    ASSERT_TRUE(scan(out).empty()) << out;
    ASSERT_EQ(context_.opened_mod_count(), 3u);
    // Name order: one, three, two.
    EXPECT_EQ(context_.get_mod_id(1), "three");
    std::vector<std::string> ids;
    for (const ModDetails& d : context_.get_mod_details("skf")) ids.push_back(d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"one", "three", "two"}));
    EXPECT_EQ(context_.get_mod_details("").size(), 3u);
    EXPECT_TRUE(context_.get_mod_details("second").empty());
    EXPECT_TRUE(context_.get_mod_details("unregistered").empty());
    const ModDetails details = *context_.get_details_for_mod("one");
    EXPECT_EQ(details.display_name, "Mod one");
    EXPECT_EQ(details.dependencies.size(), 3u);
    EXPECT_FALSE(context_.get_details_for_mod("nobody").has_value());

    EXPECT_EQ(context_.is_dependency_met(0, "nobody"), DependencyStatus::NotDeclared);
    // Opened is not loaded: the scan found two, but it has not been marked yet.
    EXPECT_EQ(context_.is_dependency_met(0, "two"), DependencyStatus::NotLoaded);
    ModContextTestAccess::mark_loaded(context_, "two", 2);
    ModContextTestAccess::mark_loaded(context_, "three", 1);
    EXPECT_EQ(context_.is_dependency_met(0, "two"), DependencyStatus::WrongVersion);  // 1.1.9 < 1.2.0
    EXPECT_EQ(context_.is_dependency_met(0, "three"), DependencyStatus::Met);        // labels do not count
    // Being optional does not change the answer: four is declared by one but not loaded.
    EXPECT_EQ(context_.is_dependency_met(0, "four"), DependencyStatus::NotLoaded);
    EXPECT_EQ(context_.is_dependency_met(7, "two"), DependencyStatus::NotDeclared);
    EXPECT_EQ(version_to_string({0, 1, 0, "-dev"}), "0.1.0-dev");
    EXPECT_EQ(version_to_string({1, 2, 3, ""}), "1.2.3");
}

TEST(ModContextTypes, ContainerAndContentRegistration) {
    ModContext context;
    EXPECT_FALSE(context.register_container_type("zqm", {}, true));  // already there
    EXPECT_FALSE(context.register_container_type("a.b", {}, true));
    // Content type 5 does not exist: a new context has types 0 and 1, which is why the
    // registration at the end returns 2. The refused attempt does not take the name, so pak can
    // still be registered on the next line.
    EXPECT_FALSE(context.register_container_type("pak", {5}, true));
    EXPECT_TRUE(context.register_container_type("pak", {0, 1}, true));
    EXPECT_EQ(context.register_content_type({"extra.bin", true, {}, {}}), 2u);
}
