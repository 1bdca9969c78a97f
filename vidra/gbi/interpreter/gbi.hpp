#pragma once
// Display-list commands, command tables and the microcode database: what a
// graphics task's microcode is and which handler runs each of its opcodes.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace Vidra {

class State;

// One 8-byte command as it lies in guest memory; each word is read as a
// native 32-bit value, so the opcode is byte 3 of the command in host memory.
struct DisplayList {
    uint32_t w0;
    uint32_t w1;

    uint32_t w0Bits(uint32_t shift, uint32_t width) const { return (w0 >> shift) & ((1u << width) - 1u); }
    uint32_t w1Bits(uint32_t shift, uint32_t width) const { return (w1 >> shift) & ((1u << width) - 1u); }
};
static_assert(sizeof(DisplayList) == 8);

// A handler may advance *command over data commands (leaving it on the last
// one consumed), jump by setting it to target - 8, or end the list with null.
using GBIFunction = void (*)(State* state, const DisplayList** command);
using GBIInitFunction = void (*)(State* state);

enum class GBIUcode : uint32_t {
    Unsupported = 0,
    RDP = 1,
    F3D = 2,
    F3DVariantA = 3,
    F3DVariantB = 4,
    F3DVariantC = 5,
    F3DEX = 6,
    F3DEX2 = 7,
    F3DZEX2 = 8,
    S2DEX = 9,
    S2DEX2 = 10,
    L3DEX2 = 11,
};
constexpr uint32_t GBIUcodeCount = 12;

// Keys of a table's constant map.
enum GBIConstant : int {
    ConstantMtxProjectionCounterpart = 0,
    ConstantMtxProjection = 1,
    ConstantMtxLoadCounterpart = 2,
    ConstantMtxLoad = 3,
    ConstantMtxPushCounterpart = 4,
    ConstantMtxPush = 5,
    ConstantGeometryValue = 6,
    ConstantShadingSmooth = 7,
    ConstantCullFront = 8,
    ConstantCullBack = 9,
    ConstantCullBoth = 10,
};

struct GBIFlags {
    uint8_t lxVariant = 0;
    uint8_t noN = 0;
    uint8_t rej = 0;
    uint8_t hVariant = 0;
    friend bool operator==(const GBIFlags&, const GBIFlags&) = default;
};
static_assert(sizeof(GBIFlags) == 4);

struct GBITable {
    uint32_t ucode = 0;  // 0 until set up
    GBIInitFunction resetFunction = nullptr;
    GBIInitFunction loadFunction = nullptr;
    GBIFunction functions[256] = {};
    std::unordered_map<int, int> constants;
    GBIFlags flags;
    uint8_t pointLighting = 0;
};

// One known microcode version.
struct GBI {
    const char* name;  // documents the entry; never printed or compared
    GBIUcode ucode;
    GBIFlags flags;
    uint64_t pointLighting;
};

// One known text or data segment: the XXH3-64 of its first `size` bytes as
// they lie in guest memory, and the versions that have it in record order.
struct GBISegment {
    uint32_t size = 0;
    uint64_t hash = 0;
    const GBI* gbis[16] = {};
    uint32_t gbiCount = 0;
};

// A probe entry prints the digest at its size instead of matching.
constexpr uint64_t GBIProbeHash = 0xFFFFFFFFFFFFFFFFULL;

// The built-in database: 110 records, 94 text and 105 data segments, each
// segment table sorted by size once, on the first call.
struct GBIDatabase {
    std::span<const GBI> records;
    std::span<const GBISegment> textSegments;
    std::span<const GBISegment> dataSegments;
};
const GBIDatabase& builtInGBIDatabase();

// One microcode version given by a build rather than by the built-in table.
struct GBIRecord {
    const char* name;
    GBIUcode ucode;
    GBIFlags flags;
    uint64_t pointLighting;
    uint32_t textSize;
    uint64_t textHash;
    uint32_t dataSize;
    uint64_t dataHash;
};

// The built-in records followed by more: a build that must recognise a
// microcode of its own (the synthetic cartridge's test build) detects against
// this. Segments point into the object, so it is neither copied nor moved.
class ExtendedGBIDatabase {
public:
    explicit ExtendedGBIDatabase(std::span<const GBIRecord> extra);
    ExtendedGBIDatabase(const ExtendedGBIDatabase&) = delete;
    ExtendedGBIDatabase& operator=(const ExtendedGBIDatabase&) = delete;
    const GBIDatabase& database() const { return view; }

private:
    std::vector<GBI> records;
    std::vector<GBISegment> textSegments;
    std::vector<GBISegment> dataSegments;
    GBIDatabase view;
};

// Sets a family's table up after the RDP commands are installed; null for a
// family whose command set is not built in.
using GBISetupFunction = void (*)(GBITable& table);

// Family set-ups of the command tables; each expects a table that already
// holds the display-list RDP commands.
void setupF3D(GBITable& table);
void setupF3DVariantA(GBITable& table);
void setupF3DVariantB(GBITable& table);
void setupF3DVariantC(GBITable& table);
void setupF3DEX(GBITable& table);
void setupF3DEX2(GBITable& table);
void setupF3DZEX2(GBITable& table);
void setupL3DEX2(GBITable& table);
// Reset function of the F3D family: default look-at vectors and fog.
void resetF3D(State* state);

// The extended display-list commands: the control request at a family's
// no-op opcode, and the dispatcher of the 46 commands behind the chosen opcode.
constexpr uint32_t ExtendedControlMagic = 0x564944;
constexpr uint32_t ExtendedCommandCount = 46;
extern GBIFunction extendedFunctions[ExtendedCommandCount];
void setupExtendedFunctions();
void extendedControl(State* state, const DisplayList** command);
void extendedDispatch(State* state, const DisplayList** command);

class GBIManager {
public:
    GBIManager();
    ~GBIManager();
    GBIManager(const GBIManager&) = delete;
    GBIManager& operator=(const GBIManager&) = delete;

    // Table 1, set up on first use with the RDP commands of raw lists.
    GBITable* rawRDPTable();
    GBIFunction getExtendedFunction() const;
    // Addresses arrive masked to 8-byte aligned 24 bits. Null when the
    // microcode is not in the database; an unsupported version gives table 0.
    // A segment entry that would reach past rdramSize bytes does not match.
    GBITable* detect(const uint8_t* rdram, uint64_t rdramSize, uint32_t textAddress, uint32_t dataAddress);
    // The same against another database, so synthetic segments can be matched.
    GBITable* detect(const GBIDatabase& database, const uint8_t* rdram, uint64_t rdramSize, uint32_t textAddress,
                     uint32_t dataAddress);
    void printUnknownUCode(const uint8_t* rdram, uint64_t rdramSize, uint32_t dataAddress);

    GBITable& table(GBIUcode ucode) { return tables[uint32_t(ucode)]; }
    // The family's table, set up on first use as a detection of it would:
    // display-list RDP commands, then the family's own (raw ones for RDP).
    GBITable& setupTable(GBIUcode ucode);
    // The family set-ups the command-table code registers; read on a table's first use.
    static GBISetupFunction familySetups[GBIUcodeCount];

private:
    GBITable tables[GBIUcodeCount];
};

}  // namespace Vidra
