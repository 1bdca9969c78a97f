/*
 * Builds texture packs for tests in two ways: by running the zip tool over files on disk, or by
 * assembling an archive's bytes in memory. For the second way, a helper packs a text into an entry
 * with its method number and recorded size, and the writer lays the entries out one after another
 * while collecting the directory that goes behind them. Entries can also be filled in by hand,
 * since the writer copies method, data and recorded size without checking that they agree. Both
 * the plain files and the finished archives go to disk through the same binary write.
 */
#pragma once
// Fixtures for texture-pack tests: files on disk, archives made by the zip
// tool, and a small zip writer for what the tool cannot make (Zstandard
// entries, foreign methods, backslash names, damaged headers).

#include <zstd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pack_fixtures {

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the zip tool in folder over the given paths; options picks the method ("-0" stores).
inline bool zipTool(const std::filesystem::path& folder, const std::filesystem::path& archive,
                    const std::string& options, const std::string& paths) {
    // The shell changes to the folder first, so the stored names are relative to it, and a
    // relative archive path would be too. The paths stay unquoted so that one string can name
    // several of them.
    const std::string command = "cd '" + folder.string() + "' && zip -q -r -X " + options + " '" + archive.string() +
                                "' " + paths;
    return std::system(command.c_str()) == 0;
}

struct ZipEntry {
    std::string name;
    uint16_t method = 0;
    std::string data;               // the bytes as stored in the archive
    uint64_t uncompressedSize = 0;  // as recorded; over 32 bits in a zip64 extra field
};

inline ZipEntry stored(const std::string& name, const std::string& text) {
    return {name, 0, text, uint32_t(text.size())};
}

inline ZipEntry zstandard(const std::string& name, const std::string& text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    out.resize(size);
    // Method 93 is Zstandard in the zip format. The buffer was sized for the worst case, so it is
    // first cut to what the compressor wrote.
    return {name, 93, out, uint32_t(text.size())};
}

inline ZipEntry deflated(const std::string& name, const std::string& text) {
    z_stream stream{};
    // Negative window bits give a raw deflate stream without the zlib header and checksum, which
    // is the form a zip entry holds. With the output sized by deflateBound, the single Z_FINISH
    // call below can write the whole stream.
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return {name, 8, out, uint32_t(text.size())};
}

inline void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
inline void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The archive's bytes; localSignature lets a test damage one entry's header.
inline std::string zipBytes(const std::vector<ZipEntry>& entries, int damagedLocalHeader = -1) {
    std::string out;
    std::string directory;
    for (size_t i = 0; i < entries.size(); i++) {
        const ZipEntry& e = entries[i];
        // Taken before the local header is written, since the directory must point at that header.
        // An entry named a.txt with 3 stored bytes takes 30 + 5 + 3 = 38 bytes, so the entry after
        // it is recorded at 38.
        const uint32_t offset = uint32_t(out.size());
        // Sizes past 32 bits go into a zip64 extra field, the 32-bit fields
        // then reading all ones.
        const bool zip64 = e.uncompressedSize > 0xFFFFFFFFu;
        std::string extra;
        if (zip64) {
            put16(extra, 0x0001);
            put16(extra, 16);
            // Both sizes are 64-bit, low word first: 0x100000005 is written as 5, then 1. The
            // compressed size is that of the data actually held, so an entry can claim gigabytes
            // while carrying a few bytes.
            put32(extra, uint32_t(e.uncompressedSize));
            put32(extra, uint32_t(e.uncompressedSize >> 32));
            put32(extra, uint32_t(e.data.size()));
            put32(extra, 0);
        }
        const uint32_t compressed32 = zip64 ? 0xFFFFFFFFu : uint32_t(e.data.size());
        const uint32_t uncompressed32 = zip64 ? 0xFFFFFFFFu : uint32_t(e.uncompressedSize);
        // The damaged signature differs in its first byte alone. The directory record stays
        // intact, so a reader still finds the entry and meets the damage when it goes to the local
        // header. The default of -1 matches no index.
        put32(out, int(i) == damagedLocalHeader ? 0x04034b51 : 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.method);
        put32(out, 0);
        put32(out, 0);  // no checksum is checked
        put32(out, compressed32);
        put32(out, uncompressed32);
        put16(out, uint32_t(e.name.size()));
        put16(out, uint32_t(extra.size()));
        out += e.name;
        out += extra;
        out += e.data;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, e.method);
        put32(directory, 0);
        put32(directory, 0);
        put32(directory, compressed32);
        put32(directory, uncompressed32);
        put16(directory, uint32_t(e.name.size()));
        put16(directory, uint32_t(extra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += e.name;
        directory += extra;
    }
    // The end record needs the directory's start and length, so the start is noted before the
    // directory is appended.
    const uint32_t directoryOffset = uint32_t(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

inline void writeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries,
                     int damagedLocalHeader = -1) {
    writeFile(path, zipBytes(entries, damagedLocalHeader));
}

}  // namespace pack_fixtures
