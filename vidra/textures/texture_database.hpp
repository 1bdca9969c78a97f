#pragma once
// Vidra::TextureDatabase: a pack's "vidra.json", naming the image that
// replaces each texture hash with its operation and shift, the wildcard
// filters that decide those left on "auto", and the matching of a pack's files
// to its entries (Vidra::ResolvedReplacementMap).

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace Vidra {

class FileSystem;

enum class TextureHashKind : uint32_t { Vidra = 0, Rice = 1 };
enum class TextureOperation : uint32_t { Preload = 0, Stream = 1, Stall = 2, Auto = 3 };
enum class TextureShift : uint32_t { None = 0, Half = 1, Auto = 2 };

struct TextureDatabaseConfiguration {
    static constexpr uint32_t CurrentConfigurationVersion = 3;
    static constexpr uint32_t CurrentHashVersion = 5;

    TextureHashKind autoPath = TextureHashKind::Vidra;
    TextureOperation defaultOperation = TextureOperation::Stream;
    TextureShift defaultShift = TextureShift::Half;
    uint32_t configurationVersion = CurrentConfigurationVersion;
    uint32_t hashVersion = CurrentHashVersion;
};

struct TextureDatabaseHashes {
    std::string vidra;
    std::string rice;
};

struct TextureDatabaseEntry {
    std::string path;
    TextureDatabaseHashes hashes;
    TextureOperation operation = TextureOperation::Auto;
    TextureShift shift = TextureShift::Auto;
};

struct OperationFilter {
    std::string wildcard;
    TextureOperation operation = TextureOperation::Stream;
};

struct ShiftFilter {
    std::string wildcard;
    TextureShift shift = TextureShift::Half;
};

struct ResolvedReplacement {
    uint32_t fileSystemIndex = 0;
    uint64_t hash = 0;
    std::string relativePath;  // '/'-separated, with its extension
    TextureOperation operation = TextureOperation::Auto;
    TextureOperation databaseOperation = TextureOperation::Auto;
    TextureShift shift = TextureShift::Auto;
    TextureShift databaseShift = TextureShift::Auto;
};

using ResolvedReplacementMap = std::unordered_map<uint64_t, ResolvedReplacement>;

struct TextureDatabase {
    static constexpr const char* FileName = "vidra.json";
    static constexpr const char* LowMipCacheFileName = "vidra-low-mip-cache.bin";

    TextureDatabaseConfiguration config;
    std::vector<TextureDatabaseEntry> textures;
    std::vector<OperationFilter> operationFilters;
    std::vector<ShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles;
    std::unordered_map<uint64_t, uint32_t> hashMap;

    TextureDatabase() = default;
    // Throws the JSON library's exceptions on a value of the wrong type.
    explicit TextureDatabase(const nlohmann::json& value);
    nlohmann::json toJson() const;

    uint32_t addReplace(const TextureDatabaseEntry& entry);
    // An entry with an empty vidra hash when the hash has none.
    TextureDatabaseEntry getEntry(uint64_t hash) const;
    void buildHashMap();
    TextureOperation resolveOperation(const std::string& path, TextureOperation operation) const;
    TextureShift resolveShift(const std::string& path, TextureShift shift) const;
    void resolveReplacements(FileSystem& fileSystem, uint32_t fileSystemIndex, ResolvedReplacementMap& map,
                             std::set<std::string>& preloadPaths) const;
    void resolveOperations(ResolvedReplacementMap& map) const;
    void resolveShifts(ResolvedReplacementMap& map) const;

    static std::string removeKnownExtension(const std::string& path);
    static std::string hashToString(uint64_t hash);
    // The hexadecimal text as a number: an optional 0x, digits up to the first
    // other character, 0 without digits, the largest u64 when too large.
    static uint64_t stringToHash(const std::string& text);
};

bool wildcardMatch(const std::string& wildcard, const std::string& path);

}  // namespace Vidra
