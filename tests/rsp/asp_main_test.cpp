// aspMain on the test audio microcode: the chunked command loop, the end of
// a list, jumps through the command table and the program cache.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "portrt/memory.hpp"
#include "portrt/rsp.hpp"
#include "rsp/asp_main.hpp"
#include "rsp/executor.hpp"
#include "support/audio_task.hpp"
#include "support/guest_space.hpp"
#include "support/test_microcode.hpp"

namespace {

using test_support::AudioTaskLayout;

uint32_t w0(uint32_t op, uint32_t low24 = 0) { return (op << 24) | (low24 & 0xFFFFFF); }
uint8_t dmem_byte(uint32_t a) { return portrt::dmem[(a & 0xFFF) ^ 3]; }
uint32_t dmem_word(uint32_t a) {
    uint32_t v;
    std::memcpy(&v, portrt::dmem + a, 4);
    return v;
}

class AspMain : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& u = test_support::test_audio_microcode();
        test_support::write_microcode(rdram(), at_, u.text, u.data);
    }
    uint8_t* rdram() const { return space_.rdram(); }

    test_support::GuestSpace space_;
    AudioTaskLayout at_;
};

constexpr uint32_t out_addr = 0x80300000;

TEST_F(AspMain, FortyOneCommandsComeInChunksOf320And8Bytes) {
    for (uint32_t k = 0; k < 64; ++k) portrt::write_u32(rdram(), 0x80200000 + 4 * k, 0xA0000000 + k);
    std::vector<uint32_t> list = {w0(7), 0x00000000, w0(8, 0), 0x00000040};  // SEGMENT 0 = 0; BUFFERS count 0x40
    list.push_back(w0(4));                     // LOAD from 0x200000 into offset 0
    list.push_back(0x00200000);
    while (list.size() < 2 * 40) {             // NOOPs up to command 40
        list.push_back(w0(0));
        list.push_back(0);
    }
    list.push_back(w0(6));                     // the 41st command, alone in the second chunk: SAVE
    list.push_back(out_addr & 0xFFFFFF);
    ASSERT_EQ(list.size(), 82u);
    ASSERT_TRUE(test_support::run_audio_list(rdram(), aspMain, list, at_));

    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(portrt::read_u32(rdram(), out_addr + 4 * k), 0xA0000000 + k) << k;
    // The second fetch brought 8 bytes: the rest of the chunk area still holds
    // the first chunk's second command.
    EXPECT_EQ(dmem_word(0x380), w0(6));
    EXPECT_EQ(dmem_word(0x388), w0(8, 0));
    EXPECT_EQ(dmem_word(0x38C), 0x00000040u);
}

TEST_F(AspMain, DataSizeZeroRunsNothing) {
    std::memset(portrt::dmem, 0, sizeof portrt::dmem);
    const std::vector<uint32_t> list = {w0(8, 0), 0x00000010, w0(6), out_addr & 0xFFFFFF};
    portrt::write_u32(rdram(), out_addr, 0x5A5A5A5A);
    ASSERT_TRUE(test_support::run_audio_list_sized(rdram(), aspMain, list, 0, at_));
    EXPECT_EQ(portrt::read_u32(rdram(), out_addr), 0x5A5A5A5Au);
    EXPECT_EQ(dmem_byte(0x380), 0);  // no chunk fetched
}

TEST_F(AspMain, AnOpcodeBeyondTheTableEndsTheTaskWithExitThree) {
    const std::vector<uint32_t> list = {w0(16), 0};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(test_support::run_audio_list(rdram(), aspMain, list, at_));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Entry 16 is the first word of the ones vector: 0x0001.
    EXPECT_EQ(out.rfind("Unhandled jump target 0x0001 in microcode aspMain, coming from [aspMain:", 0), 0u) << out;
    EXPECT_NE(out.find("Register dump: r0  = 00000000"), std::string::npos);
    EXPECT_EQ(err, "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");
}

// A text that never finishes (a jump to itself) ends its task after the fixed
// instruction budget, as a failed task, instead of holding the SP Task Thread.
TEST_F(AspMain, AnEndlessTextEndsTheTaskAfterItsBudget) {
    const std::vector<uint32_t> endless = {0x08000400, 0x00000000};  // j 0x1000; nop
    test_support::write_microcode(rdram(), at_, endless, test_support::test_audio_microcode().data);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(test_support::run_audio_list(rdram(), aspMain, {w0(0), 0}, at_));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Microcode aspMain carried out " + std::to_string(portrt::rsp::instruction_budget) +
                       " instructions without finishing\n");
    EXPECT_EQ(err, "RSP ucode 2 exited unexpectedly. exit_reason: 4\n");
}

TEST_F(AspMain, TextIsDecodedOncePerContent) {
    const auto& u = test_support::test_audio_microcode();
    const uint32_t text = at_.text & 0xFFFFFF;
    const uint32_t size = static_cast<uint32_t>(4 * u.text.size());
    const auto first = portrt::rsp::asp_program(rdram(), text, size);
    EXPECT_EQ(portrt::rsp::asp_program(rdram(), text, size), first);
    EXPECT_EQ(first->text, u.text);
    EXPECT_TRUE(first->code[u.text.size()].op == portrt::rsp::Op::sll);  // zero words past the text

    // The same words elsewhere are the same program; a changed word is not.
    test_support::AudioTaskLayout moved;
    moved.text = 0x80130000;
    test_support::write_microcode(rdram(), moved, u.text, u.data);
    EXPECT_EQ(portrt::rsp::asp_program(rdram(), moved.text & 0xFFFFFF, size), first);
    portrt::write_u32(rdram(), moved.text + 4, u.text[1] ^ 0x00010000);
    const auto changed = portrt::rsp::asp_program(rdram(), moved.text & 0xFFFFFF, size);
    EXPECT_NE(changed, first);
    EXPECT_EQ(portrt::rsp::asp_program(rdram(), text, size), first);  // still cached

    // The command table's entries and every JAL return are known targets.
    std::memcpy(portrt::dmem, rdram() + (at_.data & 0xFFFFFF), 0xF80);
    const auto targets = portrt::rsp::asp_known_targets(*first, portrt::dmem);
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t entry = (u.data[0x10 + 2 * k] << 8) | u.data[0x11 + 2 * k];
        EXPECT_TRUE(targets.test((entry - 0x1000) / 4)) << k;
    }
    for (uint32_t k = 0; k < u.text.size(); ++k) {
        if ((u.text[k] >> 26) == 3) {
            EXPECT_TRUE(targets.test(k + 2)) << k;
        }
    }
    EXPECT_TRUE(targets.test((0x1E24 - 0x1000) / 4));
}

}  // namespace
