#pragma once
// The game's console audio library: the audio arena and its lists, the
// synthesizer with its voices and parameter events, the node chain (sample
// fetch, pitch, envelope mixer, buses, reverb, output) and the audio command
// words every node emits.

#include <cstdint>

#include "game/kit.hpp"

namespace game {

// ---------------------------------------------------------------------------
// Audio command list: two words per command, the opcode in w0's top byte.

enum AudioOpcode : uint32_t {
    AOP_NOP = 0,
    AOP_DECODE = 1,
    AOP_ZERO = 2,
    AOP_ENVELOPE = 3,
    AOP_FETCH = 4,
    AOP_PITCH = 5,
    AOP_STORE = 6,
    AOP_SEGBASE = 7,
    AOP_BUFFERS = 8,
    AOP_GAINS = 9,
    AOP_MOVE = 10,
    AOP_CODEBOOK = 11,
    AOP_ACCUMULATE = 12,
    AOP_WEAVE = 13,
    AOP_ONEPOLE = 14,
    AOP_LOOPSTATE = 15,
};

// The register an AOP_GAINS word sets, by its flags.
namespace aop_gains {
inline constexpr uint32_t left_start = 0x06;
inline constexpr uint32_t right_start = 0x04;
inline constexpr uint32_t left_target = 0x02;
inline constexpr uint32_t right_target = 0x00;
inline constexpr uint32_t dry_wet = 0x08;
}  // namespace aop_gains

// Flag bits of w0 bits 23-16.
namespace aop_flags {
inline constexpr uint32_t first_block = 0x01;  // AOP_DECODE, AOP_ENVELOPE, AOP_PITCH, AOP_ONEPOLE
inline constexpr uint32_t loop_start = 0x02;   // AOP_DECODE
inline constexpr uint32_t aux = 0x08;          // AOP_BUFFERS, AOP_ENVELOPE
}  // namespace aop_flags

struct AudioListCommand : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(uint32_t, w0, 0x0)
    GUEST_FIELD(uint32_t, w1, 0x4)
};

constexpr uint32_t aop_word(uint32_t opcode, uint32_t flags, uint32_t parameter) {
    return (opcode << 24) | ((flags & 0xFF) << 16) | (parameter & 0xFFFF);
}

// Sample workspace offsets (workspace offset 0 is the signal processor's data
// memory 0x5C0). Every buffer holds 160 samples.
namespace workspace {
inline constexpr uint32_t dmem_base = 0x5C0;
inline constexpr uint32_t voice_out = 0x000;   // also reverb work buffer A, the interleaved result
inline constexpr uint32_t pitch_in = 0x140;    // also reverb work buffer B
inline constexpr uint32_t chorus_in = 0x280;
inline constexpr uint32_t main_left = 0x440;
inline constexpr uint32_t main_right = 0x580;
inline constexpr uint32_t send_left = 0x6C0;
inline constexpr uint32_t send_right = 0x800;
inline constexpr uint32_t buffer_bytes = 320;
}  // namespace workspace

// Appends one command at `p` and returns the address after it.
inline uint32_t emit_command(uint8_t* rdram, uint32_t p, uint32_t w0, uint32_t w1) {
    write_u32(rdram, p, w0);
    write_u32(rdram, p + 4, w1);
    return p + 8;
}

// ---------------------------------------------------------------------------
// Arena and links.

struct AudioArena : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 16;
    GUEST_FIELD(uint32_t, base, 0x0)
    GUEST_FIELD(uint32_t, cursor, 0x4)
    GUEST_FIELD(uint32_t, length, 0x8)
    GUEST_FIELD(uint32_t, count, 0xC)
};

struct AudioLink : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(uint32_t, next, 0x0)
    GUEST_FIELD(uint32_t, prev, 0x4)
};

namespace audio_data {
inline constexpr uint32_t game_arena = 0x80126778;
inline constexpr uint32_t game_arena_memory = 0x8034AD00;
inline constexpr uint32_t game_arena_bytes = 0x40000;
// The current SynthDriver, 0 while the library is closed.
inline constexpr uint32_t library_pointer = 0x800DB050;
inline constexpr uint32_t game_driver = 0x801269E0;
// Game data read by the library.
inline constexpr uint32_t gain_table = 0x800D3BB0;        // G: 128 s16, Q1.15
inline constexpr uint32_t log_table = 0x800D3CB0;         // T: 8 doubles
inline constexpr uint32_t ramp_scale = 0x800DFB78;        // K1, double
inline constexpr uint32_t ramp_fraction = 0x800DFB80;     // K2, double
inline constexpr uint32_t time_per_second = 0x800DFB90;   // D1, double
inline constexpr uint32_t samples_time = 0x800DFB98;      // D2, double
inline constexpr uint32_t pitch_clamp_limit = 0x800E15C8; // double
inline constexpr uint32_t pitch_clamp_value = 0x800E15D0; // float
inline constexpr uint32_t chorus_depth_scale = 0x800E1598;     // K, double
inline constexpr uint32_t chorus_depth_scale_run = 0x800E17C0; // K2, double
inline constexpr uint32_t virtual_to_physical = 0x800B87A0;
}  // namespace audio_data

// Reverb parameter tables by effect kind; any other kind uses the last.
namespace reverb_tables {
inline constexpr uint32_t kind1 = 0x800DB070;
inline constexpr uint32_t kind2 = 0x800DB0D8;
inline constexpr uint32_t kind3 = 0x800DB188;
inline constexpr uint32_t kind4 = 0x800DB1B0;
inline constexpr uint32_t kind5 = 0x800DB160;
inline constexpr uint32_t other = 0x800DB1D8;
}  // namespace reverb_tables

// ---------------------------------------------------------------------------
// Synthesizer records.

struct SynthDriver : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 76;
    GUEST_FIELD(uint32_t, first_client, 0x00)
    static constexpr uint32_t free_list_offset = 0x04;
    static constexpr uint32_t allocated_list_offset = 0x0C;
    static constexpr uint32_t released_list_offset = 0x14;
    GUEST_FIELD(int32_t, event_base_time, 0x1C)
    GUEST_FIELD(int32_t, sample_time, 0x20)
    GUEST_FIELD(uint32_t, fetch_setup, 0x24)
    GUEST_FIELD(uint32_t, arena, 0x28)
    GUEST_FIELD(uint32_t, free_events, 0x2C)
    GUEST_FIELD(uint32_t, mix_bus, 0x30)
    GUEST_FIELD(uint32_t, send_bus, 0x34)
    GUEST_FIELD(uint32_t, out_node, 0x38)
    GUEST_FIELD(int32_t, hard_voice_count, 0x3C)
    GUEST_FIELD(int32_t, send_bus_count, 0x40)
    GUEST_FIELD(int32_t, output_rate, 0x44)
    GUEST_FIELD(int32_t, largest_pass, 0x48)
    uint32_t free_list() const { return at(free_list_offset); }
    uint32_t allocated_list() const { return at(allocated_list_offset); }
    uint32_t released_list() const { return at(released_list_offset); }
};

struct SynthSetup : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 36;
    GUEST_FIELD(int32_t, hard_voices, 0x04)
    GUEST_FIELD(int32_t, events, 0x08)
    GUEST_FIELD(uint32_t, fetch_setup, 0x10)
    GUEST_FIELD(uint32_t, arena, 0x14)
    GUEST_FIELD(int32_t, output_rate, 0x18)
    GUEST_FIELD(uint8_t, effect_kind, 0x1C)
    GUEST_FIELD(uint32_t, custom_table, 0x20)
};

struct SynthClient : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, next, 0x00)
    GUEST_FIELD(uint32_t, data, 0x04)
    GUEST_FIELD(uint32_t, handler, 0x08)
    GUEST_FIELD(int32_t, due_time, 0x10)
};

struct HardVoice : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 220;
    GUEST_FIELD(uint32_t, owner, 0x08)
    GUEST_FIELD(uint32_t, event_target, 0x0C)
    static constexpr uint32_t fetch_offset = 0x10;
    static constexpr uint32_t pitch_offset = 0x58;
    static constexpr uint32_t env_offset = 0x8C;
    GUEST_FIELD(int32_t, offset, 0xD8)
    uint32_t fetch() const { return at(fetch_offset); }
    uint32_t pitch() const { return at(pitch_offset); }
    uint32_t env() const { return at(env_offset); }
};

struct SynthVoice : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, hard_voice, 0x08)
    GUEST_FIELD(uint32_t, word_0c, 0x0C)
    GUEST_FIELD(int16_t, half_14, 0x14)
    GUEST_FIELD(int16_t, priority, 0x16)
    GUEST_FIELD(int16_t, setup_word, 0x18)
    GUEST_FIELD(int16_t, unity_pitch, 0x1A)
};

struct VoiceSetup : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 6;
    GUEST_FIELD(int16_t, priority, 0x0)
    GUEST_FIELD(int16_t, second_word, 0x2)
    GUEST_FIELD(uint8_t, unity_pitch, 0x4)
};

struct ParamEvent : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 28;
    GUEST_FIELD(uint32_t, next, 0x00)
    GUEST_FIELD(int32_t, delta, 0x04)
    GUEST_FIELD(int16_t, type, 0x08)
    GUEST_FIELD(int16_t, unity_pitch, 0x0A)  // types 13, 14
    GUEST_FIELD(uint32_t, data, 0x0C)
    GUEST_FIELD(uint32_t, data2, 0x10)
    GUEST_FIELD(int16_t, start_volume, 0x10)  // type 13
    GUEST_FIELD(uint8_t, start_pan, 0x12)
    GUEST_FIELD(uint8_t, start_mix, 0x13)
    GUEST_FIELD(int32_t, start_ramp, 0x14)
    GUEST_FIELD(uint32_t, start_wave, 0x18)
};

namespace event_type {
inline constexpr int16_t release = 0;
inline constexpr int16_t pitch = 7;
inline constexpr int16_t volume = 11;
inline constexpr int16_t pan = 12;
inline constexpr int16_t start_full = 13;
inline constexpr int16_t start = 14;
inline constexpr int16_t end = 15;
inline constexpr int16_t effect_mix = 16;
}  // namespace event_type

namespace node_command {
inline constexpr uint32_t set_source = 1;
inline constexpr uint32_t add_source = 2;
inline constexpr uint32_t add_event = 3;
inline constexpr uint32_t reset = 4;
inline constexpr uint32_t set_wave = 5;
inline constexpr uint32_t set_output = 6;
inline constexpr uint32_t set_ratio = 7;
inline constexpr uint32_t unity_pitch = 8;
inline constexpr uint32_t start = 9;
}  // namespace node_command

namespace node_kind {
inline constexpr uint32_t fetch = 0, pitch = 1, output = 3, envelope = 4, reverb = 5, send_bus = 6, mix_bus = 7;
}

struct ChainNode : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 20;
    GUEST_FIELD(uint32_t, source, 0x00)
    GUEST_FIELD(uint32_t, pull, 0x04)
    GUEST_FIELD(uint32_t, param, 0x08)
    GUEST_FIELD(int16_t, in_buffer, 0x0C)
    GUEST_FIELD(int16_t, out_buffer, 0x0E)
    GUEST_FIELD(uint32_t, kind, 0x10)
};

// Handler addresses the constructors install.
namespace node_handlers {
inline constexpr uint32_t fetch_pull_adpcm = 0x800C146C, fetch_param = 0x8008E368;
inline constexpr uint32_t fetch_pull_ram16 = 0x8008D770, fetch_pull_expanded = 0x8008DD18;
inline constexpr uint32_t fetch_pull_dma16 = 0x800C0F94;
inline constexpr uint32_t pitch_pull = 0x800B99BC, pitch_param = 0x800B98D0;
inline constexpr uint32_t out_pull = 0x800B9D14, out_param = 0x800B9CE0;
inline constexpr uint32_t env_pull = 0x8008C2F0, env_param = 0x8008CB88;
inline constexpr uint32_t reverb_pull = 0x800C0A7C, reverb_param = 0x800C0A64, fx_param = 0x800C0808;
inline constexpr uint32_t send_bus_pull = 0x800B9C00, send_bus_param = 0x800B9BD0;
inline constexpr uint32_t mix_bus_pull = 0x800B97B0, mix_bus_param = 0x800B9780;
}  // namespace node_handlers

struct FetchNode : ChainNode {
    using ChainNode::ChainNode;
    static constexpr uint32_t record_size = 72;
    GUEST_FIELD(uint32_t, decoder_state, 0x14)
    GUEST_FIELD(uint32_t, loop_state, 0x18)
    GUEST_FIELD(int32_t, loop_start, 0x1C)
    GUEST_FIELD(int32_t, loop_end, 0x20)
    GUEST_FIELD(int32_t, loop_count, 0x24)
    GUEST_FIELD(uint32_t, wave_table, 0x28)
    GUEST_FIELD(int32_t, book_size, 0x2C)
    GUEST_FIELD(uint32_t, fetch_routine, 0x30)
    GUEST_FIELD(uint32_t, fetch_state, 0x34)
    GUEST_FIELD(int32_t, position, 0x38)
    GUEST_FIELD(int32_t, frame_done, 0x3C)
    GUEST_FIELD(int32_t, first_block, 0x40)
    GUEST_FIELD(uint32_t, data_address, 0x44)
};

struct WaveTable : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 20;
    GUEST_FIELD(uint32_t, data, 0x00)
    GUEST_FIELD(int32_t, length, 0x04)
    GUEST_FIELD(uint8_t, kind, 0x08)
    GUEST_FIELD(uint8_t, builder, 0x09)
    GUEST_FIELD(uint32_t, loop, 0x0C)
    GUEST_FIELD(uint32_t, book, 0x10)
};

namespace wave_kind {
inline constexpr uint8_t adpcm = 0, ram16 = 1, bytes8 = 2;
}

struct WaveLoop : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 12;
    GUEST_FIELD(uint32_t, start, 0x00)
    GUEST_FIELD(uint32_t, end, 0x04)
    GUEST_FIELD(int32_t, count, 0x08)
    static constexpr uint32_t adpcm_state_offset = 0x0C;
};

struct AdpcmCoefTable : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(int32_t, order, 0x00)
    GUEST_FIELD(int32_t, predictors, 0x04)
    static constexpr uint32_t table_offset = 0x08;
};

struct PitchNode : ChainNode {
    using ChainNode::ChainNode;
    static constexpr uint32_t record_size = 52;
    GUEST_FIELD(uint32_t, state, 0x14)
    GUEST_FIELD(float, ratio, 0x18)
    GUEST_FIELD(int32_t, unity, 0x1C)
    GUEST_FIELD(float, fraction, 0x20)
    GUEST_FIELD(int32_t, first_block, 0x24)
    GUEST_FIELD(uint32_t, word_28, 0x28)
    GUEST_FIELD(uint32_t, word_2c, 0x2C)
    GUEST_FIELD(int32_t, started, 0x30)
};

struct OutNode : ChainNode {
    using ChainNode::ChainNode;
    static constexpr uint32_t record_size = 28;
    GUEST_FIELD(uint32_t, output, 0x14)
    GUEST_FIELD(uint32_t, word_18, 0x18)
};

// MixBus and SendBus share the layout.
struct AudioBus : ChainNode {
    using ChainNode::ChainNode;
    static constexpr uint32_t record_size = 32;
    GUEST_FIELD(int32_t, source_count, 0x14)
    GUEST_FIELD(int32_t, capacity, 0x18)
    GUEST_FIELD(uint32_t, sources, 0x1C)
};

struct EnvNode : ChainNode {
    using ChainNode::ChainNode;
    static constexpr uint32_t record_size = 76;
    GUEST_FIELD(uint32_t, state, 0x14)
    GUEST_FIELD(int16_t, pan, 0x18)
    GUEST_FIELD(int16_t, volume, 0x1A)
    GUEST_FIELD(int16_t, current_left, 0x1C)
    GUEST_FIELD(int16_t, current_right, 0x1E)
    GUEST_FIELD(int16_t, dry, 0x20)
    GUEST_FIELD(int16_t, wet, 0x22)
    GUEST_FIELD(uint16_t, left_rate_fraction, 0x24)
    GUEST_FIELD(int16_t, left_rate, 0x26)
    GUEST_FIELD(int16_t, left_target, 0x28)
    GUEST_FIELD(uint16_t, right_rate_fraction, 0x2A)
    GUEST_FIELD(int16_t, right_rate, 0x2C)
    GUEST_FIELD(int16_t, right_target, 0x2E)
    GUEST_FIELD(int32_t, ramp_done, 0x30)
    GUEST_FIELD(int32_t, ramp_length, 0x34)
    GUEST_FIELD(int32_t, first_block, 0x38)
    GUEST_FIELD(uint32_t, first_event, 0x3C)
    GUEST_FIELD(uint32_t, last_event, 0x40)
    GUEST_FIELD(int32_t, word_44, 0x44)
    GUEST_FIELD(int32_t, playing, 0x48)
};

struct ReverbNode : ChainNode {
    using ChainNode::ChainNode;
    static constexpr uint32_t record_size = 44;
    GUEST_FIELD(uint32_t, delay_base, 0x14)
    GUEST_FIELD(uint32_t, input_position, 0x18)
    GUEST_FIELD(uint32_t, delay_length, 0x1C)
    GUEST_FIELD(uint32_t, sections, 0x20)
    GUEST_FIELD(uint8_t, section_count, 0x24)
    GUEST_FIELD(uint32_t, param_handler, 0x28)
};

struct DelaySection : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 40;
    GUEST_FIELD(uint32_t, in_tap, 0x00)
    GUEST_FIELD(uint32_t, out_tap, 0x04)
    GUEST_FIELD(int16_t, feed_forward, 0x08)
    GUEST_FIELD(int16_t, feedback, 0x0A)
    GUEST_FIELD(int16_t, output_gain, 0x0C)
    GUEST_FIELD(float, chorus_increment, 0x10)
    GUEST_FIELD(float, chorus_phase, 0x14)
    GUEST_FIELD(int32_t, chorus_displacement, 0x18)
    GUEST_FIELD(float, chorus_depth, 0x1C)
    GUEST_FIELD(uint32_t, lowpass, 0x20)
    GUEST_FIELD(uint32_t, chorus, 0x24)
};

struct LowpassState : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 48;
    GUEST_FIELD(int16_t, cutoff, 0x00)
    GUEST_FIELD(int16_t, gain, 0x02)
    GUEST_ARRAY(int16_t, coef, 0x08, 16)
    GUEST_FIELD(uint32_t, state, 0x28)
    GUEST_FIELD(int32_t, first_block, 0x2C)
};

// ---------------------------------------------------------------------------
// Functions (arguments as the Parts' pull and param contracts give them).

// Arena and lists.
portrt::GuestFunction alArenaInit;       // a0 arena, a1 memory, a2 length
portrt::GuestFunction alArenaTake;       // a0, a1 ignored, a2 arena, a3 count, sp+0x10 size; v0 block or 0
portrt::GuestFunction alLinkRemove;      // a0 element
portrt::GuestFunction alLinkInsertAfter; // a0 element, a1 link

// Library, clients, voices and events.
portrt::GuestFunction alLibOpen;              // a0 SynthDriver, a1 SynthSetup
portrt::GuestFunction alLibClose;
portrt::GuestFunction alSynthDrop;            // a0 SynthDriver
portrt::GuestFunction alSynthAttachClient;    // a0 SynthDriver, a1 SynthClient
portrt::GuestFunction alSynthTakeHardVoice;   // a0 SynthDriver, a1 result word, a2 priority; v0 stolen
portrt::GuestFunction alSynthClaimVoice;      // a0 SynthDriver, a1 SynthVoice, a2 VoiceSetup; v0 found
portrt::GuestFunction alSynthEndVoice;        // a0, a1
portrt::GuestFunction alSynthSetVoicePan;     // a0, a1, a2 pan
portrt::GuestFunction alSynthStartVoiceFull;  // a0, a1, a2 wave, a3 ratio bits, sp+0x10.. volume, pan, mix, time
portrt::GuestFunction alSynthSetVoicePitch;   // a0, a1, a2 ratio bits
portrt::GuestFunction alNodeInit;             // a0 node, a1 pull, a2 param, a3 kind
portrt::GuestFunction alOutNodeInit;
portrt::GuestFunction alMixBusInit;
portrt::GuestFunction alSendBusInit;
portrt::GuestFunction alPitchNodeInit;
portrt::GuestFunction alFetchNodeInit;
portrt::GuestFunction alEnvNodeInit;

// Construction and frame driver.
portrt::GuestFunction alSynthBuild;            // a0 SynthDriver, a1 SynthSetup
portrt::GuestFunction alSynthRenderFrame;      // a0 list, a1 count word, a2 output, a3 frames; v0 list end
portrt::GuestFunction alSynthNextClient;       // a0 SynthDriver, a1 result word; v0 due time
portrt::GuestFunction alSynthReclaimVoices;    // a0 SynthDriver
portrt::GuestFunction alSynthReleaseHardVoice; // a0 SynthDriver, a1 HardVoice
portrt::GuestFunction alSynthTakeEvent;        // v0 ParamEvent or 0
portrt::GuestFunction alSynthFreeEvent;        // a0 ParamEvent
portrt::GuestFunction alSynthSetVoiceVolume;   // a0, a1, a2 volume, a3 time
portrt::GuestFunction alSynthTimeToSamples;    // a0 SynthDriver, a1 time; v0 samples
portrt::GuestFunction alSynthSamplesToTime;    // a0 SynthDriver, a1 samples; v0 time

// Buses, output and pitch.
portrt::GuestFunction alBusParam;
portrt::GuestFunction alSendBusPull;
portrt::GuestFunction alMixBusPull;
portrt::GuestFunction alOutNodeParam;
portrt::GuestFunction alOutNodePull;
portrt::GuestFunction alResampleParam;
portrt::GuestFunction alPitchNodePull;

// Sample fetch.
portrt::GuestFunction alFetchNodeParam;
portrt::GuestFunction alFetchPullRam16;
portrt::GuestFunction alFetchPullExpanded;
portrt::GuestFunction alFetchPullAdpcm;
portrt::GuestFunction alAdpcmEmitChunk;  // s0 list, s1 bytes, s2 node, s3 in, s4 flags, s5 out, s6 samples
portrt::GuestFunction alFetchNodeParamAlt;
portrt::GuestFunction alFetchPullDma16;
portrt::GuestFunction alByteCopy;  // a0 source, a1 destination, a2 count

// Envelope mixer.
portrt::GuestFunction alEnvmixerPull;
portrt::GuestFunction alEnvNodeParam;
portrt::GuestFunction alEnvNodeSubframe;  // a0 node, a1 in word, a2 out word, a3 samples, sp+0x10 offset, +0x14 list
portrt::GuestFunction alEnvRampVolume;    // f12 volume, a1 samples, a2 rate, a3 fraction; f0
portrt::GuestFunction alEnvRampRate;      // f12 volume, f14 target, sp+0x10 samples, +0x14 fraction word; v0
portrt::GuestFunction alSplitExponent;    // f12 x, a2 exponent word; f0
portrt::GuestFunction alScalePow2;        // f12 x, a2 n; f0

// Reverb.
portrt::GuestFunction alSynthFitFx;        // a0 SynthDriver, a1 bus, a2 SynthSetup, a3 arena; v0 node
portrt::GuestFunction alFxNew;             // a0 node, a1 SynthSetup, a2 arena
portrt::GuestFunction alLowpassSetup;      // a0 LowpassState
portrt::GuestFunction alFxParamHdl;        // a0 node, a1 parameter, a2 value word
portrt::GuestFunction alReverbSourceParam;
portrt::GuestFunction alReverbPull;
portrt::GuestFunction alChorusStep;        // a0 DelaySection, a1 samples; f0
portrt::GuestFunction alLowpassEmit;       // a0 LowpassState, a1 buffer, a2 samples, a3 list
portrt::GuestFunction alDelayStore;        // a0 node, a1 position, a2 buffer, a3 samples, sp+0x10 list
portrt::GuestFunction alDelayFetch;
portrt::GuestFunction alDelayTapFetch;     // a0 node, a1 DelaySection, a2 buffer, a3 samples, sp+0x10 list

}  // namespace game
