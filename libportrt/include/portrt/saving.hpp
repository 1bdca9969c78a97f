#pragma once
// Cartridge saves: the running save type, the in-memory save image, the save
// file that mirrors it, the saving thread that writes the file shortly after
// the game changes the image, and the write-through-temporary-file helpers the
// runtime uses for every file it rewrites.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "portrt/game.hpp"

namespace portrt {

// ---- Save type ----------------------------------------------------------------

// Size of the save image of a save type (0 for an unknown value).
std::size_t save_image_size(SaveType type);

// The running game's save type, set by the boot before init_saving.
void set_running_save_type(SaveType type);
SaveType get_save_type();
bool eeprom_allowed();  // EEPROM 4 Kbit, 16 Kbit or all kinds
bool sram_allowed();    // SRAM or all kinds

// ---- Save image -----------------------------------------------------------------
// Ranges reaching beyond the image are cut at its end: reads give zeros there
// and writes there are dropped. Nothing beyond the read-write guest space is
// read or written.

// Copies `count` bytes of guest memory into the image at `offset` and signals
// the saving thread once.
void save_write(uint8_t* rdram, uint32_t source, uint32_t offset, uint32_t count);
// Copies `count` bytes of the image at `offset` into guest memory.
void save_read(uint8_t* rdram, uint32_t destination, uint32_t offset, uint32_t count);

// ---- Save file and the saving thread ----------------------------------------------

// Once per boot: the save path of the current game, the image sized for the
// running save type and filled from the file, temporary files a killed writer
// left removed, and the saving thread.
void init_saving(uint8_t* rdram);

// Makes "saves/<subfolder>/<name>.bin" in the configuration folder the save
// path (no subfolder level when `subfolder` is empty). Names that could leave
// the saves folder (empty name, separators, "." or "..", absolute paths, NUL)
// are refused: the path stays as it was and the result is false.
bool set_save_file_path(const std::string& subfolder, const std::string& name);
std::filesystem::path get_save_file_path();

// Fills the image from the save file (or its ".bak"); bytes the file does not
// cover are zero.
void read_save_file();
// Writes the whole image through a temporary file, synced before it replaces
// the save. A failure is shown to the player (a full disk with its own text);
// the image in memory stays current and the next write tries again.
void write_save_file();

// Switches to another save file: pending changes of the current file are
// written first, then the new file is read. False when the names are refused
// (nothing changes then).
bool change_save_file(const std::string& subfolder, const std::string& name);

// Stops the saving thread and waits for it. Changes collected until then are
// written before it ends.
void join_saving_thread();

// ---- File helpers -------------------------------------------------------------------

std::ifstream open_backup_input_file(const std::filesystem::path& path, std::ios::openmode mode);
// `path`, or its ".bak" when `path` cannot be opened.
std::ifstream open_input_file_with_backup(const std::filesystem::path& path, std::ios::openmode mode);
// A stream of `path` + ".temp", truncated.
std::ofstream open_temp_output_file(const std::filesystem::path& path, std::ios::openmode mode);
// Moves `path` + ".temp" into place: it is synced, the old file is kept as
// ".bak" (itself written under a temporary name and renamed), and the
// temporary file is renamed over `path`, so that `path` and the ".bak" always
// hold whole contents. False when a step failed (the ".temp" stays).
bool finalize_temp_output_file(const std::filesystem::path& path);

// ---- Test hooks --------------------------------------------------------------------

namespace save_testing {
// How long the saving thread waits for a further change before it writes.
void set_collect_timeout(std::chrono::microseconds timeout);
// Completed save-file writes since the process started.
uint64_t file_writes();

// The host calls the save file and the write-through-temporary helpers go
// through; results and errno as the POSIX calls give them. Tests put one in
// place that records or fails calls; null restores the host's.
struct FileSystem {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};
void set_file_system(const FileSystem* ops);
}  // namespace save_testing

}  // namespace portrt
