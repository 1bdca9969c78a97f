// Mod code handles: native libraries (offline mods and listed libraries) and
// live-recompiled code, behind one interface for linking and hooks.

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "MipsLift/translate.hpp"
#include "hostos/errors.hpp"
#include "hostos/threads.hpp"
#include "portrt/execution.hpp"
#include "portrt/functions.hpp"
#include "portrt/mods/mod_context.hpp"

namespace portrt::mods {

namespace {

std::string missing_reference_param(uint64_t section, uint64_t offset) {
    return fmt::format("section: {:x} func offset: 0x{:x}", section, offset);
}

}  // namespace

ModCodeHandleInputs runtime_code_handle_inputs(uint32_t base_event_index) {
    ModCodeHandleInputs inputs;
    inputs.base_event_index = base_event_index;
    inputs.trigger_event = portrt_trigger_event;
    inputs.get_function = portrt::get_function;
    inputs.cop0_status_write = portrt::cop0_status_write;
    inputs.cop0_status_read = portrt::cop0_status_read;
    inputs.switch_error = portrt::switch_error;
    inputs.do_break = portrt::do_break;
    inputs.reference_section_addresses = portrt::game_section_addresses();
    return inputs;
}

// ---- native libraries -----------------------------------------------------------

namespace {

// The names a 64-bit ELF library lists as needed (DT_NEEDED); none for a
// file that is not one. Every offset is checked against the file's size.
std::vector<std::string> needed_libraries(const std::filesystem::path& path) {
    std::vector<std::string> names;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return names;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(sizeof(Elf64_Ehdr));
    void* mapped = regular ? ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (mapped == MAP_FAILED) return names;
    const auto* base = static_cast<const uint8_t*>(mapped);
    const uint64_t size = uint64_t(st.st_size);
    const auto inside = [&](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };

    Elf64_Ehdr header;
    std::memcpy(&header, base, sizeof header);
    const bool elf64 = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
                       header.e_phentsize == sizeof(Elf64_Phdr) &&
                       inside(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Elf64_Phdr));
    std::vector<Elf64_Phdr> segments(elf64 ? header.e_phnum : 0);
    if (!segments.empty()) std::memcpy(segments.data(), base + header.e_phoff, segments.size() * sizeof(Elf64_Phdr));
    // A virtual address of a loaded segment to its place in the file.
    const auto file_offset = [&](uint64_t address, uint64_t& offset) {
        for (const Elf64_Phdr& p : segments) {
            if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz) {
                offset = p.p_offset + (address - p.p_vaddr);
                return true;
            }
        }
        return false;
    };
    for (const Elf64_Phdr& p : segments) {
        if (p.p_type != PT_DYNAMIC || !inside(p.p_offset, p.p_filesz)) continue;
        std::vector<uint64_t> needed;
        uint64_t strtab = 0;
        uint64_t strsz = 0;
        for (uint64_t at = p.p_offset; at + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, base + at, sizeof entry);
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_NEEDED) needed.push_back(entry.d_un.d_val);
            if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr;
            if (entry.d_tag == DT_STRSZ) strsz = entry.d_un.d_val;
        }
        uint64_t table = 0;
        if (!file_offset(strtab, table) || !inside(table, strsz)) break;
        for (uint64_t name : needed) {
            if (name >= strsz) continue;
            const char* text = reinterpret_cast<const char*>(base + table + name);
            const std::size_t length = strnlen(text, std::size_t(strsz - name));
            if (length < strsz - name) names.emplace_back(text, length);
        }
        break;
    }
    ::munmap(mapped, std::size_t(size));
    return names;
}

// Loads, before the library itself, each library it needs that lies beside
// it in its folder, theirs first, so the folder is searched whether or not
// the library carries a run path. A name the process has loaded already
// keeps that copy.
void load_needed_from_folder(const std::filesystem::path& folder, const std::filesystem::path& library,
                             std::set<std::string>& seen, std::vector<void*>& loaded) {
    for (const std::string& name : needed_libraries(library)) {
        if (name.find('/') != std::string::npos || !seen.insert(name).second) continue;
        if (void* present = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(present);
            continue;
        }
        const std::filesystem::path beside = folder / name;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(beside, ec)) continue;
        load_needed_from_folder(folder, beside, seen, loaded);
        if (void* handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) loaded.push_back(handle);
    }
}

}  // namespace

NativeLibraryHandle::NativeLibraryHandle(const std::filesystem::path& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    // Its own dependencies come from its folder, its run path and the
    // default places, never from what other mods loaded.
    std::set<std::string> seen;
    load_needed_from_folder(absolute.parent_path(), absolute, seen, dependencies_);
    module_ = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) return;
    if (const auto* version = static_cast<const int32_t*>(dlsym(module_, "portrt_api_version"))) {
        api_version_ = *version;
    }
}

NativeLibraryHandle::~NativeLibraryHandle() {
    if (module_ != nullptr) dlclose(module_);
    for (auto it = dependencies_.rbegin(); it != dependencies_.rend(); ++it) dlclose(*it);
}

void* NativeLibraryHandle::get_export(const char* name) const {
    return module_ != nullptr ? dlsym(module_, name) : nullptr;
}

CodeModLoadError check_mod_api_version(int32_t api_version, std::string& error_param) {
    if (api_version == 1) return CodeModLoadError::Good;
    if (api_version == -1) return CodeModLoadError::NoApiVersion;
    error_param = std::to_string(static_cast<uint32_t>(api_version));
    return CodeModLoadError::UnsupportedApiVersion;
}

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const std::filesystem::path& library_path,
                                                   const MipsLift::Context& context,
                                                   const ModCodeHandleInputs& inputs) {
    is_good = true;
    library = std::make_unique<NativeLibraryHandle>(library_path);
    if (!library->loaded()) {
        is_good = false;
        return;
    }
    library_functions.resize(context.functions.size());
    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        const std::string& name = context.functions[i].name;
        const std::string symbol = name.empty() ? "mod_func_" + std::to_string(i) : name;
        library_functions[i] = reinterpret_cast<GuestFunction*>(library->get_export(symbol.c_str()));
        if (library_functions[i] == nullptr) {
            is_good = false;
            return;
        }
    }
    imported_funcs = static_cast<GenericFunction**>(library->get_export("imported_funcs"));
    reference_symbol_funcs = static_cast<GuestFunction**>(library->get_export("reference_symbol_funcs"));
    base_event_index = static_cast<uint32_t*>(library->get_export("base_event_index"));
    portrt_trigger_event = static_cast<void**>(library->get_export("portrt_trigger_event"));
    get_function = static_cast<void**>(library->get_export("get_function"));
    cop0_status_write = static_cast<void**>(library->get_export("cop0_status_write"));
    cop0_status_read = static_cast<void**>(library->get_export("cop0_status_read"));
    switch_error = static_cast<void**>(library->get_export("switch_error"));
    do_break = static_cast<void**>(library->get_export("do_break"));
    reference_section_addresses = static_cast<int32_t**>(library->get_export("reference_section_addresses"));
    section_addresses = static_cast<int32_t*>(library->get_export("section_addresses"));
    is_good = imported_funcs && reference_symbol_funcs && base_event_index && portrt_trigger_event && get_function &&
              cop0_status_write && cop0_status_read && switch_error && do_break && reference_section_addresses &&
              section_addresses;
    if (!is_good) return;
    *base_event_index = inputs.base_event_index;
    *portrt_trigger_event = reinterpret_cast<void*>(inputs.trigger_event);
    *get_function = reinterpret_cast<void*>(inputs.get_function);
    *cop0_status_write = reinterpret_cast<void*>(inputs.cop0_status_write);
    *cop0_status_read = reinterpret_cast<void*>(inputs.cop0_status_read);
    *switch_error = reinterpret_cast<void*>(inputs.switch_error);
    *do_break = reinterpret_cast<void*>(inputs.do_break);
    *reference_section_addresses = inputs.reference_section_addresses;
}

DynamicLibraryCodeHandle::~DynamicLibraryCodeHandle() {
    library_functions.clear();
    library.reset();
}

bool DynamicLibraryCodeHandle::good() { return is_good && library && library->loaded(); }
int32_t DynamicLibraryCodeHandle::get_api_version() { return library->api_version(); }

void DynamicLibraryCodeHandle::set_imported_function(std::size_t import_index, GenericFunction func) {
    reinterpret_cast<GuestFunction**>(imported_funcs)[import_index] = std::get<GuestFunction*>(func);
}

CodeModLoadError DynamicLibraryCodeHandle::populate_reference_symbols(const MipsLift::Context& context,
                                                                     std::string& error_param) {
    std::size_t next = 0;
    for (const MipsLift::Section& section : context.sections) {
        for (const MipsLift::Reloc& reloc : section.relocs) {
            if (reloc.type != MipsLift::reloc_mips_26 || !reloc.is_reference) continue;
            if (reloc.target_section == MipsLift::section_event || reloc.target_section == MipsLift::section_import) {
                continue;
            }
            GuestFunction* f = portrt::get_section_function_ptr(reloc.target_section, reloc.target_offset);
            if (f == nullptr) {
                error_param = missing_reference_param(reloc.target_section, reloc.target_offset);
                return CodeModLoadError::InvalidReferenceSymbol;
            }
            reference_symbol_funcs[next++] = f;
        }
    }
    return CodeModLoadError::Good;
}

uint32_t DynamicLibraryCodeHandle::get_base_event_index() { return *base_event_index; }

void DynamicLibraryCodeHandle::set_local_section_address(std::size_t section_index, int32_t address) {
    section_addresses[section_index] = address;
}

GenericFunction DynamicLibraryCodeHandle::get_function_handle(std::size_t func_index) {
    return GenericFunction{library_functions.at(func_index)};
}

CodeModLoadError ModHandle::load_native_library(const NativeLibraryManifest& entry, std::string& error_param) {
    const std::string file_name = entry.name + ".so";
    // The name comes from the mod: it may not lead out of the mod's folder.
    const std::filesystem::path name_path(entry.name);
    if (entry.name.empty() || name_path.has_root_path() || entry.name.find('/') != std::string::npos ||
        entry.name.find('\\') != std::string::npos || entry.name == "." || entry.name == "..") {
        error_param = file_name;
        return CodeModLoadError::FailedToLoadLibrary;
    }
    const std::filesystem::path path = manifest.path.parent_path() / file_name;
    native_libraries.push_back(std::make_unique<NativeLibraryHandle>(path));
    const NativeLibraryHandle& library = *native_libraries.back();
    if (!library.loaded()) {
        error_param = file_name;
        return CodeModLoadError::FailedToLoadLibrary;
    }
    std::string version_param;
    const CodeModLoadError version = check_mod_api_version(library.api_version(), version_param);
    if (version != CodeModLoadError::Good) {
        error_param = version == CodeModLoadError::NoApiVersion ? file_name : file_name + ":" + version_param;
        return version;
    }
    for (const std::string& name : entry.exports) {
        if (native_functions.count(name) != 0) {
            error_param = name;
            return CodeModLoadError::DuplicateExport;
        }
        void* address = library.get_export(name.c_str());
        if (address == nullptr) {
            error_param = entry.name + ":" + name;
            return CodeModLoadError::FailedToFindNativeExport;
        }
        native_functions.emplace(name, address);
    }
    return CodeModLoadError::Good;
}

bool ModHandle::get_export_function(const std::string& name, GenericFunction& out) const {
    if (auto it = exports_by_name.find(name); it != exports_by_name.end()) {
        out = code_handle->get_function_handle(it->second);
        return true;
    }
    if (auto it = native_functions.find(name); it != native_functions.end()) {
        out = GenericFunction{reinterpret_cast<GuestFunction*>(it->second)};
        return true;
    }
    return false;
}

void unmet_dependency_handler(uint8_t*, RegisterContext*, uint64_t argument) {
    const std::size_t mod_index = static_cast<uint32_t>(argument);
    const std::size_t import_index = static_cast<uint32_t>(argument >> 32);
    const std::string display_name = get_mod_display_name(mod_index);
    const auto [dependency_id, function_name] = get_mod_import_info(mod_index, import_index);
    const std::string message = "Fatal error in mod \"" + display_name + "\": Called function \"" + function_name +
                                "\" in unmet optional dependency \"" + dependency_id + "\".\n";
    hostos::message_box(message.c_str());
    hostos::quick_exit(__FILE__, __LINE__, "unmet_dependency_handler", 1);
}

// ---- live-recompiled code -------------------------------------------------------

LiveRecompilerCodeHandle::LiveRecompilerCodeHandle(const MipsLift::Context& context, const ModCodeHandleInputs& inputs,
                                                   std::unordered_map<std::size_t, std::size_t>&& entry_hooks,
                                                   std::unordered_map<std::size_t, std::size_t>&& return_hooks,
                                                   std::vector<uint64_t>&& game_section_indices, bool regenerating,
                                                   std::span<const int32_t> placed_section_addresses) {
    if (!regenerating) {
        section_count = context.sections.size();
        section_addresses = std::make_unique<uint32_t[]>(section_count == 0 ? 1 : section_count);
        // The generator writes section addresses into the code as it
        // translates, so the placed ones must be here before it runs; linking
        // hands the same values over again.
        for (std::size_t i = 0; i < section_count && i < placed_section_addresses.size(); ++i) {
            section_addresses[i] = static_cast<uint32_t>(placed_section_addresses[i]);
        }
    }
    base_event_index = inputs.base_event_index;
    // The game's table has one entry per game section; its length is what
    // the function table was booted with.
    const std::span<const uint32_t> reference(reinterpret_cast<const uint32_t*>(inputs.reference_section_addresses),
                                              inputs.reference_section_addresses ? static_cast<std::size_t>(portrt::get_section_count()) : 0);
    MipsLift::LiveGeneratorInputs gen;
    gen.base_event_index = base_event_index;
    gen.cop0_status_write = inputs.cop0_status_write;
    gen.cop0_status_read = inputs.cop0_status_read;
    gen.switch_error = inputs.switch_error;
    gen.do_break = inputs.do_break;
    gen.get_function = inputs.get_function;
    gen.syscall_handler = nullptr;
    gen.idle_wait = hostos::idle_loop;
    gen.trigger_event = inputs.trigger_event;
    gen.game_section_addresses = reference;
    gen.local_section_addresses =
        regenerating ? reference : std::span<const uint32_t>(section_addresses.get(), section_count);
    gen.run_hook = run_hook;
    gen.entry_hooks = std::move(entry_hooks);
    gen.return_hooks = std::move(return_hooks);
    gen.section_index_map = std::move(game_section_indices);

    // A mod of data alone has nothing to emit; the generator refuses an
    // empty run, so it is not asked.
    if (context.functions.empty()) {
        output = std::make_unique<MipsLift::LiveGeneratorOutput>();
        output->good = true;
        is_good = true;
        return;
    }
    MipsLift::LiveGenerator generator(context.functions.size(), std::move(gen));
    bool all_translated = true;
    std::vector<std::vector<uint32_t>> static_funcs;
    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        std::ostringstream discarded;
        if (!MipsLift::translate_function_live(generator, context, i, discarded, static_funcs, true)) {
            all_translated = false;
            break;
        }
    }
    output = std::make_unique<MipsLift::LiveGeneratorOutput>(generator.finish());
    is_good = all_translated && output->good;
}

LiveRecompilerCodeHandle::~LiveRecompilerCodeHandle() {
    section_addresses.reset();
    output.reset();
}

void LiveRecompilerCodeHandle::set_imported_function(std::size_t import_index, GenericFunction func) {
    output->populate_import_symbol_jumps(import_index, reinterpret_cast<const void*>(std::get<GuestFunction*>(func)));
}

CodeModLoadError LiveRecompilerCodeHandle::populate_reference_symbols(const MipsLift::Context&,
                                                                     std::string& error_param) {
    for (std::size_t i = 0; i < output->num_reference_symbol_jumps(); ++i) {
        const uint64_t key = output->get_reference_symbol(i);
        const uint16_t section = static_cast<uint16_t>(key);
        const uint32_t offset = static_cast<uint32_t>(key >> 32);
        GuestFunction* f = portrt::get_section_function_ptr(section, offset);
        if (f == nullptr) {
            error_param = missing_reference_param(section, offset);
            return CodeModLoadError::InvalidReferenceSymbol;
        }
        output->set_reference_symbol_jump(i, reinterpret_cast<const void*>(f));
    }
    return CodeModLoadError::Good;
}

void LiveRecompilerCodeHandle::set_local_section_address(std::size_t section_index, int32_t address) {
    if (section_addresses && section_index < section_count) {
        section_addresses[section_index] = static_cast<uint32_t>(address);
    }
}

GenericFunction LiveRecompilerCodeHandle::get_function_handle(std::size_t func_index) {
    return GenericFunction{output->functions.at(func_index)};
}

// ---- entry overwrites -----------------------------------------------------------

std::array<uint8_t, 12> entry_jump_bytes(const void* target) {
    std::array<uint8_t, 12> bytes{0x48, 0xB8};
    const uint64_t address = reinterpret_cast<uint64_t>(target);
    std::memcpy(bytes.data() + 2, &address, 8);
    bytes[10] = 0xFF;
    bytes[11] = 0xE0;
    return bytes;
}

// Host code pages are read-execute; they are writable only while the bytes
// are written.
void write_host_code(void* entry, const uint8_t* bytes, std::size_t count) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(entry) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(entry) + 16 + page - 1) & ~(page - 1);
    void* base = reinterpret_cast<void*>(start);
    if (mprotect(base, end - start, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
        std::perror("mprotect");
        hostos::quick_exit(__FILE__, __LINE__, "write_host_code", 1);
    }
    std::memcpy(entry, bytes, count);
    __builtin___clear_cache(static_cast<char*>(entry), static_cast<char*>(entry) + count);
    mprotect(base, end - start, PROT_READ | PROT_EXEC);
}

}  // namespace portrt::mods
