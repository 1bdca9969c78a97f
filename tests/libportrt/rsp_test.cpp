/*
 * Checks the RSP lookup tables and the runner that starts a microcode function for a guest task.
 * The tables are compared with their rules entry by entry and with a few values worked out by
 * hand. For the runner, the fixture writes a task record and a data image into guest memory, a
 * provider hands out a recording function, and the tests look at what that function received, what
 * DMEM holds afterwards and what was printed on failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "hostos/os_task.hpp"
#include "portrt/memory.hpp"
#include "portrt/rsp.hpp"
#include "support/guest_space.hpp"

using namespace portrt;

namespace {

// The inverse-square-root rule, stepped through exactly as it reads.
uint16_t inverse_sqrt_by_search(uint32_t i) {
    // Odd entries halve the operand. For i = 2, a is 514 and the search stops at b = 185002; b >>
    // 1 is 0x16955, and the cast drops the leading one to leave 0x6955.
    const uint64_t a = (i | 0x200) >> (i & 1);
    uint64_t b = uint64_t{1} << 17;
    while (a * (b + 1) * (b + 1) < (uint64_t{1} << 44)) ++b;
    return static_cast<uint16_t>(b >> 1);
}

TEST(RspTables, FollowTheirRules) {
    rsp_init();
    // Entry 0 is the exception: the rule would give 0x20000, whose low 16 bits are zero, so the
    // table holds 0xFFFF instead and the loop starts at 1.
    EXPECT_EQ(rsp_reciprocal_table[0], 0xFFFF);
    for (uint32_t i = 1; i < rsp_table_size; ++i) {
        // For i = 1: 2^34 / 513 is 33489023, plus one and shifted right by 8 gives 0x1FF00, kept
        // as 0xFF00.
        ASSERT_EQ(rsp_reciprocal_table[i], static_cast<uint16_t>((((uint64_t{1} << 34) / (512 + i)) + 1) >> 8)) << i;
    }
    for (uint32_t i = 0; i < rsp_table_size; ++i) ASSERT_EQ(rsp_inverse_sqrt_table[i], inverse_sqrt_by_search(i)) << i;

    // Values worked out by hand. Entries keep the 16 bits below an implicit
    // leading one: entry 0 of the inverse square root is sqrt(2) - 1 = 0x6A09.
    const struct {
        uint32_t i;
        uint16_t reciprocal, inverse_sqrt;
    } spots[] = {
        {1, 0xFF00, 0xFFFF},   {2, 0xFE01, 0x6955},   {3, 0xFD04, 0xFF00},   {255, 0x55C7, 0xA297},
        {256, 0x5555, 0x279A}, {510, 0x0080, 0x0040}, {511, 0x0040, 0x6A64},
    };
    for (const auto& s : spots) {
        EXPECT_EQ(rsp_reciprocal_table[s.i], s.reciprocal) << s.i;
        EXPECT_EQ(rsp_inverse_sqrt_table[s.i], s.inverse_sqrt) << s.i;
    }
    EXPECT_EQ(rsp_inverse_sqrt_table[0], 0x6A09);
}

// ---- The task runner ---------------------------------------------------------

constexpr uint32_t task_address = 0x80100000;
constexpr uint32_t ucode_text = 0x80180000;
constexpr uint32_t ucode_data = 0x80190004;  // not 8-aligned: the runner aligns it down
constexpr uint32_t data_image = 0x80190000;

struct Seen {
    uint8_t* rdram = nullptr;
    uint32_t text = 0;
    uint32_t calls = 0;
    int32_t result = rsp_exit_completed;
};
// Shared because the microcode is a plain function pointer and can carry no state. SetUp resets
// it, and a test sets result to choose the exit reason.
Seen g_seen;

int32_t recording_ucode(uint8_t* rdram, uint32_t text) {
    g_seen.rdram = rdram;
    g_seen.text = text;
    ++g_seen.calls;
    return g_seen.result;
}

RspMicrocodeFunction provide_recording(const hostos::OSTask*) { return recording_ucode; }
RspMicrocodeFunction provide_none(const hostos::OSTask*) { return nullptr; }

// DMEM byte a, through the same swizzle as guest memory.
uint8_t dmem_byte(uint32_t a) { return dmem[a ^ 3]; }

class RspRunner : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = Seen{};
        rdram_ = space_.rdram();
        // Gives each byte of the record its own value, so a shifted or short copy shows. The three
        // fields the runner needs are written over this afterwards.
        for (uint32_t k = 0; k < sizeof(hostos::OSTask); ++k) write_u8(rdram_, task_address + k, static_cast<uint8_t>(0xC0 + k));
        write_u32(rdram_, task_address + hostos::task_type_offset, hostos::task_type_audio);
        write_u32(rdram_, task_address + hostos::task_microcode_offset, ucode_text);
        write_u32(rdram_, task_address + hostos::task_microcode_data_offset, ucode_data);
        // Runs on past 0xF80, so a copy that went too far would replace the 0xEE filler there.
        // Starting from the unaligned pointer would show as well: byte 0 is 1, byte 4 is 29.
        for (uint32_t k = 0; k < 0x1000; ++k) write_u8(rdram_, data_image + k, static_cast<uint8_t>(k * 7 + 1));
        std::memset(dmem, 0xEE, dmem_size);
    }
    const hostos::OSTask* task() const { return reinterpret_cast<const hostos::OSTask*>(guest_ptr(rdram_, task_address)); }

    test_support::GuestSpace space_;
    uint8_t* rdram_ = nullptr;
};

TEST_F(RspRunner, FillsDmemAndCallsTheMicrocodeWithItsTextAddress) {
    set_rsp_microcode_provider(provide_recording);
    EXPECT_TRUE(run_rsp_task(rdram_, task()));
    EXPECT_EQ(g_seen.calls, 1u);
    EXPECT_EQ(g_seen.rdram, rdram_);
    EXPECT_EQ(g_seen.text, ucode_text);
    // The data image from its aligned address fills bytes 0-0xF7F, byte for byte.
    for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 0x123u, 0xF7Fu}) {
        EXPECT_EQ(dmem_byte(k), read_u8(rdram_, data_image + k)) << k;
    }
    // 0xF80-0xFBF keep what they held.
    for (uint32_t k : {0xF80u, 0xF9Du, 0xFBFu}) EXPECT_EQ(dmem_byte(k), 0xEE) << k;
    // The task record sits at 0xFC0-0xFFF, so its data pointer is at 0xFF0.
    for (uint32_t k = 0; k < sizeof(hostos::OSTask); ++k) {
        EXPECT_EQ(dmem_byte(dmem_task_offset + k), read_u8(rdram_, task_address + k)) << k;
    }
    uint32_t type;
    // A plain host read works because the swizzle keeps each aligned word in host order. Only
    // single bytes need the ^ 3.
    std::memcpy(&type, dmem + dmem_task_offset, 4);
    EXPECT_EQ(type, hostos::task_type_audio);
}

TEST_F(RspRunner, ReportsAMissingOrFailingMicrocode) {
    // A missing function and a bad exit reason both make run_rsp_task return false, and only the
    // message tells them apart. The 2 in the texts is the audio task type from the record.
    const struct {
        RspMicrocodeProvider provider;
        int32_t result;
        const char* text;
    } cases[] = {
        {provide_none, rsp_exit_completed, "No registered RSP ucode for 2 (returned `nullptr`)\n"},
        {provide_recording, 3, "RSP ucode 2 exited unexpectedly. exit_reason: 3\n"},
        {provide_recording, -5, "RSP ucode 2 exited unexpectedly. exit_reason: -5\n"},
    };
    for (const auto& c : cases) {
        g_seen.result = c.result;
        set_rsp_microcode_provider(c.provider);
        testing::internal::CaptureStderr();
        const bool ok = run_rsp_task(rdram_, task());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(err, c.text);
    }
    // Without any provider the task has no microcode either.
    set_rsp_microcode_provider(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run_rsp_task(rdram_, task()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 2 (returned `nullptr`)\n");
}

}  // namespace
