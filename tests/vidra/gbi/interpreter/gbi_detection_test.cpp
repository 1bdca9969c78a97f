// The microcode database checked whole against its table, and detection over
// synthetic segments whose digests come from xxhsum.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "interpreter_fixture.hpp"

using namespace Vidra;
using vidra_test::Fixture;

namespace {

// Number, family, flags (L lxVariant, N noN, R rej, H hVariant, P point
// lighting), text size, text digest, data size, data digest.
constexpr const char* databaseTable = R"(
0 F3D - 0x1408 9c0926f5e466be70 0x800 eeb10d73400213b3
1 F3D - 0x1400 34eaa6e921bcf1b2 0x800 49651e384b48f694
2 F3D - 0x1400 34eaa6e921bcf1b2 0x800 1a736198f90e81c5
3 F3D - 0x1400 34eaa6e921bcf1b2 0x800 6d784f182608475d
4 F3D - 0x1408 3e05e9bbe814c700 0x800 276ac049785a7e70
5 F3D N 0x1428 3343ea81180a60ea 0x800 1798191d01f4d743
6 Unsupported N 0x13F8 df4ffeda859b3e81 0x800 40c193ab87ad57af
7 F3D N 0x1418 8e49f8c85f8d80cb 0x800 ecd447c4539036a6
8 F3D N 0x1428 048153add9701e33 0x800 e6332a7a1278b05d
9 F3D - 0x1418 4039fc02bc24a2f3 0x800 d17ed94bb63dc244
10 F3D - 0x1408 f50165c013fcb8a2 0x800 276ac049785a7e70
11 F3D - 0x13F8 7d8eb8bdcae7df81 0x800 880fce853ce3e422
12 F3D - 0x13F8 7d8eb8bdcae7df81 0x800 f6d6112068370b46
13 F3D - 0x13F8 7d8eb8bdcae7df81 0x800 89e9cdc032c3f810
14 F3D - 0x1400 2963554db650e3b2 0x800 53af11fa4205f4e7
15 F3DVariantB - 0x1418 aebf9966dd0486dd 0x800 72ad2373cec74aa7
16 F3DVariantA - 0x1420 eda47a4c2b7e69f8 0x800 b2152361a81ed3b0
17 F3DVariantC - 0x1430 547a4f6cede3c737 0x800 3e7a693ea9a18e45
18 F3DEX - 0x13E0 28825eef49ee29cf 0x800 4bb61d72241efd23
19 F3DEX L 0x1410 f1cc01ccc3607d27 0x800 58641378a6d4ff0c
20 F3DEX - 0x13A0 2dae911b08f94fcf 0x800 1d53de103b933358
21 F3DEX - 0x13A0 2dae911b08f94fcf 0x800 ce617f2a645340f4
22 F3DEX LR 0x1230 5762888c48511fb7 0x800 478f5508a96a070b
23 F3DEX - 0x1430 9a7772037d709388 0x800 4b5fded20c137ec1
24 F3DEX - 0x1430 9a7772037d709388 0x800 4a9d9c1bbffea48d
25 F3DEX - 0x1430 2bda7a08a7e967d7 0x800 4b5fded20c137ec1
26 F3DEX L 0x1430 631c3deb122d3d90 0x800 ccf255deb0faa63d
27 F3DEX L 0x1430 631c3deb122d3d90 0x800 2773fdfc5e62c0b0
28 F3DEX LR 0x13D0 1bea638e869b0195 0x800 484c6940f5072c39
29 F3DEX LR 0x13C8 57af272d794b1706 0x800 914e659b39fae202
30 F3DEX L 0x1430 777e1616fee67aed 0x800 360e69ea3e9eb6b7
31 F3DEX - 0x1430 ac03de5b7b1e710f 0x800 3828b4f75b0a0e6a
32 F3DEX L 0x1430 158a39ae852c6a07 0x800 eddb46181fe78de8
33 F3DEX LR 0x13D0 de1e6bcf9ebfbae9 0x800 6bd0fea8c97d3442
34 F3DEX LR 0x13D0 bdc34fd53910d3cc 0x800 2a042ae973c2e3ab
35 F3DEX LR 0x13C8 9ca29a9add6cfc0b 0x800 50d70b247e16a681
36 Unsupported - 0x1430 ee7cc90b5f7ab1d9 0x800 6bf03bd84c267741
37 F3DEX N 0x13C0 600945ccae7bfec8 0x800 c3131ea8eb614fe3
38 F3DEX N 0x13C0 600945ccae7bfec8 0x800 d19be2945518bda8
39 F3DEX LN 0x13E8 5fb61b550cb0d50a 0x800 43b301361ebfd848
40 F3DEX N 0x1430 454b7c0482c64f7f 0x800 eacd63eaecaf00b5
41 F3DEX N 0x1430 454b7c0482c64f7f 0x800 2a0468f401eebdfa
42 F3DEX N 0x1430 454b7c0482c64f7f 0x800 ccb420ed1cc65f3f
43 F3DEX N 0x1430 b9d3cd38eee33417 0x800 eacd63eaecaf00b5
44 F3DEX LN 0x1430 b5535afa4144ce0b 0x800 a5e20037ab033be2
45 F3DEX LN 0x1430 b5535afa4144ce0b 0x800 73678ec81b2d0d1f
46 F3DEX N 0x14B0 ec5d1d98aeb0eff6 0x800 312e7a6e9f144186
47 F3DEX N 0x1430 a0132d3a6104a582 0x800 ec283c51058db925
48 F3DEX LN 0x1430 81182ab598274ee9 0x800 9c7395bab35e1e49
49 F3DEX2 - 0x1370 b15c4de0c3534f47 0x420 3bf767e62b44abc6
50 F3DEX2 LR 0x1188 4aeeb7b9e57e2d2e 0x410 e967951d7760e73c
51 Unsupported LR 0x1188 2e8975dfb266ffa1 0x3B0 33ff4026cf6458f5
52 F3DEX2 - 0x1390 f2931e7e69049a7a 0x420 b2c65790c7a8d338
53 F3DEX2 H 0x1390 15c2462591e78d2b 0x420 4484b6d3398c3b6c
54 F3DEX2 - 0x1390 ba192dfa28437d3d 0x420 f71b0a57d680f2b3
55 F3DEX2 R 0x1188 462d273e7c98cac7 0x410 9ab5b5144a3bd300
56 F3DEX2 R 0x1188 462d273e7c98cac7 0x410 d3135f48a08c1982
57 F3DEX2 LR 0x1188 87a4c67f1885e875 0x410 7bf113f398b8301c
58 F3DEX2 LR 0x1188 87a4c67f1885e875 0x410 47ba278dd7db79eb
59 Unsupported - 0x1188 6f800a00cf591778 0x430 d7d5f81345fc5310
60 F3DEX2 - 0x1390 0b8fe363267adcb4 0x420 d4619cedd1213e15
61 F3DEX2 - 0x1390 8c1c9814e75e1b4b 0x420 f8649121fab40a06
62 F3DEX2 - 0x1390 cf55fae288bfe48d 0x420 3d4cab9c82ad3772
63 F3DEX2 R 0x1188 b9fbb8e71f72b596 0x410 14f9d11c0f58afb5
64 F3DEX2 LR 0x1188 5235c026ec14b4fb 0x410 25a00931c3c2a573
65 Unsupported - 0x1378 c2ae06b691610132 0x420 d381b0139965ee5c
66 F3DEX2 P 0x1630 4588323f6f7e7720 0x420 b411adc06faa9d83
67 F3DEX2 - 0x13A0 d734cfd78f6ccd45 0x420 58ba836de5c3b968
68 F3DEX2 - 0x13A0 0a4f40d3a58cb674 0x420 1d0b2b02f7c09d84
69 F3DEX2 LR 0x1198 3b23dff75831391c 0x410 ce0daa8259433956
70 F3DEX2 - 0x13A0 a7b96a2fc8c94e60 0x420 5fb335c8cdf86f48
71 F3DEX2 LR 0x1198 d5e0aabe069ba75c 0x410 2869dc3116dea560
72 F3DEX2 N 0x1370 cfcf197526613f82 0x420 38ff0fe9d7cfbd34
73 F3DEX2 N 0x1390 df624201bc21895e 0x420 2e3b70a49807bf89
74 F3DEX2 N 0x1390 0856c0ca45b9abc4 0x420 e57a61ca7770a4ea
75 Unsupported N 0x1390 07287e3b3682efbb 0x420 d62bdc3a200cbb35
76 F3DEX2 N 0x1390 150739719e00add0 0x420 d415349186dc365c
77 F3DEX2 N 0x1390 a4686fa3c97ad3cc 0x420 806beaf49f944e89
78 F3DEX2 N 0x1390 4c12dae0534d7135 0x420 3be3fad9073feb78
79 F3DEX2 NH 0x1390 35d374be816bc7da 0x420 e762274ab4b747cd
80 F3DEX2 N 0x13A0 ba58701614d1a902 0x420 3e29dc0570e8b835
81 F3DEX2 N 0x13A0 9bf34794d785e01b 0x420 8309f513b20c9040
82 F3DZEX2 N 0x1390 1a24186ad41d2568 0x420 e3e5c20bc750105e
83 F3DZEX2 NP 0x1630 f5ee0949f308cfe3 0x420 002d7fa254abd8e7
84 F3DZEX2 NP 0x1630 7502444d3ddbd4bf 0x420 6069a2803cb39e66
85 Unsupported - 0xEA0 76cc0f7edcb9d6ad 0xFC0 dc8a6b7535c3ec67
86 Unsupported - 0xEA0 129c21833f31999d 0xFC0 dc8a6b7535c3ec67
87 Unsupported - 0xED0 e4910220be1d53d7 0xFC0 6255273a8c5887f3
88 Unsupported - 0xED0 56e22d6b0fe5bdee 0xFC0 6255273a8c5887f3
89 S2DEX - 0x17E0 5034e426aa0213e3 0x3C0 59ee4d449ca1f9af
90 S2DEX - 0x17E0 24e4de8f087eef34 0x3C0 14a890ec7b06f2e9
91 S2DEX - 0x17E0 e3aabe6d3aa1dc84 0x3C0 7a9811cf7e7fcccf
92 S2DEX - 0x17E0 874a5915c0c4c8a8 0x3C0 2018f33cbc3e2818
93 S2DEX2 - 0x18C0 b524d27bed87de3a 0x390 b3108e4928cb6b1d
94 S2DEX2 - 0x18C0 7f6dea6a33ff67bd 0x390 47829093527f366b
95 S2DEX2 - 0x18C0 7f6dea6a33ff67bd 0x390 507670688a6e0671
96 S2DEX2 - 0x18C0 7f6dea6a33ff67bd 0x390 b0fa15f7cfbb1978
97 S2DEX2 - 0x18C0 252c09a4bbb2f9d3 0x390 01de3936615b8c9c
98 S2DEX2 - 0x18C0 9300f34f3b438634 0x390 50ef0dfbd3a8cd0f
99 S2DEX2 - 0x18D0 1b84eb8def3dc2e7 0x390 123c6688307483b6
100 S2DEX2 - 0x18D0 dd4ddb087a3cac5e 0x390 4143792286c20cff
101 Unsupported - 0xFA8 cd640ec520d9f1e0 0x800 4b2d1a8c46895b0d
102 Unsupported - 0xF68 75a9f04bcf222d6a 0x800 d15737a2a52f0b12
103 Unsupported - 0xFF0 cfaee316f8af900c 0x800 5c189b2c6243eb6d
104 Unsupported - 0xFF0 cfaee316f8af900c 0x800 67315143b3de852e
105 Unsupported - 0xFF0 c8d5e51f62d4f740 0x800 880ef9b9011cb11e
106 L3DEX2 - 0x1190 a2f9906594260fd4 0x3F0 58f659deba493c69
107 Unsupported - 0x1190 019210e4f59b27c1 0x3F0 772e4f4bd7f82def
108 L3DEX2 - 0x1190 60b6ba671ee6f1f6 0x3F0 e261c98a63863db4
109 Unsupported - 0x10B0 e8028e4bc6529e6e 0x400 8f5d64011662220c
)";

// Maps the family column of the table to its enumerator. The lookup uses at(), so a name in the
// table that is absent here throws and fails the test instead of comparing against a default. RDP
// appears in no row.
const std::map<std::string, GBIUcode> familyNames = {
    {"Unsupported", GBIUcode::Unsupported}, {"RDP", GBIUcode::RDP},         {"F3D", GBIUcode::F3D},
    {"F3DVariantA", GBIUcode::F3DVariantA}, {"F3DVariantB", GBIUcode::F3DVariantB},
    {"F3DVariantC", GBIUcode::F3DVariantC}, {"F3DEX", GBIUcode::F3DEX},     {"F3DEX2", GBIUcode::F3DEX2},
    {"F3DZEX2", GBIUcode::F3DZEX2},         {"S2DEX", GBIUcode::S2DEX},     {"S2DEX2", GBIUcode::S2DEX2},
    {"L3DEX2", GBIUcode::L3DEX2},
};

// Finds the first segment that lists the record, comparing addresses and not contents. The record
// must therefore come from the same database as the segments; an equal copy from another database
// gives null. The result points into the span's storage and lives no longer than that.
const GBISegment* segmentOf(std::span<const GBISegment> segments, const GBI* record) {
    for (const GBISegment& segment : segments) {
        // Just the first gbiCount entries of gbis are filled, so the scan stops there and never
        // compares against an unused slot.
        for (uint32_t i = 0; i < segment.gbiCount; i++) {
            if (segment.gbis[i] == record) {
                return &segment;
            }
        }
    }
    return nullptr;
}

TEST(GBIDatabase, EveryRecordMatchesTheTable) {
    const GBIDatabase& db = builtInGBIDatabase();
    ASSERT_EQ(db.records.size(), 110u);
    std::istringstream rows(databaseTable);
    size_t number = 0, textSize = 0, dataSize = 0;
    std::string family, flags, textSizeText, textHash, dataSizeText, dataHash;
    size_t checked = 0;
    // Extraction skips spaces and newlines alike, so the leading blank line of the raw string does
    // no harm. The loop ends at the end of the text and equally at the first field that does not
    // parse, which is why the rows are counted.
    while (rows >> number >> family >> flags >> textSizeText >> textHash >> dataSizeText >> dataHash) {
        SCOPED_TRACE("record " + std::to_string(number));
        // An assertion, not an expectation: the next line indexes the records with this number.
        ASSERT_LT(number, db.records.size());
        const GBI& record = db.records[number];
        EXPECT_EQ(record.ucode, familyNames.at(family));
        // The flags column is searched letter by letter, so the order of letters is free: NH sets
        // noN and hVariant, while the placeholder "-" contains none of the letters and gives false
        // for all five checks.
        EXPECT_EQ(record.flags.lxVariant, flags.find('L') != std::string::npos);
        EXPECT_EQ(record.flags.noN, flags.find('N') != std::string::npos);
        EXPECT_EQ(record.flags.rej, flags.find('R') != std::string::npos);
        EXPECT_EQ(record.flags.hVariant, flags.find('H') != std::string::npos);
        EXPECT_EQ(record.pointLighting, flags.find('P') != std::string::npos ? 1u : 0u);
        // Base 16 accepts the 0x prefix of the size columns. The digests below go through stoull
        // because they fill all 64 bits, which unsigned long does not hold on every platform.
        textSize = std::stoul(textSizeText, nullptr, 16);
        dataSize = std::stoul(dataSizeText, nullptr, 16);
        const GBISegment* text = segmentOf(db.textSegments, &record);
        const GBISegment* data = segmentOf(db.dataSegments, &record);
        // Both pointers are dereferenced below, so a record that no segment lists has to end the
        // test here.
        ASSERT_NE(text, nullptr);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(text->size, textSize);
        EXPECT_EQ(text->hash, std::stoull(textHash, nullptr, 16));
        EXPECT_EQ(data->size, dataSize);
        EXPECT_EQ(data->hash, std::stoull(dataHash, nullptr, 16));
        checked++;
    }
    // Catches a table that stopped parsing early: a typo in row 40 would leave 40 good rows
    // checked and no other failure.
    EXPECT_EQ(checked, 110u);
}

// Checks one segment table of the built-in database for size, uniqueness and order. It serves that
// database alone, because record positions are measured from the built-in array; the table must
// not be empty, as its last element is read.
void expectSegmentTable(std::span<const GBISegment> segments, size_t count, uint32_t longest) {
    EXPECT_EQ(segments.size(), count);
    std::set<std::pair<uint32_t, uint64_t>> distinct;
    const GBI* first = builtInGBIDatabase().records.data();
    for (size_t i = 0; i < segments.size(); i++) {
        // Uniqueness is judged on size and digest together, so two segments of equal size count as
        // distinct when their digests differ. A duplicated pair makes the set smaller than count.
        distinct.insert({segments[i].size, segments[i].hash});
        if (i > 0) {
            // Equal neighbours are allowed because many segments share a size, such as the several
            // texts of 0x1430 bytes.
            EXPECT_LE(segments[i - 1].size, segments[i].size) << "sorted by size";
        }
        // Starts at 1 to compare each record with its predecessor; a segment with a single record
        // has nothing to compare. Strictly rising positions also rule out the same record listed
        // twice.
        for (uint32_t j = 1; j < segments[i].gbiCount; j++) {
            EXPECT_LT(segments[i].gbis[j - 1] - first, segments[i].gbis[j] - first) << "records in table order";
        }
    }
    EXPECT_EQ(distinct.size(), count);
    // Reads the longest size off the last element, which holds only because the table is sorted by
    // rising size.
    EXPECT_EQ(segments.back().size, longest);
}

TEST(GBIDatabase, SegmentTablesAreDistinctSortedAndShareNoRecordPair) {
    const GBIDatabase& db = builtInGBIDatabase();
    // There are fewer segments than the 110 records because records share them: rows 1, 2 and 3
    // have one text digest with three data digests, and rows 4 and 10 have one data digest with
    // two text digests.
    expectSegmentTable(db.textSegments, 94, 0x18D0);
    expectSegmentTable(db.dataSegments, 105, 0xFC0);
    // Segments are identified by address here, which works because each size and digest pair was
    // just shown to occur once per table. If two records had the same pair of segments, the
    // digests could not tell them apart.
    std::set<std::pair<const GBISegment*, const GBISegment*>> pairs;
    for (const GBI& record : db.records) {
        pairs.insert({segmentOf(db.textSegments, &record), segmentOf(db.dataSegments, &record)});
    }
    EXPECT_EQ(pairs.size(), 110u) << "no two records share both segments";
}

// Synthetic microcode: a text and a data segment in guest memory, and a
// database whose digests xxhsum made from those bytes.
struct SyntheticUCode : Fixture {
    // The two segments lie 0x10000 bytes apart, and the constructor fills 0x2000 bytes at each.
    // That covers the longest size used with this fixture, 0x18D0, without the text running into
    // the data.
    static constexpr uint32_t TextAddress = 0x10000;
    static constexpr uint32_t DataAddress = 0x20000;

    // Owns the records that the segments point to, so it must neither reallocate nor be cleared
    // while a segment still refers to one of them.
    std::vector<GBI> records;
    std::vector<GBISegment> textSegments;
    std::vector<GBISegment> dataSegments;
    // Holds views of the three vectors above, not their contents; detect() renews them before each
    // use.
    GBIDatabase database;

    SyntheticUCode() {
        // Fills both areas with repeatable bytes that differ from each other: text starts 3, 10,
        // 17 and data starts 1, 14, 27, wrapping at 256. A digest taken from the wrong area
        // therefore does not match by accident.
        for (uint32_t i = 0; i < 0x2000; i++) {
            ram.data()[TextAddress + i] = uint8_t(i * 7 + 3);
            ram.data()[DataAddress + i] = uint8_t(i * 13 + 1);
        }
        // Room for 16 records up front keeps push_back from moving them, so the pointers handed
        // out by record() stay valid. A test that needs more must raise this number.
        records.reserve(16);
    }
    // Adds a record and returns its address for use in add(). Flags and point lighting default to
    // zero, so a test names them only when it depends on them.
    const GBI* record(GBIUcode ucode, GBIFlags flags = {}, uint64_t pointLighting = 0) {
        records.push_back(GBI{"synthetic", ucode, flags, pointLighting});
        return &records.back();
    }
    static void add(std::vector<GBISegment>& segments, uint32_t size, uint64_t hash,
                    std::initializer_list<const GBI*> gbis) {
        GBISegment segment;
        segment.size = size;
        segment.hash = hash;
        // Keeps the order of the list, which matters: when a text and a data segment share several
        // records, the later one is chosen.
        for (const GBI* gbi : gbis) {
            segment.gbis[segment.gbiCount++] = gbi;
        }
        segments.push_back(segment);
    }
    // Digests the first size bytes at the segment as they lie in memory now. A test that changes
    // those bytes afterwards has to compute the digest again.
    uint64_t textHash(uint32_t size) { return vidra_test::xxhsumPrefix(ram.data() + TextAddress, size); }
    uint64_t dataHash(uint32_t size) { return vidra_test::xxhsumPrefix(ram.data() + DataAddress, size); }
    GBITable* detect() {
        // The views are rebuilt on every call because adding or clearing segments may have moved
        // or resized the vectors since the last one.
        database = GBIDatabase{records, textSegments, dataSegments};
        return interpreter.gbiManager.detect(database, ram.data(), vidra_test::TestRDRAMSize, TextAddress,
                                             DataAddress);
    }
};

// Both texts are prefixes of the same bytes, 0x1390 and 0x1630 long, and both digests are correct.
// The data segment lists both records, so nothing but the text length can decide for the longer
// one.
TEST(GBIDetection, LongestMatchingPrefixWins) {
    SyntheticUCode u;
    const GBI* shorter = u.record(GBIUcode::F3DEX2);
    const GBI* longer = u.record(GBIUcode::F3DZEX2);
    SyntheticUCode::add(u.textSegments, 0x1390, u.textHash(0x1390), {shorter});
    SyntheticUCode::add(u.textSegments, 0x1630, u.textHash(0x1630), {longer});
    SyntheticUCode::add(u.dataSegments, 0x420, u.dataHash(0x420), {shorter, longer});
    GBITable* table = u.detect();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, &u.interpreter.gbiManager.table(GBIUcode::F3DZEX2));
    EXPECT_EQ(table->ucode, uint32_t(GBIUcode::F3DZEX2));
}

// One text digest yields three candidates. Of the three data segments, all of size 0x800, only the
// middle one has a digest taken from memory, so {a, b, c} and {b} leave b. Expecting the middle
// record rules out simply taking the first or the last.
TEST(GBIDetection, VersionsSharingTextAreToldApartByData) {
    SyntheticUCode u;
    const GBI* a = u.record(GBIUcode::F3D);
    const GBI* b = u.record(GBIUcode::F3DVariantA);
    const GBI* c = u.record(GBIUcode::F3DVariantB);
    SyntheticUCode::add(u.textSegments, 0x1400, u.textHash(0x1400), {a, b, c});
    SyntheticUCode::add(u.dataSegments, 0x800, 0x1111, {a});
    SyntheticUCode::add(u.dataSegments, 0x800, u.dataHash(0x800), {b});
    SyntheticUCode::add(u.dataSegments, 0x800, 0x3333, {c});
    GBITable* table = u.detect();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ucode, uint32_t(GBIUcode::F3DVariantA));
}

// Both segments match and both list a and b, so the digests leave a tie. The record further back
// in the list settles it, which makes the order within a segment part of the behaviour.
TEST(GBIDetection, LastSharedRecordIsChosen) {
    SyntheticUCode u;
    const GBI* a = u.record(GBIUcode::F3DEX);
    const GBI* b = u.record(GBIUcode::F3DEX2);
    SyntheticUCode::add(u.textSegments, 0x1000, u.textHash(0x1000), {a, b});
    SyntheticUCode::add(u.dataSegments, 0x800, u.dataHash(0x800), {a, b});
    GBITable* table = u.detect();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ucode, uint32_t(GBIUcode::F3DEX2));
}

TEST(GBIDetection, UnsupportedGivesTableZeroSilently) {
    SyntheticUCode u;
    const GBI* r = u.record(GBIUcode::Unsupported);
    SyntheticUCode::add(u.textSegments, 0x1000, u.textHash(0x1000), {r});
    SyntheticUCode::add(u.dataSegments, 0x800, u.dataHash(0x800), {r});
    // Both streams are captured, since a failed detection reports on stderr and a probe entry on
    // stdout. An unsupported record counts as found: the result is a table, not null, and neither
    // stream gets any text.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    GBITable* table = u.detect();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(table, &u.interpreter.gbiManager.table(GBIUcode::Unsupported));
    EXPECT_EQ(table->ucode, 0u);
    // Table 0 knows only the RDP commands of display-list mode.
    EXPECT_NE(table->functions[0xE9], nullptr);
    EXPECT_NE(table->functions[0xFF], nullptr);
    // 0xE9 is 0x29 with the top two bits set. An empty slot at 0x29 beside a filled one at 0xE9
    // shows that the display-list numbering was installed and not the raw one.
    EXPECT_EQ(table->functions[0x29], nullptr);
}

// A build's own microcode, added after the built-in records: every built-in
// record keeps its segments, the new one is found by its digests (made by
// xxhsum from the bytes in guest memory), also where its text shares a size
// with built-in segments, and the built-in database itself is untouched.
TEST(GBIDetection, ExtendedDatabaseKeepsTheBuiltInRecordsAndFindsTheBuildsOwn) {
    struct Case {
        uint32_t textSize, dataSize;
        GBIUcode ucode;
    };
    const Case cases[] = {
        {0x1000, 0x420, GBIUcode::F3DEX2},  // sizes of no built-in segment
        {0x1390, 0x420, GBIUcode::F3DEX2},  // the sizes of built-in F3DEX2 segments
        {0x18D0, 0xFC0, GBIUcode::S2DEX2},  // the longest built-in sizes
    };
    for (const Case& c : cases) {
        // The trace prints the text size in decimal: 4096, 5008 or 6352.
        SCOPED_TRACE(c.textSize);
        SyntheticUCode u;
        // Digests come from the fixture's memory at the sizes of the case. The second flag is noN;
        // it is set so that the check after detection can see the flags of this very record arrive
        // in the table.
        const GBIRecord own{"own", c.ucode, GBIFlags{0, 1, 0, 0}, 0, c.textSize, u.textHash(c.textSize), c.dataSize,
                            u.dataHash(c.dataSize)};
        const ExtendedGBIDatabase extended(std::span<const GBIRecord>(&own, 1));
        const GBIDatabase& db = extended.database();
        const GBIDatabase& builtIn = builtInGBIDatabase();
        ASSERT_EQ(db.records.size(), 111u);
        EXPECT_EQ(builtIn.records.size(), 110u);
        // Each record is looked up in its own database, because segmentOf compares addresses. The
        // added record comes last, so index i means the same record in both.
        for (size_t i = 0; i < builtIn.records.size(); i++) {
            const GBISegment* text = segmentOf(db.textSegments, &db.records[i]);
            const GBISegment* data = segmentOf(db.dataSegments, &db.records[i]);
            const GBISegment* builtInText = segmentOf(builtIn.textSegments, &builtIn.records[i]);
            const GBISegment* builtInData = segmentOf(builtIn.dataSegments, &builtIn.records[i]);
            ASSERT_TRUE(text != nullptr && data != nullptr && builtInText != nullptr && builtInData != nullptr);
            EXPECT_EQ(db.records[i].ucode, builtIn.records[i].ucode) << i;
            EXPECT_EQ(db.records[i].flags, builtIn.records[i].flags) << i;
            // Compares size and digest instead of position, since an inserted segment may shift
            // the ones behind it.
            EXPECT_EQ(std::make_pair(text->size, text->hash), std::make_pair(builtInText->size, builtInText->hash));
            EXPECT_EQ(std::make_pair(data->size, data->hash), std::make_pair(builtInData->size, builtInData->hash));
        }
        // The new segment must have been put in its sorted place and not appended: a text of
        // 0x1000 bytes belongs well before the built-in 0x18D0. Equal sizes may stand in any
        // order.
        for (size_t i = 1; i < db.textSegments.size(); i++) EXPECT_LE(db.textSegments[i - 1].size, db.textSegments[i].size);
        for (size_t i = 1; i < db.dataSegments.size(); i++) EXPECT_LE(db.dataSegments[i - 1].size, db.dataSegments[i].size);

        GBITable* table = u.interpreter.gbiManager.detect(db, u.ram.data(), vidra_test::TestRDRAMSize,
                                                          SyntheticUCode::TextAddress, SyntheticUCode::DataAddress);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->ucode, uint32_t(c.ucode));
        EXPECT_EQ(table->flags.noN, 1);

        testing::internal::CaptureStderr();
        // This overload takes no database and searches the built-in one. The same bytes that were
        // just recognised must stay unknown to it. The failure message is captured to keep the
        // test output quiet, and its wording is checked elsewhere.
        EXPECT_EQ(u.interpreter.gbiManager.detect(u.ram.data(), vidra_test::TestRDRAMSize, SyntheticUCode::TextAddress,
                                                  SyntheticUCode::DataAddress),
                  nullptr)
            << "the built-in database does not know the build's microcode";
        testing::internal::GetCapturedStderr();
    }
}

// Lives outside the test because countingSetup receives nothing but the table and has no other
// place to count. The test resets it before the first detection.
int familySetupCalls = 0;
// Stands in for the family's setup. It writes one recognisable constant and installs no commands,
// so any command found in the table afterwards came from somewhere else.
void countingSetup(GBITable& table) {
    familySetupCalls++;
    table.constants[ConstantCullBoth] = 0x600;
}

TEST(GBIDetection, FamilyTableIsSetUpOnceAndTakesTheFlagsOfTheLastDetection) {
    SyntheticUCode u;
    // familySetups belongs to the class and not to one manager, so the replacement is visible to
    // every manager until the saved function is put back. It has to be in place before the first
    // detection, which is when the family's table gets set up.
    const GBISetupFunction saved = GBIManager::familySetups[uint32_t(GBIUcode::F3DEX2)];
    GBIManager::familySetups[uint32_t(GBIUcode::F3DEX2)] = countingSetup;
    familySetupCalls = 0;

    const GBI* v205 = u.record(GBIUcode::F3DEX2);
    // The fourth flag is hVariant. This record differs from the one above in that flag and in
    // point lighting, the two values compared after the second detection.
    const GBI* v204h = u.record(GBIUcode::F3DEX2, GBIFlags{0, 0, 0, 1}, 1);
    u.textSegments.clear();
    SyntheticUCode::add(u.textSegments, 0x1390, u.textHash(0x1390), {v205});
    SyntheticUCode::add(u.dataSegments, 0x420, u.dataHash(0x420), {v205});
    GBITable* first = u.detect();
    ASSERT_NE(first, nullptr);
    // Checked before the second detection, because that one rewrites the same table and this value
    // would be gone.
    EXPECT_EQ(first->flags.hVariant, 0);

    // Size and digest stay as they were, as the memory has not changed; only the record behind
    // them is replaced. Clearing both lists keeps the earlier record from being shared between
    // them.
    u.textSegments.clear();
    u.dataSegments.clear();
    SyntheticUCode::add(u.textSegments, 0x1390, u.textHash(0x1390), {v204h});
    SyntheticUCode::add(u.dataSegments, 0x420, u.dataHash(0x420), {v204h});
    GBITable* second = u.detect();
    GBIManager::familySetups[uint32_t(GBIUcode::F3DEX2)] = saved;

    // One table serves the whole family, so a pointer kept from an earlier detection sees the
    // flags of the latest one. The constant written by the single setup call survives the second
    // detection.
    EXPECT_EQ(second, first);
    EXPECT_EQ(familySetupCalls, 1);
    EXPECT_EQ(second->flags.hVariant, 1);
    EXPECT_EQ(second->pointLighting, 1);
    EXPECT_EQ(second->constants.at(ConstantCullBoth), 0x600);
    // The RDP commands are installed in display-list mode before the family's own.
    EXPECT_NE(second->functions[0xFC], nullptr);
}

TEST(GBIDetection, FailuresPrintTheirTextsWordForWord) {
    {
        SyntheticUCode u;
        const GBI* r = u.record(GBIUcode::F3DEX2);
        // The data digest is right and the text digest is made up, so the search already fails at
        // the text.
        SyntheticUCode::add(u.textSegments, 0x1000, 0x1234, {r});
        SyntheticUCode::add(u.dataSegments, 0x800, u.dataHash(0x800), {r});
        testing::internal::CaptureStderr();
        EXPECT_EQ(u.detect(), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
    }
    {
        SyntheticUCode u;
        const GBI* a = u.record(GBIUcode::F3DEX2);
        const GBI* b = u.record(GBIUcode::F3DEX);
        // Both segments match, but their lists, {a} and {b}, have no record in common. That is
        // reported differently from an unknown digest because it points at the database and not at
        // the game.
        SyntheticUCode::add(u.textSegments, 0x1000, u.textHash(0x1000), {a});
        SyntheticUCode::add(u.dataSegments, 0x800, u.dataHash(0x800), {b});
        testing::internal::CaptureStderr();
        EXPECT_EQ(u.detect(), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Unable to find a GBI that is shared between the text and data segment. Is the GBI database "
                  "configured incorrectly?\n");
    }
}

TEST(GBIDetection, ProbeEntryPrintsTheDigestAtItsSize) {
    SyntheticUCode u;
    const GBI* r = u.record(GBIUcode::F3DEX2);
    // GBIProbeHash is no digest to match but a request: detection prints the digest of the memory
    // at this entry's size, here 0x100 bytes, in a form ready to paste into source. The outcome of
    // the detection itself is not checked.
    SyntheticUCode::add(u.textSegments, 0x100, GBIProbeHash, {r});
    SyntheticUCode::add(u.dataSegments, 0x800, u.dataHash(0x800), {r});
    const uint64_t digest = u.textHash(0x100);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    u.detect();
    testing::internal::GetCapturedStderr();
    char expected[64];
    // The digest is padded to 16 digits, so leading zeros stay. The line has 40 characters and
    // fits the buffer. The cast makes the argument agree with llX where uint64_t is unsigned long.
    std::snprintf(expected, sizeof(expected), "HASH: 0x%016llXULL SIZE: 0x100\n", (unsigned long long)digest);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST(GBIDetection, SegmentsReachingPastGuestMemoryDoNotMatch) {
    Fixture f;
    // A segment of 0x1000 bytes starting 0x100 before the end of memory would run 0xF00 bytes past
    // it. Such an entry has to be passed over without its digest being taken.
    const uint32_t text = uint32_t(vidra_test::TestRDRAMSize - 0x100);
    GBI record{"edge", GBIUcode::F3DEX2, {}, 0};
    GBISegment textSegment;
    textSegment.size = 0x1000;
    textSegment.hash = 0;
    textSegment.gbis[0] = &record;
    textSegment.gbiCount = 1;
    // Views of single local objects, which must outlive the database. The one segment serves as
    // both text and data.
    GBIDatabase db{std::span<const GBI>(&record, 1), std::span<const GBISegment>(&textSegment, 1),
                   std::span<const GBISegment>(&textSegment, 1)};
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.interpreter.gbiManager.detect(db, f.ram.data(), vidra_test::TestRDRAMSize, text, 0xFFFFF8), nullptr);
    testing::internal::GetCapturedStderr();
}

// A data segment carrying an RSP name: the guest bytes of a text placed at
// address 0, in the console's byte order.
void writeGuestText(vidra_test::GuestRAM& ram, uint32_t address, const std::string& text) {
    // Writes through ram.byte with guest addresses and adds no terminator; the caller places
    // whatever follows the text. An empty string writes nothing.
    for (size_t i = 0; i < text.size(); i++) {
        ram.byte(uint32_t(address + i), uint8_t(text[i]));
    }
}

TEST(GBIDetection, UnknownMicrocodeDiagnostics) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"RSP Gfx ucode F3DEX       fifo 2.06  Neutral Build Tag 2041 Testbench.",
         "Detected name in data: RSP Gfx ucode F3DEX       fifo 2.06  Neutral Build Tag 2041 Testbench.\n"
         "Detected text size is 0x1390\nEstimated data size is 0x420\n"},
        {"RSP Gfx ucode S2DEX  fifo 2.05  Neutral Build Tag 2041 Testbench.",
         "Detected name in data: RSP Gfx ucode S2DEX  fifo 2.05  Neutral Build Tag 2041 Testbench.\n"
         "Detected text size is 0x18C0\n"},
        {"RSP SW Version: 2.0D, 04-01-96", "Detected name in data: RSP SW Version: 2.0D, 04-01-96\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const uint32_t data = 0x40000;
        writeGuestText(f.ram, data + 0x200, c.name);
        // The name is followed by 0x0A. With the empty name that byte sits at the very start of
        // the place where a name would be.
        f.ram.byte(uint32_t(data + 0x200 + c.name.size()), 0x0A);
        // All size fields are planted in every case, so the name alone decides what is reported.
        // For F3DEX the expected text size is 0x1000 + 0x38F + 1 = 0x1390, and the data size is
        // the half word 0x420 at 0x380. The longest name has 70 characters from 0x200 on and ends
        // well before the first field at 0x31C.
        f.ram.word(data + 0x410, 0x1000);
        f.ram.half(data + 0x414, 0x38F);
        f.ram.half(data + 0x380, 0x420);
        // The fields for the S2DEX name lie at other offsets and give 0x1800 + 0xBF + 1 = 0x18C0.
        // No data size is expected for it, although the value at 0x380 is present.
        f.ram.word(data + 0x31C, 0x1800);
        f.ram.half(data + 0x320, 0xBF);
        testing::internal::CaptureStderr();
        f.interpreter.gbiManager.printUnknownUCode(f.ram.data(), vidra_test::TestRDRAMSize, data);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST(GBIDetection, RawTableHoldsTheRDPCommandsAtTheirLowBits) {
    GBIManager manager;
    GBITable* raw = manager.rawRDPTable();
    EXPECT_EQ(raw->ucode, uint32_t(GBIUcode::RDP));
    // A second request returns the same table, so the manager keeps one and does not build a new
    // one per call.
    EXPECT_EQ(raw, manager.rawRDPTable());
    for (uint32_t opcode = 0; opcode < 256; opcode++) {
        // The raw numbering uses six bits, so nothing may be installed above 0x3F. The condition
        // admits 36 opcodes: 0, the eight from 0x08, and the 28 from 0x24 without 0x31. Testing
        // all 256 catches a command installed at its display-list number, such as 0xE9 in place of
        // 0x29.
        const bool installed = opcode == 0 || (opcode >= 0x08 && opcode <= 0x0F) ||
                               (opcode >= 0x24 && opcode <= 0x3F && opcode != 0x31);
        EXPECT_EQ(raw->functions[opcode] != nullptr, installed) << std::hex << opcode;
    }
}

}  // namespace
