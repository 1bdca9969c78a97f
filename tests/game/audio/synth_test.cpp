/*
 * Checks the synthesizer that mixes voices into audio command lists: how it lays out its arena,
 * hands out hard voices, queues timed events and renders frames. A claim ties a caller's voice to
 * a hard voice, and later posts take an event from a shared pool and queue it at that voice's
 * envelope mixer. Rendering runs the clients that are due, then pulls passes of at most 160
 * samples through fetch, pitch, envelope and the two buses. Times inside the synthesizer count
 * samples, while clients and callers give microseconds. A frame is rendered only when a client is
 * attached, so rendering tests attach one first.
 */
#include <algorithm>

#include "audio_fixture.hpp"

using namespace audio_test;
using namespace game;

namespace {

// The caller-side structures sit at fixed offsets in the records area. Up to 50 voices of 0x40
// bytes are used, which ends at 0xC80, well below the voice setup at 0x2000.
class Synth : public AudioLib {
protected:
    static constexpr uint32_t voices = records;          // 0x40 bytes per SynthVoice
    static constexpr uint32_t voice_setup = records + 0x2000;
    static constexpr uint32_t clients = records + 0x2100;  // 0x20 bytes per client
    static constexpr uint32_t count_word = records + 0x2200;

    uint32_t voice(int i) { return voices + 0x40 * static_cast<uint32_t>(i); }
    // Returns 1 when a hard voice was found and 0 otherwise. The fixed 7 in the setup is there to
    // be found again at offset 0x18 of the claimed voice.
    uint32_t claim(uint32_t v, int16_t priority) {
        put16(voice_setup, static_cast<uint16_t>(priority));
        put16(voice_setup + 2, 7);
        portrt::write_u8(rdram(), voice_setup + 4, 0);
        return h.call(alSynthClaimVoice, driver, v, voice_setup).v0;
    }
    // Holds the hard voice after a successful claim and zero after a failed claim or once the
    // voice has been stolen, so read it before a steal if the address is needed later.
    uint32_t hard_of(uint32_t v) { return u32(v + 0x08); }
    uint32_t env_of(uint32_t hard) { return hard + 0x8C; }
    // Follows the link in the first word of each entry. The limit of 100 lies above the 48 voices
    // and 96 events, so a list that loops ends in a wrong size and not in an endless test.
    std::vector<uint32_t> list_of(uint32_t head) {
        std::vector<uint32_t> out;
        for (uint32_t x = u32(head); x != 0 && out.size() < 100; x = u32(x)) out.push_back(x);
        return out;
    }
    uint32_t pool_size() { return static_cast<uint32_t>(list_of(driver + 0x2C).size()); }
    // The events pending at an envelope mixer, as {type, delta, data, data2}.
    std::vector<std::vector<int32_t>> pending(uint32_t env) {
        std::vector<std::vector<int32_t>> out;
        for (uint32_t e = u32(env + 0x3C); e != 0 && out.size() < 100; e = u32(e)) {
            out.push_back({s16(e + 8), s32(e + 4), s32(e + 0x0C), s32(e + 0x10)});
        }
        return out;
    }
    // The handler is stored before attaching. Attaching sets the due time, so the extra delay can
    // only be added afterwards.
    void attach(int i, int32_t due_after_attach = 0) {
        const uint32_t c = clients + 0x20 * static_cast<uint32_t>(i);
        put(c + 0x08, doubles::client_handler);
        h.call(alSynthAttachClient, driver, c);
        put(c + 0x10, static_cast<uint32_t>(s32(c + 0x10) + due_after_attach));
    }
    uint32_t client(int i) { return clients + 0x20 * static_cast<uint32_t>(i); }
    // Returns the end of the command list; the number of words goes to count_word.
    uint32_t render(int32_t frames, uint32_t out = output) {
        return h.call(alSynthRenderFrame, list, count_word, out, frames).v0;
    }
};

TEST_F(Synth, BuildAtKindZeroTakesExactlyItsBlocks) {
    open_library(0);
    // Output node 32, send block 80, two source arrays of 192, mix bus 32,
    // 48 hard voices of 220 with 176 bytes of node state each, 96 events.
    EXPECT_EQ(u32(arena + 4) - u32(arena), 22224u);
    EXPECT_EQ(u32(audio_data::library_pointer), driver);
}

TEST_F(Synth, BuildLaysOutTheDriverVoicesAndPool) {
    open_library(0);
    const uint32_t base = arena_memory;
    // Each offset is the sum of the blocks before it, so a change in allocation order or size
    // shows here first. The source arrays have one 4-byte pointer for each of the 48 voices.
    const uint32_t out = base, send = base + 32, send_sources = base + 112, mix = base + 304, mix_sources = base + 336;
    const uint32_t hard0 = base + 528;
    EXPECT_EQ(u32(driver + 0x00), 0u);
    EXPECT_EQ(u32(driver + 0x20), 0u);
    EXPECT_EQ(u32(driver + 0x24), doubles::fetch_setup);
    EXPECT_EQ(u32(driver + 0x28), arena);
    EXPECT_EQ(u32(driver + 0x30), mix);
    EXPECT_EQ(u32(driver + 0x34), send);
    EXPECT_EQ(u32(driver + 0x38), out);
    EXPECT_EQ(s32(driver + 0x3C), 48);
    EXPECT_EQ(s32(driver + 0x40), 1);
    EXPECT_EQ(s32(driver + 0x44), data::output_rate);
    EXPECT_EQ(s32(driver + 0x48), 160);
    // Node heads: source, pull, param, kind.
    EXPECT_EQ((std::vector<uint32_t>{u32(out), u32(out + 4), u32(out + 8), u32(out + 0x10), u32(out + 0x18)}),
              (std::vector<uint32_t>{mix, 0x800B9D14, 0x800B9CE0, 3, 1}));
    EXPECT_EQ((std::vector<uint32_t>{u32(mix + 4), u32(mix + 8), u32(mix + 0x10), u32(mix + 0x14), u32(mix + 0x1C),
                                     u32(mix_sources)}),
              (std::vector<uint32_t>{0x800B97B0, 0x800B9780, 7, 1, mix_sources, send}));
    EXPECT_EQ((std::vector<uint32_t>{u32(send + 4), u32(send + 8), u32(send + 0x10), u32(send + 0x14), u32(send + 0x18),
                                     u32(send + 0x1C)}),
              (std::vector<uint32_t>{0x800B9C00, 0x800B9BD0, 6, 48, 48, send_sources}));
    // The free list holds the voices in reverse index order.
    const std::vector<uint32_t> free_list = list_of(driver + 0x04);
    ASSERT_EQ(free_list.size(), 48u);
    EXPECT_EQ(free_list.front(), hard0 + 47 * 220);
    EXPECT_EQ(free_list.back(), hard0);
    // Voice 0: its nodes, chain and arena blocks.
    const uint32_t fetch = hard0 + 0x10, pitch = hard0 + 0x58, env = hard0 + 0x8C;
    const uint32_t states = hard0 + 48 * 220;
    EXPECT_EQ(u32(send_sources), env);
    EXPECT_EQ(u32(hard0 + 0x0C), env);
    EXPECT_EQ((std::vector<uint32_t>{u32(fetch + 4), u32(fetch + 8), u32(fetch + 0x10), u32(fetch + 0x14),
                                     u32(fetch + 0x18), u32(fetch + 0x30), u32(fetch + 0x40)}),
              (std::vector<uint32_t>{0x800C146C, 0x8008E368, 0, states, states + 32, doubles::fetch_routine, 1}));
    EXPECT_EQ((std::vector<uint32_t>{u32(pitch), u32(pitch + 4), u32(pitch + 8), u32(pitch + 0x10), u32(pitch + 0x14),
                                     u32(pitch + 0x18), u32(pitch + 0x24)}),
              (std::vector<uint32_t>{fetch, 0x800B99BC, 0x800B98D0, 1, states + 64, 0x3F800000, 1}));
    EXPECT_EQ((std::vector<uint32_t>{u32(env), u32(env + 4), u32(env + 8), u32(env + 0x10), u32(env + 0x14),
                                     u32(env + 0x18), u32(env + 0x1C), u32(env + 0x24), u32(env + 0x28),
                                     u32(env + 0x2C), u32(env + 0x38)}),
              (std::vector<uint32_t>{pitch, 0x8008C2F0, 0x8008CB88, 4, states + 96, 0x00000001, 0x00010001,
                                     0x00000001, 0x00010000, 0x00000001, 1}));
    // The pool is a stack whose top is the last event.
    const uint32_t events = states + 48 * 176;
    EXPECT_EQ(u32(driver + 0x2C), events + 95 * 28);
    EXPECT_EQ(pool_size(), 96u);
}

TEST_F(Synth, OpeningTwiceKeepsTheFirstSynthesizer) {
    open_library(0);
    const uint32_t cursor = u32(arena + 4);
    // The second driver address is ignored: neither the library pointer nor the arena cursor
    // moves.
    h.call(alLibOpen, driver + 0x100, setup);
    EXPECT_EQ(u32(audio_data::library_pointer), driver);
    EXPECT_EQ(u32(arena + 4), cursor);
    h.call(alLibClose);
    EXPECT_EQ(u32(audio_data::library_pointer), 0u);
}

TEST_F(Synth, ClaimsStealTheOldestAtOrBelowTheirPriority) {
    open_library(0);
    // Takes every hard voice from the free list, so each later claim has to steal. Voice 0 becomes
    // the oldest and stands at the back of the list at 0x0C.
    for (int i = 0; i < 48; ++i) ASSERT_EQ(claim(voice(i), 10), 1u);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(s32(hard_of(voice(i)) + 0xD8), 0);
    EXPECT_EQ(list_of(driver + 0x04).size(), 0u);
    const uint32_t oldest = hard_of(voice(0)), next_oldest = hard_of(voice(1));
    EXPECT_EQ(list_of(driver + 0x0C).back(), oldest);

    // Set after the plain claims so that the events of a steal are stamped from 1000.
    put(driver + 0x1C, 1000);  // event base time
    put(voice(48) + 0x08, 0xDEAD);
    // Priority 9 is below every holder's 10, so the claim fails, and it also clears the stale
    // pointer in the voice.
    EXPECT_EQ(claim(voice(48), 9), 0u);
    EXPECT_EQ(u32(voice(48) + 0x08), 0u);

    EXPECT_EQ(claim(voice(48), 10), 1u);
    EXPECT_EQ(hard_of(voice(48)), oldest);
    EXPECT_EQ(u32(voice(0) + 0x08), 0u);
    EXPECT_EQ(u32(oldest + 0x08), voice(48));
    // A stolen voice first fades out what it was playing, and this is the delay put on the new
    // owner's events.
    EXPECT_EQ(s32(oldest + 0xD8), 512);
    EXPECT_EQ(list_of(driver + 0x0C).back(), oldest);  // a stolen voice keeps its place
    // The volume ramp to 0 lasts 448 samples and ends at 1448, 64 samples before the stop at 1000
    // + 512 = 1512.
    EXPECT_EQ(pending(env_of(oldest)), (std::vector<std::vector<int32_t>>{{11, 1000, 0, 448}, {15, 1512, 0, 0}}));
    // The voice claimed fields.
    EXPECT_EQ(s16(voice(48) + 0x16), 10);
    EXPECT_EQ(s16(voice(48) + 0x18), 7);

    // While it fades it is not stolen again; the next oldest goes.
    EXPECT_EQ(claim(voice(49), 10), 1u);
    EXPECT_EQ(hard_of(voice(49)), next_oldest);
    // Events for the fading voice are delayed by its 512 samples.
    h.call(alSynthSetVoicePan, driver, voice(48), 0x1FFu);
    // Pan is cut to eight bits, 0x1FF to 0xFF, and the time is 1000 + 512.
    EXPECT_EQ(pending(env_of(oldest)).back(), (std::vector<int32_t>{12, 1512, 0xFF, 0}));
}

TEST_F(Synth, AnEmptyPoolStillStealsWithoutEvents) {
    open_library(0);
    for (int i = 0; i < 48; ++i) claim(voice(i), 10);
    // Empties the pool by hand. The events are never given back, so the steal below finds none for
    // its fade.
    for (int i = 0; i < 96; ++i) ASSERT_NE(h.call(alSynthTakeEvent).v0, 0u);
    EXPECT_EQ(h.call(alSynthTakeEvent).v0, 0u);  // the 97th
    const uint32_t oldest = hard_of(voice(0));
    EXPECT_EQ(claim(voice(48), 10), 1u);
    EXPECT_EQ(hard_of(voice(48)), oldest);
    // The delay is set even though no fade could be queued.
    EXPECT_EQ(s32(oldest + 0xD8), 512);
    EXPECT_TRUE(pending(env_of(oldest)).empty());
}

TEST_F(Synth, AReleasedHardVoiceIsPreferredAndReclaimedAtTheFrameEnd) {
    open_library(0);
    claim(voice(0), 10);
    claim(voice(1), 10);
    const uint32_t released = hard_of(voice(0));
    h.call(alSynthReleaseHardVoice, driver, released);
    EXPECT_EQ(list_of(driver + 0x14), (std::vector<uint32_t>{released}));
    // 46 voices are still free at this point, yet the released one is taken first. It needs no
    // fade, hence the zero delay and the empty queue.
    EXPECT_EQ(claim(voice(2), 10), 1u);
    EXPECT_EQ(hard_of(voice(2)), released);
    EXPECT_EQ(s32(released + 0xD8), 0);
    EXPECT_TRUE(pending(env_of(released)).empty());

    h.call(alSynthReleaseHardVoice, driver, released);
    h.call(alSynthReleaseHardVoice, driver, hard_of(voice(1)));
    attach(0);
    recorder().client_times = {1000000};
    // Even the shortest frame returns released voices to the free list. Both were released, so all
    // 48 are back.
    render(16);
    EXPECT_TRUE(list_of(driver + 0x14).empty());
    EXPECT_EQ(list_of(driver + 0x04).size(), 48u);
}

TEST_F(Synth, PostsWithoutAHardVoiceChangeNothing) {
    open_library(0);
    put(voice(0) + 0x08, 0);
    h.call(alSynthSetVoicePan, driver, voice(0), 3u);
    h.call(alSynthSetVoicePitch, driver, voice(0), bits(1.5f));
    h.call(alSynthEndVoice, driver, voice(0));
    h.call(alSynthSetVoiceVolume, driver, voice(0), 100u, 1000u);
    portrt::write_u32(rdram(), h.sp() + 0x10, 0);
    h.call(alSynthStartVoiceFull, driver, voice(0), 0u, 0u, 1, 2, 3, 4);
    // A full pool shows that each call returned before taking an event.
    EXPECT_EQ(pool_size(), 96u);
}

TEST_F(Synth, PostsFillTheirPayloads) {
    open_library(0);
    claim(voice(0), 5);
    // The full start copies this flag into the low half of the event's type word, giving
    // 0x000D0001.
    portrt::write_u16(rdram(), voice(0) + 0x1A, 1);
    const uint32_t env = env_of(hard_of(voice(0)));
    put(driver + 0x1C, 3200);
    h.call(alSynthSetVoicePitch, driver, voice(0), bits(1.25f));
    h.call(alSynthEndVoice, driver, voice(0));
    h.call(alSynthSetVoiceVolume, driver, voice(0), static_cast<uint32_t>(-300), 1000u);  // 32 samples
    // Each post is stamped with the base time at driver + 0x1C, and the queue keeps the order of
    // posting for equal times. The ramp is converted: 1000 microseconds at 32 kHz are 32 samples.
    EXPECT_EQ(pending(env), (std::vector<std::vector<int32_t>>{{7, 3200, static_cast<int32_t>(bits(1.25f)), 0},
                                                               {15, 3200, 0, 0},
                                                               {11, 3200, -300, 32}}));
    // The full start: unity flag from the voice, ratio, volume, pan, mix, ramp in samples, wave.
    h.call(alSynthStartVoiceFull, driver, voice(0), 0x80201000u, bits(0.5f), static_cast<int32_t>(-2), 0x1FF,
           0x140, 14000);
    // The word at env + 0x40 is the tail of the queue, so this is the event just posted.
    const uint32_t e = u32(env + 0x40);
    // 0xFFFEFF40 packs three values: volume -2 as 0xFFFE, pan 0x1FF cut to 0xFF and mix 0x140 cut
    // to 0x40. The ramp of 14000 microseconds becomes 448 samples.
    EXPECT_EQ((std::vector<uint32_t>{u32(e), u32(e + 4), u32(e + 8), u32(e + 0x0C), u32(e + 0x10), u32(e + 0x14),
                                     u32(e + 0x18)}),
              (std::vector<uint32_t>{0, 3200, 0x000D0001, bits(0.5f), 0xFFFEFF40, 448, 0x80201000}));
}

TEST_F(Synth, AFrameRendersInPassesOfAtMost160) {
    open_library(0);
    attach(0);
    recorder().client_times = {1000000};
    // 184 samples split into passes of 160 and 24, each writing 12 words while no voice sounds.
    const uint32_t end = render(184);
    const Words w = words(list, end);
    // Per pass: segment, 2 + 2 clears, 3 mix-bus words, 4 output words.
    ASSERT_EQ(w.size(), 24u);
    EXPECT_EQ(u32(count_word), 24u);
    EXPECT_EQ(w[0], std::make_pair(0x07000000u, 0u));
    EXPECT_EQ(w[11], std::make_pair(0x06000000u, output));
    EXPECT_EQ(w[12], std::make_pair(0x07000000u, 0u));
    // A stereo frame takes 4 bytes, so the second pass starts 160 x 4 = 640 bytes into the output.
    // The whole frame fills 184 x 4 = 736, where the next render is pointed.
    EXPECT_EQ(w[23], std::make_pair(0x06000000u, output + 640));
    EXPECT_EQ(w[13].second, 48u);  // 2 x 24
    EXPECT_EQ(s32(driver + 0x20), 184);
    EXPECT_EQ(render(184, output + 736), list + 24 * 8);
    EXPECT_EQ(words(list, list + 24 * 8)[23].second, output + 736 + 640);  // next frame's buffer
}

TEST_F(Synth, APassOfNSamplesWritesTheChainsWords) {
    open_library(0);
    attach(0);
    recorder().client_times = {1000000};
    const uint32_t n = 100;
    const Words w = words(list, render(static_cast<int32_t>(n)));
    // The buffers at 0x440, 0x580, 0x6C0 and 0x800 lie 0x140 = 320 bytes apart, just enough for
    // 160 samples of 16 bits. A longer pass would run into the next buffer.
    EXPECT_EQ(w, (Words{{0x07000000, 0},
                        {0x02000440, 2 * n},
                        {0x02000580, 2 * n},
                        {0x020006C0, 2 * n},
                        {0x02000800, 2 * n},
                        {0x08000000, 2 * n},
                        {0x0C007FFF, 0x06C00440},
                        {0x0C007FFF, 0x08000580},
                        {0x08000000, 2 * n},
                        {0x0D000000, 0x04400580},
                        {0x08000000, 4 * n},
                        {0x06000000, output}}));
}

TEST_F(Synth, AStartedVoiceRendersThroughFetchPitchAndEnvelope) {
    open_library(0);
    attach(0);
    recorder().client_times = {1000000};
    const uint32_t wave = records + 0x3000;
    put(wave + 0x00, 0x80200000);
    put(wave + 0x04, 8000);
    put(wave + 0x08, 0x01FF0000);  // kind 1, built by the music player
    put(wave + 0x0C, 0);
    claim(voice(0), 10);
    const uint32_t hard = hard_of(voice(0));
    portrt::write_u32(rdram(), h.sp() + 0x10, 0);
    h.call(alSynthStartVoiceFull, driver, voice(0), wave, bits(1.0f), 20000, 64, 0, 0);
    const Words w = words(list, render(160));
    // The voice adds 12 words, at indexes 5 to 16, between the clears of the send bus and the
    // words of the mix bus.
    ASSERT_EQ(w.size(), 12u + 12u);
    const uint32_t pitch_state = u32(hard + 0x58 + 0x14) & 0x1FFFFFFF, env_state = u32(hard + 0x8C + 0x14) & 0x1FFFFFFF;
    EXPECT_EQ(Words(w.begin() + 3, w.begin() + 11), (Words{{0x020006C0, 320},
                                                           {0x02000800, 320},
                                                           {0x08000140, 328},
                                                           {0x04000000, 0x00200000},
                                                           {0x08000140, 0x00000140},
                                                           {0x05018000, pitch_state},
                                                           {0x08000000, 0x04400140},
                                                           {0x08080580, 0x06C00800}}));
    for (int k = 11; k < 16; ++k) EXPECT_EQ(w[k].first >> 24, 9u);
    EXPECT_EQ(w[16], std::make_pair(0x03090000u, env_state));
    EXPECT_EQ(w[17], std::make_pair(0x08000000u, 320u));
    // The next pass continues the wave, the resampler and the envelope.
    const Words next = words(list, render(160));
    // The five words starting with 09 that set up the envelope are sent only once, which brings
    // the voice from 12 words to 7.
    ASSERT_EQ(next.size(), 12u + 7u);
    // The wave has moved on by 320 bytes, the 160 samples played, although the first load asked
    // for 328.
    EXPECT_EQ(next[6], std::make_pair(0x04000000u, 0x00200140u));
    // The first-use flag is gone, 0x0501 becoming 0x0500, so the saved state is picked up again;
    // the envelope word changes from 0x0309 to 0x0308 in the same way.
    EXPECT_EQ(next[8], std::make_pair(0x05008000u, pitch_state));
    EXPECT_EQ(next[11], std::make_pair(0x03080000u, env_state));
}

TEST_F(Synth, AFrameWithoutClientsWritesNothing) {
    open_library(0);
    // A value that is not zero beforehand proves that the count is really written as 0 and not
    // merely left alone.
    put(count_word, 77);
    EXPECT_EQ(render(184), list);
    EXPECT_EQ(u32(count_word), 0u);
    EXPECT_EQ(s32(driver + 0x20), 0);
}

TEST_F(Synth, ClientsRunWhenDueInOrderAndFromTheirOldDueTime) {
    open_library(0);
    attach(0, 200);  // due at 200: beyond a frame of 160
    attach(1, 0);
    attach(2, 0);    // attached last: first in the list
    // 1000 us at 32 kHz = 32 samples.
    recorder().client_times = {1000};
    render(160);
    // Due now: 2 then 1 (list order), again at 32, 64, 96, 128; client 0 not yet.
    std::vector<uint32_t> expected;
    // Runs fall at 0, 32, 64, 96 and 128. The one at 160 belongs to the next frame, since a due
    // time equal to the frame's end waits.
    for (int k = 0; k < 5; ++k) expected.insert(expected.end(), {client(2), client(1)});
    EXPECT_EQ(recorder().clients, expected);
    EXPECT_EQ(s32(client(2) + 0x10), 160);
    EXPECT_EQ(s32(driver + 0x1C), 160);
    recorder().clients.clear();
    render(160);  // 160..320: client 0 (due 200) runs among them
    // Client 0 runs at 200, 232, 264 and 296. The four runs at 160 and 192 come before it, which
    // puts it at index 4.
    EXPECT_EQ(std::count(recorder().clients.begin(), recorder().clients.end(), client(0)), 4);
    EXPECT_EQ(recorder().clients[4], client(0));  // at 200, after the two at 192
}

// A handler whose time converts to no samples, or to fewer, runs again 16
// samples later instead of at the same time for ever.
TEST_F(Synth, AClientAskingForNoTimeRunsAgainOneStepLater) {
    open_library(0);
    attach(0);
    const int32_t times[] = {0, 497 /* 15.9 samples: 0 */, -600};
    for (const int32_t t : times) {
        SCOPED_TRACE(t);
        // Both the clock and the due time go back to 0, so each answer is tested from the same
        // start.
        put(driver + 0x20, 0);
        put(client(0) + 0x10, 0);
        // Eleven such answers, then a long one: more than ten runs means the time stood still.
        recorder().client_times.assign(11, t);
        // The long answer ends the loop if time did stand still: the test then fails with too many
        // runs and does not hang.
        recorder().client_times.push_back(1000000);
        recorder().clients.clear();
        render(160);
        // Sixteen samples is the smallest step the time conversion can give, so a frame of 160
        // holds at most ten runs of one client.
        EXPECT_EQ(recorder().clients, std::vector<uint32_t>(10, client(0)));  // at 0, 16, ..., 144
        EXPECT_EQ(s32(client(0) + 0x10), 160);
        EXPECT_EQ(s32(driver + 0x20), 160);
    }
}

TEST_F(Synth, AClientDueInThePastRunsAtOnce) {
    open_library(0);
    attach(0);
    put(driver + 0x20, 500);
    put(client(0) + 0x10, 100);
    recorder().client_times = {1000000};
    render(16);
    EXPECT_EQ(recorder().clients.size(), 1u);
    // The next due time counts from the old one, 100, and not from the clock at 500, so a late
    // client does not drift.
    EXPECT_EQ(s32(client(0) + 0x10), 100 + 32000);
}

TEST_F(Synth, TimeConversionsTruncateToMultiplesOf16) {
    open_library(0);
    struct Case {
        int32_t time, samples;
    };
    // samples = trunc(32000 * t / 1e6) with the low four bits cleared.
    const Case cases[] = {{496, 0},      {497, 0} /* 15.9 samples */, {500, 16}, {1000, 32}, {1030, 32}, {1031, 32},
                          {1000000, 32000}, {0, 0},   {-600, -32}};
    for (const Case& c : cases) {
        // For -600 the product is -19.2, cut to -19, and clearing the low four bits then goes down
        // to -32. Negative times therefore move away from zero, positive ones towards it.
        EXPECT_EQ(static_cast<int32_t>(h.call(alSynthTimeToSamples, driver, c.time).v0), c.samples) << c.time;
    }
    EXPECT_EQ(static_cast<int32_t>(h.call(alSynthSamplesToTime, driver, 32000).v0), 1000000);
    EXPECT_EQ(static_cast<int32_t>(h.call(alSynthSamplesToTime, driver, 16).v0), 500);
}

TEST_F(Synth, NextClientPicksTheEarliestAndTheFirstOfEqualTimes) {
    open_library(0);
    attach(0, 50);
    attach(1, 20);
    attach(2, 20);
    const uint32_t out = records + 0x3000;
    EXPECT_EQ(h.call(alSynthNextClient, driver, out).v0, 20u);
    // Clients 1 and 2 are both due at 20. Client 2 was attached last and stands first in the list,
    // and an equal time does not replace it.
    EXPECT_EQ(u32(out), client(2));
}

}  // namespace
