// The mod API exports: configuration getters, the mod's version and paths,
// the save-file switch and the dependency query.

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "portrt/functions.hpp"
#include "portrt/memory.hpp"
#include "portrt/mod_heap.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/mods/mod_exports.hpp"
#include "portrt/saving.hpp"
#include "portrt/start.hpp"

namespace portrt::mods {

namespace {

// Implements the functions that mods call from guest code. Arguments arrive as guest addresses in
// the a0 to a2 registers, are checked against guest memory here, and are turned into host values
// before the mod context is asked. Results go back in v0, in the first floating-point register, or
// through guest pointers. Strings are returned as blocks on the runtime heap, which the guest then
// owns. The length test subtracts instead of adding, so a large length cannot wrap past the limit.
bool in_guest_memory(uint32_t address, uint64_t length) {
    const uint64_t offset = guest_offset(address);
    return offset < guest_rw_size && length <= guest_rw_size - offset;
}

// A string outside backed guest memory, or one that runs off its end, reads
// as nothing rather than faulting the host.
std::optional<std::string> read_guest_string(const uint8_t* rdram, uint64_t reg_value) {
    const uint32_t address = static_cast<uint32_t>(reg_value);
    if (!in_guest_memory(address, 1)) return std::nullopt;
    std::string text;
    for (uint32_t i = 0;; ++i) {
        // The second test catches an address that wraps past 0xFFFFFFFF to 0. Either way the
        // characters read so far are dropped, so a caller gets the whole string or none.
        if (!in_guest_memory(address + i, 1) || address + i < address) return std::nullopt;
        const uint8_t c = read_u8(rdram, address + i);
        if (c == 0) return text;
        text.push_back(static_cast<char>(c));
    }
}

// A block of (length & ~15) + 16 bytes from the runtime heap; 0 when the heap
// cannot supply it.
uint64_t new_guest_string(uint8_t* rdram, const std::string& text) {
    // At this limit the size below comes to exactly 0x80000000, which still fits in 32 bits.
    if (text.size() > 0x7FFFFFF0u) return 0;
    // There is always room for the terminator: 15 characters take 16 bytes, and 16 characters take
    // 32.
    const uint32_t size = (static_cast<uint32_t>(text.size()) & ~15u) + 16u;
    void* block = heap_alloc(rdram, size);
    if (block == nullptr) return 0;
    // Turns the host pointer into an offset and then a guest address: offset 0x1000 becomes
    // 0x80001000, which is returned as 0xFFFFFFFF80001000.
    const uint32_t address = static_cast<uint32_t>(static_cast<uint8_t*>(block) - rdram) ^ 0x80000000u;
    for (std::size_t i = 0; i < text.size(); ++i) write_u8(rdram, address + i, static_cast<uint8_t>(text[i]));
    write_u8(rdram, address + text.size(), 0);
    return sign_extend32(address);
}

// Returns 0 both when the path cannot be made absolute and when the heap has no block for it.
uint64_t new_guest_path(uint8_t* rdram, const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return 0;
    return new_guest_string(rdram, absolute.string());
}

// The option name comes from a0, and mod_index selects whose configuration is read. An unreadable
// name gives a default value, which the numeric getters report as 0.
config::ConfigValueVariant option_value(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const auto id = read_guest_string(rdram, ctx->gpr[reg::a0]);
    if (!id) return {};
    return get_mod_config_value(static_cast<std::size_t>(mod_index), *id);
}

// Numbers past the 32-bit range clamp; NaN reads as 0.
int32_t double_to_i32(double v) {
    // NaN must be caught first: it fails both range comparisons below and would reach the cast,
    // where the result is undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Accepts a number of either kind or a boolean. A double goes through the signed range and loses
// its fraction: 3.9 gives 3, -1.0 gives 0xFFFFFFFF and 3000000000.0 gives 2147483647. An option
// stored as uint32_t is passed on whole.
void get_config_u32(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const config::ConfigValueVariant value = option_value(rdram, ctx, mod_index);
    uint32_t result = 0;
    if (const auto* u = std::get_if<uint32_t>(&value)) result = *u;
    else if (const auto* d = std::get_if<double>(&value)) result = static_cast<uint32_t>(double_to_i32(*d));
    else if (const auto* b = std::get_if<bool>(&value)) result = *b ? 1 : 0;
    ctx->gpr[reg::v0] = sign_extend32(result);
}

void get_config_double(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const config::ConfigValueVariant value = option_value(rdram, ctx, mod_index);
    double result = 0.0;
    if (const auto* u = std::get_if<uint32_t>(&value)) result = static_cast<double>(*u);
    else if (const auto* d = std::get_if<double>(&value)) result = *d;
    else if (const auto* b = std::get_if<bool>(&value)) result = *b ? 1.0 : 0.0;
    ctx->fpr[0].d = result;
}

void get_config_string(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const config::ConfigValueVariant value = option_value(rdram, ctx, mod_index);
    const auto* text = std::get_if<std::string>(&value);
    // 0 means that the option is not text or that no block could be had. An empty string still
    // gets a block holding just the terminator.
    ctx->gpr[reg::v0] = text ? new_guest_string(rdram, *text) : 0;
}

// Takes back a block made by new_guest_string. Address 0, the answer when there was no string, is
// ignored.
void free_config_string(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t address = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    if (address == 0 || !in_guest_memory(address, 1)) return;
    heap_free(rdram, guest_ptr(rdram, address));
}

void get_mod_version_export(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const Version version = get_mod_version(static_cast<std::size_t>(mod_index));
    const uint32_t values[3] = {version.major, version.minor, version.patch};
    for (int i = 0; i < 3; ++i) {
        const uint32_t address = static_cast<uint32_t>(ctx->gpr[reg::a0 + i]);
        // Each of the three pointers is judged alone, so one that is misaligned or outside guest
        // memory is skipped and the others are still written.
        if (in_guest_memory(address, 4) && (address & 3) == 0) write_u32(rdram, address, values[i]);
    }
}

// set_save_file_path refuses separators, "." and ".." in either name, so a
// mod id or file name cannot leave the saves folder.
void change_save_file_export(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const auto name = read_guest_string(rdram, ctx->gpr[reg::a0]);
    if (!name) return;
    change_save_file(get_mod_id(static_cast<std::size_t>(mod_index)), *name);
}

void get_save_file_path_export(uint8_t* rdram, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = new_guest_path(rdram, get_save_file_path());
}

void get_mod_folder_path_export(uint8_t* rdram, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = new_guest_path(rdram, get_mods_folder());
}

void get_mod_file_path_export(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    ctx->gpr[reg::v0] = new_guest_path(rdram, get_mod_file_path(static_cast<std::size_t>(mod_index)));
}

// An id that cannot be read gives the same answer as one the mod never declared.
void is_dependency_met_export(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const auto id = read_guest_string(rdram, ctx->gpr[reg::a0]);
    const DependencyStatus status =
        id ? is_dependency_met(static_cast<std::size_t>(mod_index), *id) : DependencyStatus::NotDeclared;
    ctx->gpr[reg::v0] = sign_extend32(static_cast<uint32_t>(status));
}

}  // namespace

// Handlers that need to know which mod is calling are registered with the caller variant, which
// supplies mod_index; the others take only memory and registers. The strings are the names mods
// import.
void register_config_exports() {
    register_base_export_with_caller("portrt_get_config_u32", get_config_u32);
    register_base_export_with_caller("portrt_get_config_double", get_config_double);
    register_base_export_with_caller("portrt_get_config_string", get_config_string);
    register_base_export("portrt_free_config_string", free_config_string);
    register_base_export_with_caller("portrt_get_mod_version", get_mod_version_export);
    register_base_export_with_caller("portrt_change_save_file", change_save_file_export);
    register_base_export("portrt_get_save_file_path", get_save_file_path_export);
    register_base_export("portrt_get_mod_folder_path", get_mod_folder_path_export);
    register_base_export_with_caller("portrt_get_mod_file_path", get_mod_file_path_export);
    register_base_export_with_caller("portrt_is_dependency_met", is_dependency_met_export);
}

}  // namespace portrt::mods
