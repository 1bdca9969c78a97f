#pragma once
// Copy, fill, expand and step helpers over guest memory.

#include "portrt/context.hpp"

namespace game {

portrt::GuestFunction float_to_int_current_rounding;  // f12 -> v0 (also f4)
portrt::GuestFunction expand_bytes_to_s16;            // a0 bytes, a1 halfwords, a2 count -> v0 end
portrt::GuestFunction copy_64_halfwords;              // a0 destination, a1 source
portrt::GuestFunction step_bytes_toward;              // a0 target, a1 current (128 bytes) -> v0 changed
portrt::GuestFunction copy_words;                     // a0 destination, a1 source, a2 bytes -> v0 end
portrt::GuestFunction fill_halfwords;                 // a0 address, a1 count, a2 value -> v0 end
portrt::GuestFunction fill_bytes;                     // a0 address, a1 value, a2 count -> v0 end

}  // namespace game
