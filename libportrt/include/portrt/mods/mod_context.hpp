#pragma once
// The mod context: the one object that knows every mod. The runtime reaches
// it only while holding the mod mutex.

#include <blockingconcurrentqueue.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "MipsLift/context.hpp"
#include "MipsLift/support.hpp"
#include "portrt/config/config.hpp"
#include "portrt/config/config_value.hpp"
#include "MipsLift/live_generator.hpp"
#include "portrt/context.hpp"
#include "portrt/functions.hpp"
#include "portrt/mods/mod_errors.hpp"
#include "portrt/mods/mod_hooks.hpp"
#include "portrt/mods/mod_manifest.hpp"
#include "portrt/version.hpp"

namespace portrt {
struct GameEntry;
}

namespace portrt::mods {

class ModContext;
struct ModHandle;

// What every code handle is given: the base of the mod's events and the
// runtime entry points its code calls.
struct ModCodeHandleInputs {
    uint32_t base_event_index = 0;
    void (*trigger_event)(uint8_t* rdram, RegisterContext* ctx, uint32_t event_index) = nullptr;
    GuestFunction* (*get_function)(uint32_t vram) = nullptr;
    void (*cop0_status_write)(RegisterContext* ctx, uint32_t value) = nullptr;
    uint32_t (*cop0_status_read)(RegisterContext* ctx) = nullptr;
    void (*switch_error)(const char* func, uint32_t vram, uint32_t jtbl) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    int32_t* reference_section_addresses = nullptr;
};

// The runtime's entry points, with the given base event index.
ModCodeHandleInputs runtime_code_handle_inputs(uint32_t base_event_index);

// The code of a loaded mod: native library or live-recompiled MIPS.
class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool good() = 0;
    virtual int32_t get_api_version() = 0;
    virtual void set_imported_function(std::size_t import_index, GenericFunction func) = 0;
    virtual CodeModLoadError populate_reference_symbols(const MipsLift::Context& context, std::string& error_param) = 0;
    virtual uint32_t get_base_event_index() = 0;
    virtual void set_local_section_address(std::size_t section_index, int32_t address) = 0;
    virtual GenericFunction get_function_handle(std::size_t func_index) = 0;
};

// One loaded native library; unloads it when destroyed.
class NativeLibraryHandle {
public:
    explicit NativeLibraryHandle(const std::filesystem::path& path);
    ~NativeLibraryHandle();
    NativeLibraryHandle(const NativeLibraryHandle&) = delete;
    NativeLibraryHandle& operator=(const NativeLibraryHandle&) = delete;

    bool loaded() const { return module_ != nullptr; }
    int32_t api_version() const { return api_version_; }
    void* get_export(const char* name) const;

private:
    void* module_ = nullptr;
    int32_t api_version_ = -1;
    // Libraries of its folder that it needs, loaded before it; released after it.
    std::vector<void*> dependencies_;
};

// An offline mod: its functions and variables exported by a native library.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& library_path, const MipsLift::Context& context,
                             const ModCodeHandleInputs& inputs);
    ~DynamicLibraryCodeHandle() override;
    bool good() override;
    int32_t get_api_version() override;
    void set_imported_function(std::size_t import_index, GenericFunction func) override;
    CodeModLoadError populate_reference_symbols(const MipsLift::Context& context, std::string& error_param) override;
    uint32_t get_base_event_index() override;
    void set_local_section_address(std::size_t section_index, int32_t address) override;
    GenericFunction get_function_handle(std::size_t func_index) override;

private:
    bool is_good = false;
    std::unique_ptr<NativeLibraryHandle> library;
    std::vector<GuestFunction*> library_functions;
    GenericFunction** imported_funcs = nullptr;
    GuestFunction** reference_symbol_funcs = nullptr;
    uint32_t* base_event_index = nullptr;
    void** portrt_trigger_event = nullptr;
    void** get_function = nullptr;
    void** cop0_status_write = nullptr;
    void** cop0_status_read = nullptr;
    void** switch_error = nullptr;
    void** do_break = nullptr;
    int32_t** reference_section_addresses = nullptr;
    int32_t* section_addresses = nullptr;
};

// A mod's MIPS, or hooked game functions, recompiled at load time.
class LiveRecompilerCodeHandle final : public ModCodeHandle {
public:
    LiveRecompilerCodeHandle(const MipsLift::Context& context, const ModCodeHandleInputs& inputs,
                             std::unordered_map<std::size_t, std::size_t>&& entry_hooks,
                             std::unordered_map<std::size_t, std::size_t>&& return_hooks,
                             std::vector<uint64_t>&& game_section_indices, bool regenerating,
                             std::span<const int32_t> placed_section_addresses = {});
    ~LiveRecompilerCodeHandle() override;
    bool good() override { return is_good; }
    int32_t get_api_version() override { return 1; }
    void set_imported_function(std::size_t import_index, GenericFunction func) override;
    CodeModLoadError populate_reference_symbols(const MipsLift::Context& context, std::string& error_param) override;
    uint32_t get_base_event_index() override { return base_event_index; }
    void set_local_section_address(std::size_t section_index, int32_t address) override;
    GenericFunction get_function_handle(std::size_t func_index) override;

private:
    uint32_t base_event_index = 0;
    std::unique_ptr<MipsLift::LiveGeneratorOutput> output;
    bool is_good = false;
    std::unique_ptr<uint32_t[]> section_addresses;
    std::size_t section_count = 0;
};

// 1 passes; -1 is NoApiVersion; anything else UnsupportedApiVersion with the
// value in the param.
CodeModLoadError check_mod_api_version(int32_t api_version, std::string& error_param);

// Where an import from an absent optional dependency leads: ends the program.
[[noreturn]] void unmet_dependency_handler(uint8_t* rdram, RegisterContext* ctx, uint64_t argument);

// The absolute jump written over a host function's entry.
std::array<uint8_t, 12> entry_jump_bytes(const void* target);
// Writes `bytes` over the code at `entry`, the pages writable only meanwhile.
void write_host_code(void* entry, const uint8_t* bytes, std::size_t count);

// A hook target: game section ROM address, function vram, at-return.
struct HookTarget {
    uint32_t section_rom = 0;
    uint32_t vram = 0;
    bool at_return = false;
    std::size_t slot = 0;
};

using ModContentCallback = std::function<void(ModContext&, ModHandle&)>;

// A file whose presence in a mod marks a kind of content.
struct ModContentType {
    std::string content_filename;
    bool allow_runtime_toggle = false;
    ModContentCallback on_enabled;
    ModContentCallback on_disabled;
};

struct ModContainerType {
    std::vector<std::size_t> supported_content_types;  // empty: every registered type
    bool requires_manifest = true;
};

// The public summary of an opened mod.
struct ModDetails {
    std::string id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

// One opened mod.
struct ModHandle {
    ModHandle(ModManifest&& manifest, config::Config&& config, std::vector<std::size_t>&& game_indices,
              std::vector<std::size_t>&& content_type_indices, std::vector<char>&& thumbnail,
              const std::vector<ModContentType>& content_types);
    ModHandle(ModHandle&&) noexcept = default;
    ModHandle& operator=(ModHandle&&) noexcept = default;

    ModDetails details() const;
    bool is_for_game(std::size_t game_index) const;
    bool get_export_function(const std::string& name, GenericFunction& out) const;
    CodeModLoadError load_native_library(const NativeLibraryManifest& library, std::string& error_param);

    ModManifest manifest;
    config::Config config;  // under config_mutex
    std::unique_ptr<ModCodeHandle> code_handle;
    std::unique_ptr<MipsLift::Context> recompiler_context;
    std::vector<int32_t> section_load_addresses;
    std::vector<std::size_t> content_type_indices;
    std::vector<char> thumbnail;
    std::map<std::string, std::size_t> exports_by_name;
    std::map<std::string, void*> native_functions;
    std::map<std::string, std::size_t> events_by_name;
    std::vector<std::unique_ptr<NativeLibraryHandle>> native_libraries;
    std::vector<std::size_t> game_indices;
    bool runtime_toggleable = true;
};

// Actions for the configuration save thread; the alternative's index is the
// action's number.
struct ModConfigQueueSaveMod {
    std::string mod_id;
};
struct ModConfigQueueSave {};
struct ModConfigQueueEnd {};
struct ModConfigSetLatestGamemode {};
using ModConfigQueueAction =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

// "major.minor.patch" followed by the label as stored: "0.1.0-dev".
std::string version_to_string(const Version& version);

class ModContext {
public:
    ModContext();
    ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    std::size_t register_content_type(const ModContentType& type);
    bool register_container_type(const std::string& extension, const std::vector<std::size_t>& content_types,
                                 bool requires_manifest);

    // Records the mod game id of a registered game; the first registration of
    // an id keeps its game index.
    void register_game_id(const std::string& mod_game_id);
    std::optional<std::size_t> game_index(const std::string& mod_game_id) const;

    void set_mods_config_path(const std::filesystem::path& path);
    void set_mod_config_directory(const std::filesystem::path& path);
    const std::filesystem::path& mods_config_path() const { return mods_config_path_; }
    const std::filesystem::path& mod_config_directory() const { return mod_config_directory_; }

    // Closes every opened mod and opens the mods of the folder again; returns
    // the mods that could not be opened.
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mods_folder);
    ModOpenError open_mod_from_path(const std::filesystem::path& path, std::string& error_param,
                                    const std::vector<std::size_t>& supported_content_types, bool requires_manifest);
    ModOpenError open_mod(ModManifest& manifest, std::string& error_param,
                          const std::vector<std::size_t>& supported_content_types, bool requires_manifest);
    void add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<std::size_t>&& game_indices,
                        std::vector<std::size_t>&& content_type_indices, std::vector<char>&& thumbnail);
    void close_mods();

    // Reads the mod list file: mod order, enabled mods, latest game mode.
    void load_mods_config();
    void enable_mod(const std::string& mod_id, bool enabled, bool trigger_save);
    void rebuild_mod_order_positions();

    // Loads the enabled mods of the entry's game from `load_address` upward;
    // `ram_used` receives the guest bytes they occupy. Returns the failures.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& entry, const std::string& game_mode_id, uint8_t* rdram,
                                               int32_t load_address, int32_t& ram_used);
    ModLoadError load_mod(ModHandle& mod, std::string& error_param);
    void unload_mods();
    void check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors);
    CodeModLoadError load_mod_symbols(uint8_t* rdram, const SectionRomMap& section_map, ModHandle& mod,
                                      int32_t load_address, bool hooks_available, int32_t& ram_used);
    CodeModLoadError load_mod_code(ModHandle& mod, uint32_t base_event_index, std::string& error_param);
    CodeModLoadError link_mod_code(ModHandle& mod, std::size_t mod_index, const PatchedFunctionMap& base_patched,
                                   std::string& error_param);
    void regenerate_hooked_functions(std::vector<ModLoadErrorDetails>& errors, const std::vector<HookTarget>& hooked,
                                     const SectionRomMap& section_map, const PatchedFunctionMap& base_patched,
                                     std::span<const uint8_t> code_image);
    std::size_t loaded_game_index() const { return loaded_game_index_; }

    std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) const;
    // The opened mods, in mod order, that are for the given game (all of them
    // for an empty id).
    std::vector<ModDetails> get_mod_details(const std::string& mod_game_id) const;
    bool is_mod_enabled(const std::string& mod_id) const;
    bool is_mod_auto_enabled(const std::string& mod_id) const;

    // Remembers the game mode started last.
    void set_latest_game_mode(const std::string& game_mode_id);
    std::string latest_game_mode() const;

    // Read-only accessors of an opened mod by index.
    std::size_t opened_mod_count() const { return opened_mods_.size(); }
    std::string get_mod_display_name(std::size_t mod_index) const;
    std::filesystem::path get_mod_file_path(std::size_t mod_index) const;
    std::pair<std::string, std::string> get_mod_import_info(std::size_t mod_index, std::size_t import_index) const;
    DependencyStatus is_dependency_met(std::size_t mod_index, const std::string& dependency_id) const;
    config::ConfigValueVariant get_mod_config_value(std::size_t mod_index, const std::string& option_id) const;
    Version get_mod_version(std::size_t mod_index) const;
    std::string get_mod_id(std::size_t mod_index) const;
    std::size_t get_mod_order_index(std::size_t mod_index) const;
    const std::vector<char>& get_mod_thumbnail(std::size_t mod_index) const;
    std::vector<std::size_t> get_mod_order() const { return opened_mods_order_; }

    // Hands an action to the save thread; never blocks.
    void post_config_action(ModConfigQueueAction action);
    // Told of each file the save thread wrote ("mods.json", or the mod id of
    // a configuration file), after the write.
    void set_config_write_observer(std::function<void(const std::string&)> observer);
    // A forked child inherits the context but not its save thread; this
    // gives the child one of its own. Only the child may call it.
    void restart_config_thread_in_child();

private:
    friend struct ModContextTestAccess;
    friend void add_code_mod_on_enabled(ModContext& context, ModHandle& mod);

    void config_save_thread_func();
    void start_config_thread();
    void write_pending_mod_configs(std::set<std::string>& pending);
    void write_mods_config();
    void run_content_callbacks(ModHandle& mod, bool enabled);
    void add_dependencies_of(const std::string& mod_id, std::set<std::string>& into, bool run_callbacks);
    bool mods_loaded() const { return loaded_game_index_ != no_loaded_game; }

    static constexpr std::size_t no_loaded_game = static_cast<std::size_t>(-1);

    std::vector<ModContentType> content_types_;
    std::map<std::string, ModContainerType> container_types_;
    std::map<std::string, std::size_t> mod_game_ids_;
    std::vector<ModHandle> opened_mods_;
    std::map<std::string, std::size_t> opened_mods_by_id_;
    std::map<std::filesystem::path::string_type, std::size_t> opened_mods_by_filename_;
    std::vector<std::size_t> opened_mods_order_;
    std::vector<std::size_t> mod_order_positions_;
    mutable std::mutex opened_mods_mutex_;
    std::set<std::string> opened_mod_ids_;
    std::set<std::string> enabled_mods_;
    std::set<std::string> auto_enabled_mods_;
    std::map<void*, std::pair<std::array<uint8_t, 16>, std::string>> patched_functions_;
    std::map<std::string, std::size_t> loaded_mods_by_id_;
    std::thread config_thread_;
    moodycamel::BlockingConcurrentQueue<ModConfigQueueAction> config_queue_;
    std::filesystem::path mods_config_path_;
    std::filesystem::path mod_config_directory_;
    mutable std::mutex config_mutex_;
    std::vector<std::size_t> loaded_code_mods_;
    std::array<std::unique_ptr<ModCodeHandle>, 2> regenerated_code_handles_;
    std::map<std::pair<uint64_t, bool>, std::size_t> hook_slots_by_function_;
    std::vector<bool> used_hook_slots_;
    std::vector<std::unique_ptr<MipsLift::ShimFunction>> shims_;
    std::size_t next_event_index_ = 0;
    std::size_t code_content_type_ = 0;
    std::size_t rom_patch_content_type_ = 0;
    std::size_t loaded_game_index_ = no_loaded_game;
    std::string latest_game_mode_;
    // The ROM image from before this load's patch, until the load succeeds.
    std::vector<uint8_t> unpatched_rom_;
    bool rom_patched_by_load_ = false;
    std::mutex observer_mutex_;
    std::function<void(const std::string&)> config_write_observer_;
};

// The content callback of "mod_syms.bin": a code mod enabled while mods are
// loaded joins the loaded code mods.
void add_code_mod_on_enabled(ModContext& context, ModHandle& mod);

// The mod list file "mods.json". Outputs are filled only from keys present.
bool parse_mods_config(const std::filesystem::path& path, std::string& latest_game_mode,
                       std::set<std::string>& enabled_mods, std::vector<std::string>& mod_order);
bool save_mods_config(const std::filesystem::path& path, const std::string& latest_game_mode,
                      const std::set<std::string>& enabled_mods, const std::vector<std::string>& mod_order);

// The mod mutex and the one context it guards.
std::mutex& mod_mutex();
ModContext& mod_context();  // hold mod_mutex()

// Runs fn(context) while holding the mod mutex and returns its result.
template <typename Fn>
decltype(auto) with_mod_context(Fn&& fn) {
    std::lock_guard lock(mod_mutex());
    return fn(mod_context());
}

// Single calls under the mod mutex.
std::string get_mod_display_name(std::size_t mod_index);
std::filesystem::path get_mod_file_path(std::size_t mod_index);
std::pair<std::string, std::string> get_mod_import_info(std::size_t mod_index, std::size_t import_index);
DependencyStatus is_dependency_met(std::size_t mod_index, const std::string& dependency_id);
config::ConfigValueVariant get_mod_config_value(std::size_t mod_index, const std::string& option_id);
Version get_mod_version(std::size_t mod_index);
std::string get_mod_id(std::size_t mod_index);
std::optional<ModDetails> get_details_for_mod(const std::string& mod_id);
std::vector<ModDetails> get_mod_details(const std::string& mod_game_id);
bool is_mod_enabled(const std::string& mod_id);
bool is_mod_auto_enabled(const std::string& mod_id);
void set_latest_game_mode(const std::string& game_mode_id);

}  // namespace portrt::mods
