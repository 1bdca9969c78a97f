// Video modes, blanking, the framebuffer clears and the reset reaction.

#include <gtest/gtest.h>

#include "boot_fixture.hpp"
#include "game/video.hpp"
#include "hostos/vi.hpp"

namespace {

using namespace game;
using boot_test::mode_word;
using portrt::read_u16;
using portrt::read_u32;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

// Fixture with a fresh boot copy in guest memory. The VI state belongs to the host layer and not
// to the harness, so it has to be reset separately or a mode from an earlier test would still be
// pending.
class Video : public ::testing::Test {
protected:
    Video() {
        boot_test::boot_rom().load_boot_copy(h.rdram());
        hostos::reset_vi_state();
    }
    void set_tv(uint32_t t) { write_u32(h.rdram(), tv_type::address, t); }
    uint32_t word(uint32_t a) const { return read_u32(h.rdram(), a); }
    test_support::GuestHarness h;
};

// A request just raises a flag, and video_set_mode does the work and lowers it. On NTSC the words
// of field 0 are patched and those of field 1 keep their boot values, on MPAL both fields are
// patched, and on PAL no mode reaches the VI. The MPAL origin of 800 is one line of 400 pixels at
// two bytes each.
TEST_F(Video, AModeChangeIsAppliedOncePerRequest) {
    const uint32_t ntsc = video_data::vi_modes[tv_type::ntsc], mpal = video_data::vi_modes[tv_type::mpal];
    const struct {
        uint32_t tv;
        uint32_t vi_record;  // 0: no mode handed to the VI
        struct Field {
            uint32_t offset, value;
        } patched[6];
    } cases[] = {
        {tv_type::ntsc, ntsc,
         {{vi_mode::width, boot_test::video_words::ntsc_width},
          {vi_mode::x_scale, boot_test::video_words::x_scale},
          {vi_mode::field0_origin, boot_test::video_words::ntsc_origin},
          {vi_mode::field0_y_scale, boot_test::video_words::ntsc_y_scale},
          {vi_mode::field1_origin, mode_word(ntsc, vi_mode::field1_origin / 4)},
          {vi_mode::field1_y_scale, mode_word(ntsc, vi_mode::field1_y_scale / 4)}}},
        {tv_type::mpal, mpal,
         {{vi_mode::width, 400},
          {vi_mode::x_scale, 0x280},
          {vi_mode::field0_origin, 800},
          {vi_mode::field1_origin, 800},
          {vi_mode::field0_y_scale, 0x50A},
          {vi_mode::field1_y_scale, 0x50A}}},
        {tv_type::pal, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tv);
        // Applying a mode patches the records in guest memory, so each pass starts from a fresh
        // copy.
        boot_test::boot_rom().load_boot_copy(h.rdram());
        hostos::reset_vi_state();
        set_tv(c.tv);
        h.call(func_8006110C, 400u, 300u);
        EXPECT_EQ(word(video_globals::mode_pending), 1u);
        h.call(video_set_mode);

        // The flag drops and the initial record is copied on PAL too, although no mode is handed
        // on there.
        EXPECT_EQ(word(video_globals::mode_pending), 0u);
        for (uint32_t k = 0; k < vi_mode::size / 4; ++k) {  // the initial record, handed on by value
            EXPECT_EQ(word(video_globals::last_mode_copy + 4 * k), mode_word(video_data::initial_modes[c.tv], k));
        }
        const hostos::ViState vi = hostos::vi_pending_state();
        if (c.vi_record == 0) {
            EXPECT_EQ(vi.mode, nullptr);
            // PAL leaves no record to compare, and the address 0 must not be used as one.
            continue;
        }
        EXPECT_EQ(vi.mode, portrt::guest_ptr(h.rdram(), c.vi_record));
        for (const auto& f : c.patched) EXPECT_EQ(word(c.vi_record + f.offset), f.value) << f.offset;
        EXPECT_EQ(word(c.vi_record + vi_mode::field0_v_start), mode_word(c.vi_record, vi_mode::field0_v_start / 4));
        // The record's control word, then gamma off and the dither filter on.
        const uint32_t control = mode_word(c.vi_record, 1);
        // The mask also drops bits 0x100 and 0x200. A control word of 0x318, for example, would
        // become 0x10 and then 0x10010.
        EXPECT_EQ(vi.control, (control & ~0x8u & ~0x10300u) | 0x10000u);
    }

    // Nothing pending: no runtime call and no patch.
    hostos::reset_vi_state();
    // The last pass left the flag at 0. The odd width would be overwritten if the call patched the
    // record again.
    write_u32(h.rdram(), ntsc + vi_mode::width, 0x1234);
    set_tv(tv_type::ntsc);
    h.call(video_set_mode);
    EXPECT_EQ(hostos::vi_pending_state().mode, nullptr);
    EXPECT_EQ(hostos::vi_pending_state().control, 0u);
    EXPECT_EQ(word(ntsc + vi_mode::width), 0x1234u);
    // This call takes no size and raises the flag again, so the next video_set_mode would apply a
    // mode.
    h.call(func_80061124);
    EXPECT_EQ(word(video_globals::mode_pending), 1u);
}

// The low byte must be exactly 1 to blank: 0x101 does, while 2 and 0x100 do not. Blanking writes 0
// to the record's x scale, and any other value writes the normal scale back.
TEST_F(Video, BlankingTakesTheLowByte) {
    const struct {
        uint32_t tv, argument;
        bool blanked;
    } cases[] = {{tv_type::ntsc, 1, true},  {tv_type::ntsc, 0x101, true}, {tv_type::ntsc, 2, false},
                 {tv_type::ntsc, 0, false}, {tv_type::mpal, 1, true},     {tv_type::mpal, 0x100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tv " << c.tv << " a0 " << c.argument);
        const uint32_t x_scale = video_data::vi_modes[c.tv] + vi_mode::x_scale;
        // 0x77 is neither of the two expected results, so a call that wrote nothing would fail on
        // NTSC and MPAL. On PAL it must survive.
        write_u32(h.rdram(), x_scale, 0x77);
        set_tv(c.tv);
        h.call(video_set_blank, c.argument);
        EXPECT_EQ(word(x_scale), c.blanked ? 0u : boot_test::video_words::x_scale);
    }
    // PAL: nothing.
    set_tv(tv_type::pal);
    write_u32(h.rdram(), video_data::vi_modes[tv_type::pal] + vi_mode::x_scale, 0x77);
    h.call(video_set_blank, 1u);
    EXPECT_EQ(word(video_data::vi_modes[tv_type::pal] + vi_mode::x_scale), 0x77u);
}

// The pixel count is a 32-bit product. 0x10000 x 0x10000 wraps to 0, and 0xFFFFFFFF x 5 wraps to
// 0xFFFFFFFB, which is -5 as a signed number; both clear nothing.
TEST_F(Video, FramebuffersClearWidthTimesHeightPixelsOfBoth) {
    const struct {
        uint32_t width, height, pixels;
    } cases[] = {{400, 300, 120000}, {3, 2, 6}, {0, 300, 0}, {0xFFFFFFFF, 5, 0}, {0x10000, 0x10000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Both framebuffers and one pixel on each side are set.
        for (uint32_t a = framebuffer::address[0] - 2; a < framebuffer::address[1] + framebuffer::bytes + 2; a += 2) {
            write_u16(h.rdram(), a, 0xFFFF);
        }
        h.call(framebuffers_clear, c.width, c.height);
        for (uint32_t f = 0; f < 2; ++f) {
            const uint32_t base = framebuffer::address[f];
            uint32_t cleared = 0;
            // Counts zero pixels over the whole buffer, so clearing too many shows as well as
            // clearing too few.
            for (uint32_t p = 0; p < framebuffer::bytes / 2; ++p) cleared += read_u16(h.rdram(), base + 2 * p) == 0;
            EXPECT_EQ(cleared, c.pixels);
            // With a count of 0 the index would wrap and point to the pixel just before the
            // buffer, which must stay set.
            if (c.pixels > 0) {
                EXPECT_EQ(read_u16(h.rdram(), base + 2 * (c.pixels - 1)), 0u);
            }
        }
        // The guard pixels below the first buffer and above the second catch a clear that runs
        // over either end.
        EXPECT_EQ(read_u16(h.rdram(), framebuffer::address[0] - 2), 0xFFFFu);
        EXPECT_EQ(read_u16(h.rdram(), framebuffer::address[1] + framebuffer::bytes), 0xFFFFu);
    }
}

TEST_F(Video, TheResetSaveKeepsAndRestoresTheViFields) {
    const uint32_t ntsc = video_data::vi_modes[tv_type::ntsc];
    set_tv(tv_type::ntsc);

    // A warm reset at boot: the reset type returns to 0 and the save still runs.
    write_u32(h.rdram(), reset_type_address, 1);
    h.call(func_800611E0);
    EXPECT_EQ(word(reset_type_address), 0u);
    for (uint32_t k = 0; k < 8; ++k) {
        // The save area holds eight words in the order of video_reset_save::fields, not in the
        // order of the mode record.
        EXPECT_EQ(word(video_reset_save::address + 4 * k), mode_word(ntsc, video_reset_save::fields[k] / 4)) << k;
    }

    // After the reset button the fields come back, and the picture goes black.
    for (uint32_t k = 0; k < 8; ++k) write_u32(h.rdram(), ntsc + video_reset_save::fields[k], 0xDEAD0000 + k);
    write_u8(h.rdram(), reset_flag_address, 1);
    h.call(reset_request_handler);
    for (uint32_t k = 0; k < 8; ++k) {
        // The x scale is the exception: the picture is blanked after the restore, which leaves 0
        // there and not the saved value.
        const uint32_t expected = video_reset_save::fields[k] == vi_mode::x_scale
                                      ? 0u
                                      : mode_word(ntsc, video_reset_save::fields[k] / 4);
        EXPECT_EQ(word(ntsc + video_reset_save::fields[k]), expected) << k;
    }

    // Without the flag the handler saves the current fields.
    write_u8(h.rdram(), reset_flag_address, 0);
    write_u32(h.rdram(), ntsc + vi_mode::width, 0x222);
    h.call(reset_request_handler);
    // The new width appears in the first saved word, so the earlier save has been replaced. The
    // PAL step below depends on this 0x222.
    EXPECT_EQ(word(video_reset_save::address), 0x222u);

    // PAL restores into the copy of the last requested record.
    set_tv(tv_type::pal);
    write_u8(h.rdram(), reset_flag_address, 1);
    h.call(func_800614A8);
    // The value saved from the NTSC record lands in the copy, since the save area is the same for
    // each TV type.
    EXPECT_EQ(word(video_globals::last_mode_copy + vi_mode::width), 0x222u);
}

}  // namespace
