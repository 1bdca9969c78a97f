// aspMain: the audio microcode's text, decoded once per content and cached,
// run from IMEM 0x1000 on the runtime's DMEM.

#include "rsp/asp_main.hpp"

#include <xxhash.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "portrt/memory.hpp"
#include "portrt/rsp.hpp"

namespace portrt::rsp {

namespace {

// A few texts at most in one run; the cache never grows past this.
constexpr std::size_t cache_limit = 8;

struct Cache {
    std::shared_ptr<const Program> last;
    std::unordered_map<uint64_t, std::shared_ptr<const Program>> by_hash;
};

// Only the SP Task Thread runs microcode.
Cache& cache() {
    static Cache c;
    return c;
}

uint16_t dmem_half(const uint8_t* dmem, uint32_t a) {
    return static_cast<uint16_t>((dmem[(a & 0xFFF) ^ 3] << 8) | dmem[((a + 1) & 0xFFF) ^ 3]);
}

}  // namespace

std::shared_ptr<const Program> asp_program(const uint8_t* rdram, uint32_t text_addr, uint32_t size) {
    if (size == 0 || size > imem_size) size = imem_size;
    const uint32_t count = (size + 3) / 4;
    uint32_t words[imem_words];
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t w = 0;
        for (uint32_t b = 0; b < 4; ++b) {
            const uint32_t p = text_addr + 4 * k + b;
            w = (w << 8) | (p < rdram_size ? rdram[p ^ 3] : 0);
        }
        words[k] = w;
    }

    Cache& c = cache();
    auto same = [&](const Program& p) {
        return p.text.size() == count && std::memcmp(p.text.data(), words, 4 * count) == 0;
    };
    if (c.last && same(*c.last)) return c.last;
    const uint64_t hash = XXH3_64bits(words, 4 * count);
    const auto found = c.by_hash.find(hash);
    if (found != c.by_hash.end() && same(*found->second)) return c.last = found->second;

    if (c.by_hash.size() >= cache_limit) c.by_hash.clear();
    auto program = decode(words, count);
    c.by_hash[hash] = program;
    return c.last = program;
}

TargetSet asp_known_targets(const Program& program, const uint8_t* dmem) {
    TargetSet targets = program.jal_returns;
    for (const uint16_t a : asp_fixed_targets) targets.set((a - imem_base) / 4);
    for (uint32_t k = 0; k < asp_command_entries; ++k) {
        const uint32_t target = indirect_target(dmem_half(dmem, asp_command_table + 2 * k));
        if ((target & 3) == 0) targets.set((target - imem_base) / 4);
    }
    return targets;
}

}  // namespace portrt::rsp

int32_t aspMain(uint8_t* rdram, uint32_t ucode_addr) {
    using namespace portrt::rsp;
    // The text address is a KSEG0 or physical address; the RSP sees 24 bits.
    // The game leaves the task's text size unwritten, so the whole of IMEM is read.
    const auto program = asp_program(rdram, ucode_addr & 0xFFFFFF, imem_size);
    const TargetSet targets = asp_known_targets(*program, portrt::dmem);
    State state{};
    return run(*program, targets, rdram, portrt::dmem, state);
}
