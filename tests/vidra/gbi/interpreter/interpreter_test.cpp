// The command loop through a test family table (call, branch, end and a
// recording handler), microcode selection per task, and raw RDP lists cut
// after every byte.

#include <gtest/gtest.h>

#include <vector>

#include "interpreter_fixture.hpp"

using namespace Vidra;
using vidra_test::Fixture;

namespace {

// Drives the interpreter over lists written into guest memory, using handlers that append what
// they see to file-level vectors which the tests then compare. ListFixture installs a four-way toy
// table, UCodeFixture builds on it to count microcode detections, and RawFixture swaps the RDP's
// own table for one that keeps whole commands. The fixture constructors clear the vectors, so a
// test builds its fixture first, writes the list, runs it, and reads the results before it builds
// another fixture.
constexpr uint8_t OpCall = 0xDE;    // w0 bit 16 set: branch without return
constexpr uint8_t OpEnd = 0xDF;
constexpr uint8_t OpRecord = 0x01;  // records w1

// Handlers receive just the State and the command pointer, so their results go to a file-level
// vector that ListFixture's constructor empties.
std::vector<uint32_t> recorded;

// The loop steps one command forward after a handler, so a jump leaves the pointer one command
// before its target. A call pushes its own address for the same reason: the return lands on the
// call and the step moves past it, so a call at 0x1008 resumes at 0x1010.
void callOrBranch(State* state, const DisplayList** command) {
    const DisplayList* c = *command;
    // Bits 16-23 of w0 tell the two apart: call() writes 0xDE000000, which gives 0 and pushes,
    // while branch() writes 0xDE010000, which gives 1 and leaves the stack as it is.
    if (c->w0Bits(16, 8) == 0) {
        state->pushReturnAddress(c);
    }
    *command = reinterpret_cast<const DisplayList*>(state->rdramPointer(c->w1)) - 1;
}

// Serves both endings: after a call it resumes the caller, and with nothing pushed it finishes the
// task.
void endList(State* state, const DisplayList** command) { *command = state->popReturnAddress(); }

void record(State*, const DisplayList** command) { recorded.push_back((*command)->w1); }

// The interpreter keeps a pointer to the table member, so the fixture has to stay where it was
// built while lists run.
struct ListFixture : Fixture {
    GBITable table;
    ListFixture() {
        recorded.clear();
        table.ucode = uint32_t(GBIUcode::F3DEX2);
        table.functions[OpCall] = callOrBranch;
        table.functions[OpEnd] = endList;
        table.functions[OpRecord] = record;
        interpreter.activeTable = &table;
    }
    void call(uint32_t at, uint32_t target) { ram.command(at, uint32_t(OpCall) << 24, target); }
    void branch(uint32_t at, uint32_t target) { ram.command(at, (uint32_t(OpCall) << 24) | 0x10000, target); }
    void end(uint32_t at) { ram.command(at, uint32_t(OpEnd) << 24, 0); }
    void mark(uint32_t at, uint32_t value) { ram.command(at, uint32_t(OpRecord) << 24, value); }
};

// The mark behind the end command would record 1 if the loop read on. The counter still goes to 1,
// as a list of a single end command is a task too.
TEST(Interpreter, FirstCommandEndingTheListRunsAlone) {
    ListFixture f;
    f.end(0x1000);
    f.mark(0x1008, 1);
    f.runList(0x1000);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(f.state->displayListAddress, 0x1000u);
    EXPECT_EQ(f.state->displayListCounter, 1u);
}

// The call at 0x1008 records 2 and comes back to 0x1010 for 3. The branch at 0x1018 pushes
// nothing, so the end at 0x3008 finds the stack empty and closes the task.
TEST(Interpreter, CallReturnsAfterItselfAndBranchEndsTheTask) {
    ListFixture f;
    f.mark(0x1000, 1);
    f.call(0x1008, 0x2000);
    f.mark(0x1010, 3);
    f.branch(0x1018, 0x3000);
    f.mark(0x1020, 99);  // never reached: the branch's target ends the task
    f.end(0x1028);
    f.mark(0x2000, 2);
    f.end(0x2008);
    f.mark(0x3000, 4);
    f.end(0x3008);
    f.runList(0x1000);
    EXPECT_EQ(recorded, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(f.state->displayListStack.empty());
}

// The RSP fetches commands as 8-byte words: a list sent to an address with
// any of its low three bits set runs from the command that holds it.
TEST(Interpreter, AListAtAnUnalignedAddressRunsFromItsCommand) {
    ListFixture f;
    // 0x2003 with its low three bits cleared is 0x2000, the command that records 2.
    f.call(0x1000, 0x2003);
    f.mark(0x1008, 3);
    f.end(0x1010);
    f.mark(0x2000, 2);
    f.end(0x2008);
    f.runList(0x1000);
    EXPECT_EQ(recorded, (std::vector<uint32_t>{2, 3}));
}

TEST(Interpreter, DeeplyNestedCallsReturnLevelByLevel) {
    ListFixture f;
    constexpr uint32_t Depth = 100;
    for (uint32_t level = 0; level < Depth; level++) {
        // A level takes four commands, 0x20 bytes, and its call leads into the next level. The
        // last call, from level 99, reaches the lone end at 0x10C80.
        const uint32_t at = 0x10000 + level * 0x20;
        f.mark(at, level);
        f.call(at + 8, at + 0x20);
        f.mark(at + 16, 1000 + level);
        f.end(at + 24);
    }
    f.end(0x10000 + Depth * 0x20);
    f.runList(0x10000);
    ASSERT_EQ(recorded.size(), 2 * Depth);
    // Marks 0 to 99 are recorded on the way down and 1099 to 1000 on the way back, so the mark
    // after level 0's call is the last entry, at index 199.
    for (uint32_t level = 0; level < Depth; level++) {
        EXPECT_EQ(recorded[level], level);
        EXPECT_EQ(recorded[2 * Depth - 1 - level], 1000 + level);
    }
    EXPECT_TRUE(f.state->displayListStack.empty());
}

// Zero in extendedOpcode means that the extended commands are off. It must not match a command
// whose opcode byte is 0, which goes to the table and records 7.
TEST(Interpreter, ExtendedOpcodeZeroLeavesOpcodeZeroToTheTable) {
    ListFixture f;
    f.table.functions[0x00] = record;
    f.ram.command(0x1000, 0, 7);
    f.end(0x1008);
    f.runList(0x1000);
    EXPECT_EQ(recorded, std::vector<uint32_t>{7});
}

// The opcode byte 0x64 has no entry in the table, so 5 can come just from extendedFunction, and 6
// shows that ordinary commands still reach the table. Both use the same handler, which puts them
// in one ordered list.
TEST(Interpreter, ExtendedOpcodeGoesToTheExtendedFunction) {
    ListFixture f;
    f.interpreter.extendedFunction = record;
    f.state->enableExtendedGBI(0x64);
    f.ram.command(0x1000, 0x64000000, 5);
    f.mark(0x1008, 6);
    f.end(0x1010);
    f.runList(0x1000);
    EXPECT_EQ(recorded, (std::vector<uint32_t>{5, 6}));
    f.state->disableExtendedGBI();
    EXPECT_EQ(f.interpreter.extendedOpcode, 0);
}

// A branch to itself pushes nothing, so the command limit is what stops it. The message is
// compared whole, which ties the test to the limit of 2^26 commands and to the exact wording.
TEST(Interpreter, EndlessListEndsTheTaskWithOneLine) {
    ListFixture f;
    f.branch(0x1000, 0x1000);
    testing::internal::CaptureStderr();
    f.runList(0x1000);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "Display list at 0x1000 does not end; the task ends after 67108864 commands.\n");
}

// Here every pass pushes a return address. Ending the task has to drop them, or the next task's
// final end command would return into this list.
TEST(Interpreter, EndlessRecursionEndsTheTaskAndEmptiesTheStack) {
    ListFixture f;
    f.call(0x1000, 0x1000);
    testing::internal::CaptureStderr();
    f.runList(0x1000);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not end"), std::string::npos);
    EXPECT_TRUE(f.state->displayListStack.empty());
}

// The mark fills the last 8 bytes of guest memory, at 0x1FFFF8. It runs, and the step after it
// reaches 0x200000, the first address outside, where the loop has to stop before it reads.
TEST(Interpreter, ListRunningOffGuestMemoryEnds) {
    ListFixture f;
    f.mark(uint32_t(vidra_test::TestRDRAMSize - 8), 1);
    testing::internal::CaptureStderr();
    f.runList(uint32_t(vidra_test::TestRDRAMSize - 8));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display list command at 0x200000 lies outside RDRAM; the task ends.\n");
    EXPECT_EQ(recorded, std::vector<uint32_t>{1});
    // A jump far outside is refused the same way.
    recorded.clear();
    f.branch(0x1000, 0x7FFFF000);
    testing::internal::CaptureStderr();
    f.runList(0x1000);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside RDRAM"), std::string::npos);
}

// Without a table no handler can be chosen, yet the list still counts as processed.
TEST(Interpreter, WithoutActiveTableTheTaskIsSkipped) {
    ListFixture f;
    f.interpreter.activeTable = nullptr;
    f.mark(0x1000, 1);
    f.runList(0x1000);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(f.state->displayListCounter, 1u);
}

// Microcode selection against a database that never matches: detection
// prints its failure line, so the lines count the detections.
struct UCodeFixture : ListFixture {
    // With no entries nothing can match, so a detection always leaves its failure line and
    // activeTable stays null.
    GBIDatabase empty{};
    UCodeFixture() {
        interpreter.activeTable = nullptr;
        interpreter.database = &empty;
    }
    // Runs one loadUCode and counts the failure lines it prints. GoogleTest allows one stderr
    // capture at a time, so a caller must not have a capture open already.
    int detections(uint32_t text, uint32_t data, bool newTask = true) {
        testing::internal::CaptureStderr();
        interpreter.loadUCode(text, data, newTask);
        const std::string out = testing::internal::GetCapturedStderr();
        int lines = 0;
        for (size_t at = out.find("Unable to find"); at != std::string::npos; at = out.find("Unable to find", at + 1)) {
            lines++;
        }
        return lines;
    }
};

// Addresses are compared on bits 3-23: 0x1007 and 0x3001000 both reduce to 0x1000, while 0x2008
// differs from 0x2000 in bit 3 and counts as a change. The second call shows that a failed
// detection is remembered as well and is not tried again for the same addresses.
TEST(Interpreter, DetectionRunsOnlyWhenTheMaskedAddressesChange) {
    UCodeFixture f;
    EXPECT_EQ(f.detections(0x1000, 0x2000), 1);
    EXPECT_EQ(f.detections(0x1000, 0x2000), 0);
    EXPECT_EQ(f.detections(0x1007, 0x2003), 0) << "bits 0-2 do not count";
    EXPECT_EQ(f.detections(0x3001000, 0xFF002000), 0) << "bits above 23 do not count";
    EXPECT_EQ(f.interpreter.lastTextAddress, 0x1000u);
    EXPECT_EQ(f.detections(0x1000, 0x2008), 1);
    EXPECT_EQ(f.interpreter.activeTable, nullptr);
}

// The first load makes both addresses the last ones seen, so neither of the later loads is a
// change of microcode. With one triangle pending, drawCallCount then depends on newTask alone: it
// stays 0 for true and becomes 1 for false.
TEST(Interpreter, MidListMicrocodeLoadFlushesEvenWithTheSameAddresses) {
    UCodeFixture f;
    Workload& w = f.state->currentWorkload();
    w.addFramebufferPair(0x100000, 0, 2, 320, 0);
    w.fbPairs[0].addProjection(0, ProjectionType::Perspective);
    f.detections(0x1000, 0x2000);
    f.state->drawCall.triangleCount = 1;
    f.interpreter.loadUCode(0x1000, 0x2000, true);
    EXPECT_EQ(w.drawCallCount, 0u) << "a new task does not flush";
    f.interpreter.loadUCode(0x1000, 0x2000, false);
    EXPECT_EQ(w.drawCallCount, 1u);
}

// No fixture clears these counters, so a test sets them to zero before the loads it counts.
int resets = 0;
int loads = 0;
void countReset(State*) { resets++; }
void countLoad(State*) { loads++; }
// Takes the place of a family's setup function: it fills the table with the counting callbacks and
// one constant that can be recognised in the RSP.
void installCallbacks(GBITable& table) {
    table.resetFunction = countReset;
    table.loadFunction = countLoad;
    table.constants[ConstantMtxProjection] = 4;
}

TEST(Interpreter, CallbacksRunOnEveryLoadAndConstantsReachTheRSP) {
    ListFixture f;
    f.interpreter.activeTable = nullptr;
    for (uint32_t i = 0; i < 0x100; i++) {
        // Written straight to host bytes, without the ^ 3 of GuestRAM::byte, because the digests
        // below are taken over host memory in the same order.
        f.ram.data()[0x5000 + i] = uint8_t(i);
        f.ram.data()[0x6000 + i] = uint8_t(255 - i);
    }
    GBI record{"test", GBIUcode::F3DEX2, GBIFlags{0, 1, 0, 0}, 0};
    GBISegment text, data;
    text.size = data.size = 0x100;
    text.hash = vidra_test::xxhsumPrefix(f.ram.data() + 0x5000, 0x100);
    data.hash = vidra_test::xxhsumPrefix(f.ram.data() + 0x6000, 0x100);
    text.gbis[0] = data.gbis[0] = &record;
    text.gbiCount = data.gbiCount = 1;
    // The spans view the three locals above, which therefore have to live as long as the
    // interpreter uses the database.
    GBIDatabase db{std::span<const GBI>(&record, 1), std::span<const GBISegment>(&text, 1),
                   std::span<const GBISegment>(&data, 1)};
    f.interpreter.database = &db;
    // The setup table is static and shared by the whole test program. It is put back before the
    // first ASSERT, since a failing ASSERT leaves the test at once and the stub would stay for
    // later tests.
    const GBISetupFunction saved = GBIManager::familySetups[uint32_t(GBIUcode::F3DEX2)];
    GBIManager::familySetups[uint32_t(GBIUcode::F3DEX2)] = installCallbacks;
    resets = loads = 0;
    // Two new tasks give two resets and the mid-list load gives one load. The addresses are the
    // same three times, so the callbacks must not depend on a fresh detection.
    f.interpreter.loadUCode(0x5000, 0x6000, true);
    f.interpreter.loadUCode(0x5000, 0x6000, true);
    f.interpreter.loadUCode(0x5000, 0x6000, false);
    GBIManager::familySetups[uint32_t(GBIUcode::F3DEX2)] = saved;
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(loads, 1);
    ASSERT_NE(f.interpreter.activeTable, nullptr);
    EXPECT_EQ(f.state->rsp->mtxProjection, 4u);
    EXPECT_TRUE(f.state->rsp->NoN);
}

// Raw lists: a recording table that keeps every command's words, with the
// RDP's lengths deciding how many words each command spans.
std::vector<std::vector<uint32_t>> rawCommands;

// The length counts 8-byte units: 0xE4 has the low six bits 0x24 and spans 2 of them, so 4 words
// are kept. The handler reads them as one contiguous run, so a command that arrived in pieces must
// be joined before it is handed over.
void recordRaw(State* state, const DisplayList** command) {
    const DisplayList* c = *command;
    const uint32_t length = state->rdp->commandLengths[c->w0Bits(24, 6)];
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < length; i++) {
        words.push_back(c[i].w0);
        words.push_back(c[i].w1);
    }
    rawCommands.push_back(words);
}

// Replaces the table that Fixture's constructor gave the RDP. The table is a member because the
// RDP goes on using it after this constructor returns.
struct RawFixture : Fixture {
    GBITable table;
    RawFixture() {
        for (GBIFunction& function : table.functions) {
            function = recordRaw;
        }
        table.functions[0x01] = nullptr;  // skipped
        state->rdp->setCommandTable(&table);
        rawCommands.clear();
    }
};

// A set combine, a texture rectangle (2 words), a skipped opcode, a shaded
// textured depth triangle (22 words) and a fill colour.
uint32_t writeRawList(vidra_test::GuestRAM& ram, uint32_t at) {
    uint32_t p = at;
    auto put = [&](uint32_t w0, uint32_t w1) {
        ram.command(p, w0, w1);
        p += 8;
    };
    put(0xFC121824, 0xFF33FFFF);
    put(0xE4100200, 0x00040080);
    put(0x00000400, 0x04000400);
    put(0x01000000, 0);
    put(0xCF000000, 1);
    // With the 0xCF command these make 22 units. Should the length be taken too short, the rest
    // would be run as commands of their own and show up as extra entries. The whole list is 27
    // units, 0xD8 bytes.
    for (uint32_t i = 1; i < 22; i++) {
        put(0xC0DE0000 + i, i);
    }
    put(0xF7000000, 0xFFFC0001);
    return p;
}

// Four entries from five commands: the one without a handler is stepped over, and the triangle
// behind it is still found at its start.
TEST(Interpreter, RawListRunsEachCommandWithItsLength) {
    RawFixture f;
    const uint32_t end = writeRawList(f.ram, 0x1000);
    f.runRaw(0x1000, end);
    ASSERT_EQ(rawCommands.size(), 4u);
    EXPECT_EQ(rawCommands[0], (std::vector<uint32_t>{0xFC121824, 0xFF33FFFF}));
    EXPECT_EQ(rawCommands[1].size(), 4u);
    EXPECT_EQ(rawCommands[2].size(), 44u);
    EXPECT_EQ(rawCommands[3], (std::vector<uint32_t>{0xF7000000, 0xFFFC0001}));
}

TEST(Interpreter, RawCommandCutAfterAnyByteCompletesOnTheNextCall) {
    std::vector<std::vector<uint32_t>> whole;
    uint32_t end = 0;
    {
        RawFixture f;
        end = writeRawList(f.ram, 0x1000);
        f.runRaw(0x1000, end);
        whole = rawCommands;
    }
    // An uncut run gives the reference, then the list is split at each of its 215 inner byte
    // positions. Most cuts fall inside a command and many inside a word, so pending input has to
    // be kept in bytes.
    for (uint32_t cut = 0x1001; cut < end; cut++) {
        SCOPED_TRACE(cut - 0x1000);
        RawFixture f;
        writeRawList(f.ram, 0x1000);
        f.runRaw(0x1000, cut);
        const size_t before = rawCommands.size();
        f.runRaw(cut, cut);  // an empty range leaves it pending
        EXPECT_EQ(rawCommands.size(), before);
        f.runRaw(cut, end);
        EXPECT_EQ(rawCommands, whole);
        EXPECT_EQ(f.state->rdp->partialMissing, 0u);
    }
}

TEST(Interpreter, RawCommandCompletedOverSeveralCalls) {
    RawFixture f;
    const uint32_t end = writeRawList(f.ram, 0x1000);
    // The triangle starts at 0x1020; feed it a few bytes at a time.
    f.runRaw(0x1000, 0x1023);
    // The first call ends 3 bytes into the 176-byte triangle. The other 173 bytes come 5 at a
    // time, so it completes in the 35th call after that, and its last word must still be the final
    // filler's 21.
    for (uint32_t at = 0x1023; at < end; at += 5) {
        f.runRaw(at, std::min(at + 5, end));
    }
    ASSERT_EQ(rawCommands.size(), 4u);
    EXPECT_EQ(rawCommands[2][0], 0xCF000000u);
    EXPECT_EQ(rawCommands[2][43], 21u);
}

TEST(Interpreter, RawListOutsideGuestMemoryIsSkipped) {
    RawFixture f;
    testing::internal::CaptureStderr();
    // The range starts inside guest memory and ends 8 bytes past it. It is refused as a whole, so
    // even the commands that lie inside do not run.
    f.interpreter.processRDPLists(0, f.at(0), f.at(0) + (vidra_test::TestRDRAMSize / 8 + 1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside RDRAM"), std::string::npos);
    EXPECT_TRUE(rawCommands.empty());
}

}  // namespace
