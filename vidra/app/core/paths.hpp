#pragma once
// Platform helpers of the renderer's application layer: the data folder and
// the paths derived from it, library preloading, the file dialogs and the
// UTF-8 to UTF-16 conversion.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// errorCode is the platform error code of the failure (1113: no Unicode translation).
class Utf8ConversionException : public std::exception {
public:
    Utf8ConversionException(std::string message, uint32_t errorCode)
        : message_(std::move(message)), errorCode(errorCode) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;

public:
    uint32_t errorCode;
};

inline constexpr uint32_t ErrorNoUnicodeTranslation = 1113;

// Rejects malformed, overlong and surrogate sequences and code points above
// U+10FFFF; inputs longer than 0x7FFFFFFF bytes throw std::overflow_error.
std::u16string Utf8ToUtf16(std::string_view input);

}  // namespace win32

namespace Vidra {

struct ApplicationConfiguration {
    std::string appId;
    std::filesystem::path dataPath;
    bool useLocalAppData = false;
    bool useConfigurationFile = false;
};

struct ApplicationPaths {
    std::filesystem::path dataPath;
    std::filesystem::path gamesPath;
    std::filesystem::path userConfigPath;
    std::filesystem::path imguiPath;
    std::filesystem::path logPath;

    // An empty dataPath leaves the derived paths as they are.
    void set(const std::filesystem::path& dataPath);
    bool isEmpty() const;
};

// The user's local data folder ($XDG_DATA_HOME, else ~/.local/share) joined
// with the configuration's appId; empty when there is no such folder.
std::filesystem::path getLocalAppDataPath(const ApplicationConfiguration& configuration);

// Libraries loaded from the renderer's own folder before anything compiles a
// shader. SPIR-V needs no compiler library, so the table starts empty.
class DynamicLibraries {
public:
    struct Entry {
        std::string name;
        bool required = false;
    };

    // The process-wide table, in load order.
    static std::vector<Entry>& table();
    // True when every required entry was loaded; stops at the first required
    // one that fails, printing its path and the loader's text.
    static bool load();
};

// The dialogs need no per-thread initialisation here.
void initializeCOM();
void uninitializeCOM();

struct FileDialogFilter {
    std::string name;  // e.g. "Images"
    std::string spec;  // comma-separated extensions, e.g. "png,dds"
};

// Folder, open and save dialogs through zenity or kdialog, whichever is found
// on PATH first. Each result is the chosen path, or empty on cancel or failure.
class FileDialog {
public:
    enum class Kind { Folder, Open, Save };
    // Stands in for the dialog tool while set: each dialog returns what it
    // gives (empty is a cancel). Tests script chosen paths through it; an
    // empty function brings the tool back.
    using Answer = std::function<std::filesystem::path(Kind kind, const std::vector<FileDialogFilter>& filters)>;

    static std::atomic<bool> isOpen;

    static void setAnswer(Answer answer);

    static std::filesystem::path pickFolder();
    static std::filesystem::path openFile(const std::vector<FileDialogFilter>& filters);
    static std::filesystem::path saveFile(const std::vector<FileDialogFilter>& filters);
};

}  // namespace Vidra
