// The game's own audio code: sound-data readers and the unpacker, the music
// player's songs, commands and tick, the effect player's banks, plays and
// tick, the audio manager's frames and the audio set-up's effect sets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/audio_lib.hpp"
#include "game/error_report.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/rom_archive.hpp"
#include "../game_threads.hpp"
#include "hostos/audio.hpp"
#include "hostos/messages.hpp"
#include "portrt/rom.hpp"
#include "support/function_patch.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"
#include "support/sound_files.hpp"

using namespace game;
namespace ga = game::game_audio;
namespace am = game::audio_manager;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using test_support::EventWriter;
using test_support::SoundEvent;

namespace {

// The tests lay their guest blocks at fixed offsets from this address: +0x2000 the unpacker's
// state, +0x3000 the synthesizer set-up, +0x3100 the audio manager's set-up, +0x3200 a synthesizer
// client and +0x3300 a received message. A new block must keep clear of those used in the same
// test.
constexpr uint32_t scratch = test_support::GuestHarness::scratch;

// Shared between the test bodies and the doubles below. backlog_bytes runs the other way from the
// lists: the test sets it and length_double reports it to the game.
struct Recorded {
    std::vector<std::pair<uint32_t, uint32_t>> buffers;  // audio_set_next_buffer
    uint32_t backlog_bytes = 0;
    std::vector<std::string> fatal;
    std::vector<std::pair<uint32_t, int32_t>> starts;  // alSynthStartVoiceFull: wave, time
};
// The doubles are plain functions that can capture nothing, so they reach the test's data through
// this one static object. SetUp assigns a fresh value, which keeps one test's records out of the
// next.
Recorded& rec() {
    static Recorded r;
    return r;
}
void next_buffer_double(uint8_t*, portrt::RegisterContext* ctx) {
    rec().buffers.emplace_back(portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1));
}
void length_double(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, rec().backlog_bytes); }
// Copies the message out of guest memory, stopping at the terminator or after 64 characters so
// that a bad pointer cannot run on. It returns to its caller, so the game code carries on after
// the report and the test can look at what it did next.
void fatal_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    std::string text;
    for (uint32_t a = portrt::arg_u32(ctx, 0); read_u8(rdram, a) != 0 && text.size() < 64; ++a) {
        text.push_back(static_cast<char>(read_u8(rdram, a)));
    }
    rec().fatal.push_back(text);
}
// Answers with the rate it was asked for, so the frame sizes follow from exactly 36000 and not
// from a rate rounded by the hardware.
void frequency_double(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, portrt::arg_u32(ctx, 0)); }
// Guest records hold addresses, not host pointers. The idle client is registered under this
// address so that the synthesizer can find it through the client record.
constexpr uint32_t idle_client_vram = 0x80001010;
// A synthesizer client returns the microseconds until its next call. One second is far longer than
// a frame of at most 704 samples at 36000 Hz, about 20 ms, so the client keeps frames going
// without asking for any sound.
void idle_client(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, 1000000); }

// Base fixture with guest memory and a synthetic ROM. A test first plants its archives and tables
// in `rom`, then calls boot(), and then open_library() if it needs the synthesizer. Anything
// planted after boot() would be missing from the boot copy in guest memory.
class GameAudio : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        rec() = Recorded{};
        // Registers are 64 bits wide and hold 32-bit addresses sign-extended, so the stack pointer
        // has to be stored in that form.
        h.ctx()->gpr[portrt::reg::sp] = portrt::sign_extend32(0x80340000);
        test_support::plant_audio_game_data(rom);
        // Message texts that the game code passes to its error report. The overrun test compares
        // the recorded text with the first one.
        rom.string(0x800DF59C, "overrun");
        rom.string(0x800DF470, "heap short");
    }
    // Copies the ROM's boot part into guest memory, makes the image readable as the cartridge and
    // sets up the game heap. It is kept out of SetUp because tests add to the ROM first.
    void boot() {
        rom.load_boot_copy(h.rdram());
        portrt::set_rom_contents(rom.image());
        h.call(heap_init, game_heap_start, game_heap_size);
    }
    // The synthesizer with the game's set-up (reverb kind as given) from the arena.
    void open_library(uint8_t kind = 1) {
        // The arena is initialised first because the library takes its memory from it, through the
        // pointer stored at +0x14 of the set-up.
        h.call(alArenaInit, audio_data::game_arena, audio_data::game_arena_memory, audio_data::game_arena_bytes);
        const uint32_t s = scratch + 0x3000;
        // Clears all nine words of the set-up, so the fields not written below are zero and not
        // left over from earlier use of the scratch area.
        for (uint32_t k = 0; k < 36; k += 4) put(s + k, 0);
        put(s + 0x04, 48);
        put(s + 0x08, 96);
        put(s + 0x10, ga::fetch_setup_vram);
        put(s + 0x14, audio_data::game_arena);
        put(s + 0x18, 36000);
        portrt::write_u8(h.rdram(), s + 0x1C, kind);
        h.call(alLibOpen, audio_data::game_driver, s);
    }
    void put(uint32_t a, uint32_t v) { portrt::write_u32(h.rdram(), a, v); }
    uint32_t u32(uint32_t a) { return read_u32(h.rdram(), a); }
    void bytes(uint32_t a, const std::vector<uint8_t>& b) {
        for (std::size_t k = 0; k < b.size(); ++k) portrt::write_u8(h.rdram(), a + static_cast<uint32_t>(k), b[k]);
    }
    // The number of messages waiting in a guest queue, read without taking any of them.
    int32_t valid(uint32_t queue) { return hostos::MessageQueueRecord(h.rdram(), queue).valid(); }

    test_support::GuestHarness h;
    test_support::RomFixture rom{0x800000};
};

// ---------------------------------------------------------------------------
// Readers and unpacker.

TEST_F(GameAudio, ReadersTakeSingleBytesInTheirOrder) {
    boot();
    // The 16-bit reader sign-extends: bytes 00 80 make 0x8000 and come back as 0xFFFF8000, while
    // FF 7F stays 32767. The two 32-bit cases read the same four bytes, so only the byte order can
    // make their results differ.
    const struct {
        std::vector<uint8_t> data;
        portrt::GuestFunction* reader;
        uint32_t expected;
    } cases[] = {
        {{0x00, 0x80}, snd_read_le16, 0xFFFF8000u},
        {{0xFF, 0x7F}, snd_read_le16, 32767u},
        {{0x01, 0x02, 0x03, 0x84}, snd_read_le32, 0x84030201u},
        {{0x01, 0x02, 0x03, 0x84}, snd_read_be32, 0x01020384u},
    };
    for (const auto& c : cases) {
        // The odd address matters because a MIPS halfword or word load needs alignment; sound data
        // has no such guarantee, so the readers have to work byte by byte.
        for (uint32_t at : {scratch, scratch + 0x101}) {  // aligned and odd
            bytes(at, c.data);
            EXPECT_EQ(h.call(c.reader, at).v0, c.expected) << std::hex << at;
        }
    }
}

TEST_F(GameAudio, UnpackerStartsFromItsWindowPatternAndCopiesWhatItJustWrote) {
    boot();
    const uint32_t st = scratch + 0x2000, src = scratch;
    const UnpackState s{h.rdram(), st};
    // A copy of 3 from window index 0, then a literal run of 3, then a copy
    // that starts one behind the write position: a run of one value.
    bytes(src, {0x10, 0x00, 0x02, 0xA1, 0xB2, 0xC3, 0x20, 0x05});
    // The eight bytes are three tokens. 10 00 copies 3 bytes from window index 0, 02 announces 3
    // literal bytes, and 20 05 copies 4 bytes from index 5. Opening must fill the window first,
    // since the first copy reads bytes that no token has written.
    h.call(snd_unpack_open, src, st);
    // The probes sit on the edges of the starting pattern: a rising ramp up to 255, a falling ramp
    // up to 511, then from 512 to 1535 each value four times. Index 516 therefore holds (516 -
    // 512) / 4 = 1.
    const std::pair<uint32_t, uint8_t> window[] = {{0, 0},     {255, 255}, {256, 255}, {511, 0},  {512, 0},
                                                   {515, 0},   {516, 1},   {1535, 255}, {1536, 0}, {4095, 0xFF}};
    for (auto [i, v] : window) EXPECT_EQ(read_u8(h.rdram(), st + 4 + i), v) << i;
    std::vector<uint32_t> out;
    for (int k = 0; k < 6; ++k) out.push_back(h.call(snd_unpack_byte, st).v0);
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 1, 2, 0xA1, 0xB2, 0xC3}));
    // Two bytes for the copy token, one for the literal count and three literals make 6 bytes
    // read. The last token is untouched until the next byte is asked for.
    EXPECT_EQ(s.read_offset(), 6u);
    // Six bytes are out, so index 5 holds the C3 written last. Each copied byte lands where the
    // next one is read, which turns the copy into a run of C3; copying the four bytes as one block
    // would read old window contents instead.
    for (int k = 0; k < 4; ++k) out.push_back(h.call(snd_unpack_byte, st).v0);
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + 6, out.end()), (std::vector<uint32_t>{0xC3, 0xC3, 0xC3, 0xC3}));
    // Six bytes plus the run of four. Mode 0 shows that the last token is used up, so another call
    // would start by reading a new token.
    EXPECT_EQ(s.write_position(), 10u);
    EXPECT_EQ(s.mode(), 0u);
}

// ---------------------------------------------------------------------------
// Pitch, volume curve and tempo.

TEST_F(GameAudio, PitchConversionsAndTheEffectVolumeCurve) {
    boot();
    // The pitch comes from a division by the note value, so note 0 needs its own answer. The two
    // converters differ at the top: 0x9000 is silent for effects but still a pitch for music.
    EXPECT_EQ(h.call(music_note_pitch, 0u).f0, 0.0f);
    EXPECT_EQ(h.call(sfx_note_pitch, 0x9000u).f0, 0.0f);
    EXPECT_NE(h.call(music_note_pitch, 0x9000u).f0, 0.0f);
    // The division is done in integers first: 14318184 / 4096 gives 3495 with the fraction
    // dropped. The casts and the order of the remaining steps matter too, since the results are
    // compared for exact equality.
    const float expected = static_cast<float>(
        (test_support::audio_game_data::k1 / static_cast<double>(static_cast<float>(14318184u / 4096u))) *
        test_support::audio_game_data::k2 / test_support::audio_game_data::k3);
    EXPECT_EQ(h.call(music_note_pitch, 4096u).f0, expected);
    EXPECT_EQ(h.call(sfx_note_pitch, 4096u).f0, expected);

    // The curve follows the square root of the velocity: entry v is the volume times sqrt(v /
    // 256), rounded down. For 0x7000 = 28672, entry 1 is 28672 / 16 = 1792 and entry 255 is 28615.
    h.call(sfx_set_volume, 0x7000u);
    EXPECT_EQ(read_u16(h.rdram(), ga::volume_curve), 0u);
    EXPECT_EQ(read_u16(h.rdram(), ga::volume_curve + 2), 1792u);
    EXPECT_EQ(read_u16(h.rdram(), ga::volume_curve + 2 * 255), 28615u);
    // A volume above 0x7FFF is held at 0x7FFF, the largest positive 16-bit value; stored as it is,
    // 0x9000 would read as negative.
    h.call(sfx_set_volume, 0x9000u);
    EXPECT_EQ(read_u16(h.rdram(), ga::effect_volume), 0x7FFFu);
}

// ---------------------------------------------------------------------------
// The audio manager.

TEST_F(GameAudio, ManagerSizesItsFramesAndSendsOneTaskPerFrame) {
    boot();
    test_support::FunctionPatches patches;
    // The host's audio output is replaced before the manager is created, so the test decides the
    // backlog and sees each buffer handed on.
    patches.add(hostos::audio_set_next_buffer_portrt, next_buffer_double);
    patches.add(hostos::audio_get_length_portrt, length_double);
    patches.add(hostos::audio_set_frequency_portrt, frequency_double);
    portrt::set_function_at_vram(idle_client_vram, idle_client);
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        // The scheduler's command queue, where the tasks go.
        const uint32_t sched_queue = 0x8010BBA0 + 0x78;
        // No scheduler runs in this test. The queue is made by hand at the address the manager
        // sends to, and tasks stay in it until the test takes them out.
        portrt::call(rdram, ctx, hostos::create_message_queue_portrt, sched_queue, 0x8010BBA0 + 0x90, 8u);
        portrt::call(rdram, ctx, alArenaInit, audio_data::game_arena, audio_data::game_arena_memory,
                     audio_data::game_arena_bytes);
        const uint32_t s = scratch + 0x3000, m = scratch + 0x3100;
        for (uint32_t k = 0; k < 36; k += 4) portrt::write_u32(rdram, s + k, 0);
        portrt::write_u32(rdram, s + 0x04, 48);
        portrt::write_u32(rdram, s + 0x08, 96);
        portrt::write_u32(rdram, s + 0x14, audio_data::game_arena);
        portrt::write_u32(rdram, m, 36000);
        portrt::write_u32(rdram, m + 4, 1);
        portrt::write_u32(rdram, m + 8, 5120);
        portrt::call(rdram, ctx, audio_manager_create, s, 12u, m);
        // At 60 frames a second 36000 Hz needs 600 samples, rounded up to a multiple of 16 for the
        // nominal 608. The smallest frame is 16 below that and the largest 96 above it, so all
        // three stay multiples of 16.
        EXPECT_EQ(read_u32(rdram, am::smallest_frame), 592u);
        EXPECT_EQ(read_u32(rdram, am::nominal_frame), 608u);
        EXPECT_EQ(read_u32(rdram, am::largest_frame), 704u);
        // The set-up left these two words zero. Creating the manager fills in the sample-fetch
        // callback and the rate that the output reported.
        EXPECT_EQ(read_u32(rdram, s + 0x10), ga::fetch_setup_vram);
        EXPECT_EQ(read_u32(rdram, s + 0x18), 36000u);
        const AudioArena arena{rdram, audio_data::game_arena};
        EXPECT_EQ(arena.cursor() - arena.base(), 178560u);  // effect kind 0: no reverb
        EXPECT_EQ(read_u32(rdram, am::task_queue), sched_queue);

        // A client so that frames have commands.
        const uint32_t client = scratch + 0x3200;
        for (uint32_t k = 0; k < 20; k += 4) portrt::write_u32(rdram, client + k, 0);
        portrt::write_u32(rdram, client + 8, idle_client_vram);
        portrt::call(rdram, ctx, alSynthAttachClient, audio_data::game_driver, client);

        // Three frame slots but only two command lists: slots go round in threes here while the
        // lists alternate, so the two are indexed separately below.
        const uint32_t slots[3] = {read_u32(rdram, am::slots), read_u32(rdram, am::slots + 4),
                                   read_u32(rdram, am::slots + 8)};
        const uint32_t lists[2] = {read_u32(rdram, am::lists), read_u32(rdram, am::lists + 4)};
        for (uint32_t k = 0; k < 3; ++k) {
            // Each slot carries its own done message: the kind 2 at +0x70 and a pointer back to
            // the slot at +0x74. The receiver of the message can find the finished frame from it
            // alone.
            EXPECT_EQ(read_u16(rdram, slots[k] + 0x70), 2u);
            EXPECT_EQ(read_u32(rdram, slots[k] + 0x74), slots[k]);
        }
        // The frame shrinks as the output falls behind. With no backlog it is the full 704
        // samples; 800 bytes are 200 samples of 4 bytes, which already brings it down to the lower
        // limit of 592. The huge last backlog shows that the limit holds and the count does not go
        // negative.
        const struct {
            uint32_t backlog_bytes, previous;
            int16_t samples;
        } frames[] = {{0, 0, 704}, {800, slots[0], 592}, {0x10000, slots[1], 592}};
        for (uint32_t f = 0; f < 3; ++f) {
            rec().backlog_bytes = frames[f].backlog_bytes;
            const uint32_t slot = slots[f];
            // The second argument is the slot of the frame before, whose samples are handed to the
            // output during this call. Zero means there is no such frame.
            EXPECT_EQ(portrt::call(rdram, ctx, audio_frame_submit, slot, frames[f].previous).v0, 1u);
            EXPECT_EQ(portrt::read_s16(rdram, slot + 4), frames[f].samples) << f;
            EXPECT_EQ(read_u32(rdram, am::frame_counter), f + 1);
            // The task word for word at its offsets.
            const uint32_t t = slot + 8;
            EXPECT_EQ(read_u32(rdram, t + 0x00), 0u);
            EXPECT_EQ(read_u32(rdram, t + 0x08), 2u);
            EXPECT_EQ(read_u32(rdram, t + 0x50), am::done_queue);
            EXPECT_EQ(read_u32(rdram, t + 0x54), slot + 0x70);
            const uint32_t header[][2] = {{0x00, 2},          {0x04, 0},          {0x08, 0x800C3310}, {0x0C, 0xD0},
                                          {0x10, 0x800C4770}, {0x18, 0x800E1C50}, {0x1C, 2048},       {0x20, 0},
                                          {0x28, 0},          {0x2C, 0},          {0x30, lists[f % 2]}, {0x38, 0},
                                          {0x3C, 0}};
            // The microcode task header starts at +0x10 inside the scheduler's task. Its data
            // pointer at +0x30 takes list 0, 1 and then 0 again over the three frames.
            for (auto [off, v] : header) EXPECT_EQ(read_u32(rdram, t + 0x10 + off), v) << f << " +" << off;
            const uint32_t size = read_u32(rdram, t + 0x10 + 0x34);
            EXPECT_GT(size, 0u);
            // Audio commands are 8 bytes each, so a size that is no multiple of 8 would mean a
            // cut-off command.
            EXPECT_EQ(size % 8, 0u);
            uint32_t sent = 0;
            // A receive that does not wait, so a missing task fails the test instead of hanging
            // it. Taking the task out each time also keeps the next frame's check from seeing an
            // old one.
            EXPECT_EQ(portrt::call(rdram, ctx, hostos::receive_message_portrt, sched_queue, scratch + 0x3300, 0).v0, 0u);
            sent = read_u32(rdram, scratch + 0x3300);
            EXPECT_EQ(sent, t);
        }
        // The first frame hands nothing on; then each hands the one before.
        ASSERT_EQ(rec().buffers.size(), 2u);
        // Lengths are in bytes, with 4 bytes for each stereo sample of two 16-bit halves: 704
        // samples make 2816 bytes. Three submits give two buffers, each with the length of the
        // frame it belongs to.
        EXPECT_EQ(rec().buffers[0], std::make_pair(read_u32(rdram, slots[0]), 704u * 4));
        EXPECT_EQ(rec().buffers[1], std::make_pair(read_u32(rdram, slots[1]), 592u * 4));
    });
}

TEST_F(GameAudio, SampleFetchWidensBytesAndNeverPassesTheArea) {
    boot();
    const uint32_t base = 0x80500000;
    put(am::expansion_base, base);
    put(am::expansion_cursor, base);
    // The source has to lie between the bounds tried below. The expansion area is at 0x80500000,
    // above the 4 MiB, so widened data cannot overwrite the source.
    const uint32_t src = 0x80300000;  // inside the console's 4 MiB
    bytes(src, {0x01, 0x80, 0x7F, 0xFF});
    // Outside RDRAM's cached window: passed through.
    for (uint32_t a : {0x80000000u, 0x80400000u, 0x00100000u}) EXPECT_EQ(h.call(audio_sample_fetch, a, 4u, 0u).v0, a);
    // The result is a physical address: 0x80500000 comes back as 0x00500000. Even a request for
    // one byte takes 32 bytes of the area, room for 16 widened samples.
    EXPECT_EQ(h.call(audio_sample_fetch, src, 1u, 0u).v0, base & 0x1FFFFFFF);
    EXPECT_EQ(u32(am::expansion_cursor), base + 32);
    // Each signed byte becomes the high byte of a 16-bit sample: 0x80 is -128 and turns into
    // -0x8000, 0xFF is -1 and turns into -0x0100.
    const int16_t widened[] = {0x0100, -0x8000, 0x7F00, -0x0100};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(portrt::read_s16(h.rdram(), base + 2 * k), widened[k]);
    // A request larger than the rest of the area expands only what fits.
    put(am::expansion_cursor, base + 65424);  // 111 bytes left: 48 samples fit
    // A guard pattern right behind the last usable byte. With 111 bytes left, 48 samples take 96;
    // the next step of 16 samples would need 128 and run into the guard.
    portrt::fill_guest(h.rdram(), base + 65535, 0xEE, 64);
    h.call(audio_sample_fetch, src, 200u, 0u);
    EXPECT_EQ(u32(am::expansion_cursor), base + 65424 + 96);
    for (uint32_t k = 0; k < 64; ++k) EXPECT_EQ(read_u8(h.rdram(), base + 65535 + k), 0xEEu) << k;
    // 65,536 or more is not expanded: the cursor comes back unconverted.
    put(am::expansion_cursor, base);
    // In steps of 16 samples, 65,530 becomes 65,536 and is refused. The result still has its 0x8
    // prefix, unlike the physical address returned after an expansion, and the cursor has not
    // moved.
    EXPECT_EQ(h.call(audio_sample_fetch, src, 65530u, 0u).v0, base);
    EXPECT_EQ(u32(am::expansion_cursor), base);
    // The library asks this callback for its fetch function, so the answer is a guest address and
    // not a host pointer.
    EXPECT_EQ(h.call(audio_fetch_setup, 0u).v0, ga::sample_fetch_vram);
}

// ---------------------------------------------------------------------------
// Songs.

class Songs : public GameAudio {
protected:
    static constexpr uint32_t player = ga::music_player;
    void SetUp() override {
        GameAudio::SetUp();
        // The patches live in the fixture, so the cartridge doubles stay in place for the whole
        // test, including the threads it starts.
        patches = game_test::install_cart_doubles();
    }
    // Loads a song file at `file` into the music player, as the audio set-up does.
    void load(uint8_t* rdram, portrt::RegisterContext* ctx, const std::vector<uint8_t>& song) {
        const uint32_t file = 0x80600000;
        for (std::size_t k = 0; k < song.size(); ++k) portrt::write_u8(rdram, file + static_cast<uint32_t>(k), song[k]);
        // With 1 as the last argument the parse also creates the players' message queues, which
        // later commands and ticks need.
        portrt::call(rdram, ctx, music_song_parse, player, file, 0x1234u, 1u);
        MusicPlayer p{rdram, player};
        // Parsing only lays the song out; samples are fetched by repeated load steps. Clearing the
        // flag first makes the loop below run until the loader itself reports ready.
        p.set_ready(0);
        while (p.ready() == 0) portrt::call(rdram, ctx, music_sample_load_step, player);
    }
    // Needs the heap from boot() and the library from open_library(), and has to run before
    // load(), which places the stream and samples in the song area allocated here.
    void set_up_player(uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        portrt::call(rdram, ctx, music_player_init, player, ga::music_samples, ga::music_voices, 16u, 0x7FFFu, 1u);
        MusicPlayer{rdram, player}.set_song_area(portrt::call(rdram, ctx, heap_alloc, MusicPlayer::song_area_bytes).v0);
    }
    test_support::FunctionPatches patches;
};

TEST_F(Songs, ParseReservesTheStreamAndEachSampleAndBuildsTheirTables) {
    const std::vector<int16_t> wide(40, 0x1234);
    std::vector<int8_t> narrow(30, 0x10);
    // The fade behind an unlooped 8-bit sample starts from its last value, so that value is made
    // different from the rest to show where the fade begins.
    narrow.back() = 0x40;
    const std::vector<uint8_t> stream = test_support::LzStream{}.literals(std::vector<uint8_t>(20, 0x80)).bytes();
    rom.u32(ga::octave_table, 0);
    test_support::place_sound_archives(
        rom, {}, {test_support::samples16(wide), test_support::samples8(narrow)});
    boot();
    open_library();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        set_up_player(rdram, ctx);
        const std::vector<uint8_t> song =
            test_support::song_file(2, {{40, 4, 20, 0x5, 0}, {30, 0, 0, 0, 1}}, 20, stream);
        // The third argument comes back as the result. This call is made before load() writes the
        // song to that address, so the layout checks below rest on the second parse.
        EXPECT_EQ(portrt::call(rdram, ctx, music_song_parse, player, 0x80600000u, 0x1234u, 1u).v0, 0x1234u);
        load(rdram, ctx, song);
        const MusicPlayer p{rdram, player};
        const uint32_t area = p.song_area();
        // The stream is reserved with 4 spare bytes, rounded up to 16.
        const uint32_t stream_reserve = (static_cast<uint32_t>(stream.size()) + 4 + 15) & ~15u;
        // Each sample gets at least 32 bytes behind it, rounded up to 16: 80 bytes reserve 112 and
        // 30 bytes reserve 64. The guard and the fade tail are written into that room, so a
        // smaller reserve would let them spill into the next sample.
        const uint32_t r0 = (2 * 40 + 47) & ~15u, r1 = (30 + 47) & ~15u;
        EXPECT_EQ(p.stream(), area);
        EXPECT_EQ(read_u32(rdram, player + 0x420), stream.size());
        EXPECT_EQ(read_u32(rdram, player + 0x450), 20u);
        EXPECT_EQ(p.area_cursor(), area + stream_reserve + r0 + r1);
        EXPECT_EQ(read_u32(rdram, ga::song_area_used), stream_reserve + r0 + r1);
        EXPECT_EQ(p.voice_count(), 2);
        EXPECT_EQ(p.ready(), 1u);
        EXPECT_EQ(p.loading(), 0u);
        // Slot 0: looped 16-bit with its guard; slot 1: 8-bit with its fade tail.
        const uint32_t t = ga::music_samples;
        const uint32_t w0 = t, w1 = t + 20;
        EXPECT_EQ(read_u32(rdram, w0), area + stream_reserve);
        EXPECT_EQ(read_u32(rdram, w0 + 4), 80u);
        EXPECT_EQ(read_u8(rdram, w0 + 8), wave_kind::ram16);
        EXPECT_EQ(read_u8(rdram, w0 + 9), 255u);
        EXPECT_EQ(read_u32(rdram, w0 + 12), t + 0x948);
        EXPECT_EQ(read_u32(rdram, t + 0x948), 4u);
        EXPECT_EQ(read_u32(rdram, t + 0x948 + 4), 20u);
        // A loop count of all ones makes the synthesizer repeat the loop without end.
        EXPECT_EQ(read_u32(rdram, t + 0x948 + 8), 0xFFFFFFFFu);
        EXPECT_EQ(read_u32(rdram, t + 0x738), 4u);
        EXPECT_EQ(read_u32(rdram, t + 0x840), 20u);
        // Sample 25 lies behind the loop end at 20, in the guard that lets the synthesizer read
        // past the end without hearing foreign data.
        EXPECT_EQ(read_u16(rdram, read_u32(rdram, w0) + 2 * 25), 0x1234u);
        const uint32_t s1 = read_u32(rdram, w1);
        EXPECT_EQ(s1, area + stream_reserve + r0);
        EXPECT_EQ(read_u32(rdram, w1 + 4), 30u);
        EXPECT_EQ(read_u8(rdram, w1 + 8), wave_kind::bytes8);
        EXPECT_EQ(read_u32(rdram, w1 + 12), 0u);
        EXPECT_EQ(read_u32(rdram, t + 0x528 + 4), s1);
        EXPECT_EQ(read_u32(rdram, t + 0x630 + 4), 30u);
        // Sixteen bytes fall by 4 each from the last sample: 64, 60, and so on down to 4. Ending
        // the sample at its full value would be heard as a click.
        for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(read_u8(rdram, s1 + 30 + k), static_cast<uint8_t>(0x40 - 4 * k)) << k;
        // Every voice back at slot 0, centred and silent.
        for (uint32_t v = 0; v < 16; ++v) {
            const PlayerVoice voice{rdram, ga::music_voices + 44 * v};
            EXPECT_EQ(voice.wave(), t);
            EXPECT_EQ(voice.pan(), 64u);
            EXPECT_EQ(voice.pitch(), 1.0f);
        }
        // The queues exist after a mode-1 parse.
        EXPECT_EQ(hostos::MessageQueueRecord(rdram, ga::effect_commands).messages(), ga::music_command_messages);
        EXPECT_EQ(hostos::MessageQueueRecord(rdram, ga::unused_queue).messages(), ga::reply_messages);
    });
}

TEST_F(Songs, TicksPlayTheEventsAtTheSongsTempo) {
    test_support::place_sound_archives(rom, {}, {test_support::samples8(std::vector<int8_t>(64, 1))});
    boot();
    open_library();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        set_up_player(rdram, ctx);
        // Tick 1: voice 0 0x43 (note, trigger, extension: tempo 125), voice 1 skips five slots.
        // Ticks 2-4: the five skipped slots, then voice 1 0x22 (velocity 255, trigger).
        EventWriter ev;
        // Every tick gives each voice one slot. The skip byte uses up the slot that reads it and
        // then idles five more, so skip(5) covers six slots and skip(0) just one.
        ev.event({.e = 0x43, .note = 4096, .extension = 0x40, .tempo = 125}).skip(5);
        ev.event({.e = 0x22, .velocity = 255}).skip(0).event({.e = 0x01, .extension = 0x40, .tempo = 100});
        const std::vector<uint8_t> stream = test_support::LzStream{}.literals(ev.bytes()).bytes();
        load(rdram, ctx, test_support::song_file(2, {{64, 0, 0, 0, 0}}, 200, stream));
        MusicPlayer p{rdram, player};
        // An odd starting period shows that the value returned by the first tick comes from the
        // song's tempo event. The state is set directly because no start command is sent in this
        // test.
        p.set_period(12345);
        p.set_state(ga::state_playing);
        const PlayerVoice v0{rdram, p.voice(0)};
        // The tick returns the time to the next one in microseconds, 2,500,000 divided by the
        // tempo: 125 gives 20000, and 100 gives 25000 later on.
        EXPECT_EQ(portrt::call(rdram, ctx, music_tick, player).v0, 20000u);
        EXPECT_EQ(v0.active(), 1u);
        EXPECT_EQ(v0.pitch(), portrt::call(rdram, ctx, music_note_pitch, 4096u).f0);
        EXPECT_EQ(p.skip(), 5u);
        // Positions count unpacked bytes: five for voice 0's event and one for the skip.
        EXPECT_EQ(p.position(), 6u);
        portrt::call(rdram, ctx, music_tick, player);
        portrt::call(rdram, ctx, music_tick, player);
        // Two voices over two ticks use four of the five idle slots. No byte is read meanwhile, so
        // the position stays at 6.
        EXPECT_EQ(p.skip(), 1u);
        EXPECT_EQ(p.position(), 6u);
        const PlayerVoice v1{rdram, p.voice(1)};
        portrt::call(rdram, ctx, music_tick, player);  // the last skipped slot, then voice 1: 0x22
        EXPECT_EQ(p.position(), 8u);
        EXPECT_EQ(v1.velocity(), 255);
        // Velocity goes through the same square-root curve as the effects: 32767 times sqrt(255 /
        // 256), rounded down, is 32702.
        EXPECT_EQ(v1.volume(), 32702);
        EXPECT_EQ(v1.active(), 1u);
        // Voice 0: 0x80 only; voice 1: the extension with tempo 100.
        EXPECT_EQ(portrt::call(rdram, ctx, music_tick, player).v0, 25000u);
        // One byte for voice 0's skip and three for voice 1's tempo event, from position 8 to 12.
        EXPECT_EQ(p.position(), 12u);
    });
}

// Songs the players cannot hold: a data section shorter than its length word
// is an empty stream, instruments past the 64 entries are not loaded, and a
// sample larger than the song area is left out; loading still ends ready.
TEST_F(Songs, WhatDoesNotFitIsLeftOutAndLoadingStillEndsReady) {
    test_support::place_sound_archives(rom, {}, {test_support::samples8(std::vector<int8_t>(32, 3))});
    boot();
    open_library();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        set_up_player(rdram, ctx);
        std::vector<test_support::SoundEntrySpec> instruments(70, {32, 0, 0, 0, 0});
        // As large as the whole area, so it cannot fit once anything else needs room. The entries
        // after it are small, which shows that loading goes on past a sample it had to leave out.
        instruments[1] = {MusicPlayer::song_area_bytes, 0, 0, 0, 0};
        std::vector<uint8_t> song = test_support::song_file(1, instruments, 0, {});
        song[6] = 2;  // data length 2: below the song-length word
        const MusicPlayer p{rdram, player};
        const uint32_t area_end = p.song_area() + MusicPlayer::song_area_bytes;
        load(rdram, ctx, song);
        EXPECT_EQ(p.ready(), 1u);
        EXPECT_EQ(p.song_length(), 0u);
        EXPECT_EQ(read_u32(rdram, player + 0x420), 0u);
        EXPECT_EQ(p.next_instrument(), 64u);
        const SampleTable t{rdram, ga::music_samples};
        EXPECT_NE(t.base(0), 0u);
        EXPECT_EQ(t.base(1), 0u);  // too large for the area
        EXPECT_EQ(read_u32(rdram, t.wave(1)), 0u);
        // The last entry of the table is loaded although entry 1 was not; entries 64 to 69 of the
        // song are ignored.
        EXPECT_NE(t.base(63), 0u);
        EXPECT_EQ(t.base(64), 0u);
        EXPECT_LE(p.area_cursor(), area_end);
        // The heap block behind the area is intact: the heap still serves.
        EXPECT_NE(portrt::call(rdram, ctx, heap_alloc, 64u).v0, 0u);
        // A tempo byte of 0 keeps the period.
        p.set_state(ga::state_playing);
        p.set_period(12345);
        const std::vector<uint8_t> ev = EventWriter{}.event({.e = 0x01, .extension = 0x40, .tempo = 0}).bytes();
        // This song has an empty stream, so the event is put straight into the ring of unpacked
        // bytes. The position, length and voice count have to be set as well, because a length of
        // 0 leaves nothing to play.
        for (std::size_t k = 0; k < ev.size(); ++k) p.set_ring(static_cast<uint32_t>(k), ev[k]);
        p.set_ring_read(0);
        p.set_ring_write(0);
        p.set_position(0);
        p.set_song_length(100);
        p.set_voice_count(1);
        // Dividing by a tempo of 0 is avoided by keeping the old period. The position still moves
        // past all three bytes, so the events after it stay in step.
        EXPECT_EQ(portrt::call(rdram, ctx, music_tick, player).v0, 12345u);
        EXPECT_EQ(p.position(), 3u);
    });
}

TEST_F(Songs, CommandsWaitForTheirReplyAndPlayDoesNothingWhileBusyOrPlaying) {
    boot();
    open_library();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        // Ticks before the queues exist read nothing from a zeroed queue.
        portrt::call(rdram, ctx, music_player_init, player, ga::music_samples, ga::music_voices, 16u, 0x7FFFu, 1u);
        // Without a song the tick answers with 20000, the period of tempo 125.
        EXPECT_EQ(portrt::call(rdram, ctx, music_tick, player).v0, 20000u);
        EXPECT_EQ(read_u8(rdram, player + 0x454), 0u);
        const std::vector<uint8_t> song = test_support::song_file(1, {}, 0, {});
        for (std::size_t k = 0; k < song.size(); ++k) portrt::write_u8(rdram, 0x80600000 + static_cast<uint32_t>(k), song[k]);
        MusicPlayer{rdram, player}.set_song_area(0x80700000);
        // This parse creates the command and reply queues that the rest of the test reads.
        portrt::call(rdram, ctx, music_song_parse, player, 0x80600000u, 0u, 1u);
        MusicPlayer p{rdram, player};
        // Each round tests one reason on its own: first busy but stopped, then idle but playing. A
        // command sent here would also wait for a reply, and none has been queued yet.
        for (uint8_t busy : {1, 0}) {
            p.set_busy(busy);
            p.set_state(busy ? ga::state_stopped : ga::state_playing);
            portrt::call(rdram, ctx, music_play, player);
            EXPECT_EQ(valid(ga::music_commands), 0);
        }
        // A reply waiting already lets the blocking senders return; each sent its command.
        p.set_state(ga::state_stopped);
        // One thread plays both sides here, so nobody could answer while music_play waits. The
        // reply is put in the queue beforehand, and the sender finds it as soon as it waits.
        portrt::call(rdram, ctx, hostos::send_message_portrt, ga::replies, 0u, 0);
        portrt::call(rdram, ctx, music_play, player);
        EXPECT_EQ(valid(ga::music_commands), 1);
        EXPECT_EQ(read_u16(rdram, ga::music_command), ga::command_start);
        EXPECT_EQ(read_u32(rdram, ga::music_command + 4), player);
        // The tick takes the start command, clears its kind and posts a reply. That reply is left
        // in the queue and is the one music_stop uses up below.
        portrt::call(rdram, ctx, music_tick, player);  // replies and plays
        EXPECT_EQ(p.state(), ga::state_playing);
        EXPECT_EQ(valid(ga::replies), 1);
        EXPECT_EQ(read_u16(rdram, ga::music_command), 0u);
        // music_stop always sends and waits, even on a stopped player.
        portrt::call(rdram, ctx, music_stop, player);
        EXPECT_EQ(p.busy(), 0u);
        EXPECT_EQ(valid(ga::music_commands), 1);
        EXPECT_EQ(read_u16(rdram, ga::music_command), ga::command_stop);
        // The reply from the first tick is gone by now, so the single one counted afterwards
        // answers the stop.
        portrt::call(rdram, ctx, music_tick, player);
        EXPECT_EQ(p.state(), ga::state_stopped);
        EXPECT_EQ(valid(ga::replies), 1);
    });
}

// ---------------------------------------------------------------------------
// Effects.

class Effects : public Songs {
protected:
    // Hides the music player's address in the tests of this class only. load() and set_up_player()
    // belong to Songs and still work on the music player when called from here.
    static constexpr uint32_t player = ga::effect_player;
    static constexpr uint32_t set = ga::sfx_set_play, table = 0x800D3B60;
};

TEST_F(Effects, SetsLoadOnceSharingSamplesAndPlaysPickChannelsAndRunScripts) {
    // Bank 0: sample ids 300 and 301; bank 1: 301 again. Its script: 0x2A
    // (velocity, sample entry 0, trigger) then the tempo extension 100.
    const std::vector<uint8_t> script0 =
        EventWriter{}.event({.e = 0x2A, .velocity = 255, .instrument = 1}).event({.e = 0x01, .extension = 0x40, .tempo = 100}).bytes();
    // Sample 301 is in both banks and 300 in the first only, so three entries need just two sample
    // slots.
    const std::vector<uint8_t> bank0 = test_support::bank_file(1, {{16, 0, 0, 0, 300}, {24, 2, 10, 0x4, 301}}, script0);
    const std::vector<uint8_t> skip_script = {0x80};
    const std::vector<uint8_t> bank1 = test_support::bank_file(2, {{24, 2, 10, 0x4, 301}}, skip_script);
    test_support::place_sound_archives(rom, {{}, {}, {}, bank0, bank1}, {});
    // The audio-data entries the ids name.
    std::vector<test_support::RomFixture::ArchiveEntry> audio(302);
    // Samples are looked up by id as the archive index, so the archive needs 302 entries even
    // though only the last two hold data.
    audio[300].data = test_support::samples8(std::vector<int8_t>(16, 5));
    audio[301].data = test_support::samples8(std::vector<int8_t>(24, 7));
    rom.archive(test_support::audio_data_archive_rom, audio);
    // The set has two banks starting at archive entry 3, ids counted from 300 and a block of 0x400
    // bytes for its bank data.
    test_support::plant_sfx_set(rom, set, {table, 2, 3, 300, 0x400});
    // Effect 4 has priority 50 and two parts, one from each bank.
    test_support::plant_effect(rom, table, 4, 50, {0, 1});
    boot();
    open_library();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        test_support::FunctionPatch fatal(fatal_error_report, fatal_double);
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        portrt::call(rdram, ctx, sfx_player_init, player, 0u, 16u);
        // The players' queues (as the start-up's first song parse makes them),
        // with a reply ready for every wait of the load.
        for (const auto& [q, m] : std::vector<std::pair<uint32_t, uint32_t>>{{ga::effect_commands, ga::music_command_messages}, {ga::replies, ga::reply_messages}}) {
            portrt::call(rdram, ctx, hostos::create_message_queue_portrt, q, m, 8u);
        }
        const EffectPlayer e{rdram, player};
        // The map goes from a sample's id, less the set's base id, to its slot; 255 marks a sample
        // that has none yet.
        for (uint32_t s = 0; s < 255; ++s) EXPECT_EQ(e.slot_map(s), 255u);
        auto replies = [&](int n) {
            for (int k = 0; k < n; ++k) portrt::call(rdram, ctx, hostos::send_message_portrt, ga::replies, 0u, 0);
        };
        // Nothing ticks the effect player during the load, so each command it sends must find its
        // answer already waiting. With too few replies the load would block for good.
        replies(4);  // reset: stop and start; stop_all; start at the end
        e.set_state(0);
        portrt::call(rdram, ctx, sfx_set_load, set);
        EXPECT_TRUE(rec().fatal.empty());
        EXPECT_EQ(read_u32(rdram, ga::loaded_set), set);
        EXPECT_EQ(read_u16(rdram, ga::base_id), 300u);
        EXPECT_EQ(e.slots_used(), 2u);
        EXPECT_EQ(e.banks_parsed(), 2u);
        // Ids count from the base: 300 is index 0 and 301 is index 1.
        EXPECT_EQ(e.slot_map(0), 0u);
        EXPECT_EQ(e.slot_map(1), 1u);
        const uint32_t block = SfxSetDesc{rdram, set}.block();
        EXPECT_EQ(e.bank_table(), block);
        const SfxBankRecord r0{rdram, read_u32(rdram, block)}, r1{rdram, read_u32(rdram, block + 4)};
        EXPECT_EQ(r0.addr(), block + 48);
        EXPECT_EQ(r0.kind(), 1u);
        EXPECT_EQ(r0.length(), script0.size());
        EXPECT_EQ(r0.slot(1), 1u);
        EXPECT_EQ(r1.slot(0), 1u);  // the shared sample keeps its one slot
        // The looped 8-bit sample keeps 8 bits with its guard bytes.
        const WaveTable w1{rdram, ga::effect_samples + 20};
        EXPECT_EQ(w1.kind(), wave_kind::bytes8);
        EXPECT_EQ(w1.length(), 24);
        EXPECT_EQ(w1.builder(), 1u);

        // Loading the same set again changes nothing.
        const int32_t replies_before = valid(ga::replies);
        portrt::call(rdram, ctx, sfx_set_load, set);
        EXPECT_EQ((SfxSetDesc{rdram, set}.block()), block);
        EXPECT_EQ(valid(ga::replies), replies_before);

        // Play effect 4: two parts on channels 0 and 1 at priorities 50, 49.
        put(am::frame_counter, 100);
        e.set_state(ga::state_playing);
        const uint32_t first = portrt::call(rdram, ctx, sfx_play, player, set, 4u).v0;
        EXPECT_EQ(first, e.channel(0));
        EXPECT_EQ(e.priority(0), 50u);
        // The second part gets one less in both priority and start stamp. When channels run short
        // it is therefore given up before the first part.
        EXPECT_EQ(e.priority(1), 49u);
        EXPECT_EQ(e.start_stamp(1), 99u);
        EXPECT_EQ((SfxChannel{rdram, e.channel(1)}.flags_link()), e.channel(0) + 4);
        // A channel drives two voices, so the two parts make requests for voices 0 to 3.
        EXPECT_EQ(e.request(0), 2u);
        EXPECT_EQ(e.request(3), 2u);
        // Asking again retriggers instead of taking new channels.
        EXPECT_EQ(portrt::call(rdram, ctx, sfx_play, player, set, 4u).v0, e.channel(0));
        EXPECT_EQ((SfxChannel{rdram, e.channel(0)}.retrigger()), 1u);
        // A third channel with priority 0 is still free, which shows that the second play took
        // nothing new.
        EXPECT_EQ(e.priority(2), 0u);
        // A different set is not played.
        portrt::call(rdram, ctx, sfx_play, player, ga::sfx_set_menu, 4u);
        EXPECT_EQ(e.priority(2), 0u);

        // The tick looks up velocities in the curve, so the volume has to be set first. The period
        // put in below differs from the expected 25000, which must then come from the script's
        // tempo of 100.
        h.call(sfx_set_volume, 0x7000u);
        put(ga::sfx_period, 16667);
        // Tick 1: the requests; channel 0 voice 0 takes 0x2A (velocity through the curve), voice 1 the extension.
        EXPECT_EQ(portrt::call(rdram, ctx, sfx_tick, player).v0, 25000u);
        const PlayerVoice v0{rdram, ga::effect_voices};
        EXPECT_EQ(v0.active(), 1u);
        EXPECT_EQ(v0.volume(), 28615);
        // The script's instrument 1 goes through the bank's own slot list to slot 1, and wave
        // records are 20 bytes apart.
        EXPECT_EQ(v0.wave(), ga::effect_samples + 20);
        EXPECT_EQ(e.entry_number(0), 1u);
    });
}

TEST_F(Effects, PickChannelPrefersFreeThenOldestOfNoHigherPriority) {
    boot();
    const EffectPlayer e{h.rdram(), player};
    e.set_voice_count(16);
    // Eight channels for sixteen voices. Priorities rise from 100 to 107 while stamps fall from 50
    // to 43, so the channel with the highest priority is also the oldest.
    for (uint32_t c = 0; c < 8; ++c) {
        e.set_priority(c, 100 + c);
        e.set_start_stamp(c, 50 - c);
    }
    // No channel has a priority of 50 or lower, so nothing may be taken and the answer is 255.
    // Priority 240 may take any and gets channel 7 with stamp 43; 103 is limited to channels 0 to
    // 3 and gets channel 3 with stamp 47.
    EXPECT_EQ(h.call(sfx_pick_channel, player, 50u).v0, 255u);
    EXPECT_EQ(h.call(sfx_pick_channel, player, 240u).v0, 7u);  // the oldest
    EXPECT_EQ(h.call(sfx_pick_channel, player, 103u).v0, 3u);  // the oldest of 0-3
    // Priority 0 marks a free channel. It is taken even for the lowest request, and although
    // channels 6 and 7 are older.
    e.set_priority(5, 0);
    EXPECT_EQ(h.call(sfx_pick_channel, player, 1u).v0, 5u);
}

TEST_F(Effects, DelayedPlaysWaitTheirTicksAndAFullQueueDropsTheRequest) {
    boot();
    h.call(sfx_queue_clear);
    // One request more than the queue's 16 entries, each with its own effect number and a delay
    // one tick longer than the one before.
    for (uint32_t k = 0; k < 17; ++k) h.call(sfx_play_delayed, player, set, k, 1u + k);
    for (uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(read_u8(h.rdram(), ga::delayed_queue + 12 * k + 8), k);
    }
    EXPECT_NE(read_u8(h.rdram(), ga::delayed_queue + 12 * 16 + 8), 16u);  // past the queue: untouched
    h.call(sfx_queue_tick);  // no set loaded: the first entry is freed without a play
    // Entries are 12 bytes, with the ticks left as a halfword at +10. The first had one tick left
    // and is freed, which 32000 marks; the second goes from 2 to 1 and stays queued.
    EXPECT_EQ(portrt::read_s16(h.rdram(), ga::delayed_queue + 10), 32000);
    EXPECT_EQ(portrt::read_s16(h.rdram(), ga::delayed_queue + 12 + 10), 1);
}

TEST_F(Effects, ABankPastTheSetsBlockStopsWithTheOverrunReport) {
    // The 200 script bytes cannot fit in the 64-byte block given to the set below.
    std::vector<uint8_t> script(200, 0x80);
    test_support::place_sound_archives(rom, {{}, {}, {}, test_support::bank_file(0, {}, script)}, {});
    test_support::plant_sfx_set(rom, set, {table, 1, 3, 0, 64});
    boot();
    open_library();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        test_support::FunctionPatch fatal(fatal_error_report, fatal_double);
        // Stopping and starting the player would wait for replies, and no queues exist in this
        // test. Both are replaced so that the load reaches the bank.
        test_support::FunctionPatch stop(sfx_player_stop_all, [](uint8_t*, portrt::RegisterContext*) {});
        test_support::FunctionPatch start(sfx_player_start, [](uint8_t*, portrt::RegisterContext*) {});
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        portrt::call(rdram, ctx, sfx_player_init, player, 0u, 16u);
        const uint32_t guard = portrt::call(rdram, ctx, heap_alloc, 0x400u).v0;  // lies behind the set's block
        portrt::call(rdram, ctx, heap_free, guard);
        portrt::call(rdram, ctx, sfx_set_load, set);
        EXPECT_EQ(rec().fatal, (std::vector<std::string>{"overrun"}));
        // The script would start at +48 and pass the block's 64 bytes: not copied.
        const uint32_t block = SfxSetDesc{rdram, set}.block();
        EXPECT_LE(read_u32(rdram, ga::set_cursor), block + 64);
        // The 16 bytes that would still have fitted are checked as well: the size is tested before
        // copying, so no part of the script is written.
        for (uint32_t k = 48; k < 64; ++k) EXPECT_NE(read_u8(rdram, block + k), 0x80u) << k;
    });
}

// ---------------------------------------------------------------------------
// Song loading by the set-up.

TEST_F(Songs, LoadSongDoesNothingDuringTheDemonstration) {
    boot();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        // The load would have to stop the old song first. Reaching this double fails the test, so
        // the demonstration check must come before it.
        test_support::FunctionPatch stop(music_stop, [](uint8_t*, portrt::RegisterContext*) { FAIL(); });
        portrt::write_u8(rdram, ga::screen_state, ga::screen_demo);
        // A known pattern over the whole player record makes a write to any of its words visible,
        // even one that stores zero.
        portrt::fill_guest(rdram, player, 0x5A, MusicPlayer::record_size);
        portrt::call(rdram, ctx, music_load_song, 3u, player, 1u);
        for (uint32_t k = 0; k < MusicPlayer::record_size; k += 4) ASSERT_EQ(read_u32(rdram, player + k), 0x5A5A5A5Au);
    });
}

}  // namespace
