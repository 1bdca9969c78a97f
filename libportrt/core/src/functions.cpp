/*
 * Finds the host function for a guest address and keeps the section tables that decide which
 * addresses have one. The order of use is register_section_table, then init_sections, which
 * empties the function map and sorts the sections by ROM address, then the load calls, which enter
 * a section's functions at the address it was loaded to. get_function reads only that map, while
 * lookups by section index search the registered records, whether or not the section is loaded. A
 * section index is a position in the sorted table, so an index taken before init_sections may name
 * another section afterwards.
 */
#include "portrt/functions.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "portrt/execution.hpp"
#include "portrt/memory.hpp"

namespace portrt {

namespace {

constexpr uint64_t fnv_offset_basis = 0xcbf29ce484222325ULL;
constexpr uint64_t fnv_prime = 0x100000001b3ULL;

// 64-bit FNV-1a over the four address bytes, least significant first.
inline uint64_t hash_address(uint32_t address) {
    uint64_t h = fnv_offset_basis;
    h = (h ^ (address & 0xFF)) * fnv_prime;
    h = (h ^ ((address >> 8) & 0xFF)) * fnv_prime;
    h = (h ^ ((address >> 16) & 0xFF)) * fnv_prime;
    h = (h ^ (address >> 24)) * fnv_prime;
    return h;
}

// Guest address -> host function. Open addressing with linear probing over a
// power-of-two slot array kept at most half full, so a lookup is one hash, a
// masked index and a walk of a slot or two. Written only during boot; read
// without a lock afterwards.
struct Slot {
    uint32_t key;
    // A separate flag, because 0 is an ordinary key and cannot mark an empty slot.
    bool used;
    GuestFunction* function;
};

// What an untouched map looks up in: one empty slot.
constexpr Slot empty_slot{0, false, nullptr};

class FunctionMap {
public:
    constexpr FunctionMap() = default;

    GuestFunction* find(uint32_t key) const {
        // The walk has no bound of its own: it ends because an unused slot always exists, which
        // the half-full limit ensures. Entries are never removed singly, so the first unused slot
        // proves the key absent.
        for (uint64_t i = hash_address(key) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return s.function;
        }
    }

    void insert_or_assign(uint32_t key, GuestFunction* function) {
        // With 4096 slots the 2048th entry still fits (2048 * 2 = 4096), and the next insertion
        // doubles the array. On an untouched map 2 > 1 holds, so storage exists before probe()
        // uses it.
        if ((count_ + 1) * 2 > mask_ + 1) grow();
        Slot& s = probe(key);
        if (!s.used) {
            s.used = true;
            s.key = key;
            ++count_;
        }
        s.function = function;
    }

    void clear() { reset(min_capacity); }

private:
    static constexpr std::size_t min_capacity = 4096;

    // Returns the slot holding the key, or the unused slot where it belongs; the caller fills it
    // in and counts it.
    Slot& probe(uint32_t key) {
        for (uint64_t i = hash_address(key) & mask_;; i = (i + 1) & mask_) {
            Slot& s = storage_[i];
            if (!s.used || s.key == key) return s;
        }
    }

    void reset(std::size_t capacity) {
        delete[] storage_;
        allocate(capacity);
    }

    // The capacity must be a power of two for the mask to work. The previous array is not freed
    // here: reset() deletes it beforehand, and grow() still has to read it.
    void allocate(std::size_t capacity) {
        storage_ = new Slot[capacity]();
        slots_ = storage_;
        mask_ = capacity - 1;
        count_ = 0;
    }

    void grow() {
        Slot* old = storage_;
        // Without storage, mask_ + 1 would be 1 and describe the shared empty slot, which holds
        // nothing to move.
        const std::size_t old_capacity = old != nullptr ? mask_ + 1 : 0;
        allocate(old_capacity == 0 ? min_capacity : old_capacity * 2);
        for (std::size_t i = 0; i < old_capacity; ++i) {
            if (!old[i].used) continue;
            // Each entry is placed anew, since the wider mask can change its index. allocate() set
            // the count to 0, so it is rebuilt along the way.
            probe(old[i].key) = old[i];
            ++count_;
        }
        delete[] old;
    }

    // Never freed at exit: game threads may still look functions up while the
    // process ends.
    Slot* storage_ = nullptr;
    // Reads go through this pointer, so find() needs no null test on an untouched map: mask 0
    // always leads to the one empty slot.
    const Slot* slots_ = &empty_slot;
    uint64_t mask_ = 0;
    std::size_t count_ = 0;
};

// Its own object, constant-initialised: the lookup reads it without a guard.
constinit FunctionMap function_map;

constexpr uint32_t high_address_begin = 0x8F000000;
constexpr uint32_t high_address_end = 0x90000000;

struct Tables {
    // The registered table.
    SectionTableEntry* sections = nullptr;
    uint64_t section_count = 0;
    uint64_t slot_count = 0;
    SectionTableExtra extra{nullptr, 0};

    // Run-time tables, rebuilt by init_sections (with function_map).
    std::vector<int32_t> section_addresses;
    SectionRomMap section_rom_map;
    SectionRomMap base_patch_map;
    FunctionMap high_address_map;
};

Tables& tables() {
    static Tables t;
    return t;
}

// The runtime's own patch sections and patch data: none in this program.
constexpr std::span<const SectionTableEntry> patch_sections{};
constexpr std::span<const uint8_t> patch_data{};

// Matches only the exact start offset of a function; an offset inside a body gives null. The size
// test rejects offsets past the section before the linear scan.
const FuncEntry* find_record(const SectionTableEntry& section, uint32_t offset) {
    if (offset >= section.size) return nullptr;
    for (uint64_t i = 0; i < section.function_count; ++i) {
        if (section.functions[i].offset == offset) return &section.functions[i];
    }
    return nullptr;
}

const SectionTableEntry* section_at(uint16_t index) {
    Tables& t = tables();
    return index < t.section_count ? &t.sections[index] : nullptr;
}

}  // namespace

// Keeps the pointers without copying the entries, so the table must outlive its use here and be
// writable, as init_sections sorts it in place. A null table counts as zero sections.
void register_section_table(const SectionTableDesc& desc, SectionTableExtra extra) {
    Tables& t = tables();
    t.sections = desc.sections;
    t.section_count = desc.sections != nullptr ? desc.section_count : 0;
    t.slot_count = desc.slot_count;
    t.extra = extra;
}

void init_sections() {
    Tables& t = tables();
    function_map.clear();
    t.section_addresses.assign(t.slot_count, 0);
    t.section_rom_map.clear();

    // The binary search in load_sections_in_rom_range depends on this order, and the indices
    // stored below are positions in it.
    std::stable_sort(t.sections, t.sections + t.section_count,
                     [](const SectionTableEntry& a, const SectionTableEntry& b) { return a.rom_addr < b.rom_addr; });
    for (uint64_t i = 0; i < t.section_count; ++i) {
        const SectionTableEntry& s = t.sections[i];
        // Indexed by the section's slot, not its table index. Until a load moves it, a section's
        // address is its registered one.
        if (s.slot < t.slot_count) t.section_addresses[s.slot] = static_cast<int32_t>(s.ram_addr);
        t.section_rom_map[s.rom_addr] = static_cast<uint16_t>(i);
    }
    for (const SectionTableEntry& s : patch_sections) {
        for (uint64_t f = 0; f < s.function_count; ++f) {
            function_map.insert_or_assign(s.ram_addr + s.functions[f].offset, s.functions[f].function);
        }
    }
}

// Enters every function of the section at load address plus offset, replacing entries at the same
// addresses and leaving others alone. An index out of range does nothing.
void load_section(uint64_t section_index, uint32_t load_address) {
    Tables& t = tables();
    if (section_index >= t.section_count) return;
    const SectionTableEntry& s = t.sections[section_index];
    for (uint64_t f = 0; f < s.function_count; ++f) {
        function_map.insert_or_assign(load_address + s.functions[f].offset, s.functions[f].function);
    }
    if (s.slot < t.section_addresses.size()) t.section_addresses[s.slot] = static_cast<int32_t>(load_address);
}

// Loads the sections that lie wholly in the ROM range, keeping their spacing. For rom 0x1000, size
// 0x500 and load address 0x80200000, a section at 0x1200 of size 0x100 ends at 0x1300 and goes to
// 0x80200200. One at 0x1400 of size 0x200 ends at 0x1600, past 0x1500, and stops the loop. A
// section that starts before rom is not considered.
void load_sections_in_rom_range(uint32_t rom, uint32_t load_address, uint32_t size) {
    Tables& t = tables();
    SectionTableEntry* begin = t.sections;
    SectionTableEntry* end = t.sections + t.section_count;
    SectionTableEntry* first = std::lower_bound(
        begin, end, rom, [](const SectionTableEntry& s, uint32_t r) { return s.rom_addr < r; });
    // 64-bit ends: a range near the top of the ROM space must not wrap.
    const uint64_t range_end = uint64_t{rom} + size;
    for (SectionTableEntry* s = first; s != end; ++s) {
        if (uint64_t{s->rom_addr} + s->size > range_end) break;
        load_section(static_cast<uint64_t>(s - begin), load_address + (s->rom_addr - rom));
    }
}

void set_function_at_vram(uint32_t address, GuestFunction* function) {
    function_map.insert_or_assign(address, function);
}

GuestFunction* get_function(uint32_t address) {
    GuestFunction* f = function_map.find(address);
    // A null function stored through set_function_at_vram counts as missing too. fatal_exit ends
    // the process, so callers never receive null.
    if (f == nullptr) [[unlikely]] {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", address);
        fatal_exit();
    }
    return f;
}

GuestFunction* get_section_function_ptr(uint16_t section_index, uint32_t offset) {
    if (const SectionTableEntry* s = section_at(section_index)) {
        if (const FuncEntry* e = find_record(*s, offset)) return e->function;
    }
    if (section_index == high_address_section && offset >= high_address_begin && offset < high_address_end) {
        return tables().high_address_map.find(offset);
    }
    return nullptr;
}

GuestFunction* get_function_by_section_rom(uint32_t section_rom, uint32_t address) {
    const SectionRomMap& rom_map = tables().section_rom_map;
    auto it = rom_map.find(section_rom);
    if (it == rom_map.end()) return nullptr;
    // The offset is taken from the registered address, not the loaded one: with a section
    // registered at 0x80100000, address 0x80100040 gives 0x40. An address below the start wraps to
    // a huge offset.
    return get_section_function_ptr(it->second, address - get_section_vram(it->second));
}

// Copies the record to out on success and leaves out untouched otherwise.
bool find_section_function(uint16_t section_index, uint32_t offset, FuncEntry& out) {
    const SectionTableEntry* s = section_at(section_index);
    if (s == nullptr) return false;
    const FuncEntry* e = find_record(*s, offset);
    if (e == nullptr) return false;
    out = *e;
    return true;
}

const SectionRomMap& get_section_rom_map() { return tables().section_rom_map; }

// Unchecked: the index must be below get_section_count(). The result is the registered address,
// which loading does not change.
uint32_t get_section_vram(uint16_t section_index) { return tables().sections[section_index].ram_addr; }

std::span<const RelocEntry> get_section_relocs(uint16_t section_index) {
    const SectionTableEntry* s = section_at(section_index);
    if (s == nullptr || s->relocations == nullptr) return {};
    return {s->relocations, static_cast<std::size_t>(s->relocation_count)};
}

uint64_t get_section_count() { return tables().section_count; }

// Loads update this array in place, so the pointer stays good across them, but init_sections may
// reallocate it. Null when there are no slots.
int32_t* game_section_addresses() {
    std::vector<int32_t>& a = tables().section_addresses;
    return a.empty() ? nullptr : a.data();
}

void get_patched_base_functions(PatchedFunctionMap& out) {
    PatchedFunctionMap patched;
    for (std::size_t p = 0; p < patch_sections.size(); ++p) {
        const SectionTableEntry& s = patch_sections[p];
        for (uint64_t f = 0; f < s.function_count; ++f) {
            patched.emplace(s.functions[f].function, PatchReference{static_cast<uint16_t>(p), f});
        }
    }
    // With no patch sections this returns here and leaves out as it was. Otherwise functions are
    // matched by host pointer, and only those also present in the registered table are added.
    if (patched.empty()) return;
    Tables& t = tables();
    for (uint64_t i = 0; i < t.section_count; ++i) {
        const SectionTableEntry& s = t.sections[i];
        for (uint64_t f = 0; f < s.function_count; ++f) {
            auto it = patched.find(s.functions[f].function);
            if (it != patched.end()) out.emplace(it->first, it->second);
        }
    }
}

const SectionRomMap& get_base_patch_map() { return tables().base_patch_map; }

uint32_t get_patch_section_vram(uint16_t index) {
    // All ones marks an index without a patch section, as in get_patch_section_rom.
    return index < patch_sections.size() ? patch_sections[index].ram_addr : 0xFFFFFFFF;
}

uint32_t get_patch_section_rom(uint16_t index) {
    return index < patch_sections.size() ? patch_sections[index].rom_addr : 0xFFFFFFFF;
}

const FuncEntry* get_patch_section_function(uint16_t index, uint64_t function_index) {
    if (index >= patch_sections.size() || function_index >= patch_sections[index].function_count) return nullptr;
    return &patch_sections[index].functions[function_index];
}

bool find_patch_section_function(uint16_t index, uint32_t offset, FuncEntry& out) {
    if (index >= patch_sections.size()) return false;
    const FuncEntry* e = find_record(patch_sections[index], offset);
    if (e == nullptr) return false;
    out = *e;
    return true;
}

std::span<const RelocEntry> get_patch_section_relocs(uint16_t index) {
    if (index >= patch_sections.size() || patch_sections[index].relocations == nullptr) return {};
    return {patch_sections[index].relocations, static_cast<std::size_t>(patch_sections[index].relocation_count)};
}

std::span<const uint8_t> get_patch_data() { return patch_data; }

void copy_patch_data(uint8_t* rdram, uint32_t guest_address) {
    // write_u8 applies the byte swizzle, so the data lands in guest byte order, which a plain
    // memcpy would not give.
    for (std::size_t i = 0; i < patch_data.size(); ++i) write_u8(rdram, guest_address + i, patch_data[i]);
}

}  // namespace portrt
