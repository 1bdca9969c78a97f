/*
 * Turns display list commands, each a pair of 32-bit words, into readable text and compares two
 * lists for tests. Commands are read from guest memory, either over a given range or through a
 * capture that follows the guest's write pointer. The decoder picks a description by the top byte
 * of the first word and folds a texture rectangle and its two follow-up commands into one entry.
 * The comparison finds the first differing command and prints the decoded entries around it from
 * both lists.
 */
#include "support/display_list.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "portrt/memory.hpp"

namespace test_support {

namespace {

// The attribute lets the compiler check arguments against the format string; it is given on a
// separate declaration because GCC rejects it in this position on a definition.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    // Longer results are cut at 511 characters, not overrun, which is why lists are joined with +
    // instead of being formatted in one call.
    char buf[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buf, sizeof buf, f, args);
    va_end(args);
    return buf;
}

// The length must stay below 32, as a shift by the full width is undefined. Example:
// bits(0x01004008, 12, 8) is 4.
uint32_t bits(uint32_t w, unsigned shift, unsigned length) { return (w >> shift) & ((1u << length) - 1); }

// A 10.2 value in pixels: "12", "12.25".
std::string quarters(uint32_t q) {
    // Indexed by the two fraction bits: q = 49 gives 49 >> 2 = 12 and 49 & 3 = 1, so "12.25".
    static const char* const fraction[4] = {"", ".25", ".5", ".75"};
    return format("%u%s", q >> 2, fraction[q & 3]);
}
// A corner in pixels with its quarters.
std::string corner(uint32_t x, uint32_t y) {
    // The raw quarters are printed too, so they can be compared directly with the command's
    // fields.
    return format("(%s, %s) [q %u, %u]", quarters(x).c_str(), quarters(y).c_str(), x, y);
}

const char* texel_format(uint32_t f) {
    // The field is three bits wide, so the values without a format name get placeholders and the
    // index stays in range.
    static const char* const names[8] = {"RGBA", "YUV", "CI", "IA", "I", "fmt5", "fmt6", "fmt7"};
    return names[f & 7];
}
const char* texel_size(uint32_t s) {
    static const char* const names[4] = {"4-bit", "8-bit", "16-bit", "32-bit"};
    return names[s & 3];
}

// Other-mode fields: the high word, then the low word.
struct OtherModeField {
    bool high;
    // Counted from the lowest bit of the mode word, unlike the command, which counts its shift
    // from the top.
    unsigned shift, length;
    const char* name;
    // Null marks a value without a name, and entries left out of a row are null as well;
    // other_mode() then prints the raw word.
    const char* values[8];
};
// Shift and length together must be unique within each word, because other_mode() takes the first
// row that fits.
const OtherModeField other_mode_fields[] = {
    {true, 23, 1, "pipeline", {"n-primitive", "one primitive"}},
    {true, 20, 2, "cycle type", {"one-cycle", "two-cycle", "copy", "fill"}},
    {true, 19, 1, "texture perspective", {"off", "on"}},
    {true, 17, 2, "texture detail", {"clamp", "sharpen", "detail"}},
    {true, 16, 1, "texture LOD", {"tile", "LOD"}},
    {true, 14, 2, "texture LUT", {"none", nullptr, "RGBA 16-bit", "IA 16-bit"}},
    {true, 12, 2, "texture filter", {"point", nullptr, "bilinear", "average"}},
    {true, 9, 3, "texture convert", {"convert", nullptr, nullptr, nullptr, nullptr, "filter and convert", "filter"}},
    {true, 8, 1, "combine key", {"none", "key"}},
    {true, 6, 2, "RGB dither", {"magic square", "Bayer", "noise", "none"}},
    {true, 4, 2, "alpha dither", {"pattern", "not pattern", "noise", "none"}},
    {false, 0, 2, "alpha compare", {"none", "threshold", nullptr, "dither"}},
    {false, 2, 1, "depth source", {"pixel", "primitive"}},
    {false, 3, 29, "render mode", {}},
};

// The first word's low byte holds the length minus one and the next byte the distance from the
// top. For 0xE3000A01 0x00100000 that is length 2 and distance 10, so shift 32 - 10 - 2 = 20 and
// value 1: cycle type, "two-cycle".
std::string other_mode(bool high, DlCommand c) {
    const unsigned length = bits(c.w0, 0, 8) + 1;
    const unsigned shift_from_top = bits(c.w0, 8, 8);
    const char* word = high ? "H" : "L";
    // Has to come before the subtraction below, which would wrap around for a field reaching past
    // 32 bits.
    if (shift_from_top + length > 32) return format("other mode %s, bad field (%u, %u)", word, shift_from_top, length);
    const unsigned shift = 32 - shift_from_top - length;
    // A full-width field is taken whole, since 1u << 32 is undefined.
    const uint32_t value = length == 32 ? c.w1 : (c.w1 >> shift) & ((1u << length) - 1);
    const char* unit = length == 1 ? "bit" : "bits";
    for (const OtherModeField& f : other_mode_fields) {
        // Only an exact fit counts. A command that sets several neighbouring fields at once falls
        // through to the general text at the end.
        if (f.high != high || f.shift != shift || f.length != length) continue;
        const char* name = value < 8 ? f.values[value] : nullptr;
        if (name != nullptr)
            return format("other mode %s, %s (shift %u, %u %s) := %u (%s)", word, f.name, shift, length, unit, value, name);
        // Prints the whole second word unshifted, so the bits of an unnamed value, such as a
        // render mode, appear in their own positions.
        return format("other mode %s, %s (shift %u, %u %s) := 0x%08X", word, f.name, shift, length, unit, c.w1);
    }
    return format("other mode %s, shift %u, %u %s := 0x%X (word 0x%08X)", word, shift, length, unit, value, c.w1);
}

std::string geometry_mode(DlCommand c) {
    static const struct {
        uint32_t bit;
        const char* name;
    } names[] = {{0x1, "z-buffer"},       {0x4, "shade"},          {0x200, "cull front"},   {0x400, "cull back"},
                 {0x10000, "fog"},        {0x20000, "lighting"},   {0x40000, "texture gen"}, {0x80000, "texture gen linear"},
                 {0x100000, "LOD"},       {0x200000, "smooth shading"}};
    // Names the known bits of a mask, then adds the remaining ones in hex so that no set bit goes
    // unreported.
    auto list = [&](uint32_t m) {
        std::string s;
        for (const auto& n : names)
            if (m & n.bit) s += std::string(s.empty() ? "" : ", ") + n.name;
        // The constant is the union of the bits in the table. A bit added there must be added here
        // too, or it would be printed twice.
        const uint32_t rest = m & ~0x3F0605u;
        if (rest) s += format("%s0x%X", s.empty() ? "" : ", ", rest);
        return s.empty() ? std::string("nothing") : s;
    };
    // The command carries the bits to keep, so inverting them gives the bits it clears: 0xD9FFFFFE
    // clears 0x000001, the z-buffer bit.
    const uint32_t clear = ~c.w0 & 0xFFFFFF;
    return format("geometry mode: clear 0x%06X (%s), set 0x%06X (%s)", clear, list(clear).c_str(), c.w1, list(c.w1).c_str());
}

// Combiner inputs by slot.
const char* colour_input(char slot, uint32_t v) {
    // Values below 6 mean the same in each slot; from 6 on the meaning depends on the slot.
    static const char* const common[6] = {"combined", "texel 0", "texel 1", "primitive", "shade", "environment"};
    if (v < 6) return common[v];
    switch (slot) {
        case 'a': return v == 6 ? "1" : v == 7 ? "noise" : "0";
        case 'b': return v == 6 ? "key centre" : v == 7 ? "K4" : "0";
        case 'c': {
            // Starts at value 6, hence the v - 6 below. Its ten entries cover values 6 to 15, and
            // higher ones read as "0".
            static const char* const c[] = {"key scale",         "combined alpha", "texel 0 alpha", "texel 1 alpha",
                                            "primitive alpha",   "shade alpha",    "environment alpha",
                                            "LOD fraction",      "primitive LOD fraction", "K5"};
            return v < 16 ? c[v - 6] : "0";
        }
        default: return v == 6 ? "1" : "0";
    }
}
const char* alpha_input(char slot, uint32_t v) {
    static const char* const common[6] = {"combined", "texel 0", "texel 1", "primitive", "shade", "environment"};
    // This slot has a table of its own because even its low values differ: 0 is the LOD fraction
    // here, not the combined alpha.
    if (slot == 'c') {
        static const char* const c[8] = {"LOD fraction", "texel 0", "texel 1", "primitive", "shade", "environment", "primitive LOD fraction", "0"};
        return c[v & 7];
    }
    if (v < 6) return common[v];
    return v == 6 ? "1" : "0";
}

std::string combine(DlCommand c) {
    // The ending 0 or 1 stands for the first or second cycle, and a leading extra "a" marks an
    // alpha input. The inputs of both cycles are scattered over the two words, so each one is
    // extracted by its own position.
    const uint32_t a0 = bits(c.w0, 20, 4), c0 = bits(c.w0, 15, 5), aa0 = bits(c.w0, 12, 3), ac0 = bits(c.w0, 9, 3);
    const uint32_t a1 = bits(c.w0, 5, 4), c1 = bits(c.w0, 0, 5);
    const uint32_t b0 = bits(c.w1, 28, 4), b1 = bits(c.w1, 24, 4), aa1 = bits(c.w1, 21, 3), ac1 = bits(c.w1, 18, 3);
    const uint32_t d0 = bits(c.w1, 15, 3), ab0 = bits(c.w1, 12, 3), ad0 = bits(c.w1, 9, 3);
    const uint32_t d1 = bits(c.w1, 6, 3), ab1 = bits(c.w1, 3, 3), ad1 = bits(c.w1, 0, 3);
    // Each cycle has the form (a - b) * c + d, worked out separately for colour and alpha.
    auto cycle = [&](uint32_t a, uint32_t b, uint32_t cc, uint32_t d, uint32_t aa, uint32_t ab, uint32_t ac, uint32_t ad) {
        return format("colour (%s - %s) * %s + %s, alpha (%s - %s) * %s + %s", colour_input('a', a), colour_input('b', b),
                      colour_input('c', cc), colour_input('d', d), alpha_input('a', aa), alpha_input('b', ab),
                      alpha_input('c', ac), alpha_input('d', ad));
    };
    return "set combine: cycle 1 " + cycle(a0, b0, c0, d0, aa0, ab0, ac0, ad0) + "; cycle 2 " +
           cycle(a1, b1, c1, d1, aa1, ab1, ac1, ad1);
}

std::string colour_bytes(uint32_t w) {
    return format("r %u g %u b %u a %u", w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
}

std::string set_image(const char* what, DlCommand c) {
    // The width is stored minus one, so a field of 319 prints as 320.
    return format("set %s image: %s %s, width %u, address 0x%08X", what, texel_format(bits(c.w0, 21, 3)),
                  texel_size(bits(c.w0, 19, 2)), bits(c.w0, 0, 12) + 1, c.w1);
}

std::string clamp_mirror(uint32_t cm) {
    // Bit 1 clamps and bit 0 mirrors, independently: 3 gives "clamp mirror" and 1 gives "wrap
    // mirror".
    std::string s = (cm & 2) ? "clamp" : "wrap";
    if (cm & 1) s += " mirror";
    return s;
}

std::string set_tile(DlCommand c) {
    // In the second word the T settings lie above the S settings, so S is printed from the lower
    // bits.
    return format("set tile %u: %s %s, line %u, TMEM %u, palette %u, S %s mask %u shift %u, T %s mask %u shift %u",
                  bits(c.w1, 24, 3), texel_format(bits(c.w0, 21, 3)), texel_size(bits(c.w0, 19, 2)), bits(c.w0, 9, 9),
                  bits(c.w0, 0, 9), bits(c.w1, 20, 4), clamp_mirror(bits(c.w1, 8, 2)).c_str(), bits(c.w1, 4, 4),
                  bits(c.w1, 0, 4), clamp_mirror(bits(c.w1, 18, 2)).c_str(), bits(c.w1, 14, 4), bits(c.w1, 10, 4));
}

// The tile commands that carry two corners in 10.2 texels.
std::string tile_corners(const char* what, DlCommand c) {
    return format("%s: tile %u, %s to %s", what, bits(c.w1, 24, 3), corner(bits(c.w0, 12, 12), bits(c.w0, 0, 12)).c_str(),
                  corner(bits(c.w1, 12, 12), bits(c.w1, 0, 12)).c_str());
}

std::string texture_rectangle(const char* what, DlCommand c) {
    // The corners are stored the other way round from the tile commands: the second word has the
    // first corner and the first word the last one.
    return format("%s: tile %u, %s to %s", what, bits(c.w1, 24, 3), corner(bits(c.w1, 12, 12), bits(c.w1, 0, 12)).c_str(),
                  corner(bits(c.w0, 12, 12), bits(c.w0, 0, 12)).c_str());
}

// A signed 5.10 step.
std::string step(uint32_t v) {
    // The cast keeps the low 16 bits and their sign, so callers may pass a whole word to get its
    // lower half. 0xFC00 prints as -1024/1024.
    const int16_t s = static_cast<int16_t>(v);
    return format("%d/1024", s);
}
// A signed 10.5 texture coordinate.
std::string coordinate(uint32_t v) {
    // Same low-half rule as step(), in units of 1/32: 0xFFF0 prints as -16/32.
    const int16_t s = static_cast<int16_t>(v);
    return format("%d/32", s);
}

std::string move_word(DlCommand c) {
    const uint32_t index = bits(c.w0, 16, 8), offset = bits(c.w0, 0, 16);
    static const char* const names[8] = {"matrix", "light count", "clip", "segment", "fog", "light colour", "force matrix", "perspective normaliser"};
    // Segment offsets are in bytes at four per segment, so 0x18 is segment 6. This case returns
    // first, and the "segment" name below only keeps the table in step.
    if (index == 6) return format("move word: segment %u := 0x%08X", offset / 4, c.w1);
    // Named indices are even, so half the index picks the name; odd or larger ones are printed as
    // numbers.
    if (index % 2 == 0 && index < 16)
        return format("move word: %s, offset 0x%X := 0x%08X", names[index / 2], offset, c.w1);
    return format("move word: index %u, offset 0x%X := 0x%08X", index, offset, c.w1);
}

std::string matrix(DlCommand c) {
    // The push bit is stored inverted. Flipping it gives a plain flag: a low byte of 0 means push,
    // and 1 means no push.
    const uint32_t p = bits(c.w0, 0, 8) ^ 1;
    return format("matrix: %s %s%s, address 0x%08X", (p & 2) ? "load" : "multiply", (p & 4) ? "projection" : "modelview",
                  (p & 1) ? ", push" : "", c.w1);
}

std::string describe(DlCommand c) {
    const uint32_t op = c.w0 >> 24;
    switch (op) {
        case 0x00: return "no-op";
        case 0x01: {
            // The field holds the slot after the last vertex, so the start is end - n. 0x01004008
            // gives n = 4 and end = 4: slots 0..3.
            const uint32_t n = bits(c.w0, 12, 8), end = bits(c.w0, 1, 7);
            return format("vertices: %u from 0x%08X into %u..%u", n, c.w1, end - n, end - 1);
        }
        case 0x02: return format("modify vertex %u, field 0x%X := 0x%08X", bits(c.w0, 1, 15), bits(c.w0, 16, 8), c.w1);
        case 0x03: return format("cull list: vertices %u..%u", bits(c.w0, 1, 15), bits(c.w1, 1, 15));
        case 0x04: return format("branch on depth: list 0x%08X, vertex %u, z 0x%08X", c.w1, bits(c.w0, 1, 11), c.w1);
        case 0x05:
            // Vertex numbers are stored doubled, one per byte; starting each field one bit up
            // halves them.
            return format("triangle: %u, %u, %u", bits(c.w0, 17, 7), bits(c.w0, 9, 7), bits(c.w0, 1, 7));
        case 0x06:
        case 0x07:
            return format("%s: %u, %u, %u and %u, %u, %u", op == 6 ? "two triangles" : "quad", bits(c.w0, 17, 7),
                          bits(c.w0, 9, 7), bits(c.w0, 1, 7), bits(c.w1, 17, 7), bits(c.w1, 9, 7), bits(c.w1, 1, 7));
        case 0xD7:
            return format("texture: %s, level %u, tile %u, S scale 0x%04X, T scale 0x%04X", bits(c.w0, 1, 7) ? "on" : "off",
                          bits(c.w0, 11, 3), bits(c.w0, 8, 3), c.w1 >> 16, c.w1 & 0xFFFF);
        // The word counts bytes, and a matrix takes 64 of them, so 128 means two matrices.
        case 0xD8: return format("pop matrix: %u", c.w1 / 64);
        case 0xD9: return geometry_mode(c);
        case 0xDA: return matrix(c);
        case 0xDB: return move_word(c);
        case 0xDC:
            // The size is in units of 8 bytes, stored minus one, and the offset is in the same
            // units: a size field of 1 is 16 bytes.
            return format("move memory: %u bytes to index %u offset %u from 0x%08X", (bits(c.w0, 19, 5) + 1) * 8,
                          bits(c.w0, 0, 8), bits(c.w0, 8, 8) * 8, c.w1);
        case 0xDE: return format("%s display list 0x%08X", bits(c.w0, 16, 8) ? "branch to" : "call", c.w1);
        case 0xDF: return "end display list";
        case 0xE0: return "no-op (signal processor)";
        case 0xE1: return format("first half: 0x%08X", c.w1);
        case 0xE2: return other_mode(false, c);
        case 0xE3: return other_mode(true, c);
        case 0xE4: return texture_rectangle("texture rectangle", c);
        case 0xE5: return texture_rectangle("flipped texture rectangle", c);
        case 0xE6: return "load sync";
        case 0xE7: return "pipe sync";
        case 0xE8: return "tile sync";
        case 0xE9: return "full sync";
        case 0xEA: return format("key green/blue 0x%08X 0x%08X", c.w0 & 0xFFFFFF, c.w1);
        case 0xEB: return format("key red 0x%08X", c.w1);
        case 0xEC: return format("convert 0x%06X 0x%08X", c.w0 & 0xFFFFFF, c.w1);
        case 0xED:
            return format("scissor (mode %u): %s to %s", bits(c.w1, 24, 2), corner(bits(c.w0, 12, 12), bits(c.w0, 0, 12)).c_str(),
                          corner(bits(c.w1, 12, 12), bits(c.w1, 0, 12)).c_str());
        case 0xEE: return format("primitive depth z %u dz %u", c.w1 >> 16, c.w1 & 0xFFFF);
        case 0xEF: return format("other modes: H 0x%06X, L 0x%08X", c.w0 & 0xFFFFFF, c.w1);
        case 0xF0:
            // The fields have two fraction bits, and the count is stored as a last index: 0x3FC >>
            // 2 = 255, so 256 entries.
            return format("load palette: tile %u, %u entries from %u", bits(c.w1, 24, 3), (bits(c.w1, 12, 12) >> 2) + 1,
                          bits(c.w0, 12, 12) >> 2);
        case 0xF1: return format("second half: 0x%08X", c.w1);
        case 0xF2: return tile_corners("set tile size", c);
        case 0xF3:
            // Here the corner and the last index are whole texels, so unlike the palette load
            // nothing is shifted out.
            return format("load block: tile %u, from (%u, %u), %u texels, dxt 0x%X", bits(c.w1, 24, 3), bits(c.w0, 12, 12),
                          bits(c.w0, 0, 12), bits(c.w1, 12, 12) + 1, bits(c.w1, 0, 12));
        case 0xF4: return tile_corners("load tile", c);
        case 0xF5: return set_tile(c);
        case 0xF6:
            // Corners are swapped between the words as in a texture rectangle, so the second word
            // is printed first.
            return format("fill rectangle: %s to %s", corner(bits(c.w1, 12, 12), bits(c.w1, 0, 12)).c_str(),
                          corner(bits(c.w0, 12, 12), bits(c.w0, 0, 12)).c_str());
        case 0xF7: return format("fill colour 0x%08X", c.w1);
        case 0xF8: return "fog colour " + colour_bytes(c.w1);
        case 0xF9: return "blend colour " + colour_bytes(c.w1);
        case 0xFA:
            return format("primitive colour %s, min LOD %u, LOD fraction %u", colour_bytes(c.w1).c_str(), bits(c.w0, 8, 8),
                          bits(c.w0, 0, 8));
        case 0xFB: return "environment colour " + colour_bytes(c.w1);
        case 0xFC: return combine(c);
        case 0xFD: return set_image("texture", c);
        case 0xFE: return format("set depth image 0x%08X", c.w1);
        case 0xFF: return set_image("colour", c);
        default: return format("unknown opcode 0x%02X", op);
    }
}

std::string raw(DlCommand c) { return format("%08X %08X", c.w0, c.w1); }

}  // namespace

// Lets streams, and googletest's failure messages with them, show a command as its two hex words.
std::ostream& operator<<(std::ostream& os, const DlCommand& c) { return os << "(" << raw(c) << ")"; }

DlCommands read_display_list(const uint8_t* rdram, uint32_t begin, uint32_t end) {
    DlCommands out;
    // The end is exclusive, and a partial command at the end is dropped: 20 bytes give two
    // commands.
    for (uint32_t at = begin; at + 8 <= end; at += 8) out.push_back({portrt::read_u32(rdram, at), portrt::read_u32(rdram, at + 4)});
    return out;
}

// The pointer word is the guest's own write position. Code under test advances it as it appends
// commands, and the capture measures from the buffer start to wherever it points.
DisplayListCapture::DisplayListCapture(uint8_t* rdram, uint32_t pointer_word, uint32_t buffer)
    : rdram_(rdram), pointer_word_(pointer_word), buffer_(buffer) {
    restart();
}
// Const because only guest memory changes. The buffer's old contents stay and are merely no longer
// counted.
void DisplayListCapture::restart() const { portrt::write_u32(rdram_, pointer_word_, buffer_); }
uint32_t DisplayListCapture::bytes() const { return portrt::read_u32(rdram_, pointer_word_) - buffer_; }
DlCommands DisplayListCapture::commands() const {
    return read_display_list(rdram_, buffer_, portrt::read_u32(rdram_, pointer_word_));
}
DlCommands DisplayListCapture::take() const {
    // Has to be read before the rewind, since the pointer marks the end of the list.
    DlCommands c = commands();
    restart();
    return c;
}

std::string describe_command(DlCommand c) { return describe(c); }

// Each entry records the index of its first command and how many it covers, so positions in the
// list can be mapped back to entries.
std::vector<DlEntry> decode_display_list(std::span<const DlCommand> commands) {
    std::vector<DlEntry> out;
    for (std::size_t i = 0; i < commands.size();) {
        const DlCommand c = commands[i];
        const uint32_t op = c.w0 >> 24;
        const bool rectangle = op == 0xE4 || op == 0xE5;
        // The two halves are folded in only when both follow in this order. A rectangle cut short
        // by the end of the list, or followed by anything else, becomes a plain entry, and stray
        // halves get entries of their own.
        if (rectangle && i + 2 < commands.size() && commands[i + 1].w0 >> 24 == 0xE1 && commands[i + 2].w0 >> 24 == 0xF1) {
            const DlCommand h1 = commands[i + 1], h2 = commands[i + 2];
            // The upper half of each follow-up word is shifted down for s and ds/dx, while the
            // whole word is passed for t and dt/dy because the helpers keep its low 16 bits.
            out.push_back({i, 3,
                           format("%s %s %s  %s, s %s t %s, ds/dx %s dt/dy %s", raw(c).c_str(), raw(h1).c_str(),
                                  raw(h2).c_str(), describe(c).c_str(), coordinate(h1.w1 >> 16).c_str(),
                                  coordinate(h1.w1).c_str(), step(h2.w1 >> 16).c_str(), step(h2.w1).c_str())});
            i += 3;
            continue;
        }
        out.push_back({i, 1, raw(c) + "  " + describe(c)});
        ++i;
    }
    return out;
}

std::string display_list_text(std::span<const DlCommand> commands) {
    std::string s;
    // The number shown is the command index, so it jumps by three after a folded rectangle.
    for (const DlEntry& e : decode_display_list(commands)) s += format("%4zu  ", e.first) + e.text + "\n";
    return s;
}

namespace {
constexpr std::size_t context_entries = 3;

// The entries around the one holding command `at`, the one marked.
std::string around(std::span<const DlCommand> commands, std::size_t at) {
    const std::vector<DlEntry> entries = decode_display_list(commands);
    // Stays at the entry count when the command lies past the end, which happens when one list is
    // a prefix of the other.
    std::size_t k = entries.size();
    for (std::size_t j = 0; j < entries.size(); ++j) {
        // Compares against the entry's whole range, so a difference in a rectangle's second or
        // third command marks the rectangle.
        if (at >= entries[j].first && at < entries[j].first + entries[j].count) k = j;
    }
    // Avoids unsigned wrap-around near the start of the list.
    const std::size_t from = k > context_entries ? k - context_entries : 0;
    // Up to three entries on either side: k = 5 of 20 shows entries 2 to 8. Past the end, only the
    // last three are shown.
    const std::size_t to = std::min(entries.size(), (k == entries.size() ? k : k + 1) + context_entries);
    std::string s;
    if (from > 0) s += "        ...\n";
    for (std::size_t j = from; j < to; ++j)
        s += format("%s %4zu  ", j == k ? ">" : " ", entries[j].first) + entries[j].text + "\n";
    // Makes it plain that this list stopped where the other one went on.
    if (k == entries.size()) s += ">       (ends here)\n";
    else if (to < entries.size()) s += "        ...\n";
    return s;
}
}  // namespace

std::string display_list_diff(const DlCommands& expected, const DlCommands& actual) {
    // Ends at the first differing command or at the end of the shorter list.
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    // An empty text means equal, and same_display_list() depends on that. Equal beginnings with
    // different lengths still count as a difference.
    if (i == expected.size() && i == actual.size()) return {};
    // Each command is 8 bytes, so the byte offset leads straight to the spot in the guest buffer:
    // command 5 is at byte 40.
    return format("display lists differ at command %zu (byte %zu); expected %zu commands, actual %zu\n", i, 8 * i,
                  expected.size(), actual.size()) +
           "expected:\n" + around(expected, i) + "actual:\n" + around(actual, i);
}

::testing::AssertionResult same_display_list(const DlCommands& expected, const DlCommands& actual) {
    // Returning a result with the text attached lets EXPECT_TRUE show the decoded difference on
    // failure.
    const std::string diff = display_list_diff(expected, actual);
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diff;
}

}  // namespace test_support
