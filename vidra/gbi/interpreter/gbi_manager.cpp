// Microcode detection: each task's text and data segments are hashed
// incrementally against the database, and the detected family's command
// table is set up on its first use.

#include <cstdio>
#include <cstring>
#include <string_view>

#include <xxhash.h>

#include "gbi/interpreter/gbi.hpp"
#include "gbi/interpreter/rdp.hpp"
#include "gbi/interpreter/s2dex.hpp"

namespace Vidra {

// Detection turns the text and data addresses of a task into a ready command table. Both segments
// are hashed against the database, and a GBI listed by both matches picks the microcode, whose
// number indexes this array. setupTable then fills that microcode's table once, RDP commands first
// and family commands over them, and later detections reuse it. The manager owns the tables, so
// callers receive pointers into it, or null when detection fails. A null entry here means the
// microcode has no family commands to add.
GBISetupFunction GBIManager::familySetups[GBIUcodeCount] = {
    nullptr,           nullptr,    setupF3D,     setupF3DVariantA, setupF3DVariantB, setupF3DVariantC,
    setupF3DEX,        setupF3DEX2, setupF3DZEX2, setupS2DEX,       setupS2DEX2,      setupL3DEX2,
};

namespace {

constexpr uint32_t UnknownNameWindow = 2048;
constexpr uint32_t F3DEX2TextWordOffset = 0x410;
constexpr uint32_t F3DEX2TextHalfOffset = 0x414;
constexpr uint32_t F3DEX2DataHalfOffset = 0x380;
constexpr uint32_t S2DEX2TextWordOffset = 0x31C;
constexpr uint32_t S2DEX2TextHalfOffset = 0x320;

// One incremental pass: the longest matching prefix wins.
const GBISegment* matchSegments(std::span<const GBISegment> segments, const uint8_t* start, uint64_t available) {
    XXH3_state_t* hashState = XXH3_createState();
    XXH3_64bits_reset(hashState);
    uint32_t hashedLength = 0;
    // Starts as the digest of empty input, so a first segment of size zero has a defined value to
    // compare with.
    uint64_t digest = XXH3_64bits_digest(hashState);
    const GBISegment* match = nullptr;
    for (const GBISegment& segment : segments) {
        // Skipping segments longer than the remaining memory keeps the hash from reading past the
        // end of RDRAM.
        if (segment.size > available) {
            continue;
        }
        // Only the bytes beyond the hashed prefix are added, so segments must be sorted by
        // ascending size. Sizes 0x1000, 0x1000 and 0x1800 hash 0x1000 bytes, reuse that digest,
        // then add 0x800 more. A smaller segment after a larger one would be compared with the
        // longer digest.
        if (segment.size > hashedLength) {
            XXH3_64bits_update(hashState, start + hashedLength, segment.size - hashedLength);
            hashedLength = segment.size;
            digest = XXH3_64bits_digest(hashState);
        }
        // A probe entry prints the digest and length reached so far, in a form that can be copied
        // into the database.
        if (segment.hash == GBIProbeHash) {
            std::printf("HASH: 0x%016llXULL SIZE: 0x%X\n", (unsigned long long)digest, hashedLength);
        }
        if (digest == segment.hash) {
            // The loop goes on after a hit, so a later match replaces an earlier one.
            match = &segment;
        }
    }
    XXH3_freeState(hashState);
    return match;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Reads a word with no byte swap because RDRAM keeps each 32-bit word in host order; memcpy avoids
// any alignment demand.
uint32_t guestWord(const uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, rdram + address, sizeof(value));
    return value;
}

uint16_t guestHalf(const uint8_t* rdram, uint32_t address) {
    uint16_t value;
    // The two halves of each stored word are swapped relative to guest order, so the half at 0x414
    // is read from 0x416.
    std::memcpy(&value, rdram + (address ^ 2), sizeof(value));
    return value;
}

}  // namespace

GBIManager::GBIManager() {
    // Blank tables matter to setupTable, which takes a ucode of 0 to mean that a table still has
    // to be filled.
    for (GBITable& table : tables) {
        table = GBITable{};
    }
    builtInGBIDatabase();
    setupExtendedFunctions();
}

GBIManager::~GBIManager() = default;

GBITable* GBIManager::rawRDPTable() {
    GBITable& table = tables[uint32_t(GBIUcode::RDP)];
    if (table.ucode == 0) {
        table.ucode = uint32_t(GBIUcode::RDP);
        // Passes false where setupTable passes true, which is why setupTable sends the RDP case
        // here instead of handling it itself.
        RDP::setupRDPCommands(table, false);
    }
    return &table;
}

GBITable& GBIManager::setupTable(GBIUcode ucode) {
    if (ucode == GBIUcode::RDP) {
        return *rawRDPTable();
    }
    GBITable& table = tables[uint32_t(ucode)];
    // Table 0 keeps ucode 0, so its RDP commands are installed again each time.
    if (table.ucode == 0) {
        table.ucode = uint32_t(ucode);
        // Must come before the family setup, which overwrites some of these entries, such as the
        // image commands.
        RDP::setupRDPCommands(table, true);
        if (ucode != GBIUcode::Unsupported && familySetups[uint32_t(ucode)] != nullptr) {
            familySetups[uint32_t(ucode)](table);
        }
    }
    return table;
}

GBIFunction GBIManager::getExtendedFunction() const { return extendedDispatch; }

GBITable* GBIManager::detect(const uint8_t* rdram, uint64_t rdramSize, uint32_t textAddress, uint32_t dataAddress) {
    return detect(builtInGBIDatabase(), rdram, rdramSize, textAddress, dataAddress);
}

GBITable* GBIManager::detect(const GBIDatabase& database, const uint8_t* rdram, uint64_t rdramSize,
                             uint32_t textAddress, uint32_t dataAddress) {
    // An address at or beyond the end of RDRAM leaves zero bytes available instead of letting the
    // subtraction wrap.
    const uint64_t textAvailable = textAddress < rdramSize ? rdramSize - textAddress : 0;
    const uint64_t dataAvailable = dataAddress < rdramSize ? rdramSize - dataAddress : 0;
    const GBISegment* textMatch = matchSegments(database.textSegments, rdram + textAddress, textAvailable);
    const GBISegment* dataMatch = matchSegments(database.dataSegments, rdram + dataAddress, dataAvailable);
    // Both segments have to match; one alone is not enough to name a microcode.
    if (textMatch == nullptr || dataMatch == nullptr) {
        std::fprintf(stderr,
                     "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
        printUnknownUCode(rdram, rdramSize, dataAddress);
        return nullptr;
    }

    const GBI* chosen = nullptr;
    for (uint32_t i = 0; i < textMatch->gbiCount; i++) {
        for (uint32_t j = 0; j < dataMatch->gbiCount; j++) {
            // Compares pointers, so both segments must refer to the same GBI object, not to equal
            // copies. If several are shared, the last pair found wins.
            if (textMatch->gbis[i] == dataMatch->gbis[j]) {
                chosen = textMatch->gbis[i];
            }
        }
    }
    if (chosen == nullptr) {
        std::fprintf(stderr, "Unable to find a GBI that is shared between the text and data segment. Is the GBI "
                             "database configured incorrectly?\n");
        return nullptr;
    }

    GBITable& table = setupTable(chosen->ucode);
    // Written on every detection because GBIs with the same microcode share one table but may
    // differ in flags. Pointers returned earlier therefore see the new values too.
    table.flags = chosen->flags;
    table.pointLighting = uint8_t(chosen->pointLighting & 0xFF);
    return &table;
}

// Purely diagnostic: it prints what the data segment reveals about an unmatched microcode and
// changes no state.
void GBIManager::printUnknownUCode(const uint8_t* rdram, uint64_t rdramSize, uint32_t dataAddress) {
    if (dataAddress >= rdramSize) {
        return;
    }
    const uint32_t copyLength = uint32_t(std::min<uint64_t>(UnknownNameWindow, rdramSize - dataAddress));
    char copy[UnknownNameWindow];
    for (uint32_t i = 0; i < copyLength; i++) {
        // Bytes are reversed within each stored word, so XOR with 3 restores the text order: guest
        // byte 0 comes from offset 3 and byte 1 from offset 2.
        copy[i] = char(rdram[(dataAddress + i) ^ 3]);
    }
    const std::string_view data(copy, copyLength);
    const size_t start = data.find("RSP");
    if (start == std::string_view::npos) {
        return;
    }
    size_t end = start;
    // The name ends at the first byte of 10 or less, such as a newline or a terminator, or at the
    // end of the copy. The unsigned cast keeps bytes from 0x80 up from counting as negative.
    while (end < data.size() && uint8_t(data[end]) > 10) {
        end++;
    }
    const std::string_view name = data.substr(start, end - start);
    // The view has no terminator, so the precision argument limits what is printed.
    std::fprintf(stderr, "Detected name in data: %.*s\n", int(name.size()), name.data());

    // Both offsets lie inside the 2048 bytes the name came from.
    const bool whole = copyLength == UnknownNameWindow;
    if (whole && contains(name, "F3DEX") && contains(name, "2.")) {
        // The size is the sum of a word and a halfword plus one: 0x80 and 0xFFF would print
        // 0x1080.
        std::fprintf(stderr, "Detected text size is 0x%X\n",
                     guestWord(rdram, dataAddress + F3DEX2TextWordOffset) +
                         guestHalf(rdram, dataAddress + F3DEX2TextHalfOffset) + 1);
        std::fprintf(stderr, "Estimated data size is 0x%X\n", guestHalf(rdram, dataAddress + F3DEX2DataHalfOffset));
    }
    if (whole && contains(name, "S2DEX") && contains(name, "2.")) {
        std::fprintf(stderr, "Detected text size is 0x%X\n",
                     guestWord(rdram, dataAddress + S2DEX2TextWordOffset) +
                         guestHalf(rdram, dataAddress + S2DEX2TextHalfOffset) + 1);
    }
}

}  // namespace Vidra
