/*
 * Checks the way of saved bytes from guest memory through the save image to the file on disk, and
 * back at the next boot. A test boots a save type, puts bytes in with change, then waits for the
 * saving thread, joins it or calls write_save_file itself, and compares the image and the file.
 * Error texts collect in boxes, and recorder can stand between the save code and the host's file
 * calls to log or fail them. Tests that compare the order of calls or fork join the saving thread
 * first, so no second thread writes beside them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostos/errors.hpp"
#include "portrt/eep.hpp"
#include "portrt/game.hpp"
#include "portrt/memory.hpp"
#include "portrt/saving.hpp"
#include "support/guest_space.hpp"
#include "support/no_game_started.hpp"
#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* game_id = "skf.test.saves";
constexpr uint32_t buffer = 0x80200000;  // a guest buffer the tests fill

// Guards boxes, since a failed write can be reported from the saving thread while a test looks at
// the list. Tests that index boxes directly do so after joining that thread.
std::mutex boxes_mutex;
std::vector<std::string> boxes;
void record_box(const char* text) {
    std::lock_guard lock(boxes_mutex);
    boxes.emplace_back(text);
}
std::size_t box_count() {
    std::lock_guard lock(boxes_mutex);
    return boxes.size();
}

// The i >> 8 term keeps neighbouring 256-byte pages apart: i * 7 alone repeats every 256 bytes,
// but byte 256 is seed + 1 where byte 0 is seed. Two seeds that differ give images that differ at
// every position, so a mix of two saves equals neither.
std::vector<uint8_t> pattern(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// A forked child that is killed and reaped when the test leaves its scope,
// whichever way it leaves.
struct ChildProcess {
    pid_t pid;
    ~ChildProcess() { stop(); }
    void stop() {
        // In the forked child pid is 0, and kill with 0 or -1 would reach a whole group of
        // processes instead of one. The guard also makes a second stop, such as the one from the
        // destructor, do nothing.
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting for the child means it can no longer touch the save file once stop returns.
        waitpid(pid, &status, 0);
        pid = -1;
    }
};

// Polls pred about once a millisecond and gives false once the timeout has passed. pred runs at
// least once, even with a timeout of zero, and the steady clock keeps changes of the system time
// out of the measure.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds timeout = 5000ms) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Gives each test its own guest memory and scratch folder, with a game started but no save type
// chosen; the test picks one through boot. Member order matters: rdram is taken from space, so
// space must be declared before it.
class Saves : public ::testing::Test {
protected:
    test_support::NoGameStarted no_game;
    test_support::GuestSpace space;
    test_support::ScratchDir scratch;
    uint8_t* rdram = space.rdram();

    void SetUp() override {
        set_config_folder(scratch.path());
        start_game(game_id, "");
        // A short collecting window keeps the tests quick; a test that needs a longer one sets it
        // before boot.
        save_testing::set_collect_timeout(10ms);
        hostos::set_error_callbacks({record_box});
        std::lock_guard lock(boxes_mutex);
        boxes.clear();
    }
    void TearDown() override {
        // The thread must end before the error callback is taken away and before the members, with
        // the scratch folder and guest memory, are destroyed. TearDown runs ahead of those
        // destructors.
        join_saving_thread();
        save_testing::set_collect_timeout(10ms);
        hostos::set_error_callbacks({nullptr});
    }

    fs::path save_path() const { return scratch.path() / "saves" / (std::string(game_id) + ".bin"); }

    // The type has to be set before init_saving, because it decides how large the image is.
    // Calling boot again after a join acts as a restart: the image is loaded from disk anew.
    void boot(SaveType type) {
        set_running_save_type(type);
        init_saving(rdram);
    }

    // Puts bytes into guest memory and from there into the save image.
    void change(uint32_t offset, const std::vector<uint8_t>& bytes) {
        // change and image share this one guest buffer, so each call overwrites what the last one
        // left there. Data that must survive several calls needs another guest address.
        copy_to_guest(rdram, buffer, bytes.data(), bytes.size());
        save_write(rdram, buffer, offset, static_cast<uint32_t>(bytes.size()));
    }
    std::vector<uint8_t> image(uint32_t offset, uint32_t count) {
        // save_read fills the buffer even for a range outside the image, with zeros, so bytes left
        // by an earlier change do not show up in the result.
        save_read(rdram, buffer, offset, count);
        std::vector<uint8_t> out(count);
        copy_from_guest(rdram, buffer, out.data(), count);
        return out;
    }
    bool file_is(const fs::path& path, const std::vector<uint8_t>& bytes) {
        // The existence check comes first because wait_until calls this before the first write has
        // made the file.
        return fs::exists(path) && test_support::read_bytes(path) == bytes;
    }
};

}  // namespace

TEST(SaveImage, SizesAndAllowedKinds) {
    struct Case {
        uint32_t type;
        std::size_t size;
        bool eeprom, sram;
    };
    // The types are raw numbers so that values outside the known kinds can be tried too: 6 and
    // 0xFFFFFFFF give an empty image and allow nothing. Type 4 has 128 KiB but is neither EEPROM
    // nor SRAM, while type 5 allows both.
    const Case cases[] = {
        {0, 0, false, false},     {1, 512, true, false},    {2, 2048, true, false}, {3, 32768, false, true},
        {4, 131072, false, false}, {5, 131072, true, true}, {6, 0, false, false},   {0xFFFFFFFF, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        set_running_save_type(static_cast<SaveType>(c.type));
        EXPECT_EQ(save_image_size(static_cast<SaveType>(c.type)), c.size);
        EXPECT_EQ(static_cast<uint32_t>(get_save_type()), c.type);
        EXPECT_EQ(eeprom_allowed(), c.eeprom);
        EXPECT_EQ(sram_allowed(), c.sram);
    }
}

TEST_F(Saves, RangesBeyondTheImageReadZeroAndDropWrites) {
    boot(SaveType::Eeprom4k);  // 512 bytes
    std::vector<uint8_t> ff(64, 0xFF);
    change(480, ff);              // 32 bytes land, 32 are dropped
    // In 32 bits 0xFFFFFFF0 + 64 wraps to 0x30, which would look like an end inside the 512-byte
    // image. The bounds check must therefore not rely on that sum.
    change(0xFFFFFFF0u, ff);      // far beyond, offset + count wraps 32 bits
    EXPECT_EQ(image(480, 32), std::vector<uint8_t>(32, 0xFF));
    std::vector<uint8_t> straddle(16, 0xFF);
    straddle.resize(32, 0);  // the image ends after 16 bytes
    EXPECT_EQ(image(496, 32), straddle);
    EXPECT_EQ(image(0xFFFFFFF0u, 16), std::vector<uint8_t>(16, 0));
    join_saving_thread();
    // Dropped bytes do not make the file grow: it keeps the exact size of the image.
    EXPECT_EQ(fs::file_size(save_path()), 512u);
}

TEST_F(Saves, FileRoundTripsThroughARestartAndFallsBackToTheBackup) {
    const std::vector<uint8_t> first = pattern(32768, 1), second = pattern(32768, 2);
    boot(SaveType::Sram);
    EXPECT_EQ(image(0, 32768), std::vector<uint8_t>(32768, 0)) << "no file: the image starts as zeros";
    change(0, first);
    // Waiting here forces a file write between the two changes. Without it the saving thread could
    // collect both into one write, and first would never be on disk to become the backup.
    ASSERT_TRUE(wait_until([&] { return file_is(save_path(), first); }));
    change(0, second);
    join_saving_thread();
    EXPECT_TRUE(file_is(save_path(), second));
    // The += joins the text to the path without a separator, giving a name that ends in .bin.bak;
    // the / operator would name an entry inside a folder instead.
    EXPECT_TRUE(file_is(fs::path(save_path()) += ".bak", first));

    // The next boot reads the file back.
    change(0, pattern(32768, 9));  // after the thread ended: not written
    boot(SaveType::Sram);
    // The image held the pattern with seed 9 just before this boot, so finding second proves that
    // loading replaced it.
    EXPECT_EQ(image(0, 32768), second);
    join_saving_thread();

    // Without the file, the backup is read.
    fs::remove(save_path());
    boot(SaveType::Sram);
    EXPECT_EQ(image(0, 32768), first);
}

TEST_F(Saves, ShortFileLeavesTheRestOfTheImageZero) {
    boot(SaveType::Eeprom16k);
    change(0, std::vector<uint8_t>(2048, 0xAA));  // what a previous save left in the image
    const std::vector<uint8_t> hundred = pattern(100, 5);
    fs::create_directories(scratch.path() / "saves");
    test_support::write_bytes(scratch.path() / "saves" / "short.bin", hundred);

    ASSERT_TRUE(change_save_file("", "short"));
    std::vector<uint8_t> expected = hundred;
    // The file supplies 100 bytes and the other 1948 must be zero. If loading did not clear the
    // image first, they would still be 0xAA from the change above.
    expected.resize(2048, 0);
    EXPECT_EQ(image(0, 2048), expected);
}

TEST_F(Saves, TwoChangesMillisecondsApartGiveOneFileWrite) {
    // A generous collecting window keeps the test independent of scheduling.
    save_testing::set_collect_timeout(300ms);
    boot(SaveType::Sram);
    const uint64_t before = save_testing::file_writes();
    change(0, {1, 2, 3, 4});
    std::this_thread::sleep_for(5ms);
    change(100, {5, 6});
    ASSERT_TRUE(wait_until([&] { return save_testing::file_writes() > before; }));
    // This sleep is longer than the 300 ms window, so a second write caused by the later change
    // would have happened by now and been counted.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(save_testing::file_writes(), before + 1);
    std::vector<uint8_t> file = test_support::read_bytes(save_path());
    ASSERT_EQ(file.size(), 32768u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(file[100], 5);
    EXPECT_EQ(file[101], 6);
    EXPECT_FALSE(fs::exists(fs::path(save_path()) += ".bak")) << "a second write would have kept a backup";

    // A long burst is cut after 129 changes: 200 changes give two writes.
    for (int i = 0; i < 200; ++i) change(static_cast<uint32_t>(i), {static_cast<uint8_t>(i)});
    // The first 129 changes make one write and the remaining 71 the next, on top of the single
    // write from before: before + 3. The sleep that follows shows that no further write comes.
    ASSERT_TRUE(wait_until([&] { return save_testing::file_writes() >= before + 3; }));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(save_testing::file_writes(), before + 3);
    EXPECT_EQ(test_support::read_bytes(save_path())[199], 199);
}

TEST_F(Saves, ShutdownWritesWhatIsStillPending) {
    boot(SaveType::Sram);
    change(7, {0x5A});
    // The join returns only after the pending change is in the file, so the checks below need no
    // wait_until.
    join_saving_thread();  // at once, before the collecting window has passed
    ASSERT_TRUE(fs::exists(save_path()));
    EXPECT_EQ(test_support::read_bytes(save_path())[7], 0x5A);
}

TEST_F(Saves, ChangeSaveFileWritesPendingChangesThenSwitches) {
    boot(SaveType::Eeprom16k);
    change(0, {0x11, 0x22});
    ASSERT_TRUE(change_save_file("mymod", "skf.n64.us.1.0"));
    EXPECT_EQ(test_support::read_bytes(save_path())[1], 0x22) << "the previous file was written first";
    fs::path mod_path = get_save_file_path();
    // The .bin is appended to the whole name. Treating the last dot as the start of an extension
    // would lose the final 0 of skf.n64.us.1.0.
    EXPECT_EQ(mod_path, scratch.path() / "saves" / "mymod" / "skf.n64.us.1.0.bin");
    EXPECT_TRUE(fs::is_directory(mod_path.parent_path()));
    EXPECT_EQ(image(0, 2), (std::vector<uint8_t>{0, 0})) << "the new file does not exist yet";

    // Without a saving thread the switch still writes first.
    join_saving_thread();
    change(0, {0x33});
    ASSERT_TRUE(change_save_file("", game_id));
    EXPECT_EQ(test_support::read_bytes(mod_path)[0], 0x33);
    // The 0x33 went to the mod's file, and switching back loads the game's own file again with its
    // two bytes unchanged.
    EXPECT_EQ(image(0, 2), (std::vector<uint8_t>{0x11, 0x22}));
}

TEST_F(Saves, NamesThatLeaveTheSavesFolderAreRefused) {
    boot(SaveType::Eeprom4k);
    const fs::path path = get_save_file_path();
    struct Case {
        const char* subfolder;
        std::string name;
    };
    // These cover empty names, dot names, both kinds of slash, absolute paths and a colon, in the
    // name or the subfolder. The last name is built with an explicit length because a plain
    // literal would end at its zero byte. An empty subfolder is allowed by itself and means the
    // saves folder.
    const Case cases[] = {
        {"", ""},           {"", "."},         {"", ".."},      {"", "a/b"},      {"", "a\\b"},
        {"", "/etc/passwd"}, {"", "c:save"},   {"..", "x"},     {".", "x"},       {"a/..", "x"},
        {"/tmp", "x"},      {"mod", ""},       {"mo\\d", "x"},  {"", std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subfolder) + " | " + c.name);
        EXPECT_FALSE(change_save_file(c.subfolder, c.name));
        // A refused name must leave the current path as it was, so later saves still go to the old
        // file.
        EXPECT_EQ(get_save_file_path(), path);
    }
    EXPECT_TRUE(set_save_file_path("mod.id-1", "skf..name"));  // dots inside a name are fine
    EXPECT_EQ(get_save_file_path(), scratch.path() / "saves" / "mod.id-1" / "skf..name.bin");
}

TEST_F(Saves, AFailedReplaceKeepsThePreviousSave) {
    boot(SaveType::Sram);
    const std::vector<uint8_t> old_save = pattern(32768, 3);
    change(0, old_save);
    join_saving_thread();
    ASSERT_TRUE(file_is(save_path(), old_save));

    // A folder where the backup must go makes the replace fail.
    const fs::path bak = fs::path(save_path()) += ".bak";
    // A file cannot be renamed over a folder, so making the backup fails. The backup comes before
    // the new image takes the save's name, which is why the old save is still in place afterwards.
    fs::create_directories(bak / "blocker");
    change(0, pattern(32768, 4));
    write_save_file();
    EXPECT_TRUE(file_is(save_path(), old_save));
    ASSERT_EQ(box_count(), 1u);
    EXPECT_EQ(boxes[0].rfind("Failed to write to the save file.", 0), 0u);

    // The next write tries again and succeeds.
    fs::remove_all(bak);
    // No new change is needed: the image still holds the pattern with seed 4, so writing it again
    // is enough once the folder is gone.
    write_save_file();
    EXPECT_TRUE(file_is(save_path(), pattern(32768, 4)));
    EXPECT_TRUE(file_is(bak, old_save));
}

// Records the host calls of the save file by file name, and fails the calls
// a test names.
namespace recorder {
std::mutex mutex;
std::vector<std::string> calls;
// write, fsync and close receive only a descriptor, so open notes which file each one stands for.
// A descriptor number that is used again gets the new file's name.
std::map<int, std::string> names;
int fail_write_errno = 0;
int fail_open_errno = 0;

std::string base(const char* path) { return fs::path(path).filename().string(); }
// The caller must hold the mutex. Only repeated writes directly after one another are merged, so
// the log does not depend on how many pieces an image is written in, while a repeated fsync or
// rename would still show.
void log(std::string call) {
    // Consecutive writes of one file are one step.
    if (!calls.empty() && calls.back() == call && call.rfind("write ", 0) == 0) return;
    calls.push_back(std::move(call));
}
int open(const char* path, int flags, mode_t mode) {
    std::lock_guard lock(mutex);
    // The call is logged before a failure is injected, so failed calls appear in the log as well.
    // errno is set just before the return, as the real call would leave it.
    log("open " + base(path));
    if (fail_open_errno != 0) {
        errno = fail_open_errno;
        return -1;
    }
    int fd = ::open(path, flags, mode);
    names[fd] = base(path);
    return fd;
}
ssize_t write(int fd, const void* data, std::size_t size) {
    std::lock_guard lock(mutex);
    log("write " + names[fd]);
    if (fail_write_errno != 0) {
        errno = fail_write_errno;
        return -1;
    }
    return ::write(fd, data, size);
}
int fsync(int fd) {
    std::lock_guard lock(mutex);
    log("fsync " + names[fd]);
    return ::fsync(fd);
}
int close(int fd) {
    std::lock_guard lock(mutex);
    log("close " + names[fd]);
    return ::close(fd);
}
int rename(const char* from, const char* to) {
    std::lock_guard lock(mutex);
    log("rename " + base(from) + " " + base(to));
    return ::rename(from, to);
}
int unlink(const char* path) {
    std::lock_guard lock(mutex);
    log("unlink " + base(path));
    return ::unlink(path);
}
// The functions are given by position and must stay in the order FileSystem expects. The object
// has static storage, so the pointer handed to set_file_system stays valid.
constexpr save_testing::FileSystem ops{open, write, fsync, close, rename, unlink};

// Installs the recorder for one scope, with an empty log and no failures.
struct Installed {
    Installed() {
        std::lock_guard lock(mutex);
        calls.clear();
        fail_write_errno = fail_open_errno = 0;
        save_testing::set_file_system(&ops);
    }
    ~Installed() { save_testing::set_file_system(nullptr); }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        // The exchange leaves an empty log behind, so each comparison covers only the calls made
        // since the previous take.
        return std::exchange(calls, {});
    }
};
}  // namespace recorder

// Durability: the new image and the backup copy are each on the disk before
// the rename that makes them the save or the backup.
TEST_F(Saves, EveryFileIsSyncedBeforeTheRenameThatReplaces) {
    boot(SaveType::Sram);
    join_saving_thread();
    // This variable hides the namespace alias fs for ordinary use, but a name before :: is looked
    // up among namespaces and types only, so fs::path below still works.
    recorder::Installed fs;
    change(0, pattern(32768, 1));
    write_save_file();
    EXPECT_EQ(fs.take(), (std::vector<std::string>{
                             "open skf.test.saves.bin.temp",
                             "write skf.test.saves.bin.temp",
                             "fsync skf.test.saves.bin.temp",
                             "close skf.test.saves.bin.temp",
                             "rename skf.test.saves.bin.temp skf.test.saves.bin",
                         }));
    change(0, pattern(32768, 2));
    write_save_file();
    // With a save already there, a backup copy joins the sequence. The backup is a copy and not a
    // rename of the save, so the save's name stays present throughout; if the process stops
    // between the two renames, both names hold the old image.
    EXPECT_EQ(fs.take(), (std::vector<std::string>{
                             "open skf.test.saves.bin.temp",
                             "write skf.test.saves.bin.temp",
                             "fsync skf.test.saves.bin.temp",
                             "close skf.test.saves.bin.temp",
                             "open skf.test.saves.bin.bak.temp",
                             "write skf.test.saves.bin.bak.temp",
                             "fsync skf.test.saves.bin.bak.temp",
                             "close skf.test.saves.bin.bak.temp",
                             "rename skf.test.saves.bin.bak.temp skf.test.saves.bin.bak",
                             "rename skf.test.saves.bin.temp skf.test.saves.bin",
                         }));
    EXPECT_TRUE(file_is(save_path(), pattern(32768, 2)));
    EXPECT_TRUE(file_is(fs::path(save_path()) += ".bak", pattern(32768, 1)));
    EXPECT_EQ(box_count(), 0u);

    // The helper the mod files use syncs the temporary file it is given.
    const fs::path other = scratch.path() / "mods.json";
    // The temporary file is written here through the test helper, so the log holds no write for
    // it. finalize_temp_output_file has to open it again just to sync it, and makes no backup
    // because mods.json does not exist yet.
    test_support::write_bytes(fs::path(other) += ".temp", {'{', '}'});
    ASSERT_TRUE(finalize_temp_output_file(other));
    EXPECT_EQ(fs.take(), (std::vector<std::string>{
                             "open mods.json.temp",
                             "fsync mods.json.temp",
                             "close mods.json.temp",
                             "rename mods.json.temp mods.json",
                         }));
}

// A full disk is named as such; other failures keep the permissions text.
TEST_F(Saves, AFullDiskIsReportedAsSuch) {
    const std::string no_space =
        "Failed to write to the save file: there is no space left on the disk. Free some space; the game tries again "
        "at its next save.";
    const std::string other =
        "Failed to write to the save file. Check your file permissions and whether the save folder has been moved "
        "into a cloud-synchronised folder, as this can cause issues.";
    boot(SaveType::Sram);
    join_saving_thread();
    const std::vector<uint8_t> old_save = pattern(32768, 5);
    change(0, old_save);
    write_save_file();
    ASSERT_TRUE(file_is(save_path(), old_save));
    struct Case {
        int write_errno, open_errno;
        // A reference to one of the two strings above, which must outlive the cases.
        const std::string& text;
    };
    const Case cases[] = {
        {ENOSPC, 0, no_space}, {EDQUOT, 0, no_space}, {EIO, 0, other}, {0, EACCES, other}, {0, ENOSPC, no_space},
    };
    // Installed after the good save is on disk, since that save needs working calls. Its
    // constructor clears both failure numbers, so they have to be set after this.
    recorder::Installed fs;
    for (const Case& c : cases) {
        recorder::fail_write_errno = c.write_errno;
        recorder::fail_open_errno = c.open_errno;
        {
            std::lock_guard lock(boxes_mutex);
            // Emptied for each case, so that a count of one means exactly one message from this
            // write.
            boxes.clear();
        }
        change(0, pattern(32768, 6));
        write_save_file();
        ASSERT_EQ(box_count(), 1u) << c.write_errno << " " << c.open_errno;
        EXPECT_EQ(boxes[0], c.text) << c.write_errno << " " << c.open_errno;
        EXPECT_TRUE(file_is(save_path(), old_save));
        EXPECT_FALSE(fs::exists(fs::path(save_path()) += ".temp"));  // no partial image is left
    }
}

TEST_F(Saves, TemporaryFilesLeftByAKilledWriterAreRemovedAtStart) {
    fs::create_directories(save_path().parent_path());
    const std::vector<uint8_t> saved = pattern(512, 8);
    test_support::write_bytes(save_path(), saved);
    test_support::write_bytes(fs::path(save_path()) += ".temp", pattern(100, 9));
    test_support::write_bytes(fs::path(save_path()) += ".bak.temp", pattern(100, 10));
    boot(SaveType::Eeprom4k);
    // The leftovers differ from the save in length and content, so this also shows that a
    // half-written temporary file is not taken for the save.
    EXPECT_EQ(image(0, 512), saved);
    EXPECT_FALSE(fs::exists(fs::path(save_path()) += ".temp"));
    EXPECT_FALSE(fs::exists(fs::path(save_path()) += ".bak.temp"));
    EXPECT_TRUE(file_is(save_path(), saved));
}

TEST_F(Saves, AWriterKilledMidwayLeavesTheOldOrTheNewSave) {
    boot(SaveType::All);  // 128 KiB
    join_saving_thread();  // no other thread may hold a lock across fork
    const std::vector<uint8_t> a = pattern(131072, 10), b = pattern(131072, 20);
    change(0, a);
    write_save_file();
    ASSERT_TRUE(file_is(save_path(), a));

    // A writer process replaces the file over and over; it is killed at a
    // different moment each round. Meanwhile, and after the kill, the file
    // must always read as one whole image.
    for (int round = 0; round < 12; ++round) {
        // The child gets its own copy of guest memory and the save image, but shares the folder on
        // disk. If an assertion in this loop returns early, the destructor still ends the child.
        ChildProcess child{fork()};
        ASSERT_NE(child.pid, -1);
        if (child.pid == 0) {
            // The loop has no end, so the child cannot fall through into the rest of the test;
            // only the kill stops it. Alternating b and a makes each replace change the whole
            // file.
            for (int i = 0;; ++i) {
                change(0, (i & 1) ? a : b);
                write_save_file();
            }
        }
        // The kill moves from 500 microseconds in round 0 to 17 milliseconds in round 11, so that
        // it falls on different steps of the replace.
        const auto kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(500 + round * 1500);
        do {
            std::vector<uint8_t> seen = test_support::read_bytes(save_path());
            ASSERT_TRUE(seen == a || seen == b) << "round " << round << ": a reader saw a partial save";
        } while (std::chrono::steady_clock::now() < kill_at);
        child.stop();
        std::vector<uint8_t> now = test_support::read_bytes(save_path());
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": the save is neither the old nor the new image";
        // The backup is what a missing save falls back to: it is whole too.
        const fs::path bak = fs::path(save_path()) += ".bak";
        if (!fs::exists(bak)) continue;  // killed before its first replace
        std::vector<uint8_t> backup = test_support::read_bytes(bak);
        ASSERT_TRUE(backup == a || backup == b) << "round " << round << ": the backup is torn";
    }

    // A writer that dies with its temporary file half written.
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Only 1000 of the 131072 bytes are written, and the flush hands them to the system so
        // they are in the file when the process ends. _exit skips destructors, so the child does
        // not clean up the scratch folder that the parent still uses.
        std::ofstream out = open_temp_output_file(save_path(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), 1000);
        out.flush();
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // This boot must load the whole save and ignore the partial temporary file beside it.
    boot(SaveType::All);
    std::vector<uint8_t> read_back = image(0, 131072);
    EXPECT_TRUE(read_back == a || read_back == b);
}

TEST(SaveFiles, FinalizeAndBackupHelpers) {
    test_support::ScratchDir scratch;
    const fs::path path = scratch.path() / "mods.json";
    const fs::path bak = fs::path(path) += ".bak", temp = fs::path(path) += ".temp";

    // A first file: no backup is made and the temporary becomes the file.
    {
        // The inner scope closes the stream, so its bytes are in the temporary file before
        // finalize_temp_output_file syncs and renames it.
        std::ofstream out = open_temp_output_file(path, std::ios::binary);
        out << "one";
    }
    ASSERT_TRUE(finalize_temp_output_file(path));
    EXPECT_FALSE(fs::exists(bak));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(test_support::read_bytes(path), (std::vector<uint8_t>{'o', 'n', 'e'}));

    // A second one keeps the first as the backup.
    {
        std::ofstream out = open_temp_output_file(path, std::ios::binary);
        out << "two";
    }
    ASSERT_TRUE(finalize_temp_output_file(path));
    EXPECT_EQ(test_support::read_bytes(bak), (std::vector<uint8_t>{'o', 'n', 'e'}));

    std::string word;
    open_input_file_with_backup(path, std::ios::binary) >> word;
    EXPECT_EQ(word, "two");
    open_backup_input_file(path, std::ios::binary) >> word;
    EXPECT_EQ(word, "one");
    fs::remove(path);
    // With the main file removed, the same call that gave "two" now falls back to the backup.
    open_input_file_with_backup(path, std::ios::binary) >> word;
    EXPECT_EQ(word, "one");

    // Nothing to finalize.
    EXPECT_FALSE(finalize_temp_output_file(scratch.path() / "absent"));
}

TEST_F(Saves, EepromBlocksAreEightBytesOfTheImage) {
    boot(SaveType::Eeprom4k);
    RegisterContext ctx;
    reset_context(&ctx);
    const std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7, 8};
    copy_to_guest(rdram, buffer, block.data(), 8);
    ctx.gpr[reg::a1] = 0x101;  // only the low 8 bits count: block 1
    ctx.gpr[reg::a2] = sign_extend32(buffer);
    // A value the call would not give, so the 0 checked afterwards must have been stored by the
    // write itself. The block number goes in a1, the guest address in a2, and the result comes
    // back in v0.
    ctx.gpr[reg::v0] = 99;
    osEepromWrite_portrt(rdram, &ctx);
    EXPECT_EQ(ctx.gpr[reg::v0], 0u);
    EXPECT_EQ(image(8, 8), block);
    EXPECT_EQ(image(0, 8), std::vector<uint8_t>(8, 0));

    ctx.gpr[reg::a1] = 1;
    // Reading to another address keeps the source bytes of the write from passing as the result.
    ctx.gpr[reg::a2] = sign_extend32(buffer + 0x100);
    osEepromRead_portrt(rdram, &ctx);
    std::vector<uint8_t> out(8);
    copy_from_guest(rdram, buffer + 0x100, out.data(), 8);
    EXPECT_EQ(out, block);

    // Block 200 lies beyond a 512-byte image: reads zero, writes nothing.
    ctx.gpr[reg::a1] = 200;
    ctx.gpr[reg::a2] = sign_extend32(buffer);
    osEepromWrite_portrt(rdram, &ctx);
    ctx.gpr[reg::a2] = sign_extend32(buffer + 0x200);
    // Block 200 would start at byte 1600. Filling the target with 0xEE shows that the zeros come
    // from the read and were not there before.
    fill_guest(rdram, buffer + 0x200, 0xEE, 8);
    osEepromRead_portrt(rdram, &ctx);
    copy_from_guest(rdram, buffer + 0x200, out.data(), 8);
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0));

    struct Probe {
        SaveType type;
        uint64_t kind;
    };
    // The probe gives 1 for the 512-byte EEPROM, 2 for the 2048-byte one and 0 where there is
    // none. All counts as the larger kind.
    for (Probe p : {Probe{SaveType::None, 0}, Probe{SaveType::Eeprom4k, 1}, Probe{SaveType::Eeprom16k, 2},
                    Probe{SaveType::Sram, 0}, Probe{SaveType::Flash, 0}, Probe{SaveType::All, 2}}) {
        set_running_save_type(p.type);
        eeprom_probe_portrt(rdram, &ctx);
        EXPECT_EQ(ctx.gpr[reg::v0], p.kind);
    }
}

// With every kind of save in one image, the EEPROM's 2 KiB follow the 32 KiB
// of SRAM, so neither can overwrite the other; a save file written before
// keeps its SRAM bytes where they were.
TEST_F(Saves, EepromAndSramKeepTheirOwnBytesWhenOneImageHoldsBoth) {
    const std::vector<uint8_t> before = pattern(131072, 40);
    fs::create_directories(save_path().parent_path());
    test_support::write_bytes(save_path(), before);
    boot(SaveType::All);
    EXPECT_EQ(image(0, 131072), before);

    RegisterContext ctx;
    reset_context(&ctx);
    const auto eeprom = [&](bool write, uint32_t block, uint32_t guest) {
        ctx.gpr[reg::a1] = block;
        ctx.gpr[reg::a2] = sign_extend32(guest);
        write ? osEepromWrite_portrt(rdram, &ctx) : osEepromRead_portrt(rdram, &ctx);
    };
    // An existing file's EEPROM is read from where the blocks now live.
    std::vector<uint8_t> out(8);
    eeprom(false, 3, buffer + 0x100);
    copy_from_guest(rdram, buffer + 0x100, out.data(), 8);
    // Block 3 starts 3 * 8 = 24 bytes into the EEPROM part, which itself starts at 0x8000.
    EXPECT_EQ(out, std::vector<uint8_t>(before.begin() + 0x8000 + 24, before.begin() + 0x8000 + 32));

    const std::vector<uint8_t> sram = pattern(0x8000, 50), blocks = pattern(2048, 60);
    change(0, sram);
    // The blocks are kept 0x40000 bytes above buffer because the image calls below fill up to
    // 0x20000 bytes from buffer and would overwrite them.
    copy_to_guest(rdram, buffer + 0x40000, blocks.data(), blocks.size());
    for (uint32_t b = 0; b < 256; ++b) eeprom(true, b, buffer + 0x40000 + 8 * b);
    EXPECT_EQ(image(0, 0x8000), sram);
    EXPECT_EQ(image(0x8000, 2048), blocks);
    // The two parts end at 0x8000 + 2048 = 0x8800. The remaining 96256 bytes must still be those
    // of the file that was loaded.
    EXPECT_EQ(image(0x8800, 131072 - 0x8800), std::vector<uint8_t>(before.begin() + 0x8800, before.end()));
    eeprom(false, 255, buffer + 0x100);
    copy_from_guest(rdram, buffer + 0x100, out.data(), 8);
    EXPECT_EQ(out, std::vector<uint8_t>(blocks.end() - 8, blocks.end()));

    // An image of EEPROM alone keeps its blocks from offset 0.
    join_saving_thread();
    // Both files have to go, or the next boot would load the old 128 KiB save or its backup. The
    // join before this keeps a pending write from creating the file again.
    fs::remove(save_path());
    fs::remove(fs::path(save_path()) += ".bak");
    boot(SaveType::Eeprom16k);
    eeprom(true, 2, buffer + 0x40000);
    EXPECT_EQ(image(16, 8), std::vector<uint8_t>(blocks.begin(), blocks.begin() + 8));
}

// googletest runs suites whose names end in DeathTest first, before the other tests here have
// started saving threads. EXPECT_EXIT runs each call in a child process, so the exit does not end
// the test program.
TEST(EepromDeathTest, OtherSaveTypesEndTheProcess) {
    RegisterContext ctx;
    reset_context(&ctx);
    ctx.gpr[reg::a2] = sign_extend32(buffer);
    set_running_save_type(SaveType::Sram);
    // The null guest memory is never reached: the check of the save type ends the process first.
    // The expected text is matched against what the child prints to stderr.
    EXPECT_EXIT(osEepromWrite_portrt(nullptr, &ctx), ::testing::ExitedWithCode(1),
                "Attempted to use EEPROM saving with other save type\n"
                "Exiting with exit status '1'. Function osEepromWrite_portrt, at file libportrt/src/eep:29");
    EXPECT_EXIT(osEepromRead_portrt(nullptr, &ctx), ::testing::ExitedWithCode(1),
                "Attempted to use EEPROM saving with other save type\n"
                "Exiting with exit status '1'. Function osEepromRead_portrt, at file libportrt/src/eep:61");
}
