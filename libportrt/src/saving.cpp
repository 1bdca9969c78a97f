// The save image, the save file and the saving thread.
//
// The game changes the image through the PI and EEPROM replacements; each
// change signals the saving thread, which collects a burst of changes and then
// writes the whole image once. The file is always replaced by renaming a fully
// written temporary file over it, so the save on disk is at every moment either
// the previous or the new image, never a mix.

#include "portrt/saving.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <concurrentqueue.h>  // must precede the semaphore header
#include <lightweightsemaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "hostos/errors.hpp"
#include "platform/semaphore.hpp"
#include "platform/signal_stack.hpp"
#include "platform/thread.hpp"
#include "portrt/execution.hpp"
#include "portrt/memory.hpp"

namespace portrt {

namespace {

constexpr int max_collected_signals = 129;
constexpr std::chrono::microseconds default_collect_timeout{10000};

constexpr const char* write_failed_text =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved into "
    "a cloud-synchronised folder, as this can cause issues.";
constexpr const char* no_space_text =
    "Failed to write to the save file: there is no space left on the disk. Free some space; the game tries again "
    "at its next save.";

int real_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t real_write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int real_fsync(int fd) { return ::fsync(fd); }
int real_close(int fd) { return ::close(fd); }
int real_rename(const char* from, const char* to) { return ::rename(from, to); }
int real_unlink(const char* path) { return ::unlink(path); }

constexpr save_testing::FileSystem real_file_system{real_open, real_write, real_fsync, real_close, real_rename,
                                                    real_unlink};
std::atomic<const save_testing::FileSystem*> file_system{&real_file_system};

const save_testing::FileSystem& fs_ops() { return *file_system.load(std::memory_order_acquire); }

struct SaveState {
    std::mutex mutex;  // the save mutex: image and path
    std::vector<uint8_t> image;
    std::filesystem::path path;

    // Waited on only with the collect timeout, by a thread that is idle
    // between bursts: it parks at once.
    moodycamel::LightweightSemaphore write_signal{0, 0};
    // A switch of the save file hands over to the saving thread and back: the
    // waiter spins for a bounded time, as every hand-over does, then parks,
    // since the answer may be a whole collect timeout away.
    platform::HandOverSemaphore change_request;
    platform::HandOverSemaphore change_ack;

    std::mutex lifecycle;  // thread start, end and the running flag
    std::thread thread;
    bool running = false;
    std::atomic<bool> stop{false};

    std::atomic<int64_t> collect_timeout_us{default_collect_timeout.count()};
    std::atomic<uint64_t> writes{0};
};

SaveState& state() {
    static SaveState s;
    return s;
}

std::atomic<SaveType>& running_save_type() {
    static std::atomic<SaveType> type{SaveType::None};
    return type;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path p = path;
    p += suffix;
    return p;
}

std::filesystem::path from_utf8(const std::string& s) { return std::filesystem::path(std::u8string(s.begin(), s.end())); }

// One level of a save path that a mod may choose: it must stay one plain name
// inside the saves folder.
bool is_plain_name(const std::string& s) {
    if (s.empty() || s == "." || s == "..") return false;
    if (s.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos) return false;
    return !from_utf8(s).has_root_path();
}

// A save file name and its subfolder (empty: none) must each stay one plain
// name inside the saves folder.
bool acceptable_save_names(const std::string& subfolder, const std::string& name) {
    if (is_plain_name(name) && (subfolder.empty() || is_plain_name(subfolder))) return true;
    std::fprintf(stderr, "[saves] Refusing save file name \"%s\" in \"%s\": it must be a plain file name\n",
                 name.c_str(), subfolder.c_str());
    return false;
}

// Makes a rename inside a folder durable. Best effort: some file systems do
// not sync folders.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Flushes a file's contents to the disk; 0, or the host's error.
int sync_file(const std::filesystem::path& path) {
    const save_testing::FileSystem& ops = fs_ops();
    int fd = ops.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    int error = ops.fsync(fd) == 0 ? 0 : errno;
    ops.close(fd);
    return error;
}

// Writes `bytes` as the whole file, synced to the disk before it is closed;
// 0, or the host's error. A file that could not be written whole is removed.
int write_synced(const std::filesystem::path& path, const uint8_t* bytes, std::size_t size) {
    const save_testing::FileSystem& ops = fs_ops();
    int fd = ops.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int error = 0;
    std::size_t done = 0;
    while (done < size && error == 0) {
        ssize_t n = ops.write(fd, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            error = EIO;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0 && ops.fsync(fd) != 0) error = errno;
    if (ops.close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ops.unlink(path.c_str());
    return error;
}

// Keeps the current file as the ".bak": a copy under a temporary name, synced
// and renamed, so that the backup too is always whole. 0, or the host's error.
int keep_backup(const std::filesystem::path& path) {
    // Read with the host calls: a stream would throw on a folder in the way.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    int read_error = 0;
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            read_error = errno;
            break;
        }
    }
    ::close(fd);
    if (read_error != 0) return read_error;
    const std::filesystem::path bak = with_suffix(path, ".bak");
    const std::filesystem::path bak_temp = with_suffix(path, ".bak.temp");
    if (int error = write_synced(bak_temp, bytes.data(), bytes.size()); error != 0) return error;
    if (fs_ops().rename(bak_temp.c_str(), bak.c_str()) != 0) {
        int error = errno;
        fs_ops().unlink(bak_temp.c_str());
        return error;
    }
    return 0;
}

// The steps after the temporary file is written and synced: the backup, then
// one rename. 0, or the host's error (the ".temp" stays).
int replace_with_temp(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (int error = keep_backup(path); error != 0) return error;
    } else if (ec) {
        return ec.value();
    }
    // One atomic step: readers and a crash see the old file or the new one.
    if (fs_ops().rename(with_suffix(path, ".temp").c_str(), path.c_str()) != 0) return errno;
    sync_folder(path.parent_path());
    return 0;
}

// Temporary files a killed writer left behind; they are never read.
void remove_stale_temporaries(const std::filesystem::path& path) {
    for (const char* suffix : {".temp", ".bak.temp"}) {
        std::error_code ec;
        const std::filesystem::path stale = with_suffix(path, suffix);
        if (std::filesystem::is_regular_file(stale, ec)) std::filesystem::remove(stale, ec);
    }
}

// Bytes from a guest address to the end of the read-write guest space: no
// transfer reaches beyond it.
uint64_t guest_room(uint32_t address) {
    return guest_rw_size - std::min<uint64_t>(guest_offset(address), guest_rw_size);
}

// Takes every write signal that is waiting; true when there was at least one.
bool take_pending_signals(SaveState& s) {
    bool any = false;
    while (s.write_signal.tryWait()) any = true;
    return any;
}

void answer_change_requests(SaveState& s) {
    while (s.change_request.try_wait()) s.change_ack.signal();
}

void saving_thread_func() {
    platform::give_thread_signal_stack();
    platform::set_current_thread_name("Saving Thread");
    SaveState& s = state();
    while (!s.stop.load(std::memory_order_acquire)) {
        // Collect a burst: each change restarts the wait; a quiet wait or the
        // burst limit ends it.
        int taken = 0;
        while (taken < max_collected_signals &&
               s.write_signal.wait(s.collect_timeout_us.load(std::memory_order_relaxed))) {
            ++taken;
        }
        if (taken > 0) write_save_file();
        if (s.change_request.try_wait()) s.change_ack.signal();
    }
    {
        std::lock_guard lock(s.lifecycle);
        s.running = false;
    }
    // Nothing collected is lost at shutdown: changes still pending are
    // written, then any switch of the save file that waits is answered.
    if (take_pending_signals(s)) write_save_file();
    answer_change_requests(s);
}

}  // namespace

// ---- Save type --------------------------------------------------------------------

std::size_t save_image_size(SaveType type) {
    switch (type) {
        case SaveType::None: return 0;
        case SaveType::Eeprom4k: return 512;
        case SaveType::Eeprom16k: return 2048;
        case SaveType::Sram: return 32768;
        case SaveType::Flash: return 131072;
        case SaveType::All: return 131072;
    }
    return 0;
}

void set_running_save_type(SaveType type) { running_save_type().store(type); }

SaveType get_save_type() { return running_save_type().load(); }

bool eeprom_allowed() {
    SaveType t = get_save_type();
    return t == SaveType::Eeprom4k || t == SaveType::Eeprom16k || t == SaveType::All;
}

bool sram_allowed() {
    SaveType t = get_save_type();
    return t == SaveType::Sram || t == SaveType::All;
}

// ---- Save image ---------------------------------------------------------------------

void save_write(uint8_t* rdram, uint32_t source, uint32_t offset, uint32_t count) {
    SaveState& s = state();
    {
        std::lock_guard lock(s.mutex);
        uint64_t size = s.image.size();
        if (offset < size) {
            auto n = static_cast<std::size_t>(std::min({uint64_t{count}, size - offset, guest_room(source)}));
            copy_from_guest(rdram, source, s.image.data() + offset, n);
        }
    }
    s.write_signal.signal();
}

void save_read(uint8_t* rdram, uint32_t destination, uint32_t offset, uint32_t count) {
    SaveState& s = state();
    count = static_cast<uint32_t>(std::min<uint64_t>(count, guest_room(destination)));
    std::lock_guard lock(s.mutex);
    uint64_t size = s.image.size();
    std::size_t n = offset < size ? static_cast<std::size_t>(std::min<uint64_t>(count, size - offset)) : 0;
    if (n > 0) copy_to_guest(rdram, destination, s.image.data() + offset, n);
    if (n < count) fill_guest(rdram, destination + static_cast<uint32_t>(n), 0, count - n);
}

// ---- Save file ------------------------------------------------------------------------

bool set_save_file_path(const std::string& subfolder, const std::string& name) {
    if (!acceptable_save_names(subfolder, name)) return false;
    std::filesystem::path base = get_config_folder() / "saves";
    if (!subfolder.empty()) base /= from_utf8(subfolder);
    SaveState& s = state();
    std::lock_guard lock(s.mutex);
    s.path = base / from_utf8(name + ".bin");
    return true;
}

std::filesystem::path get_save_file_path() {
    SaveState& s = state();
    std::lock_guard lock(s.mutex);
    return s.path;
}

void read_save_file() {
    std::filesystem::path path = get_save_file_path();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "filesystem error: create_directories: %s [%s]\n", ec.message().c_str(),
                     path.parent_path().c_str());
        fatal_exit();
    }
    std::ifstream in = open_input_file_with_backup(path, std::ios::binary);
    SaveState& s = state();
    std::lock_guard lock(s.mutex);
    // Bytes a short file does not cover read as zero, not as what a previous
    // save left in the image.
    std::fill(s.image.begin(), s.image.end(), uint8_t{0});
    if (in.is_open()) in.read(reinterpret_cast<char*>(s.image.data()), static_cast<std::streamsize>(s.image.size()));
}

void write_save_file() {
    SaveState& s = state();
    std::filesystem::path path;
    std::vector<uint8_t> snapshot;
    {
        std::lock_guard lock(s.mutex);
        path = s.path;
        snapshot = s.image;
    }
    // A short write (a full disk) must never replace the previous save.
    int error = write_synced(with_suffix(path, ".temp"), snapshot.data(), snapshot.size());
    if (error == 0) error = replace_with_temp(path);
    if (error == 0) {
        s.writes.fetch_add(1, std::memory_order_relaxed);
    } else {
        hostos::message_box(error == ENOSPC || error == EDQUOT ? no_space_text : write_failed_text);
    }
}

void init_saving(uint8_t* /*rdram*/) {
    SaveState& s = state();
    set_save_file_path("", get_current_game_id());
    {
        std::lock_guard lock(s.mutex);
        s.image.resize(save_image_size(get_save_type()), 0);
    }
    read_save_file();
    remove_stale_temporaries(get_save_file_path());
    std::lock_guard lock(s.lifecycle);
    if (s.running || s.thread.joinable()) return;
    // Changes made while no thread ran were never written; the image now
    // holds the file again, so their signals are stale.
    take_pending_signals(s);
    s.stop.store(false, std::memory_order_release);
    s.running = true;
    s.thread = std::thread(saving_thread_func);
}

bool change_save_file(const std::string& subfolder, const std::string& name) {
    if (!acceptable_save_names(subfolder, name)) return false;
    SaveState& s = state();
    std::unique_lock lock(s.lifecycle);
    if (s.running) {
        s.change_request.signal();
        lock.unlock();
        s.change_ack.wait();  // the saving thread has written what it collected
    } else {
        if (take_pending_signals(s)) write_save_file();
        lock.unlock();
    }
    if (!set_save_file_path(subfolder, name)) return false;
    read_save_file();
    return true;
}

void join_saving_thread() {
    SaveState& s = state();
    std::thread thread;
    {
        std::lock_guard lock(s.lifecycle);
        if (!s.thread.joinable()) return;
        s.stop.store(true, std::memory_order_release);
        thread = std::move(s.thread);
    }
    thread.join();
}

// ---- File helpers -----------------------------------------------------------------------

std::ifstream open_backup_input_file(const std::filesystem::path& path, std::ios::openmode mode) {
    return std::ifstream(with_suffix(path, ".bak"), mode | std::ios::in);
}

std::ifstream open_input_file_with_backup(const std::filesystem::path& path, std::ios::openmode mode) {
    std::ifstream in(path, mode | std::ios::in);
    if (in.is_open()) return in;
    return open_backup_input_file(path, mode);
}

std::ofstream open_temp_output_file(const std::filesystem::path& path, std::ios::openmode mode) {
    return std::ofstream(with_suffix(path, ".temp"), mode | std::ios::out | std::ios::trunc);
}

bool finalize_temp_output_file(const std::filesystem::path& path) {
    if (sync_file(with_suffix(path, ".temp")) != 0) return false;
    return replace_with_temp(path) == 0;
}

// ---- Test hooks ------------------------------------------------------------------------

namespace save_testing {
void set_collect_timeout(std::chrono::microseconds timeout) {
    state().collect_timeout_us.store(timeout.count(), std::memory_order_relaxed);
}
uint64_t file_writes() { return state().writes.load(std::memory_order_relaxed); }
void set_file_system(const FileSystem* ops) {
    file_system.store(ops != nullptr ? ops : &real_file_system, std::memory_order_release);
}
}  // namespace save_testing

}  // namespace portrt
