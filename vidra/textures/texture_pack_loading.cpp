// The texture cache's pack operations: loading sources into file systems and
// resolved maps, unloading, searching the slots again, and editing and saving
// the database of a single directory through "vidra.json.new" and ".old".

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#include "app/core/render_worker.hpp"
#include "textures/stream_worker.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace fs = std::filesystem;

namespace {

// Parses strictly: the last two arguments keep exceptions on and make comments in the JSON an
// error. Broken syntax and a value of the wrong type both surface as nlohmann::json::exception, so
// callers need a single handler.
TextureDatabase parseDatabase(const std::vector<uint8_t>& bytes) {
    return TextureDatabase(nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true, false));
}

// A save replaces "vidra.json" last: when it stopped after moving the old
// file aside, the new database is whole in ".new" or, if that was cut off,
// the previous one is in ".old".
std::optional<TextureDatabase> databaseLeftBySave(FileSystem& fileSystem, std::vector<uint8_t>& bytes) {
    // ".new" holds the later state, so ".old" is tried only when ".new" is absent, unreadable or
    // does not parse. A ".new" cut off halfway lacks its closing brace, so the parser throws and
    // the empty handler lets the loop go on to the next name.
    for (const char* name : {"vidra.json.new", "vidra.json.old"}) {
        if (!readPackFile(fileSystem, name, PackFileKind::Database, bytes)) {
            continue;
        }
        try {
            TextureDatabase database = parseDatabase(bytes);
            std::fprintf(stderr, "vidra.json is missing; the database is read from %s, left by a save that did not "
                                 "finish.\n", name);
            return database;
        } catch (const nlohmann::json::exception&) {
        }
    }
    return std::nullopt;
}

}  // namespace

// Replaces whatever is loaded rather than adding to it. Going through the list form with one
// element also makes the pack editable when the path is a directory.
bool TextureCache::loadReplacementSource(const ReplacementSource& source) {
    return loadReplacementSources({source});
}

// Later sources take priority, because TexturePacks::findReplacement walks the maps from last to
// first. The old packs are unloaded before the new paths are examined, so a false return leaves no
// pack loaded. Unloading comes before the lock since it takes tableMutex itself, and one thread
// cannot lock a std::mutex twice.
bool TextureCache::loadReplacementSources(const std::vector<ReplacementSource>& sources) {
    unloadReplacements();
    std::lock_guard<std::mutex> tableLock(tableMutex);
    TexturePacks& packs = textureTable.packs;
    packs.sources = sources;

    std::vector<std::shared_ptr<FileSystem>> fileSystems;
    bool editable = false;
    for (const ReplacementSource& source : sources) {
        std::error_code error;
        const fs::file_status status = fs::status(source.path, error);
        // A missing path does not throw: its status is neither a file nor a directory, so it ends
        // in the last branch with a message and false. Other errors, such as a denied permission,
        // do throw.
        if (error && error != std::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("status", source.path, error);
        }
        if (fs::is_regular_file(status)) {
            std::unique_ptr<FileSystemZip> zip = FileSystemZip::create(source.path, source.packSubdirectory);
            if (zip == nullptr) {
                std::fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
                return false;
            }
            fileSystems.push_back(std::move(zip));
        } else if (fs::is_directory(status)) {
            if (!fs::exists(source.path)) {
                std::fprintf(stderr, "Failed to load file system as a directory for replacements.\n");
                return false;
            }
            fileSystems.push_back(std::make_shared<FileSystemDirectory>(source.path));
            // Saving writes into the pack's own directory, and the edits address only
            // resolvedMaps[0], so editing needs a directory that is the single source.
            editable = sources.size() == 1;
        } else {
            std::fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return false;
        }
    }

    const size_t count = fileSystems.size();
    std::vector<ResolvedReplacementMap> resolvedMaps(count);
    std::vector<uint32_t> hashVersions(count, 0);
    std::vector<std::set<std::string>> preloadPaths(count);
    std::set<uint32_t> versionsInUse;
    if (editable) {
        // A folder without an accepted database is edited from a fresh one:
        // whatever an earlier load left would otherwise be saved into it.
        packs.database = TextureDatabase();
    }

    const bool haveDevice = copyCommandList != nullptr && copyWorker != nullptr;
    if (haveDevice) {
        copyCommandList->begin();
    }
    std::vector<uint8_t> databaseBytes;
    std::vector<uint8_t> lowMipBytes;
    std::vector<std::unique_ptr<RenderBuffer>> lowMipUploadBuffers;
    uint64_t lowMipTotal = 0;
    // Results are stored under the source's own index i, so maps, versions and preload paths stay
    // aligned with fileSystems although the walk runs backwards.
    for (size_t i = count; i-- > 0;) {
        FileSystem& fileSystem = *fileSystems[i];
        std::optional<TextureDatabase> read;
        if (readPackFile(fileSystem, TextureDatabase::FileName, PackFileKind::Database, databaseBytes)) {
            try {
                read.emplace(parseDatabase(databaseBytes));
            } catch (const nlohmann::json::exception& e) {
                std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
            }
        } else if (!fileSystem.exists(TextureDatabase::FileName)) {
            // Reached only when vidra.json is missing. One that exists but cannot be read or
            // parsed is not replaced by what a save left behind.
            read = databaseLeftBySave(fileSystem, databaseBytes);
        }
        // A pack with a newer hash version than the highest known one is not resolved: its map
        // stays empty and its version 0. This also keeps the numbers in hashVersionsInUse at 5 or
        // below, which findReplacement relies on when it indexes versionHashes.
        if (read && read->config.hashVersion <= TextureDatabaseConfiguration::CurrentHashVersion) {
            read->resolveReplacements(fileSystem, uint32_t(i), resolvedMaps[i], preloadPaths[i]);
            hashVersions[i] = read->config.hashVersion;
            versionsInUse.insert(read->config.hashVersion);
            if (editable) {
                packs.database = std::move(*read);
            }
        }
        if (haveDevice) {
            if (readPackFile(fileSystem, TextureDatabase::LowMipCacheFileName, PackFileKind::LowMipCache, lowMipBytes)) {
                // The recorded copies read from this buffer, so the vector keeps it alive until
                // the fence has been waited for; only then is the vector cleared.
                lowMipUploadBuffers.emplace_back();
                if (!LowMipCache::load(copyWorker->device, copyCommandList.get(), lowMipBytes.data(), lowMipBytes.size(),
                                       &lowMipUploadBuffers.back(), &packs.lowMipTextures, &lowMipTotal)) {
                    std::fprintf(stderr, "Failed to load low mip cache.\n");
                }
            }
        }
    }
    if (haveDevice) {
        copyCommandList->end();
        // The list is ended either way, to match its begin, but without a low mip texture there is
        // nothing to execute or wait for.
        if (!packs.lowMipTextures.empty()) {
            const RenderCommandList* lists[] = {copyCommandList.get()};
            copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, copyFence.get());
            copyWorker->commandQueue->waitForCommandFence(copyFence.get());
        }
    }
    // applyPoolLimit cannot evict low mip textures, yet they count towards its limit. With a limit
    // of 100 MB and 30 MB of them, eviction starts once the pooled images pass 70 MB.
    packs.usedBytes += lowMipTotal;
    packs.cachedBytes += lowMipTotal;
    // The set has already dropped duplicates, so findReplacement hashes a texture once per version
    // however many packs share it.
    packs.hashVersionsInUse.assign(versionsInUse.begin(), versionsInUse.end());
    lowMipUploadBuffers.clear();

    packs.fileSystems = fileSystems;
    packs.resolvedMaps = std::move(resolvedMaps);
    packs.fileSystemHashVersions = std::move(hashVersions);
    // Copied, not moved: the queueing loop below still reads preloadPaths.
    packs.requestedPaths = preloadPaths;
    packs.waitingLoads.assign(count, {});
    packs.editable = editable;

    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(streamMutex);
        for (size_t i = 0; i < count; i++) {
            for (const std::string& path : preloadPaths[i]) {
                streamRequests.push_back({uint32_t(i), path, true, fileSystems[i]});
                queued = true;
            }
        }
    }
    if (queued) {
        streamCondition.notify_all();
        // tableMutex stays held during this wait, so whatever ends the wait must not need that
        // mutex.
        waitForStreamIdle(false);
    }
    recheckReplacementsLocked(true, 0);
    return true;
}

// Takes its mutexes itself, one after another, so the caller must not hold any of them. The wait
// for the streams comes before the results are dropped, while no lock is held.
void TextureCache::unloadReplacements() {
    waitForStreamIdle(true);
    {
        std::lock_guard<std::mutex> lock(statisticsMutex);
        streamTimeTotal = 0;
        streamCount = 0;
    }
    {
        std::lock_guard<std::mutex> lock(uploadMutex);
        // The list owns the textures of results not yet taken from it; clearing it without these
        // deletes would leak them.
        for (StreamResult& result : streamResults) {
            delete result.texture;
        }
        streamResults.clear();
    }
    // The lookup structures are emptied under the table mutex as well: the
    // texture thread reads and changes them under it.
    std::lock_guard<std::mutex> lock(tableMutex);
    TexturePacks& packs = textureTable.packs;
    // TexturePacks::unload leaves requestedPaths alone, so it is emptied here.
    packs.requestedPaths.clear();
    packs.waitingLoads.clear();
    textureTable.clearReplacements();
    std::vector<CachedTexture*> released;
    packs.unload(&released);
    // unload has given up ownership of these textures, so they must be passed on; dropping the
    // local list would leak them.
    textureTable.evictedTextures.insert(textureTable.evictedTextures.end(), released.begin(), released.end());
}

void TextureCache::recheckReplacements(bool clearPending, uint64_t onlyHash) {
    std::lock_guard<std::mutex> lock(tableMutex);
    recheckReplacementsLocked(clearPending, onlyHash);
}

// The caller holds tableMutex; uploadMutex is taken inside it, and that order must be kept. An
// onlyHash of 0 searches for all slots, another value only for textures whose hash in a pack's
// version equals it.
void TextureCache::recheckReplacementsLocked(bool clearPending, uint64_t onlyHash) {
    {
        std::lock_guard<std::mutex> lock(uploadMutex);
        if (clearPending) {
            // Loads found against earlier packs would refer to file systems that are gone, so a
            // fresh load drops them, while an edit keeps them.
            replacementLoads.clear();
        }
        for (uint32_t slot = 0; slot < textureTable.textures.size(); slot++) {
            const CachedTexture* texture = textureTable.textures[slot];
            if (texture == nullptr) {
                continue;
            }
            findReplacement(textureTable.hashes[slot], texture->width, texture->height, texture->tlut,
                            &texture->loadTile, &texture->bytes, texture->decodeTMEM, &replacementLoads, onlyHash);
        }
    }
    // Notified after uploadMutex is released, so a woken thread does not block on it at once.
    uploadCondition.notify_all();
}

bool TextureCache::saveDatabase() {
    std::lock_guard<std::mutex> lock(tableMutex);
    TexturePacks& packs = textureTable.packs;
    if (!packs.editable || packs.sources.empty()) {
        return false;
    }
    const fs::path directory = packs.sources[0].path;
    const fs::path current = directory / TextureDatabase::FileName;
    const fs::path written = directory / "vidra.json.new";
    const fs::path previous = directory / "vidra.json.old";
    {
        // Writing goes to ".new", so the current database stays untouched until the renames. The
        // enclosing block ends the stream's life before the file is moved.
        std::ofstream stream(written, std::ios::out | std::ios::trunc);
        if (!stream.is_open()) {
            // Copied first, because the printing itself may change errno.
            const int reason = errno;
            std::fprintf(stderr, "Failed to write %s: %s\n", written.c_str(), std::strerror(reason));
            return false;
        }
        // A full disk or a failing device shows only on the write or the
        // flush: the previous database must not be replaced by half a file.
        errno = 0;
        const bool good = packs.writeDatabase(stream);
        // Closing writes out what is still buffered and sets the fail bit on an error, so the
        // check has to follow it.
        stream.close();
        if (stream.fail()) {
            const int reason = errno != 0 ? errno : EIO;
            std::fprintf(stderr, "Failed to write %s: %s\n", written.c_str(), std::strerror(reason));
            return false;
        }
        if (!good) {
            return false;  // the writer has said why
        }
    }
    std::error_code error;
    // Each step runs only if the one before it succeeded. If the process stops between the two
    // renames, vidra.json is missing while ".new" and ".old" are both whole, and the next load
    // reads ".new". On a first save there is no current file, and ".new" is simply renamed.
    if (fs::exists(current)) {
        if (fs::exists(previous)) {
            fs::remove(previous, error);
        }
        if (!error) {
            fs::rename(current, previous, error);
        }
    }
    if (!error) {
        fs::rename(written, current, error);
    }
    if (error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return false;
    }
    return true;
}

void TextureCache::setDefaultOperation(TextureOperation operation) {
    std::lock_guard<std::mutex> lock(tableMutex);
    TexturePacks& packs = textureTable.packs;
    if (!packs.editable) {
        return;
    }
    packs.database.config.defaultOperation = operation;
    // An editable pack is the only source, so its records are in map 0. They hold resolved values,
    // which would keep following the old default if they were not resolved again.
    if (!packs.resolvedMaps.empty()) {
        packs.database.resolveOperations(packs.resolvedMaps[0]);
    }
    recheckReplacementsLocked(false, 0);
}

void TextureCache::setDefaultShift(TextureShift shift) {
    std::lock_guard<std::mutex> lock(tableMutex);
    TexturePacks& packs = textureTable.packs;
    if (!packs.editable) {
        return;
    }
    packs.database.config.defaultShift = shift;
    if (!packs.resolvedMaps.empty()) {
        packs.database.resolveShifts(packs.resolvedMaps[0]);
    }
    recheckReplacementsLocked(false, 0);
}

void TextureCache::setTextureOperation(uint64_t hash, TextureOperation operation) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (!textureTable.packs.editable) {
        return;
    }
    TextureDatabaseEntry entry = textureTable.packs.database.getEntry(hash);
    // An empty hash means the database has no entry for this texture; the edit changes existing
    // entries and does not create one.
    if (entry.hashes.vidra.empty()) {
        return;
    }
    entry.operation = operation;
    storeDatabaseEntry(hash, entry);
}

void TextureCache::setTextureShift(uint64_t hash, TextureShift shift) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (!textureTable.packs.editable) {
        return;
    }
    TextureDatabaseEntry entry = textureTable.packs.database.getEntry(hash);
    if (entry.hashes.vidra.empty()) {
        return;
    }
    entry.shift = shift;
    storeDatabaseEntry(hash, entry);
}

// The caller holds tableMutex. The entry goes into the database even when no resolved record
// exists, so that a save still contains the edit.
void TextureCache::storeDatabaseEntry(uint64_t hash, const TextureDatabaseEntry& entry) {
    TexturePacks& packs = textureTable.packs;
    packs.database.addReplace(entry);
    if (packs.resolvedMaps.empty()) {
        return;
    }
    auto it = packs.resolvedMaps[0].find(hash);
    if (it == packs.resolvedMaps[0].end()) {
        return;
    }
    ResolvedReplacement& record = it->second;
    record.databaseOperation = entry.operation;
    record.databaseShift = entry.shift;
    // The record keeps both values: the database's own setting, which may be Auto, and the one in
    // effect after filters and defaults. Keeping the first lets a later change of default resolve
    // the record anew.
    record.operation = packs.database.resolveOperation(record.relativePath, entry.operation);
    record.shift = packs.database.resolveShift(record.relativePath, entry.shift);
    recheckReplacementsLocked(false, hash);
}

void TextureCache::removeUnusedEntries() {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (textureTable.packs.editable) {
        textureTable.packs.removeUnusedEntries();
    }
}

}  // namespace Vidra
