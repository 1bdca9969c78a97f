// Reading and applying BPS patches.

#include "portrt/mods/bps_patch.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <optional>

#include "portrt/game.hpp"

namespace portrt::mods {

namespace {

constexpr std::size_t footer_size = 12;
// The patched image becomes the ROM, and no cartridge is larger than 64 MiB:
// a larger target is a patch to refuse, not a reservation to try.
constexpr uint64_t max_target_size = portrt::largest_rom_size;

// The BPS variable-length number; nothing when it runs past the end or past
// 64 bits.
std::optional<uint64_t> read_number(std::span<const uint8_t> patch, std::size_t& position) {
    uint64_t value = 0;
    uint64_t weight = 1;
    for (;;) {
        if (position >= patch.size()) return std::nullopt;
        const uint8_t b = patch[position++];
        const uint64_t part = static_cast<uint64_t>(b & 0x7F);
        if (part != 0 && weight > UINT64_MAX / part) return std::nullopt;
        if (value > UINT64_MAX - part * weight) return std::nullopt;
        value += part * weight;
        if (b & 0x80) return value;
        if (weight > UINT64_MAX / 128) return std::nullopt;
        weight *= 128;
        if (value > UINT64_MAX - weight) return std::nullopt;
        value += weight;
    }
}

std::optional<int64_t> read_signed(std::span<const uint8_t> patch, std::size_t& position) {
    const auto v = read_number(patch, position);
    if (!v) return std::nullopt;
    const int64_t magnitude = static_cast<int64_t>(*v >> 1);
    return (*v & 1) ? -magnitude : magnitude;
}

bool move_cursor(std::size_t& cursor, int64_t move) {
    if (move < 0 && static_cast<uint64_t>(-move) > cursor) return false;
    cursor = static_cast<std::size_t>(static_cast<int64_t>(cursor) + move);
    return true;
}

}  // namespace

bool bps_source_copy(std::span<const uint8_t> patch, std::size_t& position, std::span<const uint8_t> source,
                     std::size_t& cursor, uint64_t length, std::vector<uint8_t>& output) {
    const auto move = read_signed(patch, position);
    if (!move || !move_cursor(cursor, *move)) return false;
    if (cursor > source.size() || length > source.size() - cursor) return false;
    output.insert(output.end(), source.begin() + static_cast<std::ptrdiff_t>(cursor),
                  source.begin() + static_cast<std::ptrdiff_t>(cursor + length));
    cursor += length;
    return true;
}

bool bps_target_copy(std::span<const uint8_t> patch, std::size_t& position, std::size_t& cursor, uint64_t length,
                     std::vector<uint8_t>& output) {
    const auto move = read_signed(patch, position);
    if (!move || !move_cursor(cursor, *move)) return false;
    if (cursor >= output.size()) return false;
    // Front to back, one byte at a time: a copy may repeat bytes it appends.
    for (uint64_t i = 0; i < length; ++i) output.push_back(output[cursor++]);
    return true;
}

BpsPatchResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                               std::vector<uint8_t>& target) {
    if (patch.size() < 4 || patch[0] != 'B' || patch[1] != 'P' || patch[2] != 'S' ||
        patch[3] != '1') {
        return BpsPatchResult::InvalidPatch;
    }
    std::size_t position = 4;
    const auto source_size = read_number(patch, position);
    const auto target_size = source_size ? read_number(patch, position) : std::nullopt;
    const auto metadata_size = target_size ? read_number(patch, position) : std::nullopt;
    if (!metadata_size || *metadata_size >= patch.size() - position) return BpsPatchResult::InvalidPatch;
    position += static_cast<std::size_t>(*metadata_size);
    if (position >= patch.size()) return BpsPatchResult::InvalidPatch;
    if (*source_size != source.size()) return BpsPatchResult::SourceSizeMismatch;
    // The actions end where the footer starts; a patch shorter than the
    // footer has none and fails the end check below.
    const std::size_t actions_end = patch.size() >= footer_size ? patch.size() - footer_size : 0;

    if (*target_size > max_target_size) return BpsPatchResult::InvalidPatch;
    std::vector<uint8_t> output;
    try {
        output.reserve(static_cast<std::size_t>(*target_size));
    } catch (const std::bad_alloc&) {
        return BpsPatchResult::InvalidPatch;
    } catch (const std::length_error&) {
        return BpsPatchResult::InvalidPatch;
    }
    std::size_t source_cursor = 0;
    std::size_t target_cursor = 0;
    while (position < actions_end) {
        const auto data = read_number(patch, position);
        if (!data) return BpsPatchResult::InvalidPatch;
        const uint64_t length = (*data >> 2) + 1;
        // Output never grows past the declared size: an oversized action
        // would otherwise let a small patch demand unbounded memory.
        if (length > *target_size - std::min<uint64_t>(*target_size, output.size()) ) {
            return BpsPatchResult::InvalidPatch;
        }
        switch (*data & 3) {
            case 0:  // SourceRead
                if (output.size() > source.size() || length > source.size() - output.size()) {
                    return BpsPatchResult::InvalidPatch;
                }
                output.insert(output.end(), source.begin() + static_cast<std::ptrdiff_t>(output.size()),
                              source.begin() + static_cast<std::ptrdiff_t>(output.size() + length));
                break;
            case 1:  // TargetRead
                if (length > patch.size() - position) return BpsPatchResult::InvalidPatch;
                output.insert(output.end(), patch.begin() + static_cast<std::ptrdiff_t>(position),
                              patch.begin() + static_cast<std::ptrdiff_t>(position + length));
                position += static_cast<std::size_t>(length);
                break;
            case 2:
                if (!bps_source_copy(patch, position, source, source_cursor, length, output)) {
                    return BpsPatchResult::InvalidPatch;
                }
                break;
            default:
                if (!bps_target_copy(patch, position, target_cursor, length, output)) {
                    return BpsPatchResult::InvalidPatch;
                }
                break;
        }
    }
    if (patch.size() < footer_size || position != actions_end) return BpsPatchResult::InvalidPatch;
    // Actions that stop short of the declared size describe a cut-off patch;
    // booting a ROM image with its end missing is worse than refusing it.
    if (output.size() != *target_size) return BpsPatchResult::InvalidPatch;
    target = std::move(output);
    return BpsPatchResult::Ok;
}

}  // namespace portrt::mods
