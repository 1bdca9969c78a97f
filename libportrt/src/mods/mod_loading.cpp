// The mod load sequence: selection, ROM patch, dependency checks, placement,
// code, linking, hooks; and the undo of a failed load.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "portrt/functions.hpp"
#include "portrt/game.hpp"
#include "portrt/memory.hpp"
#include "portrt/mods/bps_patch.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/rom.hpp"
#include "portrt/version.hpp"

namespace portrt::mods {

namespace {

// Packs the section ROM address into the high half and vram into the low half; load_mods unpacks
// it the same way. Section 0x1000 with vram 0x80001234 gives 0x0000100080001234.
uint64_t hook_key(uint32_t section_rom, uint32_t vram) { return (static_cast<uint64_t>(section_rom) << 32) | vram; }

// The first differing part decides: 1.2.9 is lower than 1.3.0. Equal versions are not lower, so a
// mod that asks for exactly the present version passes.
bool version_lower(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major < b.major;
    if (a.minor != b.minor) return a.minor < b.minor;
    return a.patch < b.patch;
}

// The parameter follows the colon without a space, and an empty one leaves the plain text. A
// parameter may hold colons itself, as the import errors from link_mod_code do.
std::string code_error_text(CodeModLoadError error, const std::string& param) {
    std::string text = code_load_error_to_string(error);
    if (!param.empty()) text += ":" + param;
    return text;
}

std::string function_param(uint32_t section_rom, uint32_t vram) {
    return fmt::format("section: 0x{:x} func: 0x{:08x}", section_rom, vram);
}

bool is_offline_mod(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string suffix = ".offline.zqm";
    return name.size() > 11 && name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Runs before any ROM patch, dependency check or code load, so an on_enabled callback cannot count
// on those. The version test comes before the callbacks: a refused mod triggers none of them.
ModLoadError ModContext::load_mod(ModHandle& mod, std::string& error_param) {
    mod.section_load_addresses.clear();
    if (version_lower(get_project_version(), mod.manifest.minimum_portrt_version)) {
        error_param = version_to_string(mod.manifest.minimum_portrt_version);
        return ModLoadError::MinimumVersionNotMet;
    }
    for (std::size_t type : mod.content_type_indices) {
        if (type < content_types_.size() && content_types_[type].on_enabled) content_types_[type].on_enabled(*this, mod);
    }
    return ModLoadError::Good;
}

// Looks dependencies up in loaded_mods_by_id_, which holds the mods selected for this load, so
// load_mods has to finish filling that map first. Collects all problems of the mod rather than
// stopping at the first.
void ModContext::check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors) {
    errors.clear();
    // Having any dependency, even an optional one, rules out toggling at run time; below, a loaded
    // mod that another one requires loses it too.
    if (!mod.manifest.dependencies.empty()) mod.runtime_toggleable = false;
    for (const Dependency& dependency : mod.manifest.dependencies) {
        if (dependency.optional) continue;
        auto it = loaded_mods_by_id_.find(dependency.mod_id);
        if (it == loaded_mods_by_id_.end()) {
            errors.emplace_back(ModLoadError::MissingDependency, dependency.mod_id);
            continue;
        }
        ModHandle& found = opened_mods_[it->second];
        found.runtime_toggleable = false;
        const Version& have = found.manifest.version;
        const Version& need = dependency.version;
        if (version_lower(have, need)) {
            errors.emplace_back(ModLoadError::WrongDependencyVersion,
                                fmt::format("requires mod \"{}\" {}.{}.{}, got {}.{}.{}", dependency.mod_id,
                                            need.major, need.minor, need.patch, have.major, have.minor, have.patch));
        }
    }
}

// Parses the mod's symbols, places its sections in guest memory and reserves its events and hook
// slots. No host code is produced yet. ram_used stays 0 on failure; on success it includes the
// padding, so the caller can add it to its address to place the next mod.
CodeModLoadError ModContext::load_mod_symbols(uint8_t* rdram, const SectionRomMap& section_map, ModHandle& mod,
                                              int32_t load_address, bool hooks_available, int32_t& ram_used) {
    ram_used = 0;
    ModFileStatus syms_status = ModFileStatus::Missing;
    ModFileStatus binary_status = ModFileStatus::Missing;
    std::string problem;
    const std::vector<char> syms =
        mod.manifest.file_handle->read_file_within("mod_syms.bin", mod_file_limit("mod_syms.bin"), syms_status, problem);
    // A missing file is no error at this point; the pairing tests below judge it.
    if (syms_status == ModFileStatus::TooLarge || syms_status == ModFileStatus::Unreadable) {
        std::fprintf(stderr, "Mod %s: %s\n", mod.manifest.path.c_str(), problem.c_str());
        return CodeModLoadError::FailedToParseSyms;
    }
    const std::vector<char> binary = mod.manifest.file_handle->read_file_within(
        "mod_binary.bin", mod_file_limit("mod_binary.bin"), binary_status, problem);
    if (binary_status == ModFileStatus::TooLarge || binary_status == ModFileStatus::Unreadable) {
        std::fprintf(stderr, "Mod %s: %s\n", mod.manifest.path.c_str(), problem.c_str());
        return CodeModLoadError::FailedToParseSyms;
    }
    const bool syms_found = syms_status == ModFileStatus::Read;
    const bool binary_found = binary_status == ModFileStatus::Read;
    if (syms_found && !binary_found) return CodeModLoadError::HasSymsButNoBinary;
    if (binary_found && !syms_found) return CodeModLoadError::HasBinaryButNoSyms;
    MipsLift::Context& context = *mod.recompiler_context;
    context = MipsLift::Context{};
    const std::span<const uint8_t> syms_bytes(reinterpret_cast<const uint8_t*>(syms.data()), syms.size());
    const std::span<const uint8_t> binary_bytes(reinterpret_cast<const uint8_t*>(binary.data()), binary.size());
    if (MipsLift::parse_mod_symbols(syms_bytes, binary_bytes, section_map, context) != MipsLift::ModSymbolsError::Ok) {
        return CodeModLoadError::FailedToParseSyms;
    }
    // Regenerating a hooked game function needs its original code words; load_mods passes false
    // when the code image is empty.
    if (!context.hooks.empty() && !hooks_available) return CodeModLoadError::HooksUnavailable;
    context.game_sections_relocatable = true;
    context.skip_jal_addend_check = true;

    for (uint64_t f : context.export_functions) {
        // An index past the function list is dropped without an error, and emplace keeps the first
        // of two exports that share a name.
        if (f < context.functions.size()) mod.exports_by_name.emplace(context.functions[f].name, f);
    }
    for (std::size_t i = 0; i < context.declared_events.size(); ++i) {
        mod.events_by_name.emplace(context.declared_events[i].name, i);
    }
    for (const std::string& id : context.dependency_ids) {
        // In link_mod_code these two ids stand for the base program's exports and for the mod
        // itself, so no manifest entry is needed for them.
        if (id == "*" || id == ".") continue;
        if (mod.manifest.dependencies_by_id.count(id) == 0) return CodeModLoadError::MissingDependencyInManifest;
    }

    // Placement: checked against the binary and guest memory, since both
    // come from the mod.
    mod.section_load_addresses.assign(context.sections.size(), 0);
    // The cast through uint32_t stops a negative int32_t address from sign extending: 0x80400000
    // keeps that value in the 64-bit sums, so the range tests below work.
    uint64_t current = static_cast<uint32_t>(load_address);
    for (std::size_t i = 0; i < context.sections.size(); ++i) {
        const MipsLift::Section& section = context.sections[i];
        // A fixed section keeps its own vram: nothing is copied for it and current does not move.
        if (section.fixed_address) {
            mod.section_load_addresses[i] = static_cast<int32_t>(section.vram);
            continue;
        }
        // Testing rom first keeps the subtraction from wrapping. With a 0x1000-byte binary, rom
        // 0xF00 and size 0x200 fail, as only 0x100 bytes remain.
        if (section.rom > binary.size() || section.size > binary.size() - section.rom) {
            return CodeModLoadError::FailedToParseSyms;
        }
        const uint64_t end = current + section.size + section.bss_size;
        // The section must lie between 0x80000000 and 0xA0000000 and fit in writable guest memory
        // with its bss included; the byte writes below rely on this.
        if (guest_offset(static_cast<uint32_t>(current)) + (end - current) > guest_rw_size ||
            current < 0x80000000u || end > 0xA0000000u) {
            return CodeModLoadError::FailedToParseSyms;
        }
        mod.section_load_addresses[i] = static_cast<int32_t>(static_cast<uint32_t>(current));
        for (uint32_t b = 0; b < section.size; ++b) {
            write_u8(rdram, current + b, static_cast<uint8_t>(binary[section.rom + b]));
        }
        // The binary holds no bytes for bss and guest memory may still hold old data, so the zeros
        // are written out.
        for (uint32_t b = 0; b < section.bss_size; ++b) write_u8(rdram, current + section.size + b, 0);
        // Rounds up to 16 bytes and leaves a 1024-byte gap: an end of 0x80400123 puts the next
        // section at 0x80400530.
        current = ((end + 15) & ~uint64_t{15}) + 1024;
    }
    // This is a second pass because a relocation may point at a later section, whose address is
    // known only once all sections are placed.
    for (std::size_t i = 0; i < context.sections.size(); ++i) {
        const MipsLift::Section& section = context.sections[i];
        for (const MipsLift::Reloc& reloc : section.relocs) {
            if (reloc.type != 2 || reloc.is_reference) continue;
            if (reloc.target_section >= context.sections.size()) return CodeModLoadError::FailedToParseSyms;
            if (reloc.address < section.vram || reloc.address - section.vram + 4 > section.size) {
                return CodeModLoadError::FailedToParseSyms;
            }
            const MipsLift::Section& target = context.sections[reloc.target_section];
            const uint32_t word_address =
                static_cast<uint32_t>(mod.section_load_addresses[i]) + (reloc.address - section.vram);
            // Unsigned arithmetic lets a move to a lower address wrap and still come out right. A
            // target section moved from 0x80400000 to 0x80500000 gives 0x100000, which turns a
            // stored 0x80400010 into 0x80500010.
            const uint32_t delta = static_cast<uint32_t>(mod.section_load_addresses[reloc.target_section]) - target.vram;
            write_u32(rdram, word_address, read_u32(rdram, word_address) + delta);
        }
    }
    ram_used = static_cast<int32_t>(current - static_cast<uint32_t>(load_address));
    // load_mods reads this counter before the call as the mod's first event number, so it moves
    // only now, past this mod's own events.
    next_event_index_ += context.declared_events.size();
    for (const MipsLift::FunctionHook& hook : context.hooks) {
        const auto key = std::make_pair(hook_key(hook.original_section_vrom, hook.original_vram), (hook.flags & 1) != 0);
        // emplace ignores a key already present, so mods that hook the same function at the same
        // point share a slot. The map's size is the next slot number, so slots run from 0 without
        // gaps and load_mods can size its tables by that count.
        hook_slots_by_function_.emplace(key, hook_slots_by_function_.size());
    }
    context.code_image.insert(context.code_image.end(), binary_bytes.begin(), binary_bytes.end());
    return CodeModLoadError::Good;
}

// Obtains the mod's host code, from a library beside it or by live recompilation, then enters its
// functions in the vram table. The symbols of all code mods must be loaded first, because a hook
// from any of them may fall on a function this one replaces.
CodeModLoadError ModContext::load_mod_code(ModHandle& mod, uint32_t base_event_index, std::string& error_param) {
    MipsLift::Context& context = *mod.recompiler_context;
    std::unordered_map<std::size_t, std::size_t> entry_hooks;
    std::unordered_map<std::size_t, std::size_t> return_hooks;
    // A hook on a function this mod replaces has to go into the replacement, since calls no longer
    // reach the original body. Marking the slot as used keeps load_mods from regenerating the game
    // function for it.
    for (const MipsLift::FunctionReplacement& r : context.replacements) {
        const uint64_t key = hook_key(r.original_section_vrom, r.original_vram);
        if (auto it = hook_slots_by_function_.find({key, false}); it != hook_slots_by_function_.end()) {
            entry_hooks[r.func_index] = it->second;
            used_hook_slots_.at(it->second) = true;
        }
        if (auto it = hook_slots_by_function_.find({key, true}); it != hook_slots_by_function_.end()) {
            return_hooks[r.func_index] = it->second;
            used_hook_slots_.at(it->second) = true;
        }
    }
    const ModCodeHandleInputs inputs = runtime_code_handle_inputs(base_event_index);
    if (is_offline_mod(mod.manifest.path)) {
        // The slot maps are an input of the live recompiler; a ready-made library is given no way
        // to take them.
        if (!entry_hooks.empty() || !return_hooks.empty()) return CodeModLoadError::OfflineModHooked;
        std::filesystem::path library_path = mod.manifest.path;
        // Only the last extension changes: game.offline.zqm looks for game.offline.so in the same
        // directory.
        library_path.replace_extension(".so");
        mod.code_handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, context, inputs);
        if (!mod.code_handle->good()) {
            mod.code_handle.reset();
            error_param = library_path.string();
            return CodeModLoadError::FailedToLoadOfflineLibrary;
        }
        std::string version;
        const CodeModLoadError api = check_mod_api_version(mod.code_handle->get_api_version(), version);
        if (api != CodeModLoadError::Good) {
            error_param = api == CodeModLoadError::NoApiVersion ? library_path.string()
                                                                : library_path.string() + ":" + version;
            return api;
        }
    } else {
        mod.code_handle = std::make_unique<LiveRecompilerCodeHandle>(context, inputs, std::move(entry_hooks),
                                                                     std::move(return_hooks),
                                                                     std::vector<uint64_t>{}, false,
                                                                     mod.section_load_addresses);
        if (!mod.code_handle->good()) {
            mod.code_handle.reset();
            error_param.clear();
            return CodeModLoadError::FailedToRecompile;
        }
    }
    mod.native_functions.clear();
    for (const NativeLibraryManifest& library : mod.manifest.native_libraries) {
        const CodeModLoadError e = mod.load_native_library(library, error_param);
        if (e != CodeModLoadError::Good) return e;
    }
    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        const MipsLift::Function& f = context.functions[i];
        if (f.section_index >= context.sections.size()) return CodeModLoadError::FailedToParseSyms;
        // Keeps the function's offset inside its section: vram 0x80400120 in a section linked at
        // 0x80400000 and placed at 0x80500000 is registered at 0x80500120.
        const uint32_t placed = f.vram + static_cast<uint32_t>(mod.section_load_addresses[f.section_index]) -
                                context.sections[f.section_index].vram;
        portrt::set_function_at_vram(placed, std::get<GuestFunction*>(mod.code_handle->get_function_handle(i)));
    }
    return CodeModLoadError::Good;
}

// Connects one mod's code to the base program and to other mods. The other mods must have been
// through load_mod_code already, because imports and callbacks use their code handles. An error
// can stop it half way; the entries overwritten so far are recorded in patched_functions_, so
// unload_mods can put them back.
CodeModLoadError ModContext::link_mod_code(ModHandle& mod, std::size_t mod_index, const PatchedFunctionMap& base_patched,
                                           std::string& error_param) {
    MipsLift::Context& context = *mod.recompiler_context;
    ModCodeHandle& handle = *mod.code_handle;
    const CodeModLoadError refs = handle.populate_reference_symbols(context, error_param);
    if (refs != CodeModLoadError::Good) return refs;

    for (std::size_t i = 0; i < context.imports.size(); ++i) {
        const MipsLift::ImportSymbol& import = context.imports[i];
        if (import.dependency_index >= context.dependency_ids.size()) {
            error_param = "Failed to find import dependency while loading code: ";
            return CodeModLoadError::InternalError;
        }
        const std::string& id = context.dependency_ids[import.dependency_index];
        GenericFunction func;
        if (id == "*") {
            // A plain export is called directly. One that takes its caller goes through a shim
            // that carries mod_index, and shims_ keeps that shim alive because func holds only a
            // pointer to its entry.
            if (GuestFunction* plain = portrt::get_base_export(import.name)) {
                func = plain;
            } else if (GuestFunctionWithCaller* with_caller = portrt::get_base_export_with_caller(import.name)) {
                shims_.push_back(std::make_unique<MipsLift::ShimFunction>(with_caller, mod_index));
                func = shims_.back()->entry;
            } else {
                error_param = "*:" + import.name;
                return CodeModLoadError::InvalidImport;
            }
        } else if (id == ".") {
            if (!mod.get_export_function(import.name, func)) {
                error_param = ".:" + import.name;
                return CodeModLoadError::InvalidImport;
            }
        } else if (auto it = loaded_mods_by_id_.find(id); it != loaded_mods_by_id_.end()) {
            ModHandle& other = opened_mods_[it->second];
            if (!other.code_handle || !other.get_export_function(import.name, func)) {
                error_param = id + ":" + import.name;
                return CodeModLoadError::InvalidImport;
            }
        } else if (mod.manifest.dependencies_by_id.count(id) != 0) {
            // The id is declared but not loaded. A required one would have ended load_mods after
            // check_dependencies, so this one is optional: linking succeeds and only a call
            // reaches the handler. The argument packs both indices: import 3 of mod 5 becomes
            // 0x0000000300000005.
            shims_.push_back(std::make_unique<MipsLift::ShimFunction>(
                unmet_dependency_handler, (static_cast<uint64_t>(i) << 32) | static_cast<uint64_t>(mod_index)));
            func = shims_.back()->entry;
        } else {
            error_param = "Failed to find import dependency while loading code: " + id;
            return CodeModLoadError::InternalError;
        }
        handle.set_imported_function(i, func);
    }

    for (const MipsLift::Callback& callback : context.callbacks) {
        if (callback.dependency_event_index >= context.dependency_events.size()) return CodeModLoadError::InternalError;
        const MipsLift::DependencyEvent& event = context.dependency_events[callback.dependency_event_index];
        if (event.dependency_index >= context.dependency_ids.size()) return CodeModLoadError::InternalError;
        const std::string& id = context.dependency_ids[event.dependency_index];
        std::size_t global_index = 0;
        if (id == "*") {
            const int32_t base = portrt::get_base_event_index(event.event_name);
            if (base == -1) {
                error_param = "*:" + event.event_name;
                return CodeModLoadError::InvalidCallbackEvent;
            }
            global_index = static_cast<std::size_t>(base);
        } else {
            ModHandle* owner = nullptr;
            if (id == ".") {
                owner = &mod;
            } else if (auto it = loaded_mods_by_id_.find(id); it != loaded_mods_by_id_.end()) {
                owner = &opened_mods_[it->second];
            } else {
                auto dep = mod.manifest.dependencies_by_id.find(id);
                // An absent optional dependency raises no events, so its callback is dropped.
                // Imports get a shim instead, because the mod's code may still call them.
                if (dep != mod.manifest.dependencies_by_id.end() &&
                    mod.manifest.dependencies[dep->second].optional) {
                    continue;
                }
                error_param = "Failed to find callback dependency while loading code: " + id;
                return CodeModLoadError::InternalError;
            }
            auto named = owner->events_by_name.find(event.event_name);
            if (named == owner->events_by_name.end() || !owner->code_handle) {
                error_param = id + ":" + event.event_name;
                return CodeModLoadError::InvalidCallbackEvent;
            }
            // The indices in events_by_name are local to the owner: its event 2 with a base index
            // of 10 becomes global index 12.
            global_index = named->second + owner->code_handle->get_base_event_index();
        }
        if (callback.function_index >= context.functions.size() || global_index >= num_events()) {
            return CodeModLoadError::InternalError;
        }
        register_event_callback(global_index, mod_index, handle.get_function_handle(callback.function_index));
    }

    for (const MipsLift::FunctionHook& hook : context.hooks) {
        // This is the key load_mod_symbols stored; bit 0 of the flags separates a return hook from
        // an entry hook on the same function.
        auto it = hook_slots_by_function_.find({hook_key(hook.original_section_vrom, hook.original_vram), (hook.flags & 1) != 0});
        if (it == hook_slots_by_function_.end() || hook.func_index >= context.functions.size()) {
            error_param = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        add_hook(it->second, mod_index, handle.get_function_handle(hook.func_index));
    }

    for (std::size_t i = 0; i < context.sections.size(); ++i) {
        handle.set_local_section_address(i, mod.section_load_addresses[i]);
    }

    // Replacement comes last, after imports, callbacks, hooks and section addresses are set,
    // because once the jump is written the game's function leads into this mod.
    for (const MipsLift::FunctionReplacement& r : context.replacements) {
        GuestFunction* entry = portrt::get_function_by_section_rom(r.original_section_vrom, r.original_vram);
        if (entry == nullptr) {
            error_param = function_param(r.original_section_vrom, r.original_vram);
            return CodeModLoadError::InvalidFunctionReplacement;
        }
        // With bit 0 of the flags set, a mod may replace a function found in base_patched; without
        // it the load is refused.
        if (!(r.flags & 1) && base_patched.count(entry) != 0) {
            error_param = function_param(r.original_section_vrom, r.original_vram);
            return CodeModLoadError::ReplacesBasePatch;
        }
        void* host = reinterpret_cast<void*>(entry);
        // A function can be replaced by one mod per load. The error carries the id of the mod that
        // came first, which was stored beside the saved bytes.
        if (auto it = patched_functions_.find(host); it != patched_functions_.end()) {
            error_param = it->second.second;
            return CodeModLoadError::ModConflict;
        }
        if (r.func_index >= context.functions.size()) return CodeModLoadError::InternalError;
        std::array<uint8_t, 16> saved{};
        // The bytes must be saved before the jump overwrites them. unload_mods writes back exactly
        // these 16, so the jump must not be longer than that.
        std::memcpy(saved.data(), host, saved.size());
        patched_functions_.emplace(host, std::make_pair(saved, mod.manifest.id));
        const auto jump = entry_jump_bytes(
            reinterpret_cast<const void*>(std::get<GuestFunction*>(handle.get_function_handle(r.func_index))));
        write_host_code(host, jump.data(), jump.size());
    }
    return CodeModLoadError::Good;
}

// Recompiles hooked game functions that no mod replaces, with their slots built in, then redirects
// the originals. Targets must come sorted by section and then vram: the entry and return targets
// of one function have to be adjacent to share a compiled copy, and the relocation cursor only
// moves forward within a section.
void ModContext::regenerate_hooked_functions(std::vector<ModLoadErrorDetails>& errors,
                                             const std::vector<HookTarget>& hooked, const SectionRomMap& section_map,
                                             const PatchedFunctionMap& base_patched,
                                             std::span<const uint8_t> code_image) {
    MipsLift::Context context;
    std::unordered_map<std::size_t, std::size_t> entry_hooks;
    std::unordered_map<std::size_t, std::size_t> return_hooks;
    std::vector<void*> host_entries;
    std::vector<uint64_t> game_section_indices;
    auto fail = [&](CodeModLoadError code, const std::string& param) {
        errors.push_back({"", ModLoadError::FailedToLoadCode, code_error_text(code, param)});
    };
    bool have_section = false;
    uint32_t current_rom = 0;
    uint16_t current_index = 0;
    uint32_t current_vram_of_section = 0;
    bool have_function = false;
    uint32_t current_function_vram = 0;
    std::size_t reloc_cursor = 0;
    for (const HookTarget& target : hooked) {
        if (!have_section || target.section_rom != current_rom) {
            auto it = section_map.find(target.section_rom);
            if (it == section_map.end()) {
                fail(CodeModLoadError::InvalidHook, function_param(target.section_rom, target.vram));
                return;
            }
            have_section = true;
            have_function = false;
            current_rom = target.section_rom;
            current_index = it->second;
            current_vram_of_section = portrt::get_section_vram(current_index);
            reloc_cursor = 0;
            MipsLift::Section section;
            section.rom = current_rom;
            section.vram = current_vram_of_section;
            section.size = 0;
            section.name = "patch_section_" + std::to_string(context.sections.size());
            section.relocatable = !portrt::get_section_relocs(current_index).empty();
            context.sections.push_back(std::move(section));
            context.functions_of_section.emplace_back();
            game_section_indices.push_back(current_index);
        }
        if (!have_function || target.vram != current_function_vram) {
            FuncEntry entry{};
            const uint32_t offset = target.vram - current_vram_of_section;
            if (!portrt::find_section_function(current_index, offset, entry)) {
                fail(CodeModLoadError::InvalidHook, function_param(target.section_rom, target.vram));
                return;
            }
            if (entry.size == 0) {
                fail(CodeModLoadError::CannotBeHooked, function_param(target.section_rom, target.vram));
                return;
            }
            // The runtime has no patch sections, so a patched game function
            // cannot be met here; it would need the patch path.
            if (base_patched.count(entry.function) != 0) continue;
            have_function = true;
            current_function_vram = target.vram;
            const uint64_t rom = static_cast<uint64_t>(current_rom) + offset;
            // Written so that no sum can wrap: rom is 64-bit, and the size is compared with what
            // remains of the image after it. The size must also be a multiple of 4, since the word
            // buffer below has size / 4 elements and receives size bytes.
            if (rom > code_image.size() || entry.size > code_image.size() - rom || entry.size % 4 != 0) {
                fail(CodeModLoadError::InvalidHook, function_param(target.section_rom, target.vram));
                return;
            }
            MipsLift::Function function;
            function.vram = target.vram;
            function.rom = static_cast<uint32_t>(rom);
            function.name = "patch_function_" + std::to_string(context.functions.size());
            function.section_index = static_cast<uint16_t>(context.sections.size() - 1);
            // Words as the image stores them, as the symbol reader keeps a
            // mod's own code.
            function.words.resize(entry.size / 4);
            std::memcpy(function.words.data(), code_image.data() + rom, entry.size);
            const std::size_t index = context.functions.size();
            context.functions_of_section.back().push_back(index);
            context.functions_at_vram[function.vram].push_back(index);
            context.functions.push_back(std::move(function));
            // Kept index for index with context.functions, so the last loop can pair each compiled
            // function with the host entry it takes over.
            host_entries.push_back(reinterpret_cast<void*>(entry.function));
            const auto relocs = portrt::get_section_relocs(current_index);
            while (reloc_cursor < relocs.size() && relocs[reloc_cursor].offset < offset) ++reloc_cursor;
            // Starts at the cursor and takes the relocations inside the function: offset 0x100
            // with size 0x40 takes those from 0x100 up to, but not including, 0x140. This relies
            // on the list being in ascending offset order.
            for (std::size_t r = reloc_cursor; r < relocs.size() && relocs[r].offset < offset + entry.size; ++r) {
                MipsLift::Reloc reloc;
                reloc.address = current_vram_of_section + relocs[r].offset;
                reloc.target_section = relocs[r].target_section;
                reloc.target_offset = relocs[r].target_section_offset;
                reloc.type = relocs[r].type;
                reloc.symbol_index = reloc.target_section == MipsLift::section_event ? reloc.target_offset : 0;
                reloc.is_reference = true;
                context.sections.back().relocs.push_back(reloc);
            }
        }
        // Also reached by a second target on the same function, so its entry hook and return hook
        // end up in one compiled copy.
        const std::size_t function_index = context.functions.size() - 1;
        (target.at_return ? return_hooks : entry_hooks)[function_index] = target.slot;
    }
    if (context.functions.empty()) return;
    context.code_image.assign(code_image.begin(), code_image.end());
    context.game_sections_relocatable = true;
    context.force_call_lookup = true;
    auto handle = std::make_unique<LiveRecompilerCodeHandle>(context, runtime_code_handle_inputs(0),
                                                             std::move(entry_hooks), std::move(return_hooks),
                                                             std::move(game_section_indices), true);
    std::string param;
    // Everything is compiled and resolved before the first host byte changes, so a failure here
    // leaves the game functions as they were.
    if (!handle->good() || handle->populate_reference_symbols(context, param) != CodeModLoadError::Good) {
        regenerated_code_handles_[0].reset();
        fail(CodeModLoadError::InternalError, "");
        return;
    }
    for (std::size_t i = 0; i < host_entries.size(); ++i) {
        const auto jump =
            entry_jump_bytes(reinterpret_cast<const void*>(std::get<GuestFunction*>(handle->get_function_handle(i))));
        write_host_code(host_entries[i], jump.data(), jump.size());
    }
    // The jumps just written lead into this handle's code, so it has to stay alive as long as they
    // are in place.
    regenerated_code_handles_[0] = std::move(handle);
}

// Also runs for a load that failed half way, so each step has to work on tables that are still
// empty. The saved bytes are written back before patched_functions_ is cleared, as that map holds
// them.
void ModContext::unload_mods() {
    for (auto& [host, saved] : patched_functions_) write_host_code(host, saved.first.data(), saved.first.size());
    patched_functions_.clear();
    loaded_mods_by_id_.clear();
    hook_slots_by_function_.clear();
    used_hook_slots_.clear();
    shims_.clear();
    clear_events();
    clear_hook_slots();
    // Mod events are numbered after the base ones, so the next load starts counting from there
    // again.
    next_event_index_ = portrt::num_base_events();
    loaded_game_index_ = no_loaded_game;
}

// Returns an empty list on success. The stages that go through the mods collect errors from all of
// them, and the next stage starts only if there were none, since it builds on the symbols, code or
// counts the earlier ones produced.
std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry& entry, const std::string& game_mode_id,
                                                       uint8_t* rdram, int32_t load_address, int32_t& ram_used) {
    std::vector<ModLoadErrorDetails> errors;
    ram_used = 0;
    next_event_index_ = portrt::num_base_events();
    loaded_code_mods_.clear();

    // The image hooked functions are recompiled from holds the ROM from
    // before any patch; it is a copy, so a patch cannot pull it away.
    std::vector<uint8_t> code_image_storage;
    if (entry.use_code_image_callback) {
        if (entry.code_image_callback) code_image_storage = entry.code_image_callback(portrt::get_rom());
    } else {
        const auto rom = portrt::get_rom();
        code_image_storage.assign(rom.begin(), rom.end());
    }
    const std::span<const uint8_t> code_image(code_image_storage);

    PatchedFunctionMap base_patched;
    portrt::get_patched_base_functions(base_patched);
    const SectionRomMap& section_map = portrt::get_section_rom_map();

    const std::optional<std::size_t> game = game_index(entry.mod_game_id);
    if (!game) return {{entry.mod_game_id, ModLoadError::InvalidGame, ""}};
    // A second load while one is in place would install everything twice.
    if (!patched_functions_.empty() || mods_loaded()) {
        std::printf("Mods already loaded!\n");
        return {};
    }

    // For failures before the ROM changes; fail_restoring_rom takes over after that.
    auto fail = [&]() {
        unload_mods();
        return errors;
    };

    std::vector<std::size_t> selection;
    for (std::size_t i = 0; i < opened_mods_.size(); ++i) {
        ModHandle& mod = opened_mods_[i];
        if (!mod.is_for_game(*game)) continue;
        if (enabled_mods_.count(mod.manifest.id) == 0 && auto_enabled_mods_.count(mod.manifest.id) == 0) continue;
        // A custom game mode loads only when its id is the chosen one; other mods pass this test
        // unconditionally.
        if (mod.manifest.custom_gamemode && mod.manifest.id != game_mode_id) continue;
        selection.push_back(i);
        // Registered here so that check_dependencies, which runs after this loop, finds a
        // dependency whatever the order of the mods.
        loaded_mods_by_id_[mod.manifest.id] = i;
        std::printf("Loading mod %s\n", mod.manifest.id.c_str());
        std::string param;
        const ModLoadError e = load_mod(mod, param);
        if (e != ModLoadError::Good) errors.push_back({mod.manifest.id, e, param});
    }
    if (!errors.empty()) return fail();

    std::optional<std::size_t> patching;
    for (std::size_t i : selection) {
        const auto& types = opened_mods_[i].content_type_indices;
        if (std::find(types.begin(), types.end(), rom_patch_content_type_) == types.end()) continue;
        // The first patching mod in selection order becomes the reference: if A, B and C all
        // patch, B and C are each reported as in conflict with A.
        if (!patching) {
            patching = i;
        } else {
            errors.push_back({opened_mods_[i].manifest.id, ModLoadError::RomPatchConflict,
                              "conflicts with " + opened_mods_[*patching].manifest.display_name});
        }
    }
    if (!errors.empty()) return fail();
    if (patching) {
        ModHandle& mod = opened_mods_[*patching];
        ModFileStatus status = ModFileStatus::Missing;
        std::string problem;
        const std::vector<char> patch =
            mod.manifest.file_handle->read_file_within("patch.bps", mod_file_limit("patch.bps"), status, problem);
        if (status != ModFileStatus::Read) {
            errors.push_back({mod.manifest.id, ModLoadError::InvalidRomPatch, problem.empty() ? "Internal error" : problem});
            return fail();
        }
        std::vector<uint8_t> patched;
        // The result goes into its own buffer, so the current ROM is still whole if the patch
        // fails.
        const auto result = apply_bps_patch(
            portrt::get_rom(), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(patch.data()), patch.size()),
            patched);
        if (result != BpsPatchResult::Ok) {
            errors.push_back({mod.manifest.id, ModLoadError::InvalidRomPatch, ""});
            return fail();
        }
        // Kept until the whole load succeeds, so a failed load leaves the
        // game on the ROM it had.
        unpatched_rom_.assign(portrt::get_rom().begin(), portrt::get_rom().end());
        portrt::set_rom_contents(std::move(patched));
        rom_patched_by_load_ = true;
    }
    // From here on each error exit has to go through this one, or the game would stay on the
    // patched ROM. With no patch applied it only unloads.
    auto fail_restoring_rom = [&]() {
        if (rom_patched_by_load_) {
            portrt::set_rom_contents(std::move(unpatched_rom_));
            unpatched_rom_.clear();
            rom_patched_by_load_ = false;
        }
        return fail();
    };

    for (std::size_t i : selection) {
        std::vector<std::pair<ModLoadError, std::string>> found;
        check_dependencies(opened_mods_[i], found);
        for (auto& [e, p] : found) errors.push_back({opened_mods_[i].manifest.id, e, p});
    }
    if (!errors.empty()) return fail_restoring_rom();

    // Indexed by position in opened_mods_, as are the values in loaded_code_mods_, so entries of
    // mods without code stay 0.
    std::vector<uint32_t> base_event_indices(opened_mods_.size(), 0);
    int32_t current = load_address;
    for (std::size_t i : loaded_code_mods_) {
        ModHandle& mod = opened_mods_[i];
        // Taken before load_mod_symbols advances the counter: with 10 base events and a first mod
        // that declares 3, the second mod starts at 13.
        const uint32_t base = static_cast<uint32_t>(next_event_index_);
        int32_t used = 0;
        const CodeModLoadError e = load_mod_symbols(rdram, section_map, mod, current, !code_image.empty(), used);
        if (e == CodeModLoadError::Good) {
            ram_used += used;
            current += used;
            base_event_indices[i] = base;
        } else {
            errors.push_back({mod.manifest.id, ModLoadError::FailedToLoadCode, code_error_text(e, "")});
        }
    }
    if (!errors.empty()) return fail_restoring_rom();

    // The counts are final only now that all symbols are read. load_mod_code marks used slots and
    // link_mod_code adds callbacks and hooks by index, so the tables need their full size before
    // either runs.
    reset_events(next_event_index_);
    reset_hook_slots(hook_slots_by_function_.size());
    used_hook_slots_.assign(hook_slots_by_function_.size(), false);

    for (std::size_t i : loaded_code_mods_) {
        std::string param;
        const CodeModLoadError e = load_mod_code(opened_mods_[i], base_event_indices[i], param);
        if (e != CodeModLoadError::Good) {
            errors.push_back({opened_mods_[i].manifest.id, ModLoadError::FailedToLoadCode, code_error_text(e, param)});
        }
    }
    if (!errors.empty()) return fail_restoring_rom();
    for (std::size_t i : loaded_code_mods_) {
        std::string param;
        const CodeModLoadError e = link_mod_code(opened_mods_[i], i, base_patched, param);
        if (e != CodeModLoadError::Good) {
            errors.push_back({opened_mods_[i].manifest.id, ModLoadError::FailedToLoadCode, code_error_text(e, param)});
        }
    }
    if (!errors.empty()) return fail_restoring_rom();

    std::vector<HookTarget> to_regenerate;
    for (const auto& [key, slot] : hook_slots_by_function_) {
        // sort_hooks reads this to choose its direction, so it has to be set for each slot before
        // the sort at the end.
        set_hook_slot_at_return(slot, key.second);
        // An unused slot lies in no replacement, so the game function itself has to be rebuilt
        // with the hook.
        if (!used_hook_slots_[slot]) {
            to_regenerate.push_back({static_cast<uint32_t>(key.first >> 32), static_cast<uint32_t>(key.first), key.second,
                                     slot});
        }
    }
    if (!to_regenerate.empty()) {
        std::sort(to_regenerate.begin(), to_regenerate.end(), [](const HookTarget& a, const HookTarget& b) {
            return a.section_rom != b.section_rom ? a.section_rom < b.section_rom : a.vram < b.vram;
        });
        regenerate_hooked_functions(errors, to_regenerate, section_map, base_patched, code_image);
    }
    if (!errors.empty()) return fail_restoring_rom();

    // Sorting waits until all mods have added their callbacks and hooks, since linking adds them
    // mod by mod.
    sort_event_callbacks(*this);
    sort_hooks(*this);
    // From here the patched ROM stays: the copy for going back is dropped, and the flag is cleared
    // so that a later failed load does not try to restore it.
    unpatched_rom_.clear();
    rom_patched_by_load_ = false;
    loaded_game_index_ = *game;
    return {};
}

}  // namespace portrt::mods
