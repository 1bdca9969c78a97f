// Temporary stand-ins for game functions the boot and the frame loop call
// that are not translated yet. Each does the least its callers rely on, and
// each gives way on its own as soon as the translated function with its
// address is linked in (SKF_GAME_STANDIN); delete it then. They are reached
// only through the lookup, never called directly.

#include <cstdint>

#include "game/format.hpp"
#include "game/kit.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"

namespace game::standin {

namespace {
constexpr int32_t block = 1;

// Blocks the calling thread for good on a queue nothing sends to.
[[noreturn]] void wait_for_ever(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t queue) {
    GuestFrame frame(ctx, 8);
    for (;;) call(rdram, ctx, hostos::receive_message_portrt, queue, frame.addr(), block);
}

// Audio manager.
constexpr uint32_t audio_thread_record = 0x801267C0, audio_thread_stack_top = 0x80128A30;
constexpr uint32_t audio_client_queue = 0x80126970, audio_client_slots = 0x80126988;
constexpr uint32_t audio_thread_vram = 0x800857B8;
constexpr int32_t audio_thread_id = 3, audio_thread_priority = 12;

}  // namespace

// Replaced by the piece colour sets: the colours stay unscaled.
SKF_GAME_STANDIN(piece_colours_scale, 0x80054F5C, 0xA4) {}

// Replaced by the game audio: creates and starts the audio manager thread, nothing else.
SKF_GAME_STANDIN(audio_init, 0x80084700, 0x3B0) {
    call(rdram, ctx, hostos::create_message_queue_portrt, audio_client_queue, audio_client_slots, 8u);
    call(rdram, ctx, hostos::create_thread_portrt, audio_thread_record, audio_thread_id, audio_thread_vram, 0u,
         audio_thread_stack_top, audio_thread_priority);
    call(rdram, ctx, hostos::start_thread_portrt, audio_thread_record);
}

// Replaced by the game audio: waits on its client queue, which no one feeds.
SKF_GAME_STANDIN(audio_manager_thread, 0x800857B8, 0x16C) { wait_for_ever(rdram, ctx, audio_client_queue); }

// Replaced by the game audio: no song loads.
SKF_GAME_STANDIN(music_load_song, 0x80084E20, 0x160) {}

// Replaced by the game audio: no player plays.
SKF_GAME_STANDIN(music_play, 0x80087784, 0x88) {}

// Replaced by the game audio: no player plays.
SKF_GAME_STANDIN(music_stop, 0x8008780C, 0x70) {}

// Replaced by the game audio: no effect plays.
SKF_GAME_STANDIN(sfx_player_stop_all, 0x80088C14, 0x70) {}

// Replaced by the game audio: no song plays, so its volume changes nothing.
SKF_GAME_STANDIN(music_set_volume, 0x800875EC, 0x14) {}

// Replaced by the game audio: no effect plays, so its volume changes nothing.
SKF_GAME_STANDIN(sfx_set_volume, 0x80087618, 0x158) {}

// Replaced by the front end's screen dispatcher: draws nothing.
SKF_GAME_STANDIN(func_8006CF14, 0x8006CF14, 0x17C) {}

}  // namespace game::standin
