/*
 * Runs the pak header check, the serial request packers and a few small helpers on a booted guest,
 * and compares the guest memory they leave with bytes built on the host. The fixture loads a
 * reference block and a type table as game data and routes the shared pak replacement to a
 * scripted fake, which it finds through a global pointer. The header tests alter the fake's
 * cartridge or results and then call the check on buffers filled with a marker, so a field that
 * was not written can be told from one that was. The packer and helper tests do not use the fake:
 * they place input at fixed guest addresses and read back the block or the returned value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "game/kit.hpp"
#include "game/si_internals.hpp"
#include "game/si_manager.hpp"
#include "portrt/replacements.hpp"
#include "support/function_patch.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

using namespace game;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;

namespace {

// The areas lie 0x100 apart, so the 104-byte record and the 80-byte header buffer cannot overlap.
constexpr uint32_t record = 0x80500000, header = 0x80500100, status = 0x80500200;

std::vector<uint8_t> guest_bytes(const uint8_t* rdram, uint32_t addr, std::size_t n) {
    std::vector<uint8_t> out(n);
    portrt::copy_from_guest(rdram, addr, out.data(), n);
    return out;
}

// A pak that answers with scripted results and a cartridge header.
struct FakePak {
    std::vector<uint32_t> status_results;  // one per status query, then 0
    uint8_t status_byte = 0;
    uint32_t power_result = 0, read_result = 0;
    std::vector<uint8_t> cartridge = std::vector<uint8_t>(0x200);
    int status_calls = 0, power_calls = 0, read_calls = 0;
};
// The patched function is a plain function without a context argument, so it reaches the current
// fake through this pointer, which must be set before a pak call is made.
FakePak* g_pak = nullptr;

void pak_status(uint8_t* rdram, portrt::RegisterContext* ctx) {
    FakePak& p = *g_pak;
    const std::size_t k = static_cast<std::size_t>(p.status_calls++);
    const uint32_t r = k < p.status_results.size() ? p.status_results[k] : 0;
    // The status byte is stored only with a zero result; a failing query leaves the guest's byte
    // as it was.
    if (r == 0) portrt::write_u8(rdram, portrt::arg_u32(ctx, 1), p.status_byte);
    portrt::set_result(ctx, r);
}
void pak_power(uint8_t*, portrt::RegisterContext* ctx) {
    ++g_pak->power_calls;
    portrt::set_result(ctx, g_pak->power_result);
}
void pak_read(uint8_t* rdram, portrt::RegisterContext* ctx) {
    ++g_pak->read_calls;
    const uint32_t address = portrt::arg_u32(ctx, 1), buffer = portrt::arg_u32(ctx, 2), size = portrt::arg_u32(ctx, 3);
    // The guest's address indexes the cartridge directly with no range check, so address + size
    // must stay within 0x200; the header read ends at 0x100 + 80 = 0x150. The bytes are copied
    // even when read_result reports a failure, so the check has to go by the result and not by the
    // buffer.
    portrt::copy_to_guest(rdram, buffer, g_pak->cartridge.data() + address, size);
    portrt::set_result(ctx, g_pak->read_result);
}
void answer_one(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, 1); }

// The game reaches every pak call through the one shared replacement; the
// fake tells them apart by their arguments: a status query passes the guest
// address of its result byte, power-on passes 1, a read a cartridge address.
void pak_call(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t a1 = portrt::arg_u32(ctx, 1);
    // The order matters: guest addresses are tested first, then the value 1, and whatever is left
    // counts as a cartridge address.
    if (a1 >= 0x80000000u) pak_status(rdram, ctx);
    else if (a1 == 1) pak_power(rdram, ctx);
    else pak_read(rdram, ctx);
}

class SerialInternals : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        // The reference block and the type table, as game data.
        for (uint32_t i = 0; i < 48; ++i) rom.u8(pak_header::reference + i, static_cast<uint8_t>(0xC0 + i));
        for (uint32_t i = 0; i < 20; ++i) rom.u8(pak_header::type_table + i, static_cast<uint8_t>(100 + i));
        rom.load_boot_copy(h.rdram());
        g_pak = &pak;
        pak_patch.emplace(portrt::pak_stub_portrt, pak_call);
        // A valid header: the reference block at 0x104, a sum that checks, type 3, size 5.
        for (uint32_t i = 0; i < 48; ++i) pak.cartridge[0x104 + i] = static_cast<uint8_t>(0xC0 + i);
        pak.cartridge[0x147] = 3;
        pak.cartridge[0x149] = 5;
        uint8_t sum = 0;
        for (uint32_t a = 0x134; a < 0x14D; ++a) sum = static_cast<uint8_t>(sum + pak.cartridge[a]);
        // Chosen so that the bytes 0x134 to 0x14D plus 25 add up to 0 modulo 256. With type 3,
        // size 5 and zeros elsewhere the sum is 8, so this byte is -(33), or 0xDF.
        pak.cartridge[0x14D] = static_cast<uint8_t>(-(sum + 25));
    }
    // Refills both buffers with 0xEE before the call, so a word the check skips reads back as
    // 0xEEEEEEEE. The status byte is left to the caller.
    uint32_t check() {
        portrt::fill_guest(h.rdram(), header, 0xEE, 80);
        portrt::fill_guest(h.rdram(), record, 0xEE, 104);
        return h.call(pak_header_check, record, header, status).v0;
    }
    test_support::GuestHarness h;
    test_support::RomFixture rom;
    FakePak pak;
    // Optional because the patch is made in SetUp, after the sections are booted. As the last
    // member it is destroyed first, while the pak still exists.
    std::optional<test_support::FunctionPatch> pak_patch;
};

TEST_F(SerialInternals, HeaderCheckOfAnAbsentPakTouchesNothing) {
    const test_support::FunctionPatch absent(portrt::pak_stub_portrt, answer_one);
    portrt::write_u8(h.rdram(), status, 0x42);
    EXPECT_EQ(check(), 1u);
    EXPECT_EQ(read_u8(h.rdram(), status), 0x42u);
    EXPECT_EQ(guest_bytes(h.rdram(), header, 80), std::vector<uint8_t>(80, 0xEE));
    EXPECT_EQ(guest_bytes(h.rdram(), record, 104), std::vector<uint8_t>(104, 0xEE));
}

TEST_F(SerialInternals, HeaderCheckOfAValidCartridge) {
    pak.status_byte = 0;  // powered off: switched on first
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(pak.power_calls, 1);
    EXPECT_EQ(pak.read_calls, 1);
    EXPECT_EQ(guest_bytes(h.rdram(), header, 80),
              std::vector<uint8_t>(pak.cartridge.begin() + 0x100, pak.cartridge.begin() + 0x150));
    EXPECT_EQ(read_u32(h.rdram(), record + 0x4C), 103u);
    EXPECT_EQ(read_u32(h.rdram(), record + 0x50), 5u);

    // The table has 20 entries, 0 to 19, so 20 is the first type outside it.
    pak.cartridge[0x147] = 20;  // beyond the table: only the size is taken
    // Raising the type from 3 to 20 adds 17 to the sum; taking 17 off the checksum byte keeps the
    // header valid.
    pak.cartridge[0x14D] = static_cast<uint8_t>(pak.cartridge[0x14D] - 17);
    pak.status_byte = 1;
    pak.power_calls = 0;
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(pak.power_calls, 0);
    EXPECT_EQ(read_u32(h.rdram(), record + 0x4C), 0xEEEEEEEEu);
    EXPECT_EQ(read_u32(h.rdram(), record + 0x50), 5u);
}

TEST_F(SerialInternals, HeaderCheckFailures) {
    struct Case {
        const char* what;
        std::vector<uint32_t> statuses;
        uint32_t power, read;
        int corrupt;  // 0 none, 1 reference block, 2 sum
        uint32_t result;
    };
    // Result 13 on the first status query is retried once: 13 then 0 succeeds, 13 twice gives 4,
    // and 13 after an earlier 0 gives 4 as well. Other errors come back unchanged. The status byte
    // stays 0 here, so the power-on step is reached.
    const Case cases[] = {
        {"changed twice", {13, 13}, 0, 0, 0, 4},
        {"changed once", {13}, 0, 0, 0, 0},
        {"status error", {7}, 0, 0, 0, 7},
        {"power fails", {}, 9, 0, 0, 9},
        {"read fails", {}, 0, 2, 0, 2},
        {"changed after the read", {0, 13}, 0, 0, 0, 4},
        {"wrong reference block", {}, 0, 0, 1, 4},
        {"bad sum", {}, 0, 0, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePak fresh = pak;
        fresh.status_results = c.statuses;
        fresh.power_result = c.power;
        fresh.read_result = c.read;
        // 0x120 lies in the reference block (0x104 to 0x133) but outside the summed range, and
        // 0x140 the other way round, so each flip breaks one test alone.
        if (c.corrupt == 1) fresh.cartridge[0x120] ^= 1;
        if (c.corrupt == 2) fresh.cartridge[0x140] ^= 1;
        g_pak = &fresh;
        EXPECT_EQ(check(), c.result);
        if (c.result != 0) {
            EXPECT_EQ(read_u32(h.rdram(), record + 0x50), 0xEEEEEEEEu);
        }
        // The copy dies at the end of this pass, so the pointer must go back to the fixture's pak.
        g_pak = &pak;
    }
}

TEST_F(SerialInternals, RequestPackers) {
    uint8_t* rdram = h.rdram();
    portrt::fill_guest(rdram, 0x8012CD00, 0x77, 0x40);
    // The controller count sits just past the 64-byte block, which ends at 0x8012CD3F.
    portrt::write_u8(rdram, 0x8012CD41, 4);
    h.call(pif_pack_controller_read);
    std::vector<uint8_t> block;
    // One 8-byte request per controller: a pad byte, 1 byte to send, 4 to receive, command 1, and
    // room for the reply. Four take 32 bytes, then 0xFE ends the list and zeros fill up to the
    // control word at 0x3C.
    for (int c = 0; c < 4; ++c) block.insert(block.end(), {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    block.push_back(0xFE);
    block.resize(0x3C, 0);
    EXPECT_EQ(guest_bytes(rdram, 0x8012CD00, 0x3C), block);
    EXPECT_EQ(read_u32(rdram, 0x8012CD3C), 1u);

    portrt::write_u8(rdram, 0x8012CD41, 200);  // no more requests than the block holds
    h.call(pif_pack_controller_read);
    EXPECT_EQ(read_u32(rdram, 0x8012CD3C), 1u);
    // 200 requests of 8 bytes would run over this count byte, so finding it intact shows that the
    // packer stopped in time.
    EXPECT_EQ(read_u8(rdram, 0x8012CD41), 200u);

    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    portrt::copy_to_guest(rdram, 0x80500000, data, 8);
    portrt::fill_guest(rdram, 0x8012CE90, 0x77, 0x40);
    h.call(pif_pack_eeprom_write, 0x1A5u, 0x80500000u);
    // Four zeros skip the controller channels. Then come 10 bytes to send, 1 to receive, command 5
    // and the block number cut to its low byte: 0x1A5 becomes 0xA5.
    EXPECT_EQ(guest_bytes(rdram, 0x8012CE90, 17),
              (std::vector<uint8_t>{0, 0, 0, 0, 0x0A, 0x01, 0x05, 0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 0xFE}));
    EXPECT_EQ(read_u32(rdram, 0x8012CECC), 1u);
    portrt::fill_guest(rdram, 0x8012CE90, 0x77, 0x40);
    h.call(pif_pack_eeprom_read, 3u);
    // The eight reply bytes keep the 0x77 fill: the read packer leaves them unwritten and puts the
    // end mark after them, at offset 16.
    EXPECT_EQ(guest_bytes(rdram, 0x8012CE90, 17),
              (std::vector<uint8_t>{0, 0, 0, 0, 0x02, 0x08, 0x04, 3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0xFE}));
    EXPECT_EQ(read_u32(rdram, 0x8012CECC), 1u);
}

void to_physical_double(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, portrt::arg_u32(ctx, 0) & 0x1FFFFFFF); }

TEST_F(SerialInternals, ChecksumsTaskCopyAndRemainder) {
    uint8_t* rdram = h.rdram();
    for (uint32_t i = 0; i < 16; ++i) portrt::write_u16(rdram, 0x80500000 + 2 * i, static_cast<uint16_t>(0x1111 * i + 7));
    EXPECT_EQ(h.call(pak_id_checksum, 0x80500000u, 0x80500100u, 0x80500102u).v0, 0u);
    uint16_t sum = 0, comp = 0;
    // Sixteen halfwords were written but 14 are summed; the last two must not count.
    for (uint32_t i = 0; i < 14; ++i) {
        sum = static_cast<uint16_t>(sum + 0x1111 * i + 7);
        comp = static_cast<uint16_t>(comp + static_cast<uint16_t>(~(0x1111 * i + 7)));
    }
    EXPECT_EQ(read_u16(rdram, 0x80500100), sum);
    EXPECT_EQ(read_u16(rdram, 0x80500102), comp);

    for (uint32_t i = 0; i < 600; ++i) portrt::write_u8(rdram, 0x80500200 + i, 0xFF);
    // 600 * 255 = 153000 exceeds 16 bits and wraps to 21928. A zero or negative count gives 0.
    EXPECT_EQ(h.call(byte_sum16, 0x80500200u, 600u).v0, (600u * 255) & 0xFFFF);
    EXPECT_EQ(h.call(byte_sum16, 0x80500200u, 0u).v0, 0u);
    EXPECT_EQ(h.call(byte_sum16, 0x80500200u, static_cast<uint32_t>(-5)).v0, 0u);

    const test_support::FunctionPatch to_physical(portrt::virtual_to_physical_portrt, to_physical_double);
    for (uint32_t off = 0; off < 64; off += 4) portrt::write_u32(rdram, 0x80500300 + off, 0x80100000 + off);
    portrt::write_u32(rdram, 0x80500300 + 0x18, 0);
    EXPECT_EQ(h.call(sp_task_to_physical, 0x80500300u).v0, 0x8012CF10u);
    for (uint32_t off = 0; off < 64; off += 4) {
        // Six pointer words lose their segment bits, such as 0x80100010 to 0x00100010 at offset
        // 0x10. The zero at 0x18 stays zero, and the other words are copied unchanged.
        const bool converted = off == 0x10 || off == 0x20 || off == 0x28 || off == 0x2C || off == 0x30 || off == 0x38;
        const uint32_t expected = off == 0x18 ? 0 : converted ? 0x00100000 + off : 0x80100000 + off;
        EXPECT_EQ(read_u32(rdram, 0x8012CF10 + off), expected) << off;
    }

    struct Div {
        uint64_t a, b, r;
    };
    // The cases cover a small remainder, a divisor wider than 32 bits, the largest dividend
    // (remainder 1) and a zero divisor, which returns the dividend.
    for (const Div d : {Div{10, 3, 1}, Div{0x100000005ULL, 0x100000000ULL, 5}, Div{~0ULL, 7, ~0ULL % 7}, Div{9, 0, 9}}) {
        const uint64_t r = h.call(func_800B75C0, d.a, d.b).v0v1();
        EXPECT_EQ(r & 0xFFFFFFFF, d.r & 0xFFFFFFFF);
        EXPECT_EQ(r >> 32, d.r >> 32);
    }
    rom.u32(0x800DB340, 0xCAFEF00D);
    // SetUp has already copied the image, so the new word reaches guest memory only through a
    // second load.
    rom.load_boot_copy(rdram);
    EXPECT_EQ(h.call(func_800BFD30).v0, 0xCAFEF00Du);
}

}  // namespace
