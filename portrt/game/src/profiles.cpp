// Player profiles and the circular profile list: creating, finding, adding
// and removing nodes, picking an entry onto a player's copy (guests get a
// drawn name), skill levels, and the bit operations on the save slot mask.

#include <bit>

#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/profiles.hpp"
#include "game/random.hpp"
#include "game/save_data.hpp"

namespace game {

namespace {

using namespace profile_globals;

// The low four bits hold the kind; the high four carry the player bits made by player_bits.
uint8_t kind_of(const ProfileNode& n) { return n.kind() & 0x0F; }

bool same_identity(const ProfileNode& n, uint8_t a, uint8_t b) { return n.identity_a() == a && n.identity_b() == b; }

void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) write_u8(rdram, to + k, read_u8(rdram, from + k));
}

void zero_bytes(uint8_t* rdram, uint32_t to, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) write_u8(rdram, to + k, 0);
}

// The personal bests, both accumulators and the three totals: +0x0C to +0xCF.
constexpr uint32_t statistics_offset = PlayerProfile::bests_offset;
// The 12 bytes are the three 32-bit totals starting at points_total, so the block copy and clear
// depend on these fields staying adjacent.
constexpr uint32_t statistics_bytes = PlayerProfile::points_total_offset + 12 - statistics_offset;

bool kind_in(uint8_t kind, std::initializer_list<uint8_t> kinds) {
    for (const uint8_t k : kinds) {
        if (k == kind) return true;
    }
    return false;
}

// Returns the node before the removed one, or the node itself when profile_node_remove refuses.
// Callers compare the result with the node to tell the two apart.
uint32_t remove_node(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t node) {
    return call(rdram, ctx, profile_node_remove, node).v0;
}

// One walk around the list from `start`, removing the nodes `drop` picks.
// A removed node's successor is visited next. When the start node itself is
// removed, its successor becomes the end of the walk, so the walk still
// ends after one circle instead of looking for a node that is gone.
template <typename Drop, typename Kept>
uint32_t walk_removing(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t start, Drop drop, Kept kept) {
    uint32_t end = start, node = start;
    // The walk begins on its own end node, so the end test only counts once a node has been
    // visited.
    bool moved = false;
    while (!moved || node != end) {
        moved = true;
        const ProfileNode n{rdram, node};
        // The link has to be read before a removal, which frees the node.
        const uint32_t successor = n.next();
        if (drop(n)) {
            if (remove_node(rdram, ctx, node) != node && node == end) {
                // With A, B, C and a start at A, removing A makes B the end. Clearing the flag
                // lets B itself be visited, and the walk stops when C leads back to B.
                end = successor;
                moved = false;
            }
        } else if (kept(n)) {
            // A true result from the callback ends the walk early and hands back the node it
            // stopped on.
            return node;
        }
        node = successor;
    }
    return end;
}

// The level is the index of the first threshold above the score per minute. 90 seconds and a score
// of 30 make 1.5 minutes and a rate of 20. Both inputs are cut to 16 bits, and less than a minute
// of play gives level 0.
int32_t skill_level(const uint8_t* rdram, uint32_t seconds, uint32_t score) {
    const uint16_t t = static_cast<uint16_t>(seconds), s = static_cast<uint16_t>(score);
    if (t == 0 || t < 60) return 0;
    const float minutes = static_cast<float>(t / 60.0);
    const int32_t rate = static_cast<int32_t>(static_cast<float>(s) / minutes);
    for (uint32_t i = 0; i < profile_data::skill_levels; ++i) {
        if (read_u8(rdram, profile_data::skill_thresholds + i) > rate) return static_cast<int32_t>(i);
    }
    // Reached when the rate is at or above every threshold.
    return 29;
}

// Players 0 to 3 give 0x10, 0x20, 0x40 and 0x80, which leaves the low half of the byte free for
// the kind. For a higher number the bit falls outside the byte and the result is 0.
uint8_t player_bits(uint32_t player) { return static_cast<uint8_t>((1u << (player & 0xFF)) << 4); }

// Builds a temporary node that never enters the list: player_profile_assign copies it to the
// player, after which it is freed.
void pick_guest(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t player) {
    const uint32_t guest = call(rdram, ctx, heap_alloc, ProfileNode::record_size).v0;
    write_u8(rdram, guest_name_retries, 10);
    const uint8_t theme_byte = read_u8(rdram, save_globals::theme);
    const uint32_t names = theme_byte >= 7 ? 9 : 7;
    uint32_t i = call(rdram, ctx, rand_range, 0u, 255u).v0 % names;
    const uint16_t used = read_u16(rdram, guest_name_used);
    // Redraws while the name's bit is taken. The budget of 10 allows ten redraws; if the tenth is
    // taken too, the next pass finds the budget at 0 and settles for name 0, even if that is in
    // use.
    while ((used & (1u << i)) != 0) {
        const uint32_t r = call(rdram, ctx, rand_range, 0u, 255u).v0;
        const uint8_t budget = read_u8(rdram, guest_name_retries);
        write_u8(rdram, guest_name_retries, static_cast<uint8_t>(budget - 1));
        if (budget == 0) {
            i = 0;
            break;
        }
        i = r % names;
    }
    // Marks the name so that later guests draw a different one while free names can be found.
    write_u16(rdram, guest_name_used, static_cast<uint16_t>(used | (1u << i)));
    // Each theme has its own row of name pointers, 4 bytes apiece.
    const uint32_t row = profile_data::guest_names + profile_data::guest_name_row * theme_byte;
    const uint32_t name = read_u32(rdram, row + 4 * i);
    call(rdram, ctx, format_to_buffer, guest, profile_data::guest_name_format, name);
    const ProfileNode g{rdram, guest};
    g.set_identity_a(0);
    g.set_identity_b(0);
    g.set_kind(static_cast<uint8_t>(profile_kind::guest | player_bits(player)));
    // Without a profile, player_profile_assign gives the guest cleared statistics.
    g.set_profile(0);
    g.set_next(0);
    g.set_prev(0);
    call(rdram, ctx, player_profile_assign, player, guest);
    call(rdram, ctx, heap_free, guest);
}

// Gives a new profile its first save slot: it becomes stored, is copied to the player, packed from
// that copy, and its slot is marked used.
void pick_new(uint8_t* rdram, portrt::RegisterContext* ctx, const ProfileNode& n, uint32_t player) {
    const uint32_t block = read_u32(rdram, save_globals::save_block_ptr);
    const uint32_t mask = SaveBlock{rdram, block}.at(SaveBlock::slot_mask_offset);
    // mask_first_clear reports a full mask as 0xFFFFFFFF, which reads as -1 here.
    const int32_t slot = static_cast<int32_t>(call(rdram, ctx, mask_first_clear, mask).v0);
    // Mend: with all 32 slots used the profile stays new (kind 11) and
    // unstored, instead of being packed over the block's counter and tables.
    const bool room = slot >= 0;
    const PlayerProfile p{rdram, n.profile()};
    if (room) {
        // Swaps only the kind; the player bits in the high half stay, so 0x2B keeps its 0x20.
        const uint8_t kind = static_cast<uint8_t>((n.kind() >> 4) << 4 | profile_kind::stored);
        n.set_kind(kind);
        p.set_kind(kind);
    }
    p.set_identity_a(n.identity_a());
    p.set_identity_b(n.identity_b());
    // Must come after the kind change and before packing, because the copy takes the node's kind
    // and profile_pack reads the copy.
    call(rdram, ctx, player_profile_assign, player, n.addr());
    if (!room) return;
    call(rdram, ctx, profile_pack, player_copy(player), block + SaveBlock::slots_offset,
         SaveBlock::slot_size * static_cast<uint32_t>(slot));
    // The mask has not changed since the first search, so this finds the same slot again. The
    // block is stored last, when it holds both the slot and its bit.
    call(rdram, ctx, mask_set_bit, mask, call(rdram, ctx, mask_first_clear, mask).v0);
    call(rdram, ctx, save_block_store, block);
}

}  // namespace

SKF_GAME_FUNCTION(profile_skill_level, 0x80078300, 0x124) {
    const PlayerProfile p{rdram, arg_u32(ctx, 0)};
    set_result(ctx, static_cast<uint32_t>(skill_level(rdram, p.time_total(), p.score_total())));
}

SKF_GAME_FUNCTION(skill_level_of, 0x80078424, 0x110) {
    set_result(ctx, static_cast<uint32_t>(skill_level(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1))));
}

// Compares the whole kind byte of the profile, not the low half of the node's. The head may be
// among the removed nodes, so the caller has to go on with the returned one.
SKF_GAME_FUNCTION(profile_list_remove_kind, 0x80078534, 0xAC) {
    uint32_t head = arg_u32(ctx, 0);
    const uint8_t kind = static_cast<uint8_t>(arg_u32(ctx, 1));
    uint32_t node = head;
    for (;;) {
        const ProfileNode n{rdram, node};
        const uint32_t successor = n.next();
        const bool match = n.profile() != 0 && PlayerProfile{rdram, n.profile()}.kind() == kind;
        // A node profile_node_remove keeps (a menu entry) is passed over like any kept node.
        if (match && remove_node(rdram, ctx, node) != node) {
            if (node == head) head = successor;
            // After a removal the walk starts over behind the current head. It still ends, since
            // each restart follows a removal and the list has become shorter.
            node = ProfileNode{rdram, head}.next();
        } else {
            node = successor;
        }
        if (node == head) break;
    }
    set_result(ctx, head);
}

// Removes nodes whose profile was not marked by profile_pick. Nodes without a profile and those of
// the listed kinds stay.
SKF_GAME_FUNCTION(profile_list_drop_unpicked, 0x800785E0, 0xAC) {
    walk_removing(
        rdram, ctx, arg_u32(ctx, 0),
        [rdram](const ProfileNode& n) {
            return !kind_in(kind_of(n), {8, 9, 10, 14, 15}) && n.profile() != 0 &&
                   PlayerProfile{rdram, n.profile()}.picked() == 0;
        },
        [](const ProfileNode&) { return false; });
}

// Removes every node met whose kind is not listed and stops at the hundredth one kept, so nodes
// beyond that are not looked at. Returns the node where the walk stopped.
SKF_GAME_FUNCTION(profile_list_prune, 0x8007868C, 0xD0) {
    uint32_t kept = 0;
    const uint32_t stop = walk_removing(
        rdram, ctx, arg_u32(ctx, 0),
        [](const ProfileNode& n) { return !kind_in(kind_of(n), {4, 5, 6, 8, 9, 10, 11, 14, 15}); },
        [&kept](const ProfileNode&) { return ++kept == 100; });
    set_result(ctx, stop);
}

// Links the node directly behind the head and returns 0, or returns 1 and leaves it unlinked when
// its identity is found. In a list holding only the head nothing is compared.
SKF_GAME_FUNCTION(profile_list_add, 0x80079F90, 0xE8) {
    const uint32_t head = arg_u32(ctx, 0);
    const ProfileNode added{rdram, arg_u32(ctx, 1)};
    const ProfileNode h{rdram, head};
    if (h.next() != head) {
        // The walk stops before the last node ahead of the head, which is never compared.
        uint32_t node = head;
        for (;;) {
            const ProfileNode n{rdram, node};
            if (same_identity(n, added.identity_a(), added.identity_b())) {
                call(rdram, ctx, profile_noop, n.profile());
                return set_result(ctx, 1);
            }
            const uint32_t next = n.next();
            if (ProfileNode{rdram, next}.next() == head) break;
            node = next;
        }
    }
    // The new node must take the head's old successor before that link is overwritten. If the head
    // was alone, its successor is itself, and the four writes make a circle of two.
    added.set_next(h.next());
    added.set_prev(head);
    h.set_next(added.addr());
    ProfileNode{rdram, added.next()}.set_prev(added.addr());
    set_result(ctx, 0);
}

// The two static nodes stand for a guest. Other nodes are handled by kind, and kinds without a
// case do nothing.
SKF_GAME_FUNCTION(profile_pick, 0x8007A078, 0x428) {
    const uint32_t node = arg_u32(ctx, 0), player = arg_u32(ctx, 1) & 0xFF;
    if (node == profile_list_head || node == second_static) return pick_guest(rdram, ctx, player);
    const ProfileNode n{rdram, node};
    switch (kind_of(n)) {
    case profile_kind::fresh:
        pick_new(rdram, ctx, n, player);
        break;
    case profile_kind::stored:
        call(rdram, ctx, player_profile_assign, player, node);
        // The mark goes on the list's profile, where it keeps the node through
        // profile_list_drop_unpicked.
        if (n.profile() != 0) PlayerProfile{rdram, n.profile()}.set_picked(1);
        // Drops the player bits from the node. The player's copy already has the full byte,
        // because the assignment ran first.
        n.set_kind(kind_of(n));
        break;
    case profile_kind::unsaved:
        call(rdram, ctx, player_profile_assign, player, node);
        n.set_kind(kind_of(n));
        if (n.profile() != 0) PlayerProfile{rdram, n.profile()}.set_picked(1);
        break;
    default:
        break;
    }
}

// Takes the address of the mask, not its value. For binary 1011 the result is 2; with all 32 bits
// set it is 0xFFFFFFFF.
SKF_GAME_FUNCTION(mask_first_clear, 0x8007A5D4, 0x58) {
    const uint32_t mask = read_u32(rdram, arg_u32(ctx, 0));
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((mask & (1u << bit)) == 0) return set_result(ctx, bit);
    }
    set_result(ctx, 0xFFFFFFFFu);
}

// The bit number is taken modulo 32, so 33 clears bit 1.
SKF_GAME_FUNCTION(mask_clear_bit, 0x8007A62C, 0x1C) {
    const uint32_t at = arg_u32(ctx, 0);
    write_u32(rdram, at, read_u32(rdram, at) & ~(1u << (arg_u32(ctx, 1) & 31)));
}

SKF_GAME_FUNCTION(mask_set_bit, 0x8007A648, 0x18) {
    const uint32_t at = arg_u32(ctx, 0);
    write_u32(rdram, at, read_u32(rdram, at) | (1u << (arg_u32(ctx, 1) & 31)));
}

SKF_GAME_FUNCTION(mask_count_bits, 0x8007A660, 0x64) {
    set_result(ctx, static_cast<uint32_t>(std::popcount(read_u32(rdram, arg_u32(ctx, 0)))));
}

// The node gets its own copy of the name and identity but only points at the profile, which
// profile_node_remove later frees with it. The links stay zero until profile_list_add sets them.
SKF_GAME_FUNCTION(profile_node_init, 0x8007A6C4, 0x74) {
    const PlayerProfile p{rdram, arg_u32(ctx, 0)};
    const ProfileNode n{rdram, arg_u32(ctx, 1)};
    const uint8_t kind = static_cast<uint8_t>(arg_u32(ctx, 2));
    copy_bytes(rdram, n.addr(), p.addr(), 8);
    n.set_terminator(0);
    n.set_identity_a(p.identity_a());
    n.set_identity_b(p.identity_b());
    n.set_profile(p.addr());
    n.set_kind(kind);
    p.set_kind(kind);
    n.set_next(0);
    n.set_prev(0);
}

// Allocates a node and its profile with matching identities, starts the node's name as "A" and the
// profile's as empty, and links the node behind the head.
SKF_GAME_FUNCTION(profile_create, 0x8007A738, 0x318) {
    const uint32_t head = arg_u32(ctx, 0), player = arg_u32(ctx, 1) & 0xFF;
    const ProfileNode n{rdram, call(rdram, ctx, heap_alloc, ProfileNode::record_size).v0};
    const PlayerProfile p{rdram, call(rdram, ctx, heap_alloc, PlayerProfile::record_size).v0};
    n.set_profile(p.addr());
    // Takes bits 4 to 11 of the nanosecond clock as the first identity byte.
    const uint8_t identity_a = static_cast<uint8_t>(static_cast<uint32_t>(clock_nanoseconds(rdram, ctx)) >> 4);
    const uint8_t identity_b = static_cast<uint8_t>(call(rdram, ctx, rand_range, 0u, 255u).v0);
    n.set_identity_a(identity_a);
    n.set_identity_b(identity_b);
    n.set_kind(static_cast<uint8_t>(profile_kind::fresh | player_bits(player)));
    write_u8(rdram, n.addr(), 'A');
    zero_bytes(rdram, n.addr() + 1, 8);
    n.set_next(0);
    n.set_prev(0);
    p.set_identity_a(identity_a);
    p.set_identity_b(identity_b);
    zero_bytes(rdram, p.addr(), 9);
    p.set_extra_bits(0);
    zero_bytes(rdram, p.at(statistics_offset), statistics_bytes);
    p.set_picked(0);
    // Mend: the game leaves a node whose identity is already in the list unlinked, and
    // cancelling the new name then writes through its null links. Step to the next
    // identity until the list takes the node; the heap holds far fewer than 65536 nodes,
    // so a free identity is always found.
    uint32_t identity = uint32_t{identity_a} << 8 | identity_b;
    for (uint32_t tries = 0; tries < 0x10000; ++tries) {
        if (call(rdram, ctx, profile_list_add, head, n.addr()).v0 == 0) break;
        // The two bytes count as one 16-bit number: 0x12, 0xFF is followed by 0x13, 0x00, and
        // 0xFFFF by 0. Node and profile are changed together, as a later lookup by the profile's
        // identity needs them equal.
        identity = (identity + 1) & 0xFFFF;
        n.set_identity_a(static_cast<uint8_t>(identity >> 8));
        n.set_identity_b(static_cast<uint8_t>(identity));
        p.set_identity_a(static_cast<uint8_t>(identity >> 8));
        p.set_identity_b(static_cast<uint8_t>(identity));
    }
    set_result(ctx, n.addr());
}

// A match needs both identity bytes and the same first name character. The head is checked too,
// and 0 means that no node matched.
SKF_GAME_FUNCTION(profile_list_find, 0x8007AA5C, 0x80) {
    const uint32_t head = arg_u32(ctx, 0);
    const PlayerProfile p{rdram, arg_u32(ctx, 1)};
    uint32_t node = head;
    do {
        const ProfileNode n{rdram, node};
        if (same_identity(n, p.identity_a(), p.identity_b()) && read_u8(rdram, node) == read_u8(rdram, p.addr())) {
            return set_result(ctx, node);
        }
        node = n.next();
    } while (node != head);
    set_result(ctx, 0);
}

// Fills the player's own copy: name, identity and kind come from the node, the statistics from its
// profile. Later changes to the copy do not reach the list.
SKF_GAME_FUNCTION(player_profile_assign, 0x8007AB10, 0x3A0) {
    const uint32_t player = arg_u32(ctx, 0) & 0xFF;
    const ProfileNode n{rdram, arg_u32(ctx, 1)};
    const PlayerProfile c{rdram, player_copy(player)};
    copy_bytes(rdram, c.addr(), n.addr(), 8);
    write_u8(rdram, c.addr() + 8, 0);
    c.set_identity_a(n.identity_a());
    c.set_identity_b(n.identity_b());
    c.set_kind(n.kind());
    if (n.profile() != 0) {
        const PlayerProfile p{rdram, n.profile()};
        c.set_extra_bits(p.extra_bits());
        copy_bytes(rdram, c.at(statistics_offset), p.at(statistics_offset), statistics_bytes);
    } else {
        c.set_extra_bits(0);
        zero_bytes(rdram, c.at(statistics_offset), statistics_bytes);
    }
    c.set_picked(0);
}

// Unlinks and frees a node with its profile and returns the previous node. Kinds 5, 10, 14 and 15
// are left in place and the node itself is returned.
SKF_GAME_FUNCTION(profile_node_remove, 0x8007AEB0, 0xD8) {
    const uint32_t node = arg_u32(ctx, 0);
    const ProfileNode n{rdram, node};
    if (kind_in(kind_of(n), {5, 10, 14, 15})) return set_result(ctx, node);
    const uint32_t prev = n.prev(), next = n.next();
    // The node must already be linked, since its previous link is written through directly.
    ProfileNode{rdram, prev}.set_next(next);
    if (next != 0) ProfileNode{rdram, next}.set_prev(prev);
    if (n.profile() != 0) {
        // The profile goes first, because its address is held in the node that is freed next.
        call(rdram, ctx, heap_free, n.profile());
        n.set_profile(0);
    }
    call(rdram, ctx, heap_free, node);
    set_result(ctx, prev);
}

SKF_GAME_FUNCTION(profile_node_dump, 0x8007B38C, 0x94) {
    const ProfileNode n{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, debug_printf, n.addr(), uint32_t{n.identity_a()}, uint32_t{n.identity_b()}, uint32_t{n.kind()});
}

SKF_GAME_FUNCTION(profile_noop, 0x8007B420, 0x10) {}

}  // namespace game
