/*
 * Tests the path of a user's ROM file: select_rom judges an outside file and writes a big-endian
 * copy under the configuration folder, and check_stored_rom and load_stored_rom judge that copy
 * again later. The fixture gives each test a scratch folder with separate data and input parts,
 * points the configuration at the data part and registers one game by the digest of a synthetic
 * image. The tests put files in the input folder, call the library, then look at the result code
 * and at what is left in the data folder. Two death tests give up root in a child process so that
 * file modes take effect there.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "portrt/game.hpp"
#include "portrt/rom.hpp"
#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

constexpr const char* intake_game = "test.intake.rom";
constexpr const char* header_name = "TESTGAME";

// Built once and shared by reference, so a test that needs a changed image alters a copy of its
// own.
const std::vector<uint8_t>& fixture_image() {
    static const std::vector<uint8_t> image = synthetic_rom(0x2000, header_name);
    return image;
}

// Unseeded 64-bit XXH3 over the bytes as given. A digest meant for rom_hash must be taken over the
// big-endian, padded image, because a swapped copy of the same image hashes differently.
uint64_t digest(const std::vector<uint8_t>& bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// The name and the digest play separate parts: an image with another name is WrongGame, while one
// with this name but another digest is WrongRevision.
void register_intake_game() {
    GameEntry entry;
    entry.rom_hash = digest(fixture_image());
    entry.internal_name = header_name;
    entry.display_name = "Intake Test";
    entry.game_id = intake_game;
    register_game(entry);
}

// The folder members are built from scratch.path(), and members are initialised in declaration
// order, so scratch has to stay declared first.
class RomIntake : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path data = scratch.path() / "data";
    fs::path input = scratch.path() / "in";

    void SetUp() override {
        fs::create_directories(data);
        fs::create_directories(input);
        // From here on stored_rom_path leads into this test's own data folder, so a copy stored by
        // one test is not seen by the next.
        set_config_folder(data);
        register_intake_game();
    }

    fs::path put(const std::string& name, const std::vector<uint8_t>& bytes) {
        write_bytes(input / name, bytes);
        return input / name;
    }

    // Looks at the whole folder rather than at the stored name, so a leftover ".temp" file counts
    // as a failure too.
    bool data_folder_empty() const { return fs::is_empty(data); }
};

}  // namespace

TEST_F(RomIntake, EveryByteOrderIsStoredBigEndian) {
    const auto& image = fixture_image();
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
    };
    // The extension plays no part: each file carries a misleading one.
    const Case cases[] = {{"a.n64", image}, {"b.z64", as_v64(image)}, {"c.v64", as_n64(image)}};
    for (const auto& c : cases) {
        // Without this, the copy left by the previous case could satisfy the comparison below even
        // if this case stored nothing.
        fs::remove(stored_rom_path(intake_game));
        EXPECT_EQ(select_rom(put(c.file, c.bytes), intake_game), RomCheckResult::Accepted) << c.file;
        EXPECT_EQ(read_bytes(data / "test.intake.rom.z64"), image) << c.file;
        EXPECT_FALSE(fs::exists(data / "test.intake.rom.z64.temp")) << c.file;
    }
}

TEST_F(RomIntake, ImagesArePaddedToWholeWordsBeforeHashing) {
    // 0x401 bytes is one byte past a whole word, so three zero bytes bring it to 0x404. The
    // entry's digest covers the padded form, and hashing the file as it stands would give
    // WrongRevision.
    std::vector<uint8_t> odd = synthetic_rom(0x401, "PADDED");
    std::vector<uint8_t> padded = odd;
    padded.resize(0x404, 0);
    GameEntry entry;
    entry.rom_hash = digest(padded);
    entry.internal_name = "PADDED";
    entry.display_name = "Padding Test";
    entry.game_id = "test.intake.padded";
    register_game(entry);

    EXPECT_EQ(select_rom(put("odd.z64", odd), entry.game_id), RomCheckResult::Accepted);
    EXPECT_EQ(read_bytes(stored_rom_path(entry.game_id)), padded);
    // The padded copy passes the stored-ROM check.
    EXPECT_TRUE(check_stored_rom(entry));
}

TEST_F(RomIntake, RejectedImagesWriteNothing) {
    std::vector<uint8_t> other_revision = fixture_image();
    // Changes only the last byte, at 0x1FFF. The header name still matches, so the image gets past
    // the name check and fails on its digest.
    other_revision.back() ^= 0xFF;
    std::vector<uint8_t> other_game = synthetic_rom(0x2000, "SOMETHING ELSE");
    struct Case {
        const char* what;
        fs::path file;
        const char* game;
        RomCheckResult expected;
    };
    // The put calls run while this array is built, so the input files exist before the first
    // select_rom. They go to the input folder and leave the data folder empty for the check in the
    // loop.
    const Case cases[] = {
        {"missing file", input / "missing.z64", intake_game, RomCheckResult::FileUnreadable},
        {"empty file", put("empty.z64", {}), intake_game, RomCheckResult::EmptyFile},
        {"a folder", input, intake_game, RomCheckResult::NotAFile},
        {"3 bytes", put("short.z64", {0x80, 0x37, 0x12}), intake_game, RomCheckResult::NotAnN64Rom},
        {"foreign magic", put("foreign.z64", {'P', 'K', 3, 4, 0, 0, 0, 0}), intake_game, RomCheckResult::NotAnN64Rom},
        {"other game", put("other.z64", other_game), intake_game, RomCheckResult::WrongGame},
        {"other revision, byte-swapped", put("rev.v64", as_v64(other_revision)), intake_game,
         RomCheckResult::WrongRevision},
        {"unregistered game id", put("right.z64", fixture_image()), "test.intake.unregistered",
         RomCheckResult::GameNotRegistered},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(select_rom(c.file, c.game), c.expected) << c.what;
        EXPECT_TRUE(data_folder_empty()) << c.what;
    }
}

namespace {

constexpr const char* header_game = "test.intake.header";
constexpr uint8_t header_region = 'P', header_revision = 2;

// The fixture image with the header's region and revision bytes (0x3E, 0x3F).
std::vector<uint8_t> with_header(std::vector<uint8_t> image, uint8_t region, uint8_t revision) {
    // The image is a by-value copy, so the shared fixture keeps its own header. It has to be at
    // least 0x40 bytes long, as these writes are not bounds-checked.
    image[0x3E] = region;
    image[0x3F] = revision;
    return image;
}

}  // namespace

// A game registered without a digest knows its image by the header's name,
// region and revision; one with a digest keeps the exact check even when the
// header says all three.
TEST_F(RomIntake, WithoutADigestTheHeaderIdentifiesTheImage) {
    GameEntry by_header;
    by_header.internal_name = header_name;
    by_header.display_name = "Header Test";
    by_header.game_id = header_game;
    by_header.identify_by_header = true;
    by_header.header_region = header_region;
    by_header.header_revision = header_revision;
    // The first two cases below differ in their body and both have to be accepted, which no single
    // digest could allow.
    by_header.rom_hash = digest(fixture_image());  // not consulted
    register_game(by_header);

    const std::vector<uint8_t> right = with_header(fixture_image(), header_region, header_revision);
    std::vector<uint8_t> other_body = right;
    // 0x1000 lies well past the header and inside the 0x2000-byte image, so name, region and
    // revision stay as they were.
    other_body[0x1000] ^= 0x5A;
    struct Case {
        const char* what;
        std::vector<uint8_t> big_endian;
        RomCheckResult expected;
    };
    // Each rejected case departs from the entry in the header alone. The swapped pair holds both
    // expected values in each other's place, so a check that mixed up the two offsets would accept
    // it. "TESTGAMF" differs in its last letter only, so a comparison of just a prefix would show
    // up.
    const Case cases[] = {
        {"name, region and revision", right, RomCheckResult::Accepted},
        {"another body under the same header", other_body, RomCheckResult::Accepted},
        {"another region", with_header(fixture_image(), 'E', header_revision), RomCheckResult::WrongRevision},
        {"another revision", with_header(fixture_image(), header_region, 1), RomCheckResult::WrongRevision},
        {"region and revision swapped", with_header(fixture_image(), header_revision, header_region),
         RomCheckResult::WrongRevision},
        {"another name", with_header(synthetic_rom(0x2000, "TESTGAMF"), header_region, header_revision),
         RomCheckResult::WrongGame},
    };
    const fs::path stored = stored_rom_path(header_game);
    for (const Case& c : cases) {
        // Each case is offered in the three byte orders, since the header fields sit at other file
        // offsets until the image is put in big-endian order: in the v64 form the bytes at 0x3E
        // and 0x3F trade places.
        for (const auto& [file, bytes] : {std::pair{"h.z64", c.big_endian}, std::pair{"h.v64", as_v64(c.big_endian)},
                                          std::pair{"h.n64", as_n64(c.big_endian)}}) {
            // Clears what an accepted case stored. The rejected cases that follow expect an empty
            // data folder, so they depend on this.
            fs::remove(stored);
            EXPECT_EQ(select_rom(put(file, bytes), header_game), c.expected) << c.what << ", " << file;
            if (c.expected == RomCheckResult::Accepted) {
                EXPECT_EQ(read_bytes(stored), c.big_endian) << c.what << ", " << file;
            } else {
                EXPECT_TRUE(data_folder_empty()) << c.what << ", " << file;
            }
        }
    }

    // The stored copy passes its check at a later start by the same rule.
    write_bytes(stored, other_body);
    EXPECT_TRUE(check_stored_rom(by_header));
    ASSERT_TRUE(load_stored_rom(header_game));
    auto rom = get_rom();
    EXPECT_EQ(std::vector<uint8_t>(rom.begin(), rom.end()), other_body);
    // Name and region fit, but revision 0 is not the registered 2, so the copy fails the check and
    // is deleted.
    write_bytes(stored, with_header(fixture_image(), header_region, 0));
    EXPECT_FALSE(check_stored_rom(by_header));
    EXPECT_FALSE(fs::exists(stored));
    // The same image is accepted from outside in this byte order, because intake converts it. The
    // check of a stored copy does not convert and deletes it.
    write_bytes(stored, as_v64(right));  // a stored copy is big-endian
    EXPECT_FALSE(check_stored_rom(by_header));
    EXPECT_FALSE(fs::exists(stored));

    // The digest entry with the very same header bytes: only its image passes.
    GameEntry by_digest = by_header;
    // A new id keeps the header-identified entry registered beside this one, and gives the copy
    // its own stored path.
    by_digest.game_id = "test.intake.digest";
    by_digest.identify_by_header = false;
    by_digest.rom_hash = digest(right);
    register_game(by_digest);
    // This body was accepted under the header rule above. Here name, region and revision still
    // fit, and the digest alone turns it away.
    EXPECT_EQ(select_rom(put("d.z64", other_body), by_digest.game_id), RomCheckResult::WrongRevision);
    EXPECT_FALSE(fs::exists(stored_rom_path(by_digest.game_id)));
    EXPECT_EQ(select_rom(put("d.z64", right), by_digest.game_id), RomCheckResult::Accepted);
    write_bytes(stored_rom_path(by_digest.game_id), other_body);
    EXPECT_FALSE(check_stored_rom(by_digest));
}

// Outside files that would block intake or fill memory are refused from what
// they are, their first word and their size, before the image is read.
TEST_F(RomIntake, PipesAndOversizedFilesAreRefusedBeforeTheyAreRead) {
    // A pipe nobody writes to would block a read for ever.
    const fs::path pipe = input / "pipe.z64";
    // Opening a pipe for reading can itself wait for a writer, so the kind of file has to be known
    // before a plain open. If that order were lost, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(select_rom(pipe, intake_game), RomCheckResult::NotARegularFile);

    // Sparse files: their size costs no disk.
    auto sparse = [&](const char* name, bool magic, uintmax_t size) {
        // The file starts as four magic bytes or two zero bytes, and resize_file extends it with
        // zeros. Without the magic the first word is therefore zero, whatever the size.
        fs::path file = put(name, magic ? std::vector<uint8_t>{0x80, 0x37, 0x12, 0x40} : std::vector<uint8_t>{0, 0});
        fs::resize_file(file, size);
        return file;
    };
    constexpr uintmax_t mib = 1u << 20;
    // The limit is inclusive: 64 MiB plus one byte is TooLarge, while exactly 64 MiB below gets as
    // far as the name check and fails there, its header name being zeros.
    EXPECT_EQ(select_rom(sparse("over.z64", true, 64 * mib + 1), intake_game), RomCheckResult::TooLarge);
    EXPECT_EQ(select_rom(sparse("huge.z64", true, 64 * 1024 * mib), intake_game), RomCheckResult::TooLarge);
    // Same size as the case above but no magic. NotAnN64Rom rather than TooLarge shows that the
    // first word is judged before the size.
    EXPECT_EQ(select_rom(sparse("huge.bin", false, 64 * 1024 * mib), intake_game), RomCheckResult::NotAnN64Rom);
    // The largest cartridge itself is read and checked like any image.
    EXPECT_EQ(select_rom(sparse("largest.z64", true, 64 * mib), intake_game), RomCheckResult::WrongGame);
    EXPECT_TRUE(data_folder_empty());

    // A stored copy larger than any cartridge fails its check unread.
    const GameEntry* entry = find_game(intake_game);
    ASSERT_NE(entry, nullptr);
    fs::path stored = stored_rom_path(intake_game);
    write_bytes(stored, fixture_image());
    // The file still begins with the whole valid image, so it is the 64 GiB length that makes the
    // load fail.
    fs::resize_file(stored, 64 * 1024 * mib);
    EXPECT_FALSE(load_stored_rom(intake_game));
    EXPECT_FALSE(fs::exists(stored));
}

TEST_F(RomIntake, DigestAgreesWithTheCommandLineTool) {
    fs::path file = put("tool.z64", fixture_image());
    // Needs xxhsum on the PATH. The quotes keep a path with spaces as one argument for the shell
    // that popen starts.
    std::string command = "xxhsum -H3 '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), pipe), nullptr);
    ASSERT_EQ(pclose(pipe), 0);
    // "XXH3 (<file>) = <16 hex digits>"
    std::string text = line;
    // Searches from the end, so a "= " inside the file path cannot be taken for the one before the
    // digest.
    auto eq = text.rfind("= ");
    ASSERT_NE(eq, std::string::npos) << text;
    uint64_t tool_digest = std::stoull(text.substr(eq + 2), nullptr, 16);
    EXPECT_EQ(tool_digest, digest(fixture_image()));
    EXPECT_EQ(select_rom(file, intake_game), RomCheckResult::Accepted);
}

TEST_F(RomIntake, AStoreThatFailsIsReportedAndLeavesNoPartialFile) {
    fs::path rom = put("right.z64", fixture_image());
    fs::path stored = stored_rom_path(intake_game);
    fs::path temp = data / "test.intake.rom.z64.temp";

    // The configuration folder lies under a regular file.
    write_bytes(scratch.path() / "plain", {1});
    set_config_folder(scratch.path() / "plain" / "data");
    std::error_code error;
    EXPECT_EQ(select_rom(rom, intake_game, error), RomCheckResult::StoreFailed);
    EXPECT_EQ(error, std::errc::not_a_directory) << error.message();
    // The remaining cases need the working folder again, as stored and temp both lie in it.
    set_config_folder(data);

    // The stored name is taken by a folder: the temporary copy is cleaned up.
    fs::create_directory(stored);
    EXPECT_EQ(select_rom(rom, intake_game, error), RomCheckResult::StoreFailed);
    EXPECT_EQ(error, std::errc::is_a_directory) << error.message();
    EXPECT_TRUE(fs::is_directory(stored));
    EXPECT_FALSE(fs::exists(temp));
    fs::remove(stored);

    // The temporary name cannot be written: an earlier stored copy stays whole.
    const std::vector<uint8_t> earlier = {0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4};
    write_bytes(stored, earlier);
    // A folder cannot be opened for writing, so this store fails at its first step. The stored
    // file is only replaced by the final rename and so keeps its earlier bytes.
    fs::create_directory(temp);
    EXPECT_EQ(select_rom(rom, intake_game), RomCheckResult::StoreFailed);
    EXPECT_EQ(read_bytes(stored), earlier);
    EXPECT_TRUE(fs::is_directory(temp));
}

TEST_F(RomIntake, StoredCopiesAreCheckedLoadedOrRemoved) {
    const GameEntry* entry = find_game(intake_game);
    ASSERT_NE(entry, nullptr);
    fs::path stored = stored_rom_path(intake_game);

    EXPECT_FALSE(check_stored_rom(*entry));  // missing
    EXPECT_FALSE(load_stored_rom(intake_game));

    write_bytes(stored, fixture_image());
    EXPECT_TRUE(check_stored_rom(*entry));
    EXPECT_TRUE(fs::exists(stored));
    ASSERT_TRUE(load_stored_rom(intake_game));
    auto rom = get_rom();
    EXPECT_EQ(std::vector<uint8_t>(rom.begin(), rom.end()), fixture_image());

    std::vector<uint8_t> damaged = fixture_image();
    damaged[0x1000] ^= 1;
    // A failed check deletes the file, so the damaged copy is written again below before
    // load_stored_rom is tried on it.
    write_bytes(stored, damaged);
    EXPECT_FALSE(check_stored_rom(*entry));
    EXPECT_FALSE(fs::exists(stored));

    write_bytes(stored, damaged);
    EXPECT_FALSE(load_stored_rom(intake_game));
    EXPECT_FALSE(fs::exists(stored));

    EXPECT_FALSE(load_stored_rom("test.intake.unregistered"));
}

namespace {

// In a death-test child: runs on as a user without the owner's rights, so
// file modes bind even where the tests run as root.
void become_unprivileged() {
    if (::geteuid() != 0) return;
    // The order matters: setuid comes last because it gives up the right to change groups. Exit
    // status 4 differs from the statuses the death tests expect, so a failed switch fails the
    // test.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        std::fprintf(stderr, "cannot give up root: %s\n", std::strerror(errno));
        std::_Exit(4);
    }
}

}  // namespace

TEST_F(RomIntake, AStoredCopyThatCannotBeRemovedIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::path stored = stored_rom_path(intake_game);
    std::vector<uint8_t> damaged = fixture_image();
    damaged[0x40] ^= 1;
    write_bytes(stored, damaged);
    fs::permissions(scratch.path(), fs::perms(0755));
    // Deleting a file takes write permission on its folder, not on the file. The copy can thus be
    // read and found damaged, but not removed.
    fs::permissions(data, fs::perms(0555));  // readable, not writable
    fs::permissions(stored, fs::perms(0444));
    const GameEntry* entry = find_game(intake_game);
    ASSERT_NE(entry, nullptr);
    EXPECT_EXIT(
        {
            become_unprivileged();
            check_stored_rom(*entry);
        },
        ::testing::ExitedWithCode(1), "cannot remove");
    fs::permissions(data, fs::perms(0755));
}

// Only a copy that was read and did not match is removed.
TEST_F(RomIntake, AStoredCopyThatCannotBeReadIsReportedAndKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path stored = stored_rom_path(intake_game);
    fs::permissions(scratch.path(), fs::perms(0755));
    // With the folder open to everyone the unprivileged child could delete the file, so its
    // survival is the library's choice and not the work of file modes.
    fs::permissions(data, fs::perms(0777));  // removable by anyone
    const GameEntry* entry = find_game(intake_game);
    ASSERT_NE(entry, nullptr);
    // The child runs the test again in a scratch folder of its own, so it
    // says itself whether the file is still there (exit status 0).
    const std::string kept =
        "The stored ROM image [^ ]*/data/test\\.intake\\.rom\\.z64 cannot be read \\(Permission denied\\); it is "
        "left in place\\.";
    write_bytes(stored, fixture_image());
    fs::permissions(stored, fs::perms::none);
    const auto check = [&] {
        become_unprivileged();
        const bool matched = check_stored_rom(*entry);
        // exists needs access to the folder only, so it works on a file with no permissions.
        // Status 3 means the copy matched or was gone.
        std::_Exit(!matched && fs::exists(stored) ? 0 : 3);
    };
    const auto load = [&] {
        become_unprivileged();
        const bool loaded = load_stored_rom(intake_game);
        std::_Exit(!loaded && fs::exists(stored) ? 0 : 3);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), kept);
    EXPECT_EXIT(load(), ::testing::ExitedWithCode(0), kept);

    // A folder under the stored name is no image either.
    fs::remove(stored);
    fs::create_directories(stored / "inside");
    // This part runs in the test process itself, so the path is known and the message can be
    // compared word for word instead of by pattern.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(check_stored_rom(*entry));
    EXPECT_FALSE(load_stored_rom(intake_game));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The stored ROM image " + stored.string() + " cannot be read (Is a directory); it is left in "
                       "place.\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(fs::is_directory(stored / "inside"));
}

TEST_F(RomIntake, WholeFileHelpers) {
    fs::path file = data / "bytes.bin";
    EXPECT_TRUE(write_file(file, {9, 8, 7}));
    EXPECT_EQ(read_file(file), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_TRUE(write_file(file, {1}));  // truncates
    EXPECT_EQ(read_file(file), (std::vector<uint8_t>{1}));
    EXPECT_FALSE(write_file(data / "no" / "such" / "folder.bin", {1}));
    // A missing file reads as an empty vector, so a caller cannot tell it from an empty file by
    // the result.
    EXPECT_TRUE(read_file(data / "missing.bin").empty());
}
