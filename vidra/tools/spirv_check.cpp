// Build-time check of a specialisable module: the run-time specializer must be
// able to parse it (no loops, no spec-constant operations, only the opcodes it
// knows), else the build stops here instead of the draw failing later.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "shaders/spirv_specializer.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vidra_spirv_check <module.spv>\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vidra_spirv_check: cannot open %s\n", argv[1]);
        return 2;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Vidra::SpirvShader shader;
    if (!shader.parse(bytes.data(), bytes.size())) {
        std::fprintf(stderr, "vidra_spirv_check: %s cannot be specialised at run time\n", argv[1]);
        return 1;
    }
    // Branch folding walks blocks forward only: a loop's back edge would keep
    // a folded-away block alive, so specialisable modules carry none.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(bytes.data());
    for (size_t i = 5; i < bytes.size() / 4;) {
        uint32_t count = words[i] >> 16;
        uint32_t opcode = words[i] & 0xFFFF;
        if (opcode == 246 /* OpLoopMerge */ || opcode == 52 /* OpSpecConstantOp */) {
            std::fprintf(stderr, "vidra_spirv_check: %s has %s at word %zu; specialisable modules take neither\n",
                         argv[1], opcode == 246 ? "a loop" : "a spec-constant operation", i);
            return 1;
        }
        i += count;
    }
    return 0;
}
