#pragma once
// A small assembler for Direct3D shader-model-5 bytecode (DXBC): instruction and
// operand tokens, input and output signatures, and the container with its checksum.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace dxbc {

enum class Stage : uint32_t { Pixel = 0, Vertex = 1, Compute = 5 };

namespace op {
inline constexpr uint32_t Add = 0x00, And = 0x01, EndIf = 0x15, If = 0x1f, IMad = 0x23, IShl = 0x29, Mad = 0x32,
                          Mov = 0x36, Mul = 0x38, Ret = 0x3e, Sample = 0x45, ULt = 0x4f, UShr = 0x55, UToF = 0x56,
                          DclResource = 0x58, DclConstantBuffer = 0x59, DclSampler = 0x5a, DclInput = 0x5f,
                          DclInputSgv = 0x60, DclInputPs = 0x62, DclOutput = 0x65, DclOutputSiv = 0x67,
                          DclTemps = 0x68, DclThreadGroup = 0x9b, DclUavStructured = 0x9e, StoreStructured = 0xa8;
// Bits 11-23 of an opcode token that some instructions take.
inline constexpr uint32_t TestNonZero = 1u << 18;
inline constexpr uint32_t ResourceTexture2D = 3u << 11;
inline constexpr uint32_t InterpolationLinear = 2u << 11;
}  // namespace op

// Register files an operand names.
enum class File : uint32_t {
    Temp = 0,
    Input = 1,
    Output = 2,
    Immediate32 = 4,
    Sampler = 6,
    Resource = 7,
    ConstantBuffer = 8,
    UnorderedAccessView = 30,
    ThreadId = 32,
};

// System values of signatures and of the _sgv/_siv declarations.
enum class SystemValue : uint32_t { Undefined = 0, Position = 1, VertexId = 6 };
enum class ComponentType : uint32_t { Unknown = 0, UInt32 = 1, SInt32 = 2, Float32 = 3 };

struct Operand {
    std::vector<uint32_t> tokens;
};

// A component selection written as in assembly: a mask "xy" for destinations,
// a swizzle "xyzw"/"xxxx" for sources.
uint32_t mask(const char* components);
uint32_t swizzle(const char* components);

// Operands: `indices` are the register's immediate indices (none, one or two).
Operand dst(File file, std::initializer_list<uint32_t> indices, const char* components = "xyzw");
Operand src(File file, std::initializer_list<uint32_t> indices, const char* components = "xyzw");
// A source read as one component (select-1 mode).
Operand scalar(File file, std::initializer_list<uint32_t> indices, char component);
// An operand with no components: samplers, resources and views in declarations.
Operand bare(File file, std::initializer_list<uint32_t> indices);
Operand imm(uint32_t x);
Operand imm(uint32_t x, uint32_t y, uint32_t z, uint32_t w);
Operand immf(float x, float y, float z, float w);

class Program {
public:
    Program(Stage stage, uint32_t major = 5, uint32_t minor = 0);
    // One instruction: the opcode (with its control bits), its operands and
    // any plain words after them (a system value, a return type, a stride).
    Program& emit(uint32_t opcode, std::initializer_list<Operand> operands = {},
                  std::initializer_list<uint32_t> words = {});
    // The shader's tokens: version, length, instructions.
    std::vector<uint32_t> tokens() const;

private:
    uint32_t version;
    std::vector<uint32_t> body;
};

struct SignatureElement {
    std::string semanticName;
    uint32_t semanticIndex = 0;
    SystemValue systemValue = SystemValue::Undefined;
    ComponentType componentType = ComponentType::Float32;
    uint32_t registerIndex = 0;
    uint8_t mask = 0xF;
    uint8_t readWriteMask = 0xF;
};

// A signature chunk's data (ISGN or OSGN).
std::vector<uint8_t> signature(const std::vector<SignatureElement>& elements);

// The DXBC checksum of a whole container (the bytes after the checksum field
// are hashed); the four words are stored little-endian at offset 4.
std::array<uint32_t, 4> checksum(const uint8_t* container, size_t size);

// A container of an input signature, an output signature and the shader
// (SHEX for shader model 5, SHDR before), with its checksum filled in.
std::vector<uint8_t> container(const Program& program, const std::vector<SignatureElement>& inputs,
                               const std::vector<SignatureElement>& outputs);

// Plain MD5 of a byte string, the checksum's core; for its own known answers.
std::array<uint8_t, 16> md5(const uint8_t* data, size_t size);

}  // namespace dxbc
