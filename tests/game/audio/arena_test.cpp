/*
 * Checks the audio library's bump allocator and its doubly linked list by calling them on records
 * in guest scratch memory and reading the raw words back. An arena record holds base, cursor and
 * length at 0x0, 0x4 and 0x8; a link holds next at 0x0 and previous at 0x4.
 */
#include "audio_fixture.hpp"

using namespace audio_test;
using namespace game;

namespace {

class AudioArenaTest : public AudioLib {
protected:
    static constexpr uint32_t rec = records;
    // Returns the block's address, or 0 when the request is refused.
    uint32_t take(uint32_t count, uint32_t size) { return h.call(alArenaTake, 0u, 0u, rec, count, size).v0; }
};

TEST_F(AudioArenaTest, InitRoundsTheBaseUpAndKeepsTheLengthAsGiven) {
    h.call(alArenaInit, rec, 0x80300005u, 1000u);
    EXPECT_EQ(u32(rec + 0x0), 0x80300010u);
    EXPECT_EQ(u32(rec + 0x4), 0x80300010u);
    EXPECT_EQ(u32(rec + 0x8), 1000u);
    EXPECT_EQ(u32(rec + 0xC), 0u);
    h.call(alArenaInit, rec, 0x80300000u, 64u);
    EXPECT_EQ(u32(rec + 0x0), 0x80300000u);
}

TEST_F(AudioArenaTest, TakesRoundPerRequestAndStopAtTheEnd) {
    h.call(alArenaInit, rec, 0x80300000u, 256u);
    struct Case {
        uint32_t count, size, result, cursor_after;
    };
    // The cases share one arena, so their order matters: each starts from the cursor the one
    // before it left.
    const Case cases[] = {
        {3, 28, 0x80300000, 0x80300060},  // 84 bytes round to 96 per request
        {0, 40, 0x80300060, 0x80300060},  // a count of 0 takes nothing
        {1, 1, 0x80300060, 0x80300070},
        {1, 145, 0, 0x80300070},          // one byte past the end: refused, cursor kept
        {1, 144, 0x80300070, 0x80300100}, // ends exactly at base + length
        {1, 1, 0, 0x80300100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.size);
        EXPECT_EQ(take(c.count, c.size), c.result);
        EXPECT_EQ(u32(rec + 0x4), c.cursor_after);
    }
}

class AudioLinks : public AudioLib {
protected:
    static constexpr uint32_t head = records, a = records + 0x20, b = records + 0x40, c = records + 0x60;
    void SetUp() override {
        // Both words of each record start at 0, which serves as the end marker in either
        // direction.
        for (uint32_t x : {head, a, b, c}) put(x, 0), put(x + 4, 0);
        // Each insert lands directly behind the head, so the nodes go in last to first.
        h.call(alLinkInsertAfter, c, head);
        h.call(alLinkInsertAfter, b, head);
        h.call(alLinkInsertAfter, a, head);  // head -> a -> b -> c
    }
    std::vector<uint32_t> link(uint32_t x) { return {u32(x), u32(x + 4)}; }
};

TEST_F(AudioLinks, InsertAfterBuildsBothDirections) {
    EXPECT_EQ(link(head), (std::vector<uint32_t>{a, 0}));
    EXPECT_EQ(link(a), (std::vector<uint32_t>{b, head}));
    EXPECT_EQ(link(b), (std::vector<uint32_t>{c, a}));
    EXPECT_EQ(link(c), (std::vector<uint32_t>{0, b}));  // inserted after the last: next stays 0
}

TEST_F(AudioLinks, RemovingTheFirstRewritesTheHeadAndTheLastClearsItsPredecessor) {
    h.call(alLinkRemove, a);
    EXPECT_EQ(link(head), (std::vector<uint32_t>{b, 0}));
    EXPECT_EQ(link(b), (std::vector<uint32_t>{c, head}));
    EXPECT_EQ(link(a), (std::vector<uint32_t>{b, head}));  // its own words are left
    // c has no successor, so only b's next changes.
    h.call(alLinkRemove, c);
    EXPECT_EQ(link(b), (std::vector<uint32_t>{0, head}));
    EXPECT_EQ(link(c), (std::vector<uint32_t>{0, b}));
}

}  // namespace
