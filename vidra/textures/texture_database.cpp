// Reading and writing "vidra.json", the wildcard filters that settle "auto"
// operations and shifts, and the matching of a pack's files to its entries.

#include "textures/texture_database.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "textures/file_system.hpp"

namespace Vidra {

using nlohmann::json;

namespace {

// Turns the JSON of a texture pack into entries, filters and defaults, writes them back, and works
// out which file replaces which texture hash. Loading fills the lists in file order and then
// indexes the entries by numeric hash; order matters, since the last matching filter wins.
// resolveReplacements lists the pack's files, matches them to entries by path or by file name, and
// settles each "auto" through the filters. The settled and the stored values are both kept in a
// record, so they can be settled again later without another look at the files.
constexpr const char* HashKindNames[] = {"vidra", "rice"};
// A name's position is its enumeration value, because readEnum casts the index and enumName looks
// it up; the order here must follow the enumeration. The first name is also the fallback, so an
// unknown operation reads as "preload".
constexpr const char* OperationNames[] = {"preload", "stream", "stall", "auto"};
constexpr const char* ShiftNames[] = {"none", "half", "auto"};
// Tried in this order, so a .dds is preferred to a .png of the same name. The file listing and
// removeKnownExtension test for the same two by themselves and have to change along with this
// list.
constexpr const char* KnownExtensions[] = {".dds", ".png"};

// A name that is no value of the enumeration, or a value that is no string,
// reads as the enumeration's first value.
template <typename Enum, size_t N>
Enum readEnum(const json& value, const char* const (&names)[N]) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        for (size_t i = 0; i < N; i++) {
            if (text == names[i]) {
                return Enum(i);
            }
        }
    }
    return Enum(0);
}

template <typename Enum, size_t N>
std::string enumName(Enum value, const char* const (&names)[N]) {
    const auto index = size_t(value);
    return index < N ? names[index] : names[0];
}

// get_ref throws a type error when the value is of another kind, so a malformed section stops the
// load. The result refers into the value and copies nothing.
const json::object_t& requireObject(const json& value) { return value.get_ref<const json::object_t&>(); }
const json::array_t& requireArray(const json& value) { return value.get_ref<const json::array_t&>(); }

// A version number: a JSON number with a whole value that fits 32 bits, in
// whatever form a tool wrote it (5, 5.0, 5e0). The library's own conversion
// of a fractional or huge number would be undefined.
uint32_t requireVersion(const json& value) {
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Written as a negated range test so that NaN, for which every comparison is false, is
        // refused too. It must come before the cast, which is undefined for values outside 32
        // bits.
        if (!(number >= 0.0 && number <= double(UINT32_MAX))) {
            throw json::out_of_range::create(406, "version number " + value.dump() + " is out of range", &value);
        }
        if (number != std::floor(number)) {
            throw json::type_error::create(302, "version number " + value.dump() + " is not a whole number", &value);
        }
        return uint32_t(number);
    }
    // The parser stores whole numbers from zero up as unsigned, so a signed one read from a file
    // is negative.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        throw json::out_of_range::create(406, "version number " + value.dump() + " is out of range", &value);
    }
    // Any value that is no number, such as a string or null, makes get_ref throw here.
    const json::number_unsigned_t number = value.get_ref<const json::number_unsigned_t&>();
    if (number > UINT32_MAX) {
        throw json::out_of_range::create(406, "version number " + value.dump() + " is out of range", &value);
    }
    return uint32_t(number);
}

// Null means that the key is absent. A key present with a JSON null yields a pointer to that null
// value, which the strict readers then refuse.
const json* member(const json::object_t& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

std::string slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through
// intact.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads hexadecimal digits up to the first other character, with an optional 0x: "0x1F" and "1f"
// both give 31, and "12g" gives 18. It reports no error, so text that starts with no digit gives
// 0.
uint64_t TextureDatabase::stringToHash(const std::string& text) {
    size_t i = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        (text.size() == 2 || hexDigit(text[2]) >= 0)) {
        i = 2;
    }
    uint64_t value = 0;
    for (; i < text.size(); i++) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) {
            break;
        }
        // Above this bound the top four bits are in use and the shift would lose them, so the
        // result sticks at the maximum. Leading zeros do not count towards the limit.
        if (value > (UINT64_MAX >> 4)) {
            return UINT64_MAX;
        }
        value = value << 4 | uint64_t(digit);
    }
    return value;
}

// Absent sections and keys fall back to defaults, while a value of the wrong kind throws; only the
// enumerations accept anything.
TextureDatabase::TextureDatabase(const json& value) {
    const json::object_t& top = requireObject(value);
    if (const json* configuration = member(top, "configuration")) {
        const json::object_t& c = requireObject(*configuration);
        const json* version = member(c, "configurationVersion");
        // A missing version counts as 1. It is used only to choose the default shift below.
        const uint32_t fileVersion = version != nullptr ? requireVersion(*version) : 1;
        const json* autoPath = member(c, "autoPath");
        config.autoPath = autoPath != nullptr ? readEnum<TextureHashKind>(*autoPath, HashKindNames)
                                              : TextureHashKind::Vidra;
        const json* operation = member(c, "defaultOperation");
        config.defaultOperation = operation != nullptr ? readEnum<TextureOperation>(*operation, OperationNames)
                                                       : TextureOperation::Stream;
        const json* shift = member(c, "defaultShift");
        // The default depends on the file's age: without this key a version 2 file gets None and a
        // version 3 file gets Half.
        config.defaultShift = shift != nullptr ? readEnum<TextureShift>(*shift, ShiftNames)
                                               : (fileVersion >= 3 ? TextureShift::Half : TextureShift::None);
        const json* hashVersion = member(c, "hashVersion");
        config.hashVersion = hashVersion != nullptr ? requireVersion(*hashVersion) : 1;
    }
    // The version-dependent default has been settled by now, so the configuration can carry the
    // current number, even when the file had no configuration section.
    config.configurationVersion = TextureDatabaseConfiguration::CurrentConfigurationVersion;
    if (const json* list = member(top, "textures")) {
        for (const json& element : requireArray(*list)) {
            const json::object_t& e = requireObject(element);
            TextureDatabaseEntry entry;
            if (const json* path = member(e, "path")) {
                entry.path = path->get<std::string>();
            }
            if (const json* hashes = member(e, "hashes")) {
                const json::object_t& h = requireObject(*hashes);
                // The older key counts only when "vidra" is absent, and toJson writes the hash
                // back under "vidra" alone.
                if (const json* vidra = member(h, "vidra")) {
                    entry.hashes.vidra = vidra->get<std::string>();
                } else if (const json* old = member(h, "vidrav1")) {
                    entry.hashes.vidra = old->get<std::string>();
                }
                if (const json* rice = member(h, "rice")) {
                    entry.hashes.rice = rice->get<std::string>();
                }
            }
            if (const json* operation = member(e, "operation")) {
                entry.operation = readEnum<TextureOperation>(*operation, OperationNames);
            }
            if (const json* shift = member(e, "shift")) {
                entry.shift = readEnum<TextureShift>(*shift, ShiftNames);
            }
            textures.push_back(std::move(entry));
        }
    }
    if (const json* list = member(top, "operationFilters")) {
        for (const json& element : requireArray(*list)) {
            const json::object_t& f = requireObject(element);
            OperationFilter filter;
            if (const json* wildcard = member(f, "wildcard")) {
                // Filters are compared with paths that use '/', so a wildcard written with
                // backslashes has to be converted to match at all.
                filter.wildcard = slashes(wildcard->get<std::string>());
            }
            if (const json* operation = member(f, "operation")) {
                filter.operation = readEnum<TextureOperation>(*operation, OperationNames);
            }
            operationFilters.push_back(std::move(filter));
        }
    }
    if (const json* list = member(top, "shiftFilters")) {
        for (const json& element : requireArray(*list)) {
            const json::object_t& f = requireObject(element);
            ShiftFilter filter;
            if (const json* wildcard = member(f, "wildcard")) {
                filter.wildcard = slashes(wildcard->get<std::string>());
            }
            if (const json* shift = member(f, "shift")) {
                filter.shift = readEnum<TextureShift>(*shift, ShiftNames);
            }
            shiftFilters.push_back(std::move(filter));
        }
    }
    if (const json* list = member(top, "extraFiles")) {
        for (const json& element : requireArray(*list)) {
            extraFiles.push_back(element.get<std::string>());
        }
    }
    // Has to follow the reading of the entries, whose positions it records.
    buildHashMap();
}

json TextureDatabase::toJson() const {
    json out = json::object();
    // The default shift is written out even if the file left it to its version. A version 1 file
    // loaded with None thus saves "none" and does not turn into Half under the newer version
    // number.
    out["configuration"] = {
        {"autoPath", enumName(config.autoPath, HashKindNames)},
        {"configurationVersion", TextureDatabaseConfiguration::CurrentConfigurationVersion},
        {"defaultOperation", enumName(config.defaultOperation, OperationNames)},
        {"defaultShift", enumName(config.defaultShift, ShiftNames)},
        {"hashVersion", config.hashVersion},
    };
    json list = json::array();
    for (const TextureDatabaseEntry& entry : textures) {
        json e = {{"path", entry.path}, {"hashes", {{"vidra", entry.hashes.vidra}, {"rice", entry.hashes.rice}}}};
        // Auto is expressed by leaving the key out, here and for the shift, so a new entry's own
        // default has to be Auto for a saved file to read back the same.
        if (entry.operation != TextureOperation::Auto) {
            e["operation"] = enumName(entry.operation, OperationNames);
        }
        if (entry.shift != TextureShift::Auto) {
            e["shift"] = enumName(entry.shift, ShiftNames);
        }
        list.push_back(std::move(e));
    }
    out["textures"] = std::move(list);
    json operations = json::array();
    for (const OperationFilter& filter : operationFilters) {
        operations.push_back({{"wildcard", filter.wildcard}, {"operation", enumName(filter.operation, OperationNames)}});
    }
    out["operationFilters"] = std::move(operations);
    json shifts = json::array();
    for (const ShiftFilter& filter : shiftFilters) {
        shifts.push_back({{"wildcard", filter.wildcard}, {"shift", enumName(filter.shift, ShiftNames)}});
    }
    out["shiftFilters"] = std::move(shifts);
    out["extraFiles"] = extraFiles;
    return out;
}

uint32_t TextureDatabase::addReplace(const TextureDatabaseEntry& entry) {
    // Entries are compared by numeric hash, so "0x1F" and "1f" name the same one. Replacing in
    // place keeps every index in hashMap valid.
    const uint64_t key = stringToHash(entry.hashes.vidra);
    auto it = hashMap.find(key);
    if (it != hashMap.end()) {
        textures[it->second] = entry;
        return it->second;
    }
    const auto index = uint32_t(textures.size());
    textures.push_back(entry);
    hashMap[key] = index;
    return index;
}

// Returns a copy, and a default entry for an unknown hash, so the caller cannot tell that case
// from a stored entry with default values.
TextureDatabaseEntry TextureDatabase::getEntry(uint64_t hash) const {
    auto it = hashMap.find(hash);
    return it == hashMap.end() ? TextureDatabaseEntry() : textures[it->second];
}

// hashMap holds positions in textures, so it must be rebuilt after anything that removes or
// reorders entries.
void TextureDatabase::buildHashMap() {
    hashMap.clear();
    for (uint32_t i = 0; i < textures.size(); i++) {
        if (!textures[i].hashes.vidra.empty()) {
            // When two entries share a hash the later one is found here, whereas
            // resolveReplacements keeps the first that has a file.
            hashMap[stringToHash(textures[i].hashes.vidra)] = i;
        }
    }
}

// Matches the whole path, byte by byte and with regard to case; '?' stands for one byte and '*'
// for any run of them, '/' included. Only the latest '*' is remembered, since giving more text to
// an earlier one could not help where the latest fails.
bool wildcardMatch(const std::string& wildcard, const std::string& path) {
    size_t w = 0;
    size_t p = 0;
    size_t star = std::string::npos;
    size_t starPath = 0;
    while (p < path.size()) {
        if (w < wildcard.size() && (wildcard[w] == '?' || (wildcard[w] != '*' && wildcard[w] == path[p]))) {
            w++;
            p++;
        } else if (w < wildcard.size() && wildcard[w] == '*') {
            // The '*' first matches nothing; its place is noted so that it can take more later.
            star = w;
            starPath = p;
            w++;
        } else if (star != std::string::npos) {
            // Lets the last '*' swallow one more byte and tries the rest again. For "*ab" on "aab"
            // the first try fails at the second 'a', the '*' then takes the first 'a', and "ab"
            // matches.
            starPath++;
            p = starPath;
            w = star + 1;
        } else {
            return false;
        }
    }
    // The path is used up, so what remains of the wildcard can only match if it consists of '*'.
    while (w < wildcard.size() && wildcard[w] == '*') {
        w++;
    }
    return w == wildcard.size();
}

TextureOperation TextureDatabase::resolveOperation(const std::string& path, TextureOperation operation) const {
    if (operation != TextureOperation::Auto) {
        return operation;
    }
    TextureOperation result = config.defaultOperation;
    for (const OperationFilter& filter : operationFilters) {
        if (wildcardMatch(filter.wildcard, path)) {
            result = filter.operation;
        }
    }
    return result;
}

// Follows the same rule as resolveOperation: an explicit shift stands, otherwise the last matching
// filter wins over the default.
TextureShift TextureDatabase::resolveShift(const std::string& path, TextureShift shift) const {
    if (shift != TextureShift::Auto) {
        return shift;
    }
    TextureShift result = config.defaultShift;
    for (const ShiftFilter& filter : shiftFilters) {
        if (wildcardMatch(filter.wildcard, path)) {
            result = filter.shift;
        }
    }
    return result;
}

void TextureDatabase::resolveOperations(ResolvedReplacementMap& map) const {
    for (auto& [hash, record] : map) {
        // Starts from the stored operation and not from the settled one, so an earlier result does
        // not stop a changed filter or default from taking effect.
        record.operation = resolveOperation(record.relativePath, record.databaseOperation);
    }
}

void TextureDatabase::resolveShifts(ResolvedReplacementMap& map) const {
    for (auto& [hash, record] : map) {
        record.shift = resolveShift(record.relativePath, record.databaseShift);
    }
}

void TextureDatabase::resolveReplacements(FileSystem& fileSystem, uint32_t fileSystemIndex,
                                          ResolvedReplacementMap& map, std::set<std::string>& preloadPaths) const {
    // Serves the entries that give no path and are found by file name. Its keys are lower case,
    // and its paths use '/'.
    std::unordered_map<std::string, std::string> pathByKey;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        const std::string& relativePath = *it;
        const std::string extension = lowerCase(utf8String(utf8Path(relativePath).extension()));
        if (extension != ".dds" && extension != ".png") {
            continue;
        }
        const size_t separator = relativePath.find_last_of("/\\");
        const std::string fileName = separator == std::string::npos ? relativePath : relativePath.substr(separator + 1);
        std::string key;
        if (config.autoPath == TextureHashKind::Vidra) {
            // The key ends at the first dot, so "01AB.old.png" gives "01ab".
            key = lowerCase(fileName.substr(0, fileName.find('.')));
        } else if (config.autoPath == TextureHashKind::Rice) {
            const size_t hashMark = fileName.find('#');
            const size_t underscore = fileName.rfind('_');
            // The key lies between the first '#' and the last '_': "GAME#1A2B#0#2_all.png" gives
            // "1a2b#0#2". With the underscore in front of the '#' the length below would wrap
            // round, so such names are skipped.
            if (hashMark == std::string::npos || underscore == std::string::npos || underscore <= hashMark) {
                continue;
            }
            key = lowerCase(fileName.substr(hashMark + 1, underscore - hashMark - 1));
        } else {
            continue;
        }
        // If two files yield the same key, the one listed last is used.
        pathByKey[key] = slashes(relativePath);
    }

    auto addResolved = [&](uint64_t hash, const std::string& relativePath, const TextureDatabaseEntry& entry) {
        // The first record for a hash stays, including one that was in the map before this call. A
        // later duplicate adds no preload path either.
        if (map.count(hash) != 0) {
            return;
        }
        ResolvedReplacement record;
        record.fileSystemIndex = fileSystemIndex;
        record.hash = hash;
        record.relativePath = relativePath;
        record.operation = resolveOperation(relativePath, entry.operation);
        record.databaseOperation = entry.operation;
        record.shift = resolveShift(relativePath, entry.shift);
        record.databaseShift = entry.shift;
        if (record.operation == TextureOperation::Preload) {
            preloadPaths.insert(relativePath);
        }
        map.emplace(hash, std::move(record));
    };

    for (const TextureDatabaseEntry& entry : textures) {
        // The record is filed under the vidra hash even when the file is found through the rice
        // one.
        const uint64_t hash = stringToHash(entry.hashes.vidra);
        if (!entry.path.empty()) {
            // The extension written in the entry does not bind: "a.png" looks for "a.dds" first
            // and then for "a.png".
            const std::string stem = removeKnownExtension(slashes(entry.path));
            for (const char* extension : KnownExtensions) {
                const std::string canonical = fileSystem.makeCanonical(stem + extension);
                // An empty canonical path counts as no such file, and the next extension is tried.
                if (!canonical.empty() && fileSystem.exists(canonical)) {
                    addResolved(hash, slashes(canonical), entry);
                    break;
                }
            }
        } else {
            const std::string* key = config.autoPath == TextureHashKind::Vidra  ? &entry.hashes.vidra
                                     : config.autoPath == TextureHashKind::Rice ? &entry.hashes.rice
                                                                                : nullptr;
            if (key == nullptr) {
                continue;
            }
            // The entry's text is compared as it stands with the lower-case keys, not by numeric
            // value, so it must be spelled like the file name; no leading zeros or 0x are evened
            // out.
            auto found = pathByKey.find(*key);
            if (found != pathByKey.end()) {
                addResolved(hash, found->second, entry);
            }
        }
    }
}

std::string TextureDatabase::removeKnownExtension(const std::string& path) {
    // Without this test the subtraction below would wrap for paths shorter than four characters.
    if (path.size() >= 4) {
        const std::string tail = lowerCase(path.substr(path.size() - 4));
        if (tail == ".dds" || tail == ".png") {
            return path.substr(0, path.size() - 4);
        }
    }
    return path;
}

std::string TextureDatabase::hashToString(uint64_t hash) {
    // Sixteen digits and the terminator. The padding gives every hash one spelling, 0x1f becoming
    // "000000000000001f", and stringToHash turns it back into the same number.
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

}  // namespace Vidra
