// The game heap.

#include "game/heap.hpp"

#include "game/error_report.hpp"
#include "game/format.hpp"
#include "game/kit.hpp"

namespace game {

namespace {

// Adding 15 first turns this into rounding up: 1 gives 16, 16 stays 16, 17 gives 32.
constexpr uint32_t round_down16(uint32_t v) { return v & ~15u; }

uint32_t head(const uint8_t* rdram) { return portrt::read_u32(rdram, heap_globals::head); }

// The following block `b` absorbs into `into`, header included.
void absorb(uint8_t* rdram, HeapBlockHeader into, HeapBlockHeader b) {
    // The two blocks must touch in memory, which holds for list neighbours because the list runs
    // in address order. Sizes leave out headers, so b's header becomes data: 32 and 64 give 96
    // plus one header.
    into.set_size(into.size() + b.size() + HeapBlockHeader::record_size);
    into.set_next(b.next());
    if (b.next() != 0) HeapBlockHeader{rdram, b.next()}.set_prev(into.addr());
}

}  // namespace

// Lays one free block over the region. Owner 0 marks a block as free; a used block's owner is its
// own data address.
SKF_GAME_FUNCTION(heap_init, 0x8007DFC0, 0x7C) {
    const uint32_t start = arg_u32(ctx, 0);
    const uint32_t size = round_down16(arg_u32(ctx, 1) + 15);
    const uint32_t first = round_down16(start + 15);
    portrt::write_u32(rdram, heap_globals::head, first);
    HeapBlockHeader b{rdram, first};
    b.set_owner(0);
    b.set_size(size - HeapBlockHeader::record_size);
    b.set_next(0);
    b.set_prev(0);
    portrt::write_u32(rdram, heap_globals::start, start);
    portrt::write_u32(rdram, heap_globals::end, start + size);
}

SKF_GAME_FUNCTION(heap_alloc, 0x8007E03C, 0x1A0) {
    const uint32_t req = round_down16(arg_u32(ctx, 0) + 15);
    // Counts the rounded size before the search, so failed requests are included; heap_free takes
    // nothing off and heap_alloc_top adds nothing.
    portrt::write_u32(rdram, heap_globals::request_total, portrt::read_u32(rdram, heap_globals::request_total) + req);

    for (uint32_t a = head(rdram); a != 0;) {
        HeapBlockHeader b{rdram, a};
        if (b.owner() == 0 && b.size() >= req) {
            b.set_owner(b.data());
            const uint32_t rem = b.size() - req;
            // A remainder that just holds a header would make an empty block, so it stays with the
            // allocation, whose size then exceeds the request.
            if (rem > HeapBlockHeader::record_size) {
                HeapBlockHeader split{rdram, b.data() + req};
                split.set_owner(0);
                split.set_size(rem - HeapBlockHeader::record_size);
                // The split takes over b's old next, and that block's prev is turned to the split,
                // before b's own link is overwritten below.
                split.set_next(b.next());
                split.set_prev(a);
                if (b.next() != 0) HeapBlockHeader{rdram, b.next()}.set_prev(split.addr());
                b.set_next(split.addr());
                b.set_size(req);
            }
            set_result(ctx, b.data());
            return;
        }
        a = b.next();
    }

    // Exhausted. a1 goes to the debug print as the caller left it.
    call(rdram, ctx, debug_printf, heap_texts::exhausted_format);
    call(rdram, ctx, heap_dump);
    call(rdram, ctx, fatal_error_report, heap_texts::exhausted_message, heap_texts::exhausted_detail);
    set_result(ctx, 0);
}

// Takes memory from the end of the heap, not by first fit. It looks at just the last block and
// returns 0 without a report when that is used or too small, so after one success the next call
// gets 0 until the block is freed.
SKF_GAME_FUNCTION(heap_alloc_top, 0x8007E1DC, 0x14C) {
    const uint32_t req = round_down16(arg_u32(ctx, 0) + 15);
    uint32_t a = head(rdram);
    if (a == 0) {
        set_result(ctx, 0);
        return;
    }
    HeapBlockHeader last{rdram, a};
    while (last.next() != 0) last = HeapBlockHeader{rdram, last.next()};
    if (last.owner() != 0 || last.size() < req) {
        set_result(ctx, 0);
        return;
    }
    if (last.size() == req) {
        last.set_owner(last.data());
        set_result(ctx, last.data());
        return;
    }
    // Placed so that its data stops exactly at the heap's end.
    HeapBlockHeader top{rdram, portrt::read_u32(rdram, heap_globals::end) - req - HeapBlockHeader::record_size};
    top.set_owner(top.data());
    top.set_size(req);
    top.set_next(0);
    top.set_prev(last.addr());
    last.set_size(last.size() - req - HeapBlockHeader::record_size);
    last.set_next(top.addr());
    set_result(ctx, top.data());
}

SKF_GAME_FUNCTION(heap_free, 0x8007E328, 0x134) {
    const uint32_t ptr = arg_u32(ctx, 0);
    // The search matches owners, so a pointer into the middle of a block finds nothing and is
    // ignored. Zero matches the first free block, which stays free.
    uint32_t a = head(rdram);
    while (a != 0 && HeapBlockHeader{rdram, a}.owner() != ptr) a = HeapBlockHeader{rdram, a}.next();
    if (a == 0) return;

    HeapBlockHeader cur{rdram, a};
    cur.set_owner(0);
    // Merges backward first and moves cur to the surviving header, so the forward pass starts from
    // the merged block. Together they leave no free neighbour on either side.
    while (cur.prev() != 0) {
        HeapBlockHeader prev{rdram, cur.prev()};
        if (prev.owner() != 0) break;
        absorb(rdram, prev, cur);
        cur = prev;
    }
    while (cur.next() != 0) {
        HeapBlockHeader next{rdram, cur.next()};
        if (next.owner() != 0) break;
        absorb(rdram, cur, next);
    }
}

namespace {

// Folds f over every block of the list, in list order.
template <typename F>
void each_block(uint8_t* rdram, F f) {
    for (uint32_t a = head(rdram); a != 0;) {
        HeapBlockHeader b{rdram, a};
        f(b);
        a = b.next();
    }
}

}  // namespace

// Splitting and merging move bytes between sizes and headers without changing this sum, so it
// stays the same from heap_init on and can serve to check the list.
SKF_GAME_FUNCTION(heap_total_size, 0x8007E45C, 0x48) {
    uint32_t sum = 0;
    each_block(rdram, [&](HeapBlockHeader b) { sum += b.size() + HeapBlockHeader::record_size; });
    set_result(ctx, sum);
}

SKF_GAME_FUNCTION(heap_free_total, 0x8007E4A4, 0x50) {
    uint32_t sum = 0;
    each_block(rdram, [&](HeapBlockHeader b) {
        if (b.owner() == 0) sum += b.size() - HeapBlockHeader::record_size;
    });
    set_result(ctx, sum);
}

SKF_GAME_FUNCTION(heap_largest_free, 0x8007E4F4, 0x5C) {
    uint32_t largest = 0;
    each_block(rdram, [&](HeapBlockHeader b) {
        if (b.owner() == 0 && b.size() > largest) largest = b.size();
    });
    set_result(ctx, largest - HeapBlockHeader::record_size);
}

// The last block is left out: free space at the tail is not a hole, so a fresh heap gives 0.
SKF_GAME_FUNCTION(heap_free_hole_count, 0x8007E550, 0x54) {
    uint32_t n = 0;
    each_block(rdram, [&](HeapBlockHeader b) {
        if (b.owner() == 0 && b.next() != 0) ++n;
    });
    set_result(ctx, n);
}

SKF_GAME_FUNCTION(heap_block_count, 0x8007E5A4, 0x30) {
    uint32_t n = 0;
    each_block(rdram, [&](HeapBlockHeader) { ++n; });
    set_result(ctx, n);
}

SKF_GAME_FUNCTION(heap_dump, 0x8007E5D4, 0x160) {
    call(rdram, ctx, debug_printf, heap_texts::dump_heading);
    uint32_t blocks = 0, headers = 0, data = 0;
    each_block(rdram, [&](HeapBlockHeader b) {
        call(rdram, ctx, debug_printf, heap_texts::dump_size, b.size());
        call(rdram, ctx, debug_printf, heap_texts::dump_owner, b.owner());
        call(rdram, ctx, debug_printf, heap_texts::dump_next, b.next());
        call(rdram, ctx, debug_printf, heap_texts::dump_prev, b.prev());
        ++blocks;
        headers += HeapBlockHeader::record_size;
        data += b.size();
    });
    call(rdram, ctx, debug_printf, heap_texts::dump_blocks, blocks);
    call(rdram, ctx, debug_printf, heap_texts::dump_header_bytes, headers);
    call(rdram, ctx, debug_printf, heap_texts::dump_data_bytes, data);
    // The data sum covers free blocks as well, so the ratio shows the cost of the headers, not how
    // full the heap is: 900 data bytes with 100 header bytes give 90.
    const double ratio = static_cast<double>(static_cast<float>(data)) * 100.0 / static_cast<double>(data + headers);
    call(rdram, ctx, debug_printf, heap_texts::dump_use_ratio, data, ratio);  // the double in a2:a3
    call(rdram, ctx, debug_printf, heap_texts::dump_total, data + headers, data + headers);
}

// Restarts the running count without touching a block.
SKF_GAME_FUNCTION(heap_reset_request_total, 0x8007E734, 0xC) { portrt::write_u32(rdram, heap_globals::request_total, 0); }

SKF_GAME_FUNCTION(heap_request_total, 0x8007E740, 0x10) {
    set_result(ctx, portrt::read_u32(rdram, heap_globals::request_total));
}

}  // namespace game
