#pragma once
// BPS patches of the ROM image, as ROM-patch mods carry them in "patch.bps".

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace portrt::mods {

enum class BpsPatchResult : int32_t { Ok = 0, InvalidPatch = 1, SourceSizeMismatch = 2 };

// `target` is written only on Ok. The checksums are not verified and the
// output is not held to the declared target size.
BpsPatchResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                               std::vector<uint8_t>& target);

// The two actions with a signed cursor move; `position` is the patch read
// position of the move's number. False when the copy would leave its bounds.
bool bps_source_copy(std::span<const uint8_t> patch, std::size_t& position, std::span<const uint8_t> source,
                     std::size_t& cursor, uint64_t length, std::vector<uint8_t>& output);
bool bps_target_copy(std::span<const uint8_t> patch, std::size_t& position, std::size_t& cursor, uint64_t length,
                     std::vector<uint8_t>& output);

}  // namespace portrt::mods
