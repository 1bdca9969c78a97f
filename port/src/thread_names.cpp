/*
 * Builds the display name of a game thread from the priority and id words in its guest-memory
 * record. Two fixed priorities get manager names; others show both numbers, so id 5 at priority 10
 * gives "[SKF] id5p10".
 */
#include <cstring>

#include "skf/startup.hpp"

namespace skf {

namespace {
// Fields of the game's thread record (guest memory, host-order words).
constexpr std::size_t thread_priority_offset = 0x04;
constexpr std::size_t thread_id_offset = 0x14;

constexpr int32_t vi_manager_priority = 254;
constexpr int32_t pi_manager_priority = 150;

template <typename T>
T record_word(const void* record, std::size_t offset) {
    T v;
    // Copying the bytes avoids the alignment and aliasing rules that a cast pointer would have to
    // meet.
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof(T));
    return v;
}
}  // namespace

std::string game_thread_name(const void* thread_record) {
    const std::string prefix = "[SKF] ";
    int32_t priority = record_word<int32_t>(thread_record, thread_priority_offset);
    uint32_t id = record_word<uint32_t>(thread_record, thread_id_offset);
    if (priority == vi_manager_priority) return prefix + "VIMGR";
    if (priority == pi_manager_priority) return prefix + "PIMGR";
    return prefix + "id" + std::to_string(id) + "p" + std::to_string(priority);
}

}  // namespace skf
