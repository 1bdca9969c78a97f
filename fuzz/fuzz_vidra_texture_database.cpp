// Reads arbitrary bytes as a pack's "vidra.json". No input may fault the host;
// a database that reads without error writes a document that reads back to
// the same database, and its filters match any path without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "textures/texture_database.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nlohmann::json value = nlohmann::json::parse(data, data + size, nullptr, false, false);
    if (value.is_discarded()) {
        return 0;
    }
    try {
        const Vidra::TextureDatabase database(value);
        const nlohmann::json written = database.toJson();
        const Vidra::TextureDatabase again(nlohmann::json::parse(written.dump(4)));
        if (again.toJson() != written || again.hashMap.size() != database.hashMap.size()) {
            __builtin_trap();
        }
        const std::string path(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
        for (const Vidra::OperationFilter& filter : database.operationFilters) {
            Vidra::wildcardMatch(filter.wildcard, path);
        }
        for (const Vidra::TextureDatabaseEntry& entry : database.textures) {
            database.resolveOperation(entry.path, entry.operation);
            database.resolveShift(entry.path, entry.shift);
            Vidra::TextureDatabase::removeKnownExtension(entry.path);
        }
    } catch (const nlohmann::json::exception&) {
        // A type error refuses the whole database; that is the expected outcome, not a fault.
    }
    return 0;
}
