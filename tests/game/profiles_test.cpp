/*
 * Checks the profile list and what happens when a player picks an entry. Nodes form a circular
 * doubly linked list in guest memory, whose head is itself a node, and an ordinary node points to
 * a separate profile with the totals. The Profiles fixture sets up the empty list and builds
 * nodes; NewProfile adds cartridge doubles so that a save can be followed into SRAM. The low four
 * bits of a kind byte tell what an entry is, and the high bits name a player: 0x4B is a new
 * profile (11) for player 2 (0x10 << 2).
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/profiles.hpp"
#include "game/random.hpp"
#include "game/save_data.hpp"
#include "game_threads.hpp"
#include "save_fixture.hpp"

using namespace game;
using namespace save_test;
using portrt::read_u32;
using portrt::read_u8;

namespace {

constexpr uint32_t head = profile_globals::profile_list_head;
constexpr uint32_t block = 0x80600000;

class Profiles : public SaveData {
protected:
    Profiles() {
        const ProfileNode h0{rdram(), head};
        h0.set_kind(15);
        h0.set_identity_a(0xF0);
        h0.set_identity_b(0xF1);
        h0.set_next(head);
        h0.set_prev(head);
        portrt::write_u32(rdram(), save_globals::save_block_ptr, block);
    }
    // A node of the list with its own profile.
    uint32_t node(uint8_t kind, uint8_t a, uint8_t b, char first = 'N') {
        // Kind, identity and the first name byte are kept in both the node and its profile, so
        // both are filled alike. The node comes back with zero links and is not in the list until
        // add() puts it there.
        const ProfileNode n{rdram(), alloc(24)};
        const PlayerProfile p{rdram(), alloc(216)};
        portrt::fill_guest(rdram(), n.addr(), 0, 24);
        portrt::fill_guest(rdram(), p.addr(), 0, 216);
        portrt::write_u8(rdram(), n.addr(), first);
        portrt::write_u8(rdram(), p.addr(), first);
        n.set_kind(kind);
        n.set_identity_a(a);
        n.set_identity_b(b);
        n.set_profile(p.addr());
        p.set_identity_a(a);
        p.set_identity_b(b);
        p.set_kind(kind);
        return n.addr();
    }
    std::vector<uint32_t> list() const {
        std::vector<uint32_t> out;
        // The cap of 64 ends the walk if a wrong link never leads back to the head.
        for (uint32_t n = ProfileNode{rdram(), head}.next(); n != head && out.size() < 64;
             n = ProfileNode{rdram(), n}.next()) {
            out.push_back(n);
        }
        return out;
    }
    // Returns 0 when the node was linked and 1 when its identity was refused.
    uint32_t add(uint32_t n) { return h.call(profile_list_add, head, n).v0; }
};

// The duplicate check stops before the last node ahead of the head. In an empty list that node is
// the head itself, so nothing is compared and even the head's own identity goes in. New nodes are
// linked right after the head, which puts the latest first.
TEST_F(Profiles, AddSkipsTheLastNodeBeforeTheHead) {
    const uint32_t a = node(13, 0xF0, 0xF1);  // the head's own identity, but the list holds only the head
    EXPECT_EQ(add(a), 0u);
    EXPECT_EQ(list(), (std::vector<uint32_t>{a}));
    const uint32_t b = node(13, 1, 2);
    EXPECT_EQ(add(b), 0u);
    const uint32_t c = node(13, 3, 4);
    EXPECT_EQ(add(c), 0u);
    EXPECT_EQ(list(), (std::vector<uint32_t>{c, b, a}));
    EXPECT_EQ(ProfileNode(rdram(), a).next(), head);
    EXPECT_EQ(ProfileNode(rdram(), head).prev(), a);  // the first insert linked the head back to a
    EXPECT_EQ(ProfileNode(rdram(), c).prev(), head);
    EXPECT_EQ(ProfileNode(rdram(), b).prev(), c);

    EXPECT_EQ(add(node(13, 1, 2)), 1u);     // b's identity
    EXPECT_EQ(add(node(13, 0xF0, 0xF1)), 1u);  // the head is compared first
    EXPECT_EQ(list(), (std::vector<uint32_t>{c, b, a}));
    // Kept: a, the last node before the head, is never compared, so its twin goes in.
    const uint32_t twin = node(13, 0xF0, 0xF1);
    ProfileNode{rdram(), head}.set_identity_a(0x77);
    EXPECT_EQ(add(twin), 0u);
    EXPECT_EQ(list(), (std::vector<uint32_t>{twin, c, b, a}));
}

TEST_F(Profiles, FindComparesIdentityAndTheFirstNameByte) {
    const uint32_t a = node(13, 1, 2, 'A');
    const uint32_t b = node(12, 1, 2, 'B');
    add(a);
    // This node has the same identity as a, but a is the last node and is not compared, so the
    // list can hold both.
    add(b);
    const uint32_t probe = alloc(216);
    portrt::fill_guest(rdram(), probe, 0, 216);
    PlayerProfile p{rdram(), probe};
    p.set_identity_a(1);
    p.set_identity_b(2);
    struct Case {
        char first;
        uint8_t a, b;
        uint32_t expected;
    };
    // Both identity bytes and the first name byte must match, or the result is 0. The 'N' row has
    // the head's identity but not its first byte; once the head's name starts with 'H' further
    // down, the head itself is found.
    const Case cases[] = {{'A', 1, 2, a}, {'B', 1, 2, b}, {'C', 1, 2, 0}, {'A', 1, 3, 0}, {'N', 0xF0, 0xF1, 0}};
    for (const Case& c : cases) {
        portrt::write_u8(rdram(), probe, c.first);
        p.set_identity_a(c.a);
        p.set_identity_b(c.b);
        EXPECT_EQ(h.call(profile_list_find, head, probe).v0, c.expected) << c.first;
    }
    portrt::write_u8(rdram(), head, 'H');
    portrt::write_u8(rdram(), probe, 'H');
    p.set_identity_a(0xF0);
    p.set_identity_b(0xF1);
    EXPECT_EQ(h.call(profile_list_find, head, probe).v0, head);
}

TEST_F(Profiles, RemovalAndTheThreeListWalks) {
    // profile_node_remove keeps the menus' fixed entries.
    for (uint8_t kind : {5, 10, 14, 15}) {
        // With 0x30 added the entry is still judged by its low four bits, so 0x35 counts as kind
        // 5. A refused removal returns the node itself.
        const uint32_t n = node(static_cast<uint8_t>(0x30 | kind), 9, 9);
        EXPECT_EQ(h.call(profile_node_remove, n).v0, n) << int{kind};
    }
    const uint32_t a = node(13, 1, 1), b = node(12, 2, 2), c = node(4, 3, 3);
    add(a), add(b), add(c);  // c b a
    // A real removal returns the node before the removed one, here c, which is still linked.
    EXPECT_EQ(h.call(profile_node_remove, b).v0, c);
    EXPECT_EQ(list(), (std::vector<uint32_t>{c, a}));
    EXPECT_EQ(ProfileNode(rdram(), a).prev(), c);

    // remove_kind compares the profile's whole kind byte.
    const uint32_t d = node(12, 4, 4), e = node(0x2C, 5, 5), f = node(12, 6, 6);
    PlayerProfile{rdram(), ProfileNode{rdram(), e}.profile()}.set_kind(0x2C);
    add(d), add(e), add(f);  // f e d c a
    EXPECT_EQ(h.call(profile_list_remove_kind, head, 12u).v0, head);
    EXPECT_EQ(list(), (std::vector<uint32_t>{e, c, a}));

    // drop_unpicked: unpicked profiles go unless the node is a menu entry.
    const uint32_t g = node(8, 7, 7), picked = node(13, 8, 8);
    PlayerProfile{rdram(), ProfileNode{rdram(), picked}.profile()}.set_picked(1);
    add(g), add(picked);  // picked g e c a
    h.call(profile_list_drop_unpicked, head);
    // Kind 8 keeps g although it is not picked, while the unpicked nodes of kinds 4, 13 and 0x2C
    // go.
    EXPECT_EQ(list(), (std::vector<uint32_t>{picked, g}));

    // prune keeps the menus' kinds and new profiles, drops the rest, from any start.
    const uint32_t fresh = node(11, 9, 1), unsaved = node(12, 9, 2);
    add(fresh), add(unsaved);  // unsaved fresh picked g
    EXPECT_EQ(h.call(profile_list_prune, unsaved).v0, fresh);  // the start went: the walk ends at its successor
    EXPECT_EQ(list(), (std::vector<uint32_t>{fresh, g}));
    EXPECT_EQ(h.call(profile_list_prune, head).v0, head);
    EXPECT_EQ(list(), (std::vector<uint32_t>{fresh, g}));
}

// The name comes from the node and the values from its profile, whose own name has just its first
// byte set here. Filling the copy with 0xEE shows what the call writes: the picked flag is cleared
// rather than copied, and the checksum is left alone.
TEST_F(Profiles, AssignCopiesTheEntryOntoThePlayersCopy) {
    const uint32_t n = node(0x5D, 0x12, 0x34, 'P');
    const PlayerProfile p{rdram(), ProfileNode{rdram(), n}.profile()};
    portrt::copy_to_guest(rdram(), n, reinterpret_cast<const uint8_t*>("PLAYER12"), 8);
    p.set_extra_bits(0x1F);
    for (uint32_t c = 0; c < 9; ++c) p.set_best(c, 4, 100 + c);
    p.set_time_total(77);
    p.set_score_total(88);
    p.set_points_total(99);
    p.set_lines_total(111);
    p.set_rest_total(222);
    p.set_picked(1);
    const PlayerProfile copy{rdram(), player_copy(1)};
    portrt::fill_guest(rdram(), copy.addr(), 0xEE, 216);
    h.call(player_profile_assign, 0x101u, n);  // the low byte picks the player
    EXPECT_EQ(h.read_string(copy.addr()), "PLAYER12");
    EXPECT_EQ(copy.identity_a(), 0x12);
    EXPECT_EQ(copy.identity_b(), 0x34);
    EXPECT_EQ(copy.kind(), 0x5D);
    EXPECT_EQ(copy.extra_bits(), 0x1F);
    EXPECT_EQ(copy.best(8, 4), 108u);
    EXPECT_EQ(copy.best(0, 0), 0u);
    EXPECT_EQ(copy.time_total(), 77);
    EXPECT_EQ(copy.score_total(), 88);
    EXPECT_EQ(copy.points_total(), 99u);
    EXPECT_EQ(copy.lines_total(), 111u);
    EXPECT_EQ(copy.rest_total(), 222u);
    EXPECT_EQ(copy.picked(), 0);
    EXPECT_EQ(copy.checksum(), 0xEEEE);

    // With a null profile pointer, the values left by the first call are cleared rather than kept.
    // The checksum is still untouched.
    ProfileNode{rdram(), n}.set_profile(0);
    h.call(player_profile_assign, 1u, n);
    EXPECT_EQ(copy.best(8, 4), 0u);
    EXPECT_EQ(copy.lines_total(), 0u);
    EXPECT_EQ(copy.extra_bits(), 0);
    EXPECT_EQ(copy.checksum(), 0xEEEE);
}

TEST_F(Profiles, SkillLevelsAndMaskOperations) {
    const uint32_t p = alloc(216);
    const PlayerProfile prof{rdram(), p};
    struct Skill {
        uint16_t seconds, score;
        uint32_t level;
    };
    // Thresholds are 10, 20 ... 300: the level is the first above the rate per minute.
    const Skill skills[] = {{0, 500, 0}, {59, 60000, 0}, {60, 9, 0}, {60, 10, 1}, {120, 300, 15}, {90, 100, 6},
                            {60, 3000, 29}};
    // The rate is not based on whole minutes: a score of 100 in 90 seconds is 66.7 a minute, the
    // first threshold above that is 70, and the level is 6. A rate of exactly 10 is not below the
    // first threshold, hence level 1. Less than 60 seconds gives 0 even for a score of 60000, and
    // 3000 a minute stops at 29.
    for (const Skill& s : skills) {
        prof.set_time_total(s.seconds);
        prof.set_score_total(s.score);
        EXPECT_EQ(h.call(profile_skill_level, p).v0, s.level) << s.seconds << " " << s.score;
        EXPECT_EQ(h.call(skill_level_of, s.seconds, s.score).v0, s.level);
    }
    // The low 16 bits count: 0x10078 is taken as 120 seconds, and 300 in that time is 150 a
    // minute, level 15.
    EXPECT_EQ(h.call(skill_level_of, 0x10078u, 300u).v0, 15u);

    const uint32_t mask = alloc(16);
    struct Mask {
        uint32_t value, first_clear, count;
    };
    // A full mask has no clear bit and gives 0xFFFFFFFF, not 32.
    const Mask masks[] = {{0xFFFFFFFF, 0xFFFFFFFF, 32}, {0x7, 3, 3}, {0, 0, 0}, {0x7FFFFFFF, 31, 31}};
    for (const Mask& m : masks) {
        portrt::write_u32(rdram(), mask, m.value);
        EXPECT_EQ(h.call(mask_first_clear, mask).v0, m.first_clear);
        EXPECT_EQ(h.call(mask_count_bits, mask).v0, m.count);
    }
    portrt::write_u32(rdram(), mask, 0);
    h.call(mask_set_bit, mask, 33u);  // bit 33 AND 31
    h.call(mask_set_bit, mask, 31u);
    EXPECT_EQ(read_u32(rdram(), mask), 0x80000002u);
    h.call(mask_clear_bit, mask, 63u);
    EXPECT_EQ(read_u32(rdram(), mask), 0x00000002u);
}

TEST_F(Profiles, GuestNamesComeFromTheThemesRow) {
    for (const uint8_t theme : {2, 7}) {
        portrt::write_u8(rdram(), save_globals::theme, theme);
        std::set<std::string> seen;
        for (int k = 0; k < 200; ++k) {
            // Clearing the used bits before each pick makes the whole row available again;
            // otherwise the names would run out after at most nine picks.
            portrt::write_u16(rdram(), profile_globals::guest_name_used, 0);
            h.call(profile_pick, k % 2 == 0 ? head : profile_globals::second_static, 3u);
            const PlayerProfile copy{rdram(), player_copy(3)};
            seen.insert(h.read_string(copy.addr()));
            EXPECT_EQ(copy.kind(), 0x8E);
            EXPECT_EQ(copy.identity_a(), 0);
            EXPECT_EQ(copy.lines_total(), 0u);
        }
        std::set<std::string> expected;
        // Theme 2 has seven names and theme 7 has nine. Comparing whole sets catches a name that
        // is never drawn as well as one from another row.
        for (uint32_t i = 0; i < (theme >= 7 ? 9u : 7u); ++i) expected.insert("~" + guest_name(theme, i));
        EXPECT_EQ(seen, expected) << int{theme};
    }
    // With every name handed out the draw gives up after its budget and hands out name 0.
    portrt::write_u16(rdram(), profile_globals::guest_name_used, 0x1FF);
    // The theme is still 7 from the loop, so the nine set bits cover its whole row. Falling back
    // to name 0 leaves them as they are.
    h.call(profile_pick, head, 0u);
    EXPECT_EQ(h.read_string(player_copy(0)), "~" + guest_name(7, 0));
    EXPECT_EQ(read_u8(rdram(), profile_globals::guest_name_retries), 0xFF);
    EXPECT_EQ(portrt::read_u16(rdram(), profile_globals::guest_name_used), 0x1FF);
}

TEST_F(Profiles, StoredAndUnsavedPicksClearThePlayerBits) {
    for (const uint8_t kind : {12, 13}) {
        const uint32_t n = node(static_cast<uint8_t>(0x20 | kind), 5, kind);
        // The player's copy keeps 0x20 in its kind while the node goes back to the bare kind. The
        // picked flag works the other way round: it is set in the list's profile and clear in the
        // copy.
        h.call(profile_pick, n, 1u);
        EXPECT_EQ(ProfileNode(rdram(), n).kind(), kind);
        EXPECT_EQ(PlayerProfile(rdram(), ProfileNode(rdram(), n).profile()).picked(), 1);
        EXPECT_EQ(PlayerProfile(rdram(), player_copy(1)).kind(), 0x20 | kind);
        EXPECT_EQ(PlayerProfile(rdram(), player_copy(1)).picked(), 0);
    }
    const uint32_t other = node(0x24, 5, 5);
    portrt::fill_guest(rdram(), player_copy(1), 0xEE, 216);
    h.call(profile_pick, other, 1u);
    EXPECT_EQ(read_u8(rdram(), player_copy(1)), 0xEE);
}

uint32_t drawn_identity_b = 0;
void fixed_draw(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, drawn_identity_b); }

// A drawn identity already in the list moves on to the next free one, so the
// new node is always linked and cancelling its name unlinks it cleanly.
TEST_F(Profiles, CreatedIdentityClashMovesToAFreeIdentityAndCancelsCleanly) {
    test_support::FunctionPatch draw{rand_range, fixed_draw};
    // The first identity byte comes from the clock count scaled by 64/3: bits 4 to 11 of the low
    // 32 bits.
    const uint8_t clock_a = static_cast<uint8_t>(static_cast<uint32_t>(save_test::clock_count() * 64 / 3) >> 4);
    struct Case {
        uint8_t drawn_b;
        uint8_t want_a, want_b;  // the two planted nodes hold the drawn identity and the one after it
    };
    const Case cases[] = {
        {0x42, clock_a, 0x44},
        {0xFF, static_cast<uint8_t>(clock_a + 1), 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.drawn_b});
        ProfileNode{rdram(), head}.set_next(head);
        ProfileNode{rdram(), head}.set_prev(head);
        // The two bytes act as one 16-bit number with the clock's byte on top. With 0xFF drawn,
        // the next identity carries to clock_a + 1 and 0x00, and since that is taken too, the free
        // one ends in 0x01.
        const uint16_t first = static_cast<uint16_t>(clock_a << 8 | c.drawn_b);
        const uint16_t second = static_cast<uint16_t>(first + 1);
        // Added first, this node ends up last, in the place the duplicate check skips. Without it
        // taken_next would sit there, and its identity would look free.
        const uint32_t last = node(13, 0x01, 0x02);
        const uint32_t taken_next = node(13, static_cast<uint8_t>(second >> 8), static_cast<uint8_t>(second));
        const uint32_t taken = node(13, static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first));
        ASSERT_EQ(add(last), 0u);
        ASSERT_EQ(add(taken_next), 0u);
        ASSERT_EQ(add(taken), 0u);
        const std::vector<uint32_t> before = list();

        drawn_identity_b = c.drawn_b;
        const ProfileNode n{rdram(), h.call(profile_create, head, 1u).v0};
        EXPECT_EQ(n.identity_a(), c.want_a);
        EXPECT_EQ(n.identity_b(), c.want_b);
        const PlayerProfile p{rdram(), n.profile()};
        EXPECT_EQ(p.identity_a(), c.want_a);
        EXPECT_EQ(p.identity_b(), c.want_b);
        std::vector<uint32_t> linked{n.addr()};
        linked.insert(linked.end(), before.begin(), before.end());
        ASSERT_EQ(list(), linked);
        ASSERT_EQ(ProfileNode(rdram(), before.front()).prev(), n.addr());

        EXPECT_EQ(h.call(profile_node_remove, n.addr()).v0, head);
        EXPECT_EQ(list(), before);
        EXPECT_EQ(ProfileNode(rdram(), before.front()).prev(), head);
    }
}

class NewProfile : public Profiles {
protected:
    NewProfile() : cart_doubles(game_test::install_cart_doubles()) {}
    test_support::FunctionPatches cart_doubles;
};

TEST_F(NewProfile, CreatedForPlayerTwoThenPickedIntoTheLowestFreeSlot) {
    game_test::run_game_thread(rdram(), [&](uint8_t* rd, portrt::RegisterContext* ctx) {
        // A successful pick stores the save through PI transfers to SRAM, so the DMA side and the
        // SRAM handle are set up before anything is picked.
        portrt::call(rd, ctx, pi_dma_start, 20u, 5u);
        portrt::call(rd, ctx, pi_sram_handle_setup);
        portrt::fill_guest(rd, block, 0, 6400);
        portrt::write_u32(rd, block, 0x0000000B);  // slots 0, 1 and 3 used

        const ProfileNode n{rd, portrt::call(rd, ctx, profile_create, head, 2u).v0};
        EXPECT_EQ(n.kind(), 0x4B);
        EXPECT_EQ(guest_bytes(rd, n.addr(), 9), (std::vector<uint8_t>{'A', 0, 0, 0, 0, 0, 0, 0, 0}));
        const uint32_t ns_low = static_cast<uint32_t>(clock_count() * 64 / 3);
        EXPECT_EQ(n.identity_a(), static_cast<uint8_t>(ns_low >> 4));
        const PlayerProfile p{rd, n.profile()};
        EXPECT_EQ(p.identity_a(), n.identity_a());
        EXPECT_EQ(p.identity_b(), n.identity_b());
        EXPECT_EQ(guest_bytes(rd, p.addr(), 9), std::vector<uint8_t>(9, 0));
        EXPECT_EQ(guest_bytes(rd, p.at(0x0B), 0xD1 - 0x0B), std::vector<uint8_t>(0xD1 - 0x0B, 0));
        EXPECT_EQ(ProfileNode(rd, head).next(), n.addr());

        portrt::copy_to_guest(rd, p.addr(), reinterpret_cast<const uint8_t*>("NEW"), 4);
        game_test::transfers().clear();
        portrt::call(rd, ctx, profile_pick, n.addr(), 2u);
        // Storing turns the low bits from 11 into 13 but keeps the player bit, unlike a pick of an
        // entry that was already stored.
        EXPECT_EQ(n.kind(), 0x4D);
        EXPECT_EQ(p.kind(), 0x4D);
        EXPECT_EQ(read_u32(rd, block), 0x0000000Fu);
        // Slot 2 holds the player's copy as the packer writes it.
        const uint32_t scratch = 0x80700000;
        portrt::call(rd, ctx, profile_pack, player_copy(2), scratch, 0u);
        EXPECT_EQ(guest_bytes(rd, block + 4 + 240, 120), guest_bytes(rd, scratch, 120));
        EXPECT_EQ(read_u8(rd, block + 4 + 240 + 6), n.identity_a());
        EXPECT_EQ(game_test::transfers().size(), 3u);  // stored to the three copies
        // 0x1900 is 6400, one block length, so this looks into the copy behind the first. Within
        // it, 4 skips the slot mask, 240 skips two slots, and byte 7 is the second identity byte.
        EXPECT_EQ(game_test::sram()[0x1900 + 4 + 240 + 7], n.identity_b());

        // With all 32 slots used, nothing is packed, marked or stored: it stays new.
        portrt::write_u32(rd, block, 0xFFFFFFFF);
        const std::vector<uint8_t> before = guest_bytes(rd, block, 6400);
        const ProfileNode late{rd, portrt::call(rd, ctx, profile_create, head, 0u).v0};
        const uint8_t profile_kind_before = PlayerProfile(rd, late.profile()).kind();
        game_test::transfers().clear();
        // The list entry stays as it was created, but the player still gets a copy with its kind
        // and identity.
        portrt::call(rd, ctx, profile_pick, late.addr(), 0u);
        EXPECT_EQ(late.kind(), 0x1B);
        EXPECT_EQ(PlayerProfile(rd, late.profile()).kind(), profile_kind_before);
        EXPECT_EQ(PlayerProfile(rd, player_copy(0)).kind(), 0x1B);
        EXPECT_EQ(PlayerProfile(rd, player_copy(0)).identity_b(), late.identity_b());
        EXPECT_EQ(guest_bytes(rd, block, 6400), before);
        EXPECT_TRUE(game_test::transfers().empty());
    });
}

}  // namespace
