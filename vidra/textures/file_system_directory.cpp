// The directory kind of texture pack: every operation touches the disk anew,
// and every path it is handed, from a database or from the debugger, must
// resolve to a file inside the pack root.

#include <fstream>
#include <system_error>

#include "textures/file_system.hpp"

namespace Vidra {

namespace fs = std::filesystem;

namespace {

// A relative path that does not climb above its start by its own words; links
// are judged later, on the canonical result.
bool lexicallyInside(const fs::path& relative) {
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) {
        return false;
    }
    int depth = 0;
    for (const fs::path& component : relative) {
        if (component == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (component != "." && !component.empty()) {
            depth++;
        }
    }
    return true;
}

bool isWithin(const fs::path& canonicalRoot, const fs::path& canonicalPath) {
    auto rootIt = canonicalRoot.begin();
    auto pathIt = canonicalPath.begin();
    for (; rootIt != canonicalRoot.end(); ++rootIt, ++pathIt) {
        // A trailing separator of the root shows up as an empty last component.
        if (rootIt->empty() && std::next(rootIt) == canonicalRoot.end()) {
            break;
        }
        if (pathIt == canonicalPath.end() || *rootIt != *pathIt) {
            return false;
        }
    }
    return true;
}

}  // namespace

FileSystemDirectory::FileSystemDirectory(const fs::path& root)
    : root(root), endIterator(std::make_shared<FileSystemDirectoryIterator>()) {}

FileSystemIterator FileSystemDirectory::begin() {
    return FileSystemIterator(std::make_shared<FileSystemDirectoryIterator>(root));
}

FileSystemIterator FileSystemDirectory::end() { return endIterator; }

fs::path FileSystemDirectory::confinedPath(const std::string& path) const {
    const fs::path relative = utf8Path(path);
    if (!lexicallyInside(relative)) {
        return {};
    }
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(root, error);
    if (error) {
        return {};
    }
    const fs::path canonicalPath = fs::canonical(root / relative, error);
    if (error || !isWithin(canonicalRoot, canonicalPath)) {
        return {};
    }
    return canonicalPath;
}

bool FileSystemDirectory::load(const std::string& path, uint8_t* buffer, uint64_t size) {
    const fs::path file = confinedPath(path);
    if (file.empty()) {
        return false;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream.is_open()) {
        return false;
    }
    stream.read(reinterpret_cast<char*>(buffer), std::streamsize(size));
    return !stream.bad();
}

uint64_t FileSystemDirectory::getSize(const std::string& path) {
    const fs::path file = confinedPath(path);
    if (file.empty()) {
        return 0;
    }
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    return error ? 0 : uint64_t(size);
}

bool FileSystemDirectory::exists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const fs::path relative = utf8Path(path);
    if (!lexicallyInside(relative) || !fs::exists(root / relative)) {
        return false;
    }
    return !confinedPath(path).empty();
}

std::string FileSystemDirectory::makeCanonical(const std::string& path) {
    const fs::path file = confinedPath(path);
    if (file.empty()) {
        return {};
    }
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(root, error);
    if (error) {
        return {};
    }
    return utf8String(file.lexically_relative(canonicalRoot));
}

FileSystemDirectoryIterator::FileSystemDirectoryIterator(const fs::path& root) : walk(root), root(root) {
    skipToRegularFile();
}

void FileSystemDirectoryIterator::skipToRegularFile() {
    const fs::recursive_directory_iterator endWalk;
    while (walk != endWalk) {
        std::error_code error;
        const bool regular = walk->is_regular_file(error);
        if (error && error != std::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("status", walk->path(), error);
        }
        if (regular) {
            return;
        }
        walk.increment(error);
        if (error) {
            throw fs::filesystem_error("recursive_directory_iterator::increment", root, error);
        }
    }
}

const std::string& FileSystemDirectoryIterator::value() {
    if (!cacheValid) {
        // The walk builds its paths by appending names to root, so the lexical
        // relation holds without resolving links (which would turn a link to a
        // file into its target's path).
        cachedPath = utf8String(walk->path().lexically_relative(root));
        cacheValid = true;
    }
    return cachedPath;
}

void FileSystemDirectoryIterator::next() {
    cacheValid = false;
    std::error_code error;
    walk.increment(error);
    if (error) {
        throw fs::filesystem_error("recursive_directory_iterator::increment", root, error);
    }
    skipToRegularFile();
}

bool FileSystemDirectoryIterator::equals(const FileSystemIteratorImplementation& other) const {
    const auto* otherWalk = dynamic_cast<const FileSystemDirectoryIterator*>(&other);
    return otherWalk != nullptr && walk == otherWalk->walk;
}

}  // namespace Vidra
