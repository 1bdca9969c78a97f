#pragma once
// Vidra::FileSystem: the read-only view of a texture pack, over a directory
// tree or over a zip file mapped into memory (Vidra::MappedFile). Paths are
// UTF-8, relative to the pack root, '/'-separated.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Vidra {

// UTF-8 text to a path and back.
inline std::filesystem::path utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8String(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The kinds of file a pack holds, each with a limit that fits what it is:
// one replacement image (a 4096-texel square of uncompressed RGBA with all
// its mips is 85 MiB, far more than any texture of this game needs), the
// database text, and the low-mip cache of every image's small mips.
enum class PackFileKind { TextureImage, Database, LowMipCache };

uint64_t packFileLimit(PackFileKind kind);

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    virtual const std::string& value() = 0;
    virtual void next() = 0;
    virtual bool equals(const FileSystemIteratorImplementation& other) const = 0;
};

// Copies share the walk's state.
class FileSystemIterator {
public:
    FileSystemIterator() = default;
    explicit FileSystemIterator(std::shared_ptr<FileSystemIteratorImplementation> implementation)
        : implementation(std::move(implementation)) {}

    const std::string& operator*() const { return implementation->value(); }
    FileSystemIterator& operator++() {
        implementation->next();
        return *this;
    }
    bool operator==(const FileSystemIterator& other) const {
        return implementation->equals(*other.implementation);
    }
    bool operator!=(const FileSystemIterator& other) const { return !(*this == other); }

private:
    std::shared_ptr<FileSystemIteratorImplementation> implementation;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual FileSystemIterator begin() = 0;
    virtual FileSystemIterator end() = 0;
    // Reads the file into buffer, never past size bytes.
    virtual bool load(const std::string& path, uint8_t* buffer, uint64_t size) = 0;
    // 0 for a missing file and on any error.
    virtual uint64_t getSize(const std::string& path) = 0;
    virtual bool exists(const std::string& path) = 0;
    // The path as the file system stores it; "" when there is no such file.
    virtual std::string makeCanonical(const std::string& path) = 0;
};

// A directory tree. Every path handed in is confined to the root: a path that
// climbs out with "..", an absolute path, or a link whose target lies outside
// the root reads as a missing file.
class FileSystemDirectory : public FileSystem {
public:
    explicit FileSystemDirectory(const std::filesystem::path& root);

    FileSystemIterator begin() override;
    FileSystemIterator end() override;
    bool load(const std::string& path, uint8_t* buffer, uint64_t size) override;
    uint64_t getSize(const std::string& path) override;
    // Throws the file-system error of the existence test for failures other than a missing file.
    bool exists(const std::string& path) override;
    std::string makeCanonical(const std::string& path) override;

    // root joined with path, resolved through every link, when it lies inside
    // the root; empty otherwise (a missing file included).
    std::filesystem::path confinedPath(const std::string& path) const;

private:
    std::filesystem::path root;
    FileSystemIterator endIterator;
};

class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    // Walks the regular files under root; a directory without entries starts at the end.
    explicit FileSystemDirectoryIterator(const std::filesystem::path& root);
    FileSystemDirectoryIterator() = default;  // the end position

    const std::string& value() override;
    void next() override;
    bool equals(const FileSystemIteratorImplementation& other) const override;

private:
    void skipToRegularFile();

    std::filesystem::recursive_directory_iterator walk;
    std::filesystem::path root;
    std::string cachedPath;
    bool cacheValid = false;
};

// A read-only mapping of a whole file. The texts name the steps as the
// product reports them; the code is the errno of the failing call.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool open(const std::filesystem::path& path);
    void close();
    const uint8_t* data() const { return base; }
    uint64_t size() const { return fileSize; }

private:
    int fileHandle = -1;
    const uint8_t* base = nullptr;
    uint64_t fileSize = 0;
};

// A zip pack: the central directory is read once into an index; entries are
// decompressed straight from the mapping (stored, Deflate, Zstandard). Entry
// names are only keys of that index: nothing a name says ever reaches the
// host's file system.
class FileSystemZip : public FileSystem {
public:
    static std::unique_ptr<FileSystemZip> create(const std::filesystem::path& packPath,
                                                 const std::string& packSubdirectory);
    ~FileSystemZip() override;

    FileSystemIterator begin() override;
    FileSystemIterator end() override;
    bool load(const std::string& path, uint8_t* buffer, uint64_t size) override;
    uint64_t getSize(const std::string& path) override;
    bool exists(const std::string& path) override;
    std::string makeCanonical(const std::string& path) override;

    struct Private;

private:
    FileSystemZip(const std::filesystem::path& packPath, const std::string& packSubdirectory);
    std::unique_ptr<Private> state;
};

// Reads a whole file of the pack into bytes. A file larger than its kind's
// limit is refused before a byte is read, with a message naming it and the
// limit; a missing, empty or unreadable one gives false without a word.
bool readPackFile(FileSystem& fileSystem, const std::string& path, PackFileKind kind, std::vector<uint8_t>& bytes);

}  // namespace Vidra
