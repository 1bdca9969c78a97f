// The menu widget's Controller Pak storage against a scripted pak that
// answers like the console library: the note description on the widget's
// stack byte for byte, refresh and scan, the moves both ways, saving with
// the points banked, deletion and the repair's answers; and the same widget
// against the real serial manager, where no pak is ever there.

#include <gtest/gtest.h>

#include "../game_threads.hpp"
#include "widget_fixture.hpp"

namespace {

using namespace widget_test;

// Exercises the menu widget's storage actions by building a list of profile nodes, setting up one
// widget, running frames with chosen buttons and then checking all the places an action touches.
// Those are the widget's sub byte, which shows the outcome, the node's flags, the notes on the pak
// and the save block. The save block starts with a word of slot bits, followed by slots of 120
// bytes, and the bits and the slot contents have to change together. WidgetPak works on scripted
// paks, while WidgetWithSerialManager runs the same widget inside a game thread.
constexpr uint32_t A = 0x8000, B = 0x4000;
// Notes are keyed by a code counted from letter_a, so 'C' is letter_a + 2.
constexpr uint8_t letter(char c) { return static_cast<uint8_t>(pak_note::letter_a + (c - 'A')); }

class WidgetPak : public WidgetTest {
protected:
    explicit WidgetPak(bool real_serial = false) : WidgetTest(real_serial) { set_page(pak_page); }
    // Asking for a pak also plugs it in. A test that wants one absent has to clear present through
    // paks() directly and must not call this afterwards.
    FakePak& pak(uint32_t c) {
        paks()[c].present = true;
        return paks()[c];
    }
    // Writes the slot and sets its bit in the leading word without disturbing the other bits; slot
    // 3 adds 8. A slot whose bit is missing does not count as taken, so the two writes belong
    // together.
    void put_slot(uint32_t slot, uint8_t a, uint8_t b) {
        const auto bytes = slot_bytes(a, b);
        for (uint32_t i = 0; i < 120; ++i) write_u8(rdram(), slot_at(slot) + i, bytes[i]);
        write_u32(rdram(), save_block, word(save_block) | 1u << slot);
    }
    // The 4 skips the word of slot bits: slot 3 starts at save_block + 364.
    static uint32_t slot_at(uint32_t slot) { return save_block + 4 + 120 * slot; }
    std::vector<std::string> pak_requests() const {
        std::vector<std::string> v;
        for (const Call& c : calls()) {
            // rfind with position 0 matches only at the start of the name, so this keeps the pak
            // requests in order and drops sounds, drawing and save block calls.
            if (c.name.rfind("pak_", 0) == 0) v.push_back(c.name);
        }
        return v;
    }
    // Identities of the list entries that have a profile, in ring order.
    std::vector<std::pair<uint8_t, uint8_t>> stored_names() const {
        std::vector<std::pair<uint8_t, uint8_t>> v;
        // The head and the new-name entry carry no profile and are passed over.
        for (uint32_t n : ring(head)) {
            if (word(n + pn::profile) != 0) v.emplace_back(byte(n + pn::id_a), byte(n + pn::id_b));
        }
        return v;
    }
};

TEST_F(WidgetPak, NoteDescriptionIsBuiltOnTheWidgetsStack) {
    pak(1);
    const uint32_t n = stored_node(0x1D, 7, 8);
    link({head, n, new_name});
    put_slot(3, 7, 8);
    widget(pak_widget, 0xFE, 0, 1, n);
    // Taken before the frame runs, because the expected address of the description is counted down
    // from this value.
    const uint32_t sp = h.sp();
    frame(pak_widget, 1, 0, A);
    const auto finds = calls_of("pak_find");
    ASSERT_FALSE(finds.empty());
    EXPECT_EQ(finds[0].a[0], si::manager);
    // The offsets add up to 0x210 below the caller's stack pointer, so a change in the widget's
    // frame size or in the place of the description fails here.
    EXPECT_EQ(finds[0].a[1], sp - 0x10 - 0x220 + 0x20);  // below the call's argument area
    EXPECT_EQ(finds[0].a[2], 1u);
    const std::array<uint8_t, 32> expected = {0,    0,    0,    0x80, 'X', 'S', 'K', 'F', 'K', '7', 0x1A,
                                              0,    0,    0,    0x2C, 0x2D, 0x1A, 0x1C, 0x24, 0x1F, 0x1A, 0x25,
                                              0x25, 0,    0,    0,    0,    0,    0,    0,    0,    0};
    // All 32 bytes are compared, the zeros at the end included, so leftover stack contents in the
    // description would be noticed.
    EXPECT_EQ(paks()[1].seen.at(0), expected);
}

// A pak holding notes A, B and D: the move takes letter C.
TEST_F(WidgetPak, MoveToPakTakesTheFirstFreeLetter) {
    FakePak& p = pak(1);
    for (char l : {'A', 'B', 'D'}) p.notes[letter(l)] = slot_bytes(static_cast<uint8_t>(l), 1);
    const uint32_t n = stored_node(0x2D, 7, 8);
    link({head, n, new_name});
    put_slot(0, 1, 1);
    put_slot(3, 7, 8);
    write_u8(rdram(), slot_at(4), 0x5A);  // the 8 bytes after the slot travel with it
    // Copied before the move, since the slot is wiped by it: 120 bytes of the slot and the 8 that
    // follow make up the 128 bytes of a note.
    std::array<uint8_t, 128> moved{};
    for (uint32_t i = 0; i < 128; ++i) moved[i] = byte(slot_at(3) + i);
    widget(pak_widget, 0xFE, 0, 1, n);
    frame(pak_widget, 1, 0, A);
    // The first three pak_find requests try A, B and C. C is the first without a note, so it is
    // allocated and written, and D is not tried before that.
    EXPECT_EQ(pak_requests(), (std::vector<std::string>{"pak_init", "pak_notes", "pak_free", "pak_find", "pak_find",
                                                        "pak_find", "pak_allocate", "pak_write", "pak_find"}));
    ASSERT_TRUE(p.notes.count(letter('C')));
    EXPECT_EQ(p.notes[letter('C')], moved);
    EXPECT_EQ(p.notes.size(), 4u);
    // Slots 0 and 3 made the word 9; giving up slot 3 leaves 1. The slot's bytes must be zero as
    // well, while the first byte of slot 4, which was only copied, stays.
    EXPECT_EQ(word(save_block), 1u);  // slot 3 given up
    for (uint32_t i = 0; i < 120; ++i) ASSERT_EQ(byte(slot_at(3) + i), 0) << i;
    EXPECT_EQ(byte(slot_at(4)), 0x5A);
    EXPECT_EQ(count("save_block_store"), 1u);
    // The flags started at 0x2D. In these tests a low digit of D marks a name held on the
    // cartridge and C one held on the pak, so the node now counts as a pak name.
    EXPECT_EQ(byte(n + pn::flags), 0x1C);
    EXPECT_EQ(byte(word(n + pn::profile) + pp::storage), 0x0C);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF4);
}

TEST_F(WidgetPak, MoveToPakWithoutTheCartridgeSlotLeavesThePakAsItWas) {
    FakePak& p = pak(1);
    p.notes[letter('A')] = slot_bytes(1, 1);
    const uint32_t n = stored_node(0x2D, 7, 8);
    link({head, n, new_name});
    // The only taken slot belongs to 9, 9, while the node is 7, 8. The widget finds this out after
    // allocating the note, so it has to delete the note again to leave the pak unchanged.
    put_slot(0, 9, 9);
    widget(pak_widget, 0xFE, 0, 1, n);
    frame(pak_widget, 1, 0, A);
    EXPECT_EQ(p.notes.size(), 1u);  // the note made for it is gone again
    EXPECT_EQ(count("pak_allocate"), 1u);
    EXPECT_EQ(count("pak_delete"), 1u);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xFA);
    EXPECT_EQ(byte(pak_widget + mw::op), 255);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(word(save_block), 1u);
    EXPECT_EQ(byte(n + pn::flags), 0x2D);
}

TEST_F(WidgetPak, MoveToPakOntoAFullPak) {
    struct Case {
        uint32_t notes, free_bytes;
        uint8_t sub;
    };
    // Each limit is tested on both sides: 16 notes are too many and 15 are not, 255 free bytes are
    // too few and 256 are enough. The first two rows fail for one reason each, as the other
    // quantity is sufficient.
    for (const Case& k : std::vector<Case>{{16, 4096, 0xEF}, {3, 255, 0xEF}, {3, 256, 0xF4}, {15, 4096, 0xF4}}) {
        SCOPED_TRACE(testing::Message() << k.notes << " notes, " << k.free_bytes << " bytes free");
        FakePak& p = pak(1);
        p.notes.clear();
        for (uint32_t i = 0; i < k.notes; ++i) p.notes[static_cast<uint8_t>(0x40 + i)] = {};  // other games' notes
        p.free_bytes = k.free_bytes;
        // The slot bits are cleared because a refused move leaves slot 3 in place for the next
        // round.
        write_u32(rdram(), save_block, 0);
        const uint32_t n = stored_node(0x2D, 7, 8);
        link({head, n, new_name});
        put_slot(3, 7, 8);
        widget(pak_widget, 0xFE, 0, 1, n);
        frame(pak_widget, 1, 0, A);
        EXPECT_EQ(byte(pak_widget + mw::sub), k.sub);
    }
}

TEST_F(WidgetPak, RefreshAndScanLoadEachNameOnce) {
    put_slot(0, 5, 6);
    put_slot(1, 9, 9);
    FakePak& p = pak(0);
    p.notes[letter('A')] = slot_bytes(1, 2);
    p.notes[letter('B')] = slot_bytes(0, 0);  // damaged: removed from the pak
    p.notes[letter('C')] = slot_bytes(1, 2);  // the same name again
    p.notes[letter('D')] = slot_bytes(5, 6);  // the same as a cartridge name
    p.notes[letter('E')] = slot_bytes(3, 3);
    p.unreadable[letter('E')] = true;  // unread, but kept
    write_u8(rdram(), 0x800D3DEC, letter('A'));
    write_u8(rdram(), new_name + pn::flags, 0x3F);
    set_page(other_page);
    widget(0x800D5014, 0xFC, 0xFE, 255, head);
    // Measured before any profile is loaded, for comparison once the names have been unloaded at
    // the end.
    const uint32_t free_bytes = heap_free_bytes();

    // The refresh loads the cartridge names and finds the pak ready; the scan follows in the same frame.
    frame(0x800D5014, 0);
    // The ring shows the names in reverse order of loading: slot 0 gave 5, 6, slot 1 gave 9, 9,
    // and the pak's 1, 2 came last and stands right behind the head. The second 1, 2 and the pak's
    // copy of 5, 6 were refused as duplicates.
    EXPECT_EQ(stored_names(), (std::vector<std::pair<uint8_t, uint8_t>>{{1, 2}, {9, 9}, {5, 6}}));
    for (uint32_t n : ring(head)) {
        // Leaves out the pak's 1, 2, so only the two cartridge names are expected to read 0x0D;
        // the pak name is checked for 0x0C further on.
        if (word(n + pn::profile) != 0 && byte(n + pn::id_a) != 1) {
            EXPECT_EQ(byte(n + pn::flags), 0x0D);
        }
    }
    EXPECT_EQ(byte(new_name + pn::flags), 0x0F);
    EXPECT_EQ(byte(0x800D5014 + mw::sub), 0);
    EXPECT_EQ(byte(scan_request), 1);
    // One request comes from the refresh and one from the scan that follows it.
    EXPECT_EQ(count("pak_init"), 2u);
    const uint32_t from_pak = ring(head)[1];
    EXPECT_EQ(byte(from_pak + pn::flags), 0x0C);
    EXPECT_EQ(byte(word(from_pak + pn::profile) + pp::storage), 0x0C);
    EXPECT_FALSE(p.notes.count(letter('B')));
    EXPECT_TRUE(p.notes.count(letter('E')));
    // Five notes were put on the pak and only the damaged B was removed. Duplicates and the
    // unreadable E are left out of the list but stay on the pak.
    EXPECT_EQ(p.notes.size(), 4u);
    // The scan asks once for each of sixteen letters within a single frame, including those
    // without a note.
    EXPECT_EQ(count("pak_find"), 16u);
    EXPECT_EQ(word(0x800D3DE8), 15u);
    EXPECT_EQ(byte(0x800D5014 + mw::ready), 0);
    EXPECT_EQ(byte(0x800D5014 + mw::status), 1);
    EXPECT_EQ(byte(0x800D5014 + mw::op), 255);
    // Unloading the three names gives back everything: refused entries and read buffers were freed.
    h.call(profile_list_prune, head);
    EXPECT_EQ(ring(head), (std::vector<uint32_t>{head, new_name}));
    EXPECT_EQ(heap_free_bytes(), free_bytes);
    write_u8(rdram(), 0x800D5014 + mw::op, 255);
    // The request stays: a widget refreshed again scans again; one not ready does not.
    frame(0x800D5014, 0);
    // The scan request is still 1 here, but the ready byte was cleared by the first scan, and both
    // are needed.
    EXPECT_EQ(count("pak_find"), 0u);
}

TEST_F(WidgetPak, RefreshChecksThePaksTheKindNeeds) {
    struct Case {
        uint8_t kind;
        uint32_t page;
        std::vector<uint32_t> inits;  // channels asked, the scan's last
        std::array<uint8_t, 3> ready;  // widgets 1-3
        bool scans;
    };
    // Kinds 0xFC and 0xFF ask only channel 0, 0xFD and 0xFB ask all four, and 0xFA asks none and
    // clears the other widgets' ready bytes. In the rows with four channels, widget 1 keeps its 5
    // because pak 1 is absent, while widgets 2 and 3 become 1.
    const std::vector<Case> cases = {
        {0xFC, multi_page, {0, 0}, {5, 5, 5}, true},
        {0xFD, multi_page, {0, 1, 2, 3, 0}, {5, 1, 1}, true},
        {0xFF, pak_page, {0, 0}, {5, 5, 5}, true},
        {0xFB, multi_page, {0, 1, 2, 3, 0}, {5, 1, 1}, true},
        {0xFA, multi_page, {}, {0, 0, 0}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(k.kind));
        paks() = {};
        pak(0), pak(2), pak(3);
        // The widgets lie 100 bytes apart. A ready byte of 5 is a value the refresh does not
        // write, so finding it afterwards means the widget was left alone.
        for (uint32_t i = 1; i < 4; ++i) write_u8(rdram(), multi_widget0 + 100 * i + mw::ready, 5);
        set_page(k.page);
        widget(multi_widget0, k.kind, 0xFE, 255, head);
        frame(multi_widget0, 0);
        std::vector<uint32_t> inits;
        for (const Call& c : calls_of("pak_init")) inits.push_back(c.a[1]);
        EXPECT_EQ(inits, k.inits);
        EXPECT_EQ(byte(multi_widget0 + mw::ready), 0);  // cleared again by the scan
        for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(byte(multi_widget0 + 100 * i + mw::ready), k.ready[i - 1]) << i;
        EXPECT_EQ(count("pak_find"), k.scans ? 16u : 0u);
        EXPECT_EQ(byte(scan_request), 1);
        // The request outlives the scan, so it is cleared here to keep one case from starting a
        // scan in the next.
        write_u8(rdram(), scan_request, 0);
    }
}

TEST_F(WidgetPak, SaveBanksThePointsOfTheMatchingNote) {
    FakePak& p = pak(1);
    p.notes[letter('A')] = slot_bytes(9, 9);
    p.notes[letter('B')] = slot_bytes(3, 4);
    const uint32_t n = stored_node(0x1C, 3, 4, "SAVER");
    const uint32_t pr = word(n + pn::profile);
    put_text(pr, "SAVER");
    write_u32(rdram(), pr + pp::points, 500);
    link({head, n, new_name});
    widget(pak_widget, 0xFB, 0, 1, n);
    frame(pak_widget, 1, A, A);
    // Note A is found and read but holds another name, so the search goes on to B. Only after the
    // match is B deleted, allocated again and written.
    EXPECT_EQ(pak_requests(), (std::vector<std::string>{"pak_init", "pak_find", "pak_read", "pak_find", "pak_read",
                                                        "pak_delete", "pak_allocate", "pak_write"}));
    const auto banked = calls_of("stage_points_record");
    ASSERT_EQ(banked.size(), 1u);
    EXPECT_EQ(banked[0].a[0], pr);
    EXPECT_EQ(banked[0].a[1], save_block);
    EXPECT_EQ(banked[0].a[2], 500u);
    // The 500 points move rather than being copied: they are recorded, show up in this word, and
    // the profile is set to zero so that a later save cannot count them twice.
    EXPECT_EQ(word(0x800D3DD0), 500u);
    EXPECT_EQ(word(pr + pp::points), 0u);
    EXPECT_EQ(p.notes[letter('B')][6], 3);
    EXPECT_EQ(p.notes[letter('B')][7], 4);
    EXPECT_EQ(count("stage_progress_update"), 1u);
    EXPECT_EQ(count("save_block_store"), 1u);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF2);
    // The same press is still down on the next frame: the message stays.
    frame(pak_widget, 1, A, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF2);
    // The third frame with A is the one that takes the message down, leaving 0xF6.
    frame(pak_widget, 1, A, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF6);
}

TEST_F(WidgetPak, SaveWithoutItsNoteKeepsThePointsAndReportsTheError) {
    FakePak& p = pak(1);
    p.notes[letter('A')] = slot_bytes(9, 9);
    const uint32_t n = stored_node(0x1C, 3, 4);
    const uint32_t pr = word(n + pn::profile);
    write_u32(rdram(), pr + pp::points, 500);
    // A value of 77 in advance shows that a failed save does not touch the word at all, which a
    // check for zero could not tell.
    write_u32(rdram(), 0x800D3DD0, 77);
    link({head, n, new_name});
    widget(pak_widget, 0xFB, 0, 1, n);
    frame(pak_widget, 1, 0, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xFA);
    EXPECT_EQ(count("stage_points_record"), 0u);
    EXPECT_EQ(word(pr + pp::points), 500u);
    EXPECT_EQ(word(0x800D3DD0), 77u);
    EXPECT_EQ(count("save_block_store"), 0u);
    EXPECT_EQ(p.notes.size(), 1u);
    // A name on the cartridge is not saved to the pak at all.
    write_u8(rdram(), n + pn::flags, 0x1D);
    widget(pak_widget, 0xFB, 0, 1, n);
    frame(pak_widget, 1, 0, A);
    EXPECT_TRUE(pak_requests().empty());
    EXPECT_EQ(byte(pak_widget + mw::sub), 0);
}

TEST_F(WidgetPak, MoveToTheCartridgeTakesTheFirstFreeSlot) {
    FakePak& p = pak(1);
    p.notes[letter('A')] = slot_bytes(9, 9);
    p.notes[letter('B')] = slot_bytes(3, 4);
    put_slot(0, 1, 1);
    put_slot(1, 2, 2);
    const uint32_t n = stored_node(0x1C, 3, 4);
    link({head, n, new_name});
    widget(pak_widget, 0xFE, 0, 1, n);
    frame(pak_widget, 1, 0, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xEE);
    EXPECT_FALSE(p.notes.count(letter('B')));
    EXPECT_EQ(byte(n + pn::flags), 0x1D);
    // Slots 0 and 1 made the word 3; the name goes into slot 2, whose bit is 4, giving 7.
    EXPECT_EQ(word(save_block), 7u);
    EXPECT_EQ(byte(slot_at(2) + 6), 3);
    EXPECT_EQ(byte(slot_at(2) + 7), 4);
    EXPECT_EQ(count("save_block_store"), 1u);
    // Sixteen names on the cartridge: the limit message instead.
    fill_slots(16);
    // The earlier move took the note off the pak and changed the node's flags, so both are put
    // back before the second attempt. With no free slot the note has to stay where it is.
    p.notes[letter('B')] = slot_bytes(3, 4);
    write_u8(rdram(), n + pn::flags, 0x1C);
    widget(pak_widget, 0xFE, 0, 1, n);
    frame(pak_widget, 1, 0, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF3);
    EXPECT_TRUE(p.notes.count(letter('B')));
}

TEST_F(WidgetPak, DeleteAnsweredWithA) {
    // A pak name: its note goes.
    FakePak& p = pak(1);
    p.notes[letter('A')] = slot_bytes(9, 9);
    p.notes[letter('B')] = slot_bytes(3, 4);
    uint32_t n = stored_node(0x1C, 3, 4);
    link({head, n, new_name});
    widget(pak_widget, 0xFF, 0xFB, 1, n);
    frame(pak_widget, 1, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF1);
    EXPECT_EQ((std::vector<uint8_t>{p.notes.begin()->first}), (std::vector<uint8_t>{letter('A')}));
    EXPECT_EQ(ring(head), (std::vector<uint32_t>{head, new_name}));
    // The deleted node is gone from the ring, so the widget must fall back to the head and not
    // keep pointing at it.
    EXPECT_EQ(word(pak_widget + mw::node), head);
    // A cartridge name: its slot goes.
    put_slot(2, 5, 5);
    put_slot(6, 3, 4);
    n = stored_node(0x1D, 3, 4);
    link({head, n, new_name});
    widget(pak_widget, 0xFF, 0xFB, 1, n);
    frame(pak_widget, 1, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF1);
    // Slots 2 and 6 made the word 0x44. Only the bit of the matching slot 6 is cleared, leaving 4.
    EXPECT_EQ(word(save_block), 1u << 2);
    for (uint32_t i = 0; i < 120; ++i) ASSERT_EQ(byte(slot_at(6) + i), 0) << i;
    EXPECT_EQ(count("save_block_store"), 1u);
    EXPECT_EQ(ring(head), (std::vector<uint32_t>{head, new_name}));
    // The pak gone: the error message.
    paks()[1].present = false;
    n = stored_node(0x1C, 3, 4);
    link({head, n, new_name});
    widget(pak_widget, 0xFF, 0xFB, 1, n);
    frame(pak_widget, 1, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xFA);
}

TEST_F(WidgetPak, RepairAnswersBecomeTheirMessages) {
    // Several answers share a message: eight of these sixteen lead to 0xEB and four to 0xEC, while
    // 0x1F and 0x2F each have one of their own. The sub byte starts at 0xED, the repair offer, in
    // each round.
    const std::vector<std::pair<uint32_t, uint8_t>> answers = {
        {0x00, 0xEC}, {0x10, 0xEC}, {0x0F, 0xEB}, {0x1F, 0xF0}, {0x2F, 0xEA}, {0x3F, 0xEB},
        {0x4F, 0xE9}, {0x5F, 0xEB}, {0x6F, 0xEB}, {0x7F, 0xEC}, {0x8F, 0xEC}, {0x9F, 0xEB},
        {0xAF, 0xEB}, {0xBF, 0xE9}, {0xCF, 0xEB}, {0xFF, 0xEB},
    };
    for (const auto& [answer, sub] : answers) {
        SCOPED_TRACE(testing::Message() << std::hex << answer);
        paks()[0].repair_answer = answer;
        widget(pak_widget, 0xFE, 0xED, 0, head);
        frame(pak_widget, 2, A);
        EXPECT_EQ(byte(pak_widget + mw::sub), sub);
        // The names passed in are left out of the list, so what remains must be exactly the
        // controller query, the pak's init and the repair, in that order.
        EXPECT_EQ(names({"sfx_play", "image_draw", "text_draw", "text_width"}),
                  (std::vector<std::string>{"si_controllers_query", "pak_init", "pak_repair"}));
        EXPECT_EQ(calls_of("pak_init")[0].a[1], 2u);  // the calling controller's pak
        EXPECT_EQ(calls_of("pak_repair")[0].a[1], 0u);
        EXPECT_EQ(calls_of("pak_repair")[0].a[2], 0u);
    }
    // B closes the offer without asking the pak anything.
    widget(pak_widget, 0xFE, 0xED, 0, head);
    frame(pak_widget, 0, B);
    EXPECT_TRUE(pak_requests().empty());
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF6);
}

// The serial manager of this system answers every pak request "no pak".
class WidgetWithSerialManager : public WidgetPak {
protected:
    // Passing true makes the base fixture use the real serial manager in place of the scripted
    // paks.
    WidgetWithSerialManager() : WidgetPak(true) {}
};

TEST_F(WidgetWithSerialManager, NoPakIsEverReady) {
    game_test::FakePads& pads = game_test::install_fake_pads();
    pads.ports[0] = {1, 1, true, 0, 0, 0};
    pads.ports[1] = {1, 1, true, 0, 0, 0};
    set_page(pak_page);
    game_test::run_game_thread(
        rdram(),
        [&](uint8_t* m, portrt::RegisterContext* ctx) {
            game_test::start_serial_manager(m, ctx);
            // Sets both button words for all four controllers, zero for those not pressing, so
            // that a press from an earlier run does not linger. The last argument is the float 0.5
            // handed over as its bit pattern, 0x3F000000.
            auto run = [&](uint32_t w, uint32_t p, uint32_t pressed) {
                for (uint32_t i = 0; i < 4; ++i) {
                    write_u32(m, pressed_word(i), i == p ? pressed : 0);
                    write_u32(m, fired_word(i), i == p ? pressed : 0);
                }
                portrt::call(m, ctx, func_80091D60, w, scene, p, std::bit_cast<uint32_t>(0.5f));
            };
            // The cartridge name is loaded by the refresh even though no pak answers, and it stays
            // the only stored name after the second run.
            put_slot(0, 7, 8);
            widget(pak_widget, 0xFE, 0xFE, 255, head);
            run(pak_widget, 0, 0);
            EXPECT_EQ(byte(pak_widget + mw::ready), 0);
            EXPECT_EQ(byte(scan_request), 1);
            run(pak_widget, 0, 0);  // no scan without a ready pak
            EXPECT_EQ(stored_names(), (std::vector<std::pair<uint8_t, uint8_t>>{{7, 8}}));

            struct Case {
                uint8_t kind, sub, flags;
                uint8_t after;
            };
            // The rows are a move to the pak, a move to the cartridge, a save, a delete and a
            // repair. The first four end in the error message 0xFA; the repair ends in 0xF0, the
            // message the scripted pak produced for answer 0x1F.
            for (const Case& k : std::vector<Case>{{0xFE, 0, 0x1D, 0xFA},
                                                   {0xFE, 0, 0x1C, 0xFA},
                                                   {0xFB, 0, 0x1C, 0xFA},
                                                   {0xFF, 0xFB, 0x1C, 0xFA},
                                                   {0xFE, 0xED, 0x1C, 0xF0}}) {
                SCOPED_TRACE(testing::Message() << std::hex << int(k.kind) << " " << int(k.sub));
                const uint32_t n = stored_node(k.flags, 7, 8);
                link({head, n, new_name});
                widget(pak_widget, k.kind, k.sub, 1, n);
                run(pak_widget, 1, A);
                EXPECT_EQ(byte(pak_widget + mw::sub), k.after);
            }
            // The first case tries to move this very name to the pak, so the bit of slot 0 must
            // survive the failure.
            EXPECT_EQ(word(save_block), 1u);  // the cartridge name stayed
        },
        std::chrono::seconds(20), true);
}

}  // namespace
