#pragma once
// The camera rig: an engine instance whose model holds only a camera and up
// to eight lights, built in one heap block without any resource.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

namespace camera_rig {
inline constexpr uint32_t block_size = 5388;
inline constexpr uint32_t projections = 0x000;  // two 64-byte fixed-point matrices
inline constexpr uint32_t light_blocks = 0x080;  // 32 bytes per light record
inline constexpr uint32_t viewports = 0x180;     // two 16-byte viewports
inline constexpr uint32_t instance = 0x1A0;
inline constexpr uint32_t model = 0x388;
inline constexpr uint32_t nodes = 0x3D4;         // node 0 camera, 1-8 lights
inline constexpr uint32_t camera = 0x614;
inline constexpr uint32_t lights = 0x644;        // 28 bytes per light record
inline constexpr uint32_t light_table = 0x724;
inline constexpr uint32_t node_states = 0x744;
inline constexpr uint32_t max_lights = 8;
inline constexpr uint32_t light_record_size = 28;
inline constexpr uint32_t rig_flags = 0x818;
inline constexpr uint32_t aspect = 0x800E1170;  // f32 of the game data
}  // namespace camera_rig

portrt::GuestFunction camera_rig_create, camera_rig_free, camera_rig_set_light_count, camera_rig_set_light_direction,
    camera_rig_set_light_color, camera_rig_set_viewport;

}  // namespace game
