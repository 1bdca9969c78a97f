// The guest heap for mods.

#include "portrt/mod_heap.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "portrt/functions.hpp"
#include "portrt/memory.hpp"

namespace portrt {

namespace {

namespace L = mod_heap_layout;

constexpr uint32_t min_heap_size = 192;
// Keeps the largest possible block at 2^31, whose bin_of is 32 - 1 - 5 = 26, inside the 32-bit
// mask of nonempty bins.
constexpr uint32_t max_capacity = 0x80000000u;

// The heap's fields, read and written in place.
class Heap {
public:
    // Blocks and links are byte offsets from this base, not host pointers. Offset 0 is the control
    // area and can never be a block, so 0 serves as "none" in the neighbour links, the free lists
    // and the bins.
    explicit Heap(void* base) : h_(static_cast<uint8_t*>(base)) {}

    uint32_t u32(uint32_t off) const {
        uint32_t v;
        // memcpy lets fields of different widths be read from raw bytes without breaking the
        // aliasing rules.
        std::memcpy(&v, h_ + off, 4);
        return v;
    }
    void set_u32(uint32_t off, uint32_t v) const { std::memcpy(h_ + off, &v, 4); }
    uint64_t u64(uint32_t off) const {
        uint64_t v;
        std::memcpy(&v, h_ + off, 8);
        return v;
    }
    void set_u64(uint32_t off, uint64_t v) const { std::memcpy(h_ + off, &v, 8); }

    uint32_t next(uint32_t b) const { return u32(b + L::block_next); }
    uint32_t prev(uint32_t b) const { return u32(b + L::block_prev); }
    uint32_t size(uint32_t b) const { return u32(b + L::block_size); }
    bool in_use(uint32_t b) const { return h_[b + L::block_in_use] != 0; }
    void set_next(uint32_t b, uint32_t v) const { set_u32(b + L::block_next, v); }
    void set_prev(uint32_t b, uint32_t v) const { set_u32(b + L::block_prev, v); }
    void set_size(uint32_t b, uint32_t v) const { set_u32(b + L::block_size, v); }
    void set_in_use(uint32_t b, bool v) const { h_[b + L::block_in_use] = v ? 1 : 0; }

    // Bin 0 takes sizes below 64 and each later bin one power of two: 64 to 127 go to bin 1, 128
    // to 255 to bin 2. For 128 the bit width is 8, and 8 - 1 - 5 = 2.
    static uint32_t bin_of(uint32_t block_size) {
        return block_size < 64 ? 0 : static_cast<uint32_t>(std::bit_width(block_size)) - 1 - 5;
    }

    // Puts the block at the head of its bin's list. The size must already be set, since it selects
    // the bin.
    void push_free(uint32_t b) const {
        uint32_t bin = bin_of(size(b));
        uint32_t head = u32(L::bins + 4 * bin);
        set_u32(b + L::block_free_prev, 0);
        set_u32(b + L::block_free_next, head);
        if (head != 0) set_u32(head + L::block_free_prev, b);
        set_u32(L::bins + 4 * bin, b);
        set_u32(L::nonempty, u32(L::nonempty) | (1u << bin));
    }

    // Finds the bin from the current size, so the size must be the one the block had at push_free.
    // A zero previous link means the block is the list's head, and the bin's bit is cleared once
    // the list is empty.
    void unlink_free(uint32_t b) const {
        uint32_t bin = bin_of(size(b));
        uint32_t fp = u32(b + L::block_free_prev);
        uint32_t fn = u32(b + L::block_free_next);
        if (fp != 0) {
            set_u32(fp + L::block_free_next, fn);
        } else {
            set_u32(L::bins + 4 * bin, fn);
        }
        if (fn != 0) set_u32(fn + L::block_free_prev, fp);
        if (u32(L::bins + 4 * bin) == 0) set_u32(L::nonempty, u32(L::nonempty) & ~(1u << bin));
    }

    uint8_t* at(uint32_t off) const { return h_ + off; }
    uint32_t offset_of(const void* p) const { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - h_); }

private:
    uint8_t* h_;
};

struct RuntimeHeap {
    bool ready = false;
    uint32_t offset = 0;  // RDRAM offset of H
};

RuntimeHeap& runtime_heap() {
    static RuntimeHeap heap;
    return heap;
}

}  // namespace

void* rdram_heap_init(void* base, uint32_t size) {
    if (base == nullptr || size < min_heap_size || (reinterpret_cast<uintptr_t>(base) & 15) != 0) return nullptr;
    Heap heap(base);
    // Rounds down to whole granules; a remainder at the end stays unused.
    const uint32_t capacity = std::min(size - L::control_size, max_capacity) & ~(L::granule - 1);
    // Zeroing the control area empties the bins, the mask and the counters, so it must come before
    // push_free and the capacity store.
    std::memset(heap.at(0), 0, L::control_size);
    const uint32_t first = L::control_size;
    heap.set_next(first, 0);
    heap.set_prev(first, 0);
    heap.set_size(first, capacity);
    heap.set_in_use(first, false);
    heap.push_free(first);
    heap.set_u32(L::capacity, capacity);
    return base;
}

void* rdram_heap_alloc(void* base, uint32_t n) {
    if (n == 0) return nullptr;
    Heap heap(base);
    // Recorded before the checks, so requests that fail count too.
    heap.set_u32(L::largest_request, std::max(heap.u32(L::largest_request), n));
    auto fail = [&]() -> void* {
        heap.set_u64(L::failed_requests, heap.u64(L::failed_requests) + 1);
        return nullptr;
    };

    const uint32_t capacity = heap.u32(L::capacity);
    // Compares without adding to n, because n + 16 could wrap: 0xFFFFFFFF would become 15 and
    // pass.
    if (n > capacity - L::header_size) return fail();
    // Rounding to a power of two includes the header: n = 100 needs 116 and takes 128, while n =
    // 113 needs 129 and takes 256.
    const uint32_t c = std::bit_ceil(n + L::header_size);  // at most 2^31: n + 16 <= capacity
    const uint32_t first_bin = c == L::granule ? 0 : static_cast<uint32_t>(std::countr_zero(c)) - 5;
    // For c = 128 first_bin is 7 - 5 = 2. As c is a power of two, each block in that bin or above
    // is large enough and none below is, so the head of the lowest nonempty bin fits without a
    // search.
    const uint32_t candidates = heap.u32(L::nonempty) & (~0u << first_bin);
    if (candidates == 0) return fail();

    const uint32_t bin = static_cast<uint32_t>(std::countr_zero(candidates));
    const uint32_t block = heap.u32(L::bins + 4 * bin);
    heap.unlink_free(block);

    const uint32_t block_size = heap.size(block);
    // The tail is split off only if it makes at least one granule; otherwise the caller gets the
    // whole block. A 4096-byte block serving c = 1024 leaves 3072 bytes at block + 1024, which go
    // to bin 6.
    if (block_size >= c + L::granule) {
        const uint32_t rest = block + c;
        const uint32_t after = heap.next(block);
        heap.set_size(rest, block_size - c);
        heap.set_prev(rest, block);
        heap.set_next(rest, after);
        heap.set_in_use(rest, false);
        if (after != 0) heap.set_prev(after, rest);
        heap.set_next(block, rest);
        heap.set_size(block, c);
        heap.push_free(rest);
    }
    heap.set_in_use(block, true);
    // Counts the final block size, header included, and rdram_heap_free subtracts the same figure.
    const uint32_t allocated = heap.u32(L::allocated) + heap.size(block);
    heap.set_u32(L::allocated, allocated);
    heap.set_u32(L::peak_allocated, std::max(heap.u32(L::peak_allocated), allocated));
    return heap.at(block + L::header_size);
}

// p must come from rdram_heap_alloc on the same base and still be in use, because the header in
// front of it is taken as it stands. Free neighbours are merged at once, so no two free blocks
// ever lie side by side.
void rdram_heap_free(void* base, void* p) {
    if (p == nullptr) return;
    Heap heap(base);
    uint32_t block = heap.offset_of(p) - L::header_size;
    heap.set_in_use(block, false);
    heap.set_u32(L::allocated, heap.u32(L::allocated) - heap.size(block));

    const uint32_t prev = heap.prev(block);
    const uint32_t next = heap.next(block);
    const bool prev_free = prev != 0 && !heap.in_use(prev);
    const bool next_free = next != 0 && !heap.in_use(next);

    // Absorbs `victim` (the block after `into`) into `into`.
    auto absorb = [&](uint32_t into, uint32_t victim) {
        const uint32_t after = heap.next(victim);
        heap.set_size(into, heap.size(into) + heap.size(victim));
        heap.set_size(victim, 0);
        heap.set_next(into, after);
        if (after != 0) heap.set_prev(after, into);
    };

    // Both neighbours leave their lists before any size changes: a 128-byte block grown to 256
    // would be looked for in bin 3 while it is listed in bin 2.
    if (prev_free) heap.unlink_free(prev);
    if (next_free) heap.unlink_free(next);
    // The following block goes first, so that block already covers it, and links past it, when
    // prev absorbs block.
    if (next_free) absorb(block, next);
    if (prev_free) {
        absorb(prev, block);
        block = prev;
    }
    heap.push_free(block);
}

void init_heap(uint8_t* rdram, uint32_t start) {
    const uint32_t offset = ((start + 15) & ~15u) - 0x80000000u;
    // Wraps for an offset past the end, which is why the offset is tested below before this size
    // is used.
    const uint32_t size = mod_heap_end_offset - offset;
    std::printf("Initializing portrt heap at offset 0x%08X with size 0x%08X\n", offset, size);
    RuntimeHeap& heap = runtime_heap();
    // A start outside the read-write guest space leaves no heap.
    heap.ready = offset < mod_heap_end_offset && rdram_heap_init(rdram + offset, size) != nullptr;
    heap.offset = offset;
}

// Null until init_heap has succeeded; heap_alloc then returns null and heap_free does nothing.
void* mod_heap(uint8_t* rdram) {
    const RuntimeHeap& heap = runtime_heap();
    return heap.ready ? rdram + heap.offset : nullptr;
}

void* heap_alloc(uint8_t* rdram, uint32_t size) {
    void* heap = mod_heap(rdram);
    return heap != nullptr ? rdram_heap_alloc(heap, size) : nullptr;
}

void heap_free(uint8_t* rdram, void* p) {
    void* heap = mod_heap(rdram);
    if (heap != nullptr) rdram_heap_free(heap, p);
}

void portrt_alloc(uint8_t* rdram, RegisterContext* ctx) {
    void* p = heap_alloc(rdram, static_cast<uint32_t>(ctx->gpr[reg::a0]));
    if (p == nullptr) {
        ctx->gpr[reg::v0] = 0;  // mods test for 0, which portrt_free ignores
        return;
    }
    const auto offset = static_cast<uint32_t>(static_cast<uint8_t*>(p) - rdram);
    // Gives the sign-extended form a 32-bit guest address has in a 64-bit register: offset
    // 0x01000050 becomes 0xFFFFFFFF81000050.
    ctx->gpr[reg::v0] = static_cast<uint64_t>(offset) + 0xFFFFFFFF80000000ULL;
}

void portrt_free(uint8_t* rdram, RegisterContext* ctx) {
    const uint64_t address = ctx->gpr[reg::a0];
    // Zero has to be caught before the conversion, since the null test in rdram_heap_free looks at
    // the host pointer, not at the guest address.
    if (address == 0) return;
    heap_free(rdram, guest_ptr(rdram, address));
}

void register_heap_exports() {
    register_base_export("portrt_alloc", portrt_alloc);
    register_base_export("portrt_free", portrt_free);
}

}  // namespace portrt
