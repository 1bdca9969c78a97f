// The two audio paths side by side: synthetic lists run through the
// high-level interpreter and through aspMain give the same SAVE output, byte
// for byte. With a player's ROM named by SKF_TEST_ROM the game's own
// microcode is compared as well.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "portrt/memory.hpp"
#include "portrt/rsp.hpp"
#include "rsp/asp_main.hpp"
#include "skf/hle_audio.hpp"
#include "support/audio_task.hpp"
#include "support/guest_space.hpp"
#include "support/test_microcode.hpp"

namespace {

uint32_t cmd(uint32_t op, uint32_t low24 = 0) { return (op << 24) | (low24 & 0xFFFFFF); }

constexpr uint32_t source_area = 0x200000;  // random sample data
constexpr uint32_t save_area = 0x300000;
constexpr uint32_t save_area_size = 0x4000;
constexpr uint32_t codebook_area = 0x2F0000;

// Lists where both paths agree: segments 0-15 set by the list, CLEAR counts
// below 0x1000, no overlapping MOVE, MIX or INTERLEAVE, offsets multiples of
// 4, and buffers inside the sound-buffer area below the microcode's staging.
class ListMaker {
public:
    explicit ListMaker(uint32_t seed) : seed_(seed) {}

    std::vector<uint32_t> make(int commands) {
        std::vector<uint32_t> l;
        // Segments 0-3, and a clean sound-buffer area on both paths.
        for (uint32_t s = 0; s < 4; ++s) {
            seg_base_[s] = s == 0 ? 0 : (source_area - 0x10000 * s);
            push(l, cmd(7), (s << 24) | seg_base_[s]);
        }
        push(l, cmd(2, 0), 0x9C0);
        for (int k = 0; k < commands; ++k) one(l);
        // Every slot saved at the end, so nothing computed goes unseen.
        push(l, cmd(8, 0), 0x100);
        for (uint32_t s = 0; s < slots; ++s) {
            push(l, cmd(8, 0), (slot(s) << 16) | 0x100);
            push(l, cmd(6), address(save_area + 0x2000 + 0x100 * s));
        }
        return l;
    }

private:
    static constexpr uint32_t slots = 9;  // 0x100 bytes each from offset 0

    uint32_t rnd() { return (seed_ = seed_ * 1664525u + 1013904223u) >> 8; }
    uint32_t pick(uint32_t n) { return rnd() % n; }
    static uint32_t slot(uint32_t s) { return 0x100 * s; }
    uint32_t buffer(uint32_t s) { return slot(s) + 4 * pick(4); }
    uint32_t count() { return 4 * (1 + pick(0x70 / 4)); }
    void push(std::vector<uint32_t>& l, uint32_t w0, uint32_t w1) {
        l.push_back(w0);
        l.push_back(w1);
    }
    // A segmented address for a physical one, through a random segment.
    uint32_t address(uint32_t physical) {
        const uint32_t s = pick(4);
        return (s << 24) | ((physical - seg_base_[s]) & 0xFFFFFF);
    }
    // Two different slots.
    void two(uint32_t& a, uint32_t& b) {
        a = pick(slots);
        b = (a + 1 + pick(slots - 1)) % slots;
    }

    void one(std::vector<uint32_t>& l) {
        uint32_t a, b, c;
        switch (pick(12)) {
            case 0: push(l, cmd(0), rnd()); break;
            case 1:
                push(l, cmd(8, buffer(pick(slots))), (buffer(pick(slots)) << 16) | count());
                break;
            case 2:
                push(l, cmd(8, 0x080000 | buffer(pick(slots))), (buffer(pick(slots)) << 16) | buffer(pick(slots)));
                break;
            case 3: push(l, cmd(9, (pick(16) << 16) | (rnd() & 0xFFFF)), rnd()); break;
            case 4: push(l, cmd(15), address(source_area + 8 * pick(64))); break;
            case 5: push(l, cmd(2, buffer(pick(slots))), 1 + pick(0xE0)); break;
            case 6:
                push(l, cmd(8, buffer(pick(slots))), count());
                push(l, cmd(4), address(source_area + 8 * pick(0x800)));
                break;
            case 7:
                push(l, cmd(8, 0), (buffer(pick(slots)) << 16) | count());
                push(l, cmd(6), address(save_area + 8 * pick(0x300)));
                break;
            case 8:
                two(a, b);
                push(l, cmd(10, buffer(a)), (buffer(b) << 16) | count());
                break;
            case 9: push(l, cmd(11, 8 * (1 + pick(32))), address(codebook_area)); break;
            case 10:
                two(a, b);
                push(l, cmd(8, 0), count());
                push(l, cmd(12, rnd() & 0xFFFF), (buffer(a) << 16) | buffer(b));
                break;
            default:
                two(a, b);
                do {
                    c = pick(slots);
                } while (c == a || c == b);
                push(l, cmd(8, 0), (buffer(c) << 16) | count());
                push(l, cmd(13), (buffer(a) << 16) | buffer(b));
                break;
        }
    }

    uint32_t seed_;
    uint32_t seg_base_[4] = {};
};

class AudioPaths : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t seed = 99;
        for (uint32_t k = 0; k < 0x10000; k += 4) {
            seed = seed * 1103515245u + 12345u;
            std::memcpy(rdram() + source_area + k, &seed, 4);
        }
        for (uint32_t k = 0; k < 0x100; k += 4) std::memcpy(rdram() + codebook_area + k, &k, 4);
    }
    uint8_t* rdram() const { return space_.rdram(); }

    std::vector<uint8_t> run(portrt::RspMicrocodeFunction path, const std::vector<uint32_t>& list) {
        std::memset(rdram() + save_area, 0xEE, save_area_size);
        EXPECT_TRUE(test_support::run_audio_list(rdram(), path, list, at_));
        return std::vector<uint8_t>(rdram() + save_area, rdram() + save_area + save_area_size);
    }

    test_support::GuestSpace space_;
    test_support::AudioTaskLayout at_;
};

TEST_F(AudioPaths, SyntheticListsSaveTheSameBytesOnBothPaths) {
    const auto& u = test_support::test_audio_microcode();
    test_support::write_microcode(rdram(), at_, u.text, u.data);
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const auto list = ListMaker(seed).make(40);
        const auto hle = run(skf::hle_audio_microcode, list);
        const auto asp = run(aspMain, list);
        ASSERT_EQ(hle.size(), asp.size());
        std::size_t first = 0;
        while (first < hle.size() && hle[first] == asp[first]) ++first;
        ASSERT_EQ(first, hle.size()) << "seed " << seed << ": first difference at save offset 0x" << std::hex
                                     << (first ^ 3);
    }
    // The lists did produce output.
    const auto list = ListMaker(7).make(40);
    const auto out = run(skf::hle_audio_microcode, list);
    std::size_t changed = 0;
    for (uint8_t b : out) changed += b != 0xEE;
    EXPECT_GT(changed, 0x800u);
}

// The game's own microcode from the player's ROM: text at 0x800C4770, data at
// 0x800E1C50, both inside the code and data that boot loads from ROM 0x1000
// to 0x8003AD80.
TEST_F(AudioPaths, GameMicrocodeFromThePlayersRomMatchesTheInterpreter) {
    const char* rom_path = std::getenv("SKF_TEST_ROM");
    if (rom_path == nullptr || *rom_path == '\0') GTEST_SKIP() << "SKF_TEST_ROM names no ROM image";
    std::ifstream f(rom_path, std::ios::binary);
    ASSERT_TRUE(f) << rom_path;
    std::vector<uint8_t> rom((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GE(rom.size(), 0x101000u);
    portrt::copy_to_guest(rdram(), 0x8003AD80, rom.data() + 0x1000, 0x100000);
    test_support::AudioTaskLayout game = at_;
    game.text = 0x800C4770;
    game.data = 0x800E1C50;

    // All 16 commands, each stateful one from its init flag.
    const uint32_t state = 0x2E0000;
    for (uint32_t k = 0; k < 0x100; k += 2) portrt::write_u16(rdram(), 0x80000000 + codebook_area + k, static_cast<uint16_t>((k * 37) % 2048));
    std::vector<uint32_t> list = {
        cmd(7), 0,
        cmd(2, 0), 0x9C0,
        cmd(11, 32), codebook_area,
        cmd(15), state + 0x100,
        cmd(8, 0x000), 0x0000005A, cmd(4), source_area,           // 90 bytes: ten ADPCM frames
        cmd(8, 0x000), 0x01000140, cmd(1, 0x010000), state,       // 320 samples at 0x100
        cmd(8, 0x120), 0x03000140, cmd(5, 0x015A3C), state + 0x40, // resample into 0x300
        cmd(9, 0x067000), 0, cmd(9, 0x041000), 0,
        cmd(9, 0x024000), 0x00012000, cmd(9, 0x006000), 0x0000E000,
        cmd(9, 0x085000), 0x2000,
        cmd(8, 0x080580), 0x06C00800, cmd(8, 0x300), 0x04400140,
        cmd(3, 0x090000), state + 0x80,
        cmd(0), 0,
        cmd(8, 0x6C0), 0x09400140, cmd(14, 0x014000), state + 0xE0, // filter the send bus
        cmd(8, 0x000), 0x00000140, cmd(12, 0x7FFF), 0x06C00440, cmd(12, 0x7FFF), 0x08000580,
        cmd(10, 0x440), 0x00000140,
        cmd(8, 0x000), 0x00000140, cmd(13), 0x04400580,
        cmd(8, 0x000), 0x00000280, cmd(6), save_area,
    };
    const auto hle = [&] {
        std::memset(rdram() + save_area, 0xEE, save_area_size);
        EXPECT_TRUE(test_support::run_audio_list(rdram(), skf::hle_audio_microcode, list, game));
        return std::vector<uint8_t>(rdram() + save_area, rdram() + save_area + 0x280);
    }();
    std::memset(rdram() + save_area, 0xEE, save_area_size);
    ASSERT_TRUE(test_support::run_audio_list(rdram(), aspMain, list, game));
    const std::vector<uint8_t> asp(rdram() + save_area, rdram() + save_area + 0x280);
    EXPECT_EQ(hle, asp);
}

}  // namespace
