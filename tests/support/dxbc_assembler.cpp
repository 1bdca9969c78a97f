// The DXBC assembler: token encoding, signature chunks, the container and its
// MD5-based checksum.

#include "support/dxbc_assembler.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace dxbc {

namespace {

// Operand token fields.
constexpr uint32_t ComponentsNone = 0, ComponentsOne = 1, ComponentsFour = 2;
// SelectMask is followed by one bit per component, SelectSwizzle by four two-bit indices,
// SelectOne by a single index from 0 to 3.
constexpr uint32_t SelectMask = 0, SelectSwizzle = 1, SelectOne = 2;

// Position and colour letters are interchangeable, so "xy" and "rg" encode alike. Throwing on
// anything else is what makes mask, swizzle and scalar reject a mistyped component.
uint32_t componentIndex(char c) {
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: throw std::invalid_argument(std::string("not a component: ") + c);
    }
}

// Builds the operand token, then appends one token per register index. Components sit from bit 0,
// the selection mode from bit 2, its bits from bit 4, the file from bit 12 and the index count
// from bit 20. A masked operand with "xy" and one index gives 2 | 3 << 4 | 1 << 20 = 0x100032,
// plus the file.
Operand make(File file, std::initializer_list<uint32_t> indices, uint32_t components, uint32_t selection,
             uint32_t selectionBits) {
    // The count has bits 20 and 21 to itself; a count of 4 would set bit 22, which belongs to the
    // next field.
    if (indices.size() > 3) throw std::invalid_argument("at most three indices");
    Operand operand;
    uint32_t token = components | uint32_t(file) << 12 | uint32_t(indices.size()) << 20;
    // Only four-component operands carry a selection, so the selection arguments are ignored for
    // the other kinds.
    if (components == ComponentsFour) token |= selection << 2 | selectionBits << 4;
    operand.tokens.push_back(token);
    operand.tokens.insert(operand.tokens.end(), indices.begin(), indices.end());
    return operand;
}

// The MD5 block function over one 64-byte block.
void md5Block(uint32_t state[4], const uint8_t block[64]) {
    // Computed once, on the first call: the constant for step i is the integer part of |sin(i +
    // 1)| * 2^32, with the angle in radians.
    static const auto sines = [] {
        std::array<uint32_t, 64> k{};
        for (int i = 0; i < 64; i++) k[i] = uint32_t(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
        return k;
    }();
    static constexpr uint32_t shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t m[16];
    for (int i = 0; i < 16; i++) {
        // Assembled byte by byte, so the words are little-endian whatever the host's byte order
        // and the block needs no alignment.
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round after the first visits the sixteen words in another order; here step 16
            // takes word 81 % 16 = 1 and step 17 word 86 % 16 = 6.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Taken before the variables move along, because it needs the old a and an f made from the
        // old b, c and d.
        const uint32_t sum = a + f + sines[i] + m[g];
        const uint32_t s = shifts[i / 16][i % 4];
        a = d;
        d = c;
        c = b;
        // A left rotation. The shifts run from 4 to 23, so 32 - s is never 32, which would be
        // undefined for a 32-bit value.
        b = b + (sum << s | sum >> (32 - s));
    }
    // The block's result is added to the incoming state, not stored over it, so each block depends
    // on all those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Writes the lowest byte first, the order used for both the container's fields and the MD5 digest.
// The caller provides four bytes at the target.
void putWord(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; i++) at[i] = uint8_t(value >> (8 * i));
}

void appendWord(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t word[4];
    putWord(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

constexpr uint32_t Md5Initial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

}  // namespace

// Sets bit 0 for x up to bit 3 for w, so "xz" gives 1 | 4 = 5. Order and repeats make no
// difference, and an empty string gives an empty mask.
uint32_t mask(const char* components) {
    uint32_t bits = 0;
    for (const char* c = components; *c != '\0'; c++) bits |= 1u << componentIndex(*c);
    return bits;
}

// Packs two bits per component, the first one lowest. A short swizzle repeats its last letter:
// "xy" is read as x, y, y, y and gives 1 << 2 | 1 << 4 | 1 << 6 = 0x54.
uint32_t swizzle(const char* components) {
    const size_t length = strlen(components);
    if (length == 0 || length > 4) throw std::invalid_argument("a swizzle has one to four components");
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; i++) bits |= componentIndex(components[i < length ? i : length - 1]) << (2 * i);
    return bits;
}

Operand dst(File file, std::initializer_list<uint32_t> indices, const char* components) {
    return make(file, indices, ComponentsFour, SelectMask, mask(components));
}

Operand src(File file, std::initializer_list<uint32_t> indices, const char* components) {
    return make(file, indices, ComponentsFour, SelectSwizzle, swizzle(components));
}

Operand scalar(File file, std::initializer_list<uint32_t> indices, char component) {
    return make(file, indices, ComponentsFour, SelectOne, componentIndex(component));
}

Operand bare(File file, std::initializer_list<uint32_t> indices) {
    return make(file, indices, ComponentsNone, 0, 0);
}

// A one-component immediate has no index tokens and no selection; its value is the single token
// after the operand token.
Operand imm(uint32_t x) {
    Operand operand = make(File::Immediate32, {}, ComponentsOne, 0, 0);
    operand.tokens.push_back(x);
    return operand;
}

Operand imm(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    Operand operand = make(File::Immediate32, {}, ComponentsFour, SelectSwizzle, swizzle("xyzw"));
    operand.tokens.insert(operand.tokens.end(), {x, y, z, w});
    return operand;
}

// Copies the bit patterns and converts nothing, so 1.0f arrives as the token 0x3F800000.
Operand immf(float x, float y, float z, float w) {
    uint32_t words[4];
    const float values[4] = {x, y, z, w};
    memcpy(words, values, sizeof(words));
    return imm(words[0], words[1], words[2], words[3]);
}

// Packs the version token: the stage from bit 16, the major number from bit 4 and the minor below
// it, so version 5.0 has 0x50 in its low byte. container reads the major number back from here.
Program::Program(Stage stage, uint32_t major, uint32_t minor)
    : version(uint32_t(stage) << 16 | major << 4 | minor) {}

// Appends one instruction: the opcode token, the operands in the order given, then any extra
// words. The length counts the opcode token too, so two operands of two tokens each make 5. It is
// ORed in from bit 24, so the opcode passed in must leave those bits clear.
Program& Program::emit(uint32_t opcode, std::initializer_list<Operand> operands, std::initializer_list<uint32_t> words) {
    size_t length = 1 + words.size();
    for (const Operand& operand : operands) length += operand.tokens.size();
    // The length field is seven bits wide; 128 would spill into bit 31.
    if (length > 127) throw std::invalid_argument("instruction too long");
    body.push_back(opcode | uint32_t(length) << 24);
    for (const Operand& operand : operands) body.insert(body.end(), operand.tokens.begin(), operand.tokens.end());
    body.insert(body.end(), words.begin(), words.end());
    return *this;
}

std::vector<uint32_t> Program::tokens() const {
    // The second token is the program's length in tokens, counting itself and the version token,
    // hence the 2.
    std::vector<uint32_t> out = {version, uint32_t(body.size() + 2)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Lays out the element count, the offset of the first record, the 24-byte records, then the
// zero-terminated names. Offsets count from the start of the chunk's data, not from the container.
std::vector<uint8_t> signature(const std::vector<SignatureElement>& elements) {
    constexpr size_t HeaderSize = 8, ElementSize = 24;
    std::vector<uint8_t> bytes;
    appendWord(bytes, uint32_t(elements.size()));
    appendWord(bytes, HeaderSize);
    std::string names;
    const size_t namesStart = HeaderSize + elements.size() * ElementSize;
    for (const SignatureElement& element : elements) {
        // The offset is taken before the name is added. With two elements the names start at 8 +
        // 48 = 56; a first name of 8 letters and its terminator put the second at 65.
        appendWord(bytes, uint32_t(namesStart + names.size()));
        names += element.semanticName;
        names += '\0';
        appendWord(bytes, element.semanticIndex);
        appendWord(bytes, uint32_t(element.systemValue));
        appendWord(bytes, uint32_t(element.componentType));
        appendWord(bytes, element.registerIndex);
        // Two mask bytes and two zero bytes complete the record: five words and these four bytes
        // are the 24 that namesStart counts on.
        bytes.insert(bytes.end(), {element.mask, element.readWriteMask, 0, 0});
    }
    // Names go in after the last record, then padding to a multiple of four keeps the following
    // chunk on a word boundary.
    bytes.insert(bytes.end(), names.begin(), names.end());
    while (bytes.size() % 4 != 0) bytes.push_back(0xAB);
    return bytes;
}

// Standard MD5: whole blocks come straight from the input, and the remainder is padded in a local
// buffer of one or two blocks.
std::array<uint8_t, 16> md5(const uint8_t* data, size_t size) {
    uint32_t state[4];
    memcpy(state, Md5Initial, sizeof(state));
    size_t offset = 0;
    for (; offset + 64 <= size; offset += 64) md5Block(state, data + offset);
    uint8_t tail[128] = {};
    const size_t rest = size - offset;
    memcpy(tail, data + offset, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the eight-byte bit count need nine bytes: a rest of 55 just fills one
    // block, while 56 needs a second.
    const size_t tailSize = rest < 56 ? 64 : 128;
    const uint64_t bits = uint64_t(size) * 8;
    for (int i = 0; i < 8; i++) tail[tailSize - 8 + i] = uint8_t(bits >> (8 * i));
    md5Block(state, tail);
    if (tailSize == 128) md5Block(state, tail + 64);
    std::array<uint8_t, 16> digest{};
    for (int i = 0; i < 4; i++) putWord(digest.data() + i * 4, state[i]);
    return digest;
}

// Hashes everything after the first 20 bytes, which are the tag and the checksum itself, so the
// result doesn't depend on what the checksum field holds.
std::array<uint32_t, 4> checksum(const uint8_t* container, size_t size) {
    constexpr size_t HashedFrom = 20;
    if (size < HashedFrom) throw std::invalid_argument("container too short");
    const uint8_t* data = container + HashedFrom;
    const size_t length = size - HashedFrom;
    const uint32_t bits = uint32_t(length * 8);
    uint32_t state[4];
    memcpy(state, Md5Initial, sizeof(state));
    size_t offset = 0;
    for (; offset + 64 <= length; offset += 64) md5Block(state, data + offset);
    const size_t rest = length - offset;
    // MD5 with its own padding: the bit count leads the last block instead of
    // ending it, and the last word is the count over four with the low bit set.
    uint8_t block[64] = {};
    // The last block also holds two words and the 0x80 byte, nine bytes in all, so at most 55 data
    // bytes fit. From 56 on, the data gets a block of its own and the last one carries only the
    // counts.
    if (rest >= 56) {
        memcpy(block, data + offset, rest);
        block[rest] = 0x80;
        md5Block(state, block);
        memset(block, 0, sizeof(block));
        putWord(block, bits);
    } else {
        putWord(block, bits);
        memcpy(block + 4, data + offset, rest);
        block[4 + rest] = 0x80;
    }
    // For 100 hashed bytes the count is 800 bits and this word is 200 | 1 = 201.
    putWord(block + 60, (bits >> 2) | 1);
    md5Block(state, block);
    return {state[0], state[1], state[2], state[3]};
}

// Serialises the program and both signatures, then puts header, chunk offsets and chunks together.
// Size and checksum are filled in at the end, since they depend on all the rest.
std::vector<uint8_t> container(const Program& program, const std::vector<SignatureElement>& inputs,
                               const std::vector<SignatureElement>& outputs) {
    const std::vector<uint32_t> tokens = program.tokens();
    std::vector<uint8_t> shader(tokens.size() * 4);
    for (size_t i = 0; i < tokens.size(); i++) putWord(shader.data() + i * 4, tokens[i]);
    const uint32_t major = (tokens[0] >> 4) & 0xF;
    struct Chunk {
        const char* tag;
        std::vector<uint8_t> data;
    };
    const Chunk chunks[] = {{"ISGN", signature(inputs)}, {"OSGN", signature(outputs)},
                            {major >= 5 ? "SHEX" : "SHDR", shader}};
    constexpr size_t ChunkCount = std::size(chunks);
    std::vector<uint8_t> bytes = {'D', 'X', 'B', 'C'};
    // Leaves sixteen zero bytes after the tag as room for the checksum.
    bytes.resize(20, 0);
    appendWord(bytes, 1);
    appendWord(bytes, 0);  // total size, filled in below
    appendWord(bytes, ChunkCount);
    // The header so far is 32 bytes and three offsets take 12, so the first chunk starts at 44.
    // Each chunk adds 8 bytes for its tag and size: with an empty input signature of 8 bytes, the
    // second starts at 60.
    size_t offset = bytes.size() + ChunkCount * 4;
    for (const Chunk& chunk : chunks) {
        appendWord(bytes, uint32_t(offset));
        offset += 8 + chunk.data.size();
    }
    for (const Chunk& chunk : chunks) {
        bytes.insert(bytes.end(), chunk.tag, chunk.tag + 4);
        appendWord(bytes, uint32_t(chunk.data.size()));
        bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
    }
    // Has to come before the checksum, because the size at byte 24 lies in the hashed range.
    putWord(bytes.data() + 24, uint32_t(bytes.size()));
    const auto sum = checksum(bytes.data(), bytes.size());
    for (int i = 0; i < 4; i++) putWord(bytes.data() + 4 + i * 4, sum[i]);
    return bytes;
}

}  // namespace dxbc
