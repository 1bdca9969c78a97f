// The piece bag: a pool of nine of each kind drawn in random order into a
// ring kept full ahead of its reader, seeded from a word it advances in place.

#include "game/piece.hpp"
#include "game/random.hpp"

namespace game {

namespace {

constexpr uint32_t copies_per_kind = 9;

void draw_one(uint8_t* rdram, portrt::RegisterContext* ctx, const PieceBag& bag) {
    const uint32_t state = call(rdram, ctx, scramble_bits32, bag.state()).v0;
    bag.set_state(state);
    // The refill after the last draw keeps the count at 1..63 here.
    const uint32_t i = state % bag.count();
    const uint8_t kind = bag.pool(i);
    // The game closes the gap up to the pool's last place, whatever the count.
    for (uint32_t j = i; j + 1 < PieceBag::pool_size; ++j) bag.set_pool(j, bag.pool(j + 1));
    bag.set_count(static_cast<uint16_t>(bag.count() - 1));
    if (bag.count() == 0) call(rdram, ctx, piece_bag_refill_pool, bag.addr());
    bag.set_ring(bag.write(), kind);
    bag.set_write((bag.write() + 1) % PieceBag::ring_size);
}

}  // namespace

SKF_GAME_FUNCTION(piece_bag_refill_pool, 0x800711E0, 0x58) {
    const PieceBag bag{rdram, arg_u32(ctx, 0)};
    for (uint32_t run = 0; run < copies_per_kind; ++run)
        for (uint32_t k = 0; k < piece::kind_count; ++k)
            bag.set_pool(run * piece::kind_count + k, static_cast<uint8_t>(k));
    bag.set_count(static_cast<uint16_t>(PieceBag::pool_size));
}

SKF_GAME_FUNCTION(piece_bag_top_up, 0x80071238, 0x15C) {
    const PieceBag bag{rdram, arg_u32(ctx, 0)};
    while (bag.read() != bag.write()) draw_one(rdram, ctx, bag);
}

SKF_GAME_FUNCTION(piece_bag_next, 0x80071394, 0x5C) {
    const PieceBag bag{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, piece_bag_top_up, bag.addr());
    const uint32_t kind = bag.ring(bag.read());
    bag.set_read((bag.read() + 1) % PieceBag::ring_size);
    set_result(ctx, kind);
}

SKF_GAME_FUNCTION(piece_bag_init, 0x800713F0, 0x80) {
    const PieceBag bag{rdram, arg_u32(ctx, 0)};
    const uint32_t seed = arg_u32(ctx, 1);
    call(rdram, ctx, piece_bag_refill_pool, bag.addr());
    bag.set_state(read_u32(rdram, seed));
    bag.set_read(0);
    bag.set_write(1);
    // 24 draws fill entries 1..24; the write index wraps to meet the reader.
    call(rdram, ctx, piece_bag_top_up, bag.addr());
    bag.set_read(1);
    write_u32(rdram, seed, bag.state());
}

}  // namespace game
