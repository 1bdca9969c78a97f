// The zip kind of texture pack. libzip checks the archive and reports each
// central-directory record; the records' local-header offsets, which libzip
// keeps to itself, come from a walk of the same directory. Each load then
// decompresses an entry straight from the mapping, after checking that its
// local header, name, extra field and data all lie inside the file.

#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "textures/file_system.hpp"

namespace Vidra {

namespace {

// Maps a pack archive into memory and serves its entries by name from an index built once in the
// constructor. Central-directory records are paired by position with the offsets that
// readLocalHeaderOffsets finds, then filtered by subdirectory and compression method before they
// enter the index. After that libzip is let go, and load, getSize, exists and the iterators work
// from the index and the mapping alone. The mapping therefore has to live as long as the pack
// object, and create is the place where a failed construction becomes a null pointer.
enum ZipMethod : uint32_t { MethodStored = 0, MethodDeflate = 1, MethodZstandard = 2 };

constexpr uint32_t LocalHeaderSignature = 0x04034b50;
constexpr uint32_t CentralHeaderSignature = 0x02014b50;
constexpr uint32_t EndOfDirectorySignature = 0x06054b50;
constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr uint32_t Zip64EndOfDirectorySignature = 0x06064b50;
constexpr uint64_t LocalHeaderSize = 30;
constexpr uint64_t CentralHeaderSize = 46;
constexpr uint64_t EndOfDirectorySize = 22;
constexpr uint64_t MaxCommentSize = 0xFFFF;
constexpr uint16_t Zip64ExtraId = 0x0001;

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to uint32_t before its shift, because a top byte of 0x80 or more shifted
// left by 24 as an int would reach the sign bit.
uint32_t read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t read64(const uint8_t* p) { return uint64_t(read32(p)) | uint64_t(read32(p + 4)) << 32; }

// The local-header offset of every central-directory record, in directory
// order; false when the directory cannot be walked inside the file.
bool readLocalHeaderOffsets(const uint8_t* data, uint64_t size, std::vector<uint64_t>* offsets) {
    if (size < EndOfDirectorySize) {
        return false;
    }
    // The end record is followed only by a comment of at most 65535 bytes, so it cannot start
    // earlier than this. A file of 100000 bytes is searched from offset 34443; one of 65557 bytes
    // or fewer is searched from 0.
    const uint64_t searchStart = size > EndOfDirectorySize + MaxCommentSize ? size - EndOfDirectorySize - MaxCommentSize : 0;
    // One past the last possible position, since the loop decrements before it reads. With size 22
    // it starts at 1 and tests offset 0, so four readable bytes are there at each step.
    uint64_t end = size - EndOfDirectorySize + 1;
    bool found = false;
    while (end > searchStart) {
        end--;
        if (read32(data + end) == EndOfDirectorySignature) {
            found = true;
            break;
        }
    }
    if (!found) {
        return false;
    }
    uint64_t count = read16(data + end + 10);
    uint64_t directoryOffset = read32(data + end + 16);
    // The zip64 locator is 20 bytes long and sits directly before the end record; when it is
    // there, the 64-bit count and directory offset replace the narrow ones.
    if (end >= 20 && read32(data + end - 20) == Zip64LocatorSignature) {
        const uint64_t zip64End = read64(data + end - 20 + 8);
        // Comparing with size first keeps the subtraction from wrapping. The 56 bytes cover the
        // last field read below, at 48 to 55.
        if (zip64End > size || size - zip64End < 56 || read32(data + zip64End) != Zip64EndOfDirectorySignature) {
            return false;
        }
        count = read64(data + zip64End + 32);
        directoryOffset = read64(data + zip64End + 48);
    }
    uint64_t p = directoryOffset;
    offsets->clear();
    // A huge claimed count cannot keep this running: each round must find a signed record inside
    // the file and moves on by at least 46 bytes.
    for (uint64_t i = 0; i < count; i++) {
        if (p > size || size - p < CentralHeaderSize || read32(data + p) != CentralHeaderSignature) {
            return false;
        }
        const uint64_t nameLength = read16(data + p + 28);
        const uint64_t extraLength = read16(data + p + 30);
        const uint64_t commentLength = read16(data + p + 32);
        const uint64_t recordSize = CentralHeaderSize + nameLength + extraLength + commentLength;
        if (size - p < recordSize) {
            return false;
        }
        uint64_t offset = read32(data + p + 42);
        if (offset == 0xFFFFFFFF) {
            // The zip64 extra field lists, in this order, only the fields whose 32-bit value is saturated.
            const bool bigUncompressed = read32(data + p + 24) == 0xFFFFFFFF;
            const bool bigCompressed = read32(data + p + 20) == 0xFFFFFFFF;
            const uint8_t* extra = data + p + CentralHeaderSize + nameLength;
            uint64_t e = 0;
            bool resolved = false;
            // Extra data is a run of blocks, each a 2-byte id, a 2-byte length and that many
            // bytes. A block that overruns the extra data ends the search unresolved, which
            // refuses the archive.
            while (e + 4 <= extraLength) {
                const uint16_t id = read16(extra + e);
                const uint16_t length = read16(extra + e + 2);
                if (e + 4 + length > extraLength) {
                    break;
                }
                if (id == Zip64ExtraId) {
                    // Each saturated size puts 8 bytes before the offset. With both saturated the
                    // offset is at 16 and the block needs at least 24 bytes; with neither it is at
                    // 0.
                    const uint64_t at = uint64_t(bigUncompressed) * 8 + uint64_t(bigCompressed) * 8;
                    if (at + 8 <= length) {
                        offset = read64(extra + e + 4 + at);
                        resolved = true;
                    }
                    break;
                }
                e += 4 + length;
            }
            if (!resolved) {
                return false;
            }
        }
        // One offset is pushed for each record, directories included, so that position i here
        // matches libzip's entry i.
        offsets->push_back(offset);
        p += recordSize;
    }
    return true;
}

// Decompresses in a single call, as the whole input and the whole output are in memory. zlib
// counts both in 32-bit fields, so larger sizes are refused before the casts could cut them short.
bool inflateRaw(const uint8_t* source, uint64_t sourceSize, uint8_t* target, uint64_t targetSize) {
    if (sourceSize > UINT_MAX || targetSize > UINT_MAX) {
        return false;
    }
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    // Negative window bits select raw deflate, the form zip entries use, with no zlib header or
    // checksum around it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    uint8_t unused = 0;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = uInt(sourceSize);
    // zlib rejects a null output pointer, which an empty target may have. The spare byte gives it
    // an address, and avail_out of 0 keeps it from being written.
    stream.next_out = targetSize > 0 ? target : &unused;
    stream.avail_out = uInt(targetSize);
    const int result = inflate(&stream, Z_FINISH);
    const uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    // Anything but exactly the recorded size is a damaged entry, not a short image.
    return result == Z_STREAM_END && produced == targetSize;
}

}  // namespace

// What the pack keeps after construction. Nothing adds to or removes from index once the
// constructor returns, so iterators into it stay valid as long as the pack does.
struct FileSystemZip::Private {
    struct Entry {
        // An offset into the mapping, not checked against the file until load reads the header
        // there.
        uint64_t localHeaderOffset = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
        uint32_t method = MethodStored;
    };
    using Index = std::unordered_map<std::string, Entry>;

    Index index;
    FileSystemIterator endIterator;
    MappedFile mappedFile;
    std::string prefix;
    bool valid = false;
};

namespace {

// Walks the index in its hash order, not in archive order. It refers to the pack's index without
// owning it, so it must not outlive the pack, and comparing positions makes sense only within one
// pack.
class FileSystemZipIterator : public FileSystemIteratorImplementation {
public:
    explicit FileSystemZipIterator(FileSystemZip::Private::Index::const_iterator position) : position(position) {}
    const std::string& value() override { return position->first; }
    void next() override { ++position; }
    bool equals(const FileSystemIteratorImplementation& other) const override {
        const auto* otherZip = dynamic_cast<const FileSystemZipIterator*>(&other);
        return otherZip != nullptr && position == otherZip->position;
    }

private:
    FileSystemZip::Private::Index::const_iterator position;
};

}  // namespace

// Reports failure through valid rather than by throwing: an archive that cannot be opened or
// walked leaves it false, and create checks it.
FileSystemZip::FileSystemZip(const std::filesystem::path& packPath, const std::string& packSubdirectory)
    : state(std::make_unique<Private>()) {
    Private& s = *state;
    s.prefix = packSubdirectory.empty() ? std::string() : packSubdirectory + "/";
    if (s.mappedFile.open(packPath)) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free these bytes, which belong to the mapping.
        zip_source_t* source = zip_source_buffer_create(s.mappedFile.data(), s.mappedFile.size(), 0, &error);
        zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        // An archive that opens takes over the source; when opening fails the source is still ours
        // to free.
        if (archive == nullptr && source != nullptr) {
            zip_source_free(source);
        }
        zip_error_fini(&error);
        std::vector<uint64_t> offsets;
        s.valid = archive != nullptr &&
                  readLocalHeaderOffsets(s.mappedFile.data(), s.mappedFile.size(), &offsets) &&
                  offsets.size() == uint64_t(zip_get_num_entries(archive, 0));
        for (uint64_t i = 0; s.valid && i < offsets.size(); i++) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
            // One record without a name, size or method refuses the whole archive, since the index
            // would otherwise hold unset values.
            if (zip_stat_index(archive, i, 0, &stat) != 0 || (stat.valid & needed) != needed) {
                s.valid = false;
                break;
            }
            // A copy, because libzip's string goes away with the archive below.
            std::string name = stat.name;
            if (!name.empty() && name.back() == '/') {
                continue;
            }
            for (char& c : name) {
                if (c == '\\') {
                    c = '/';
                }
            }
            // The prefix ends in a slash, so "hd/" turns "hd/a/b.dds" into "a/b.dds" and passes
            // over "hd2/b.dds".
            if (!s.prefix.empty()) {
                if (name.compare(0, s.prefix.size(), s.prefix) != 0) {
                    continue;
                }
                name.erase(0, s.prefix.size());
            }
            uint32_t method;
            switch (stat.comp_method) {
            case ZIP_CM_STORE:
                method = MethodStored;
                break;
            case ZIP_CM_DEFLATE:
                method = MethodDeflate;
                break;
            case 93:  // Zstandard
                method = MethodZstandard;
                break;
            default:
                // Continues the entry loop, so an entry with another method stays out of the index
                // and is reported as missing.
                continue;
            }
            // When two records end up with the same name, after slashes are rewritten and the
            // prefix is cut, the later one wins.
            s.index[name] = {offsets[i], stat.comp_size, stat.size, method};
        }
        if (archive != nullptr) {
            zip_discard(archive);
        }
    }
    // Made only now because inserting into an unordered_map can rehash it, which would invalidate
    // an end iterator taken earlier. It is set for a failed archive too.
    s.endIterator = FileSystemIterator(std::make_shared<FileSystemZipIterator>(s.index.cend()));
}

FileSystemZip::~FileSystemZip() = default;

std::unique_ptr<FileSystemZip> FileSystemZip::create(const std::filesystem::path& packPath,
                                                     const std::string& packSubdirectory) {
    std::unique_ptr<FileSystemZip> fileSystem(new FileSystemZip(packPath, packSubdirectory));
    if (!fileSystem->state->valid) {
        return nullptr;
    }
    return fileSystem;
}

FileSystemIterator FileSystemZip::begin() {
    return FileSystemIterator(std::make_shared<FileSystemZipIterator>(state->index.cbegin()));
}

FileSystemIterator FileSystemZip::end() { return state->endIterator; }

// The buffer may be larger than the entry: only the recorded uncompressed size is written, and a
// smaller buffer is refused before anything is touched.
bool FileSystemZip::load(const std::string& path, uint8_t* buffer, uint64_t size) {
    auto it = state->index.find(path);
    if (it == state->index.end()) {
        return false;
    }
    const Private::Entry& entry = it->second;
    if (size < entry.uncompressedSize) {
        return false;
    }
    const uint8_t* base = state->mappedFile.data();
    const uint64_t fileSize = state->mappedFile.size();
    const uint64_t h = entry.localHeaderOffset;
    if (h > fileSize || fileSize - h < LocalHeaderSize || read32(base + h) != LocalHeaderSignature) {
        return false;
    }
    // Name and extra lengths come from the local header, as its extra field may differ in length
    // from the directory's. A header at 1000 with a 10-byte name and 20 extra bytes puts the data
    // at 1060.
    const uint64_t dataStart = h + LocalHeaderSize + read16(base + h + 26) + read16(base + h + 28);
    if (dataStart > fileSize || fileSize - dataStart < entry.compressedSize) {
        return false;
    }
    const uint8_t* data = base + dataStart;
    switch (entry.method) {
    case MethodStored:
        if (entry.compressedSize != entry.uncompressedSize) {
            return false;
        }
        if (entry.uncompressedSize > 0) {
            std::memcpy(buffer, data, entry.uncompressedSize);
        }
        return true;
    case MethodDeflate:
        return inflateRaw(data, entry.compressedSize, buffer, entry.uncompressedSize);
    case MethodZstandard: {
        // The capacity given is the recorded size, not the buffer's, so a frame that holds more
        // fails and one that holds less is caught by the comparison.
        const size_t produced = ZSTD_decompress(buffer, entry.uncompressedSize, data, entry.compressedSize);
        return !ZSTD_isError(produced) && produced == entry.uncompressedSize;
    }
    default:
        return false;
    }
}

uint64_t FileSystemZip::getSize(const std::string& path) {
    auto it = state->index.find(path);
    // A missing entry and an empty one both give 0; exists tells them apart.
    return it == state->index.end() ? 0 : it->second.uncompressedSize;
}

bool FileSystemZip::exists(const std::string& path) { return state->index.count(path) != 0; }

// Names are matched exactly as the index holds them, so the path comes back unchanged even when no
// such entry exists.
std::string FileSystemZip::makeCanonical(const std::string& path) { return path; }

}  // namespace Vidra
