// The built-in database of known microcode versions and their text and data
// segments: XXH3-64 digests of each segment's first bytes as guest memory holds them.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gbi/interpreter/gbi.hpp"

namespace Vidra {
namespace {

// Turns a flat table of microcode versions into the form a lookup needs: one list of versions and
// two lists of distinct segment digests, where a digest points back at the versions that share it.
// Rows pass through toRecord into GBIRecord values, buildDatabase copies them into the records and
// groups their digests with addSegment, and both segment lists are then sorted by size. The
// built-in database and the extended one run through the same code and differ only in the rows
// they start from. Segments hold raw pointers into the records and the views hold spans, so the
// vectors must stay put once built.
struct GBIRecordRow {
    // Points at a string literal in the built-in rows, so the pointer can be copied from row to
    // record without anyone owning the text.
    const char* name;
    // Unsupported marks a version whose digests are known but which has no command family, as in
    // row 6. Keeping such rows lets it be told apart from a microcode that is not in the table at
    // all.
    GBIUcode ucode;
    // Four plain bytes in the order of GBIFlags, which toRecord relies on. Row 22 reads 1, 0, 1, 0
    // and so gets lxVariant 1 and rej 1, while row 53 has only hVariant set.
    uint8_t lxVariant, noN, rej, hVariant;
    // Is 1 in rows 66, 83 and 84 and 0 in the others. It is the fifth number in a row's run of
    // five, not another flag byte.
    uint64_t pointLighting;
    // The digest covers exactly this many bytes, so size and hash mean something only as a pair.
    // Versions of one family may differ here, as rows 0 and 1 do with 0x1408 and 0x1400.
    uint32_t textSize;
    uint64_t textHash;
    // Data is identified separately from text because either may be shared. Rows 1, 2 and 3 have
    // the same text and differ in data, while rows 4 and 10 have the same data and differ in text.
    uint32_t dataSize;
    uint64_t dataHash;
};

// In stored order; builds made for one game or publisher carry a label of ours.
constexpr GBIRecordRow recordRows[] = {
    {"2.0D, 04-01-96 (F3D SDK 2.0E)", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x1408, 0x9c0926f5e466be70ULL, 0x800, 0xeeb10d73400213b3ULL},  // 0
    {"2.0D, 04-01-96 (F3D SDK 2.0F)", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x1400, 0x34eaa6e921bcf1b2ULL, 0x800, 0x49651e384b48f694ULL},  // 1
    {"2.0G, 09-30-96 (F3D SDK Unknown)", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x1400, 0x34eaa6e921bcf1b2ULL, 0x800, 0x1a736198f90e81c5ULL},  // 2
    {"2.0H, 02-12-97 (F3D SDK Unknown)", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x1400, 0x34eaa6e921bcf1b2ULL, 0x800, 0x6d784f182608475dULL},  // 3
    {"2.0D, 04-01-96 (F3D.fifo SDK 2.0E)", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x1408, 0x3e05e9bbe814c700ULL, 0x800, 0x276ac049785a7e70ULL},  // 4
    {"2.0D, 04-01-96 (F3D.NoN SDK 2.0E)", GBIUcode::F3D, 0, 1, 0, 0, 0, 0x1428, 0x3343ea81180a60eaULL, 0x800, 0x1798191d01f4d743ULL},  // 5
    {"2.0D, 04-01-96 (F3D.NoN SDK Unknown)", GBIUcode::Unsupported, 0, 1, 0, 0, 0, 0x13F8, 0xdf4ffeda859b3e81ULL, 0x800, 0x40c193ab87ad57afULL},  // 6
    {"2.0G, 09-30-96 (F3D.NoN SDK Unknown)", GBIUcode::F3D, 0, 1, 0, 0, 0, 0x1418, 0x8e49f8c85f8d80cbULL, 0x800, 0xecd447c4539036a6ULL},  // 7
    {"2.0D, 04-01-96 (F3D.NoN.fifo SDK 2.0E)", GBIUcode::F3D, 0, 1, 0, 0, 0, 0x1428, 0x048153add9701e33ULL, 0x800, 0xe6332a7a1278b05dULL},  // 8
    {"F3D 2.0D, 04-01-96, one game's build", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x1418, 0x4039fc02bc24a2f3ULL, 0x800, 0xd17ed94bb63dc244ULL},  // 9
    {"F3D.fifo 2.0D, 04-01-96, one game's build", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x1408, 0xf50165c013fcb8a2ULL, 0x800, 0x276ac049785a7e70ULL},  // 10
    {"F3D.fifo 2.0H, 02-12-97, one game's later edition", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x13F8, 0x7d8eb8bdcae7df81ULL, 0x800, 0x880fce853ce3e422ULL},  // 11
    {"2.0D, 04-01-96 (F3D.fifo SDK 2.0F)", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x13F8, 0x7d8eb8bdcae7df81ULL, 0x800, 0xf6d6112068370b46ULL},  // 12
    {"F3D 2.0G, 09-30-96, one game's prototype", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x13F8, 0x7d8eb8bdcae7df81ULL, 0x800, 0x89e9cdc032c3f810ULL},  // 13
    {"F3D 2.0D, 04-01-96, another game's build", GBIUcode::F3D, 0, 0, 0, 0, 0, 0x1400, 0x2963554db650e3b2ULL, 0x800, 0x53af11fa4205f4e7ULL},  // 14
    {"version unknown, one game's build", GBIUcode::F3DVariantB, 0, 0, 0, 0, 0, 0x1418, 0xaebf9966dd0486ddULL, 0x800, 0x72ad2373cec74aa7ULL},  // 15
    {"2.0G, 09-30-96, one game's build", GBIUcode::F3DVariantA, 0, 0, 0, 0, 0, 0x1420, 0xeda47a4c2b7e69f8ULL, 0x800, 0xb2152361a81ed3b0ULL},  // 16
    {"2.0D, 04-01-96, one game's build", GBIUcode::F3DVariantC, 0, 0, 0, 0, 0, 0x1430, 0x547a4f6cede3c737ULL, 0x800, 0x3e7a693ea9a18e45ULL},  // 17
    {"F3DEX 0.95", GBIUcode::F3DEX, 0, 0, 0, 0, 0, 0x13E0, 0x28825eef49ee29cfULL, 0x800, 0x4bb61d72241efd23ULL},  // 18
    {"F3DLX 0.95", GBIUcode::F3DEX, 1, 0, 0, 0, 0, 0x1410, 0xf1cc01ccc3607d27ULL, 0x800, 0x58641378a6d4ff0cULL},  // 19
    {"F3DEX 0.96", GBIUcode::F3DEX, 0, 0, 0, 0, 0, 0x13A0, 0x2dae911b08f94fcfULL, 0x800, 0x1d53de103b933358ULL},  // 20
    {"F3DEX 1.00", GBIUcode::F3DEX, 0, 0, 0, 0, 0, 0x13A0, 0x2dae911b08f94fcfULL, 0x800, 0xce617f2a645340f4ULL},  // 21
    {"F3DLP 0.96.Rej", GBIUcode::F3DEX, 1, 0, 1, 0, 0, 0x1230, 0x5762888c48511fb7ULL, 0x800, 0x478f5508a96a070bULL},  // 22
    {"F3DEX 1.21", GBIUcode::F3DEX, 0, 0, 0, 0, 0, 0x1430, 0x9a7772037d709388ULL, 0x800, 0x4b5fded20c137ec1ULL},  // 23
    {"F3DEX 1.23 (Variant)", GBIUcode::F3DEX, 0, 0, 0, 0, 0, 0x1430, 0x9a7772037d709388ULL, 0x800, 0x4a9d9c1bbffea48dULL},  // 24
    {"F3DEX 1.21 (Variant)", GBIUcode::F3DEX, 0, 0, 0, 0, 0, 0x1430, 0x2bda7a08a7e967d7ULL, 0x800, 0x4b5fded20c137ec1ULL},  // 25
    {"F3DLX 1.21", GBIUcode::F3DEX, 1, 0, 0, 0, 0, 0x1430, 0x631c3deb122d3d90ULL, 0x800, 0xccf255deb0faa63dULL},  // 26
    {"F3DLX 1.23 (Variant)", GBIUcode::F3DEX, 1, 0, 0, 0, 0, 0x1430, 0x631c3deb122d3d90ULL, 0x800, 0x2773fdfc5e62c0b0ULL},  // 27
    {"F3DLX 1.21.Rej", GBIUcode::F3DEX, 1, 0, 1, 0, 0, 0x13D0, 0x1bea638e869b0195ULL, 0x800, 0x484c6940f5072c39ULL},  // 28
    {"F3DLP 1.21.Rej", GBIUcode::F3DEX, 1, 0, 1, 0, 0, 0x13C8, 0x57af272d794b1706ULL, 0x800, 0x914e659b39fae202ULL},  // 29
    {"F3DLX 1.22", GBIUcode::F3DEX, 1, 0, 0, 0, 0, 0x1430, 0x777e1616fee67aedULL, 0x800, 0x360e69ea3e9eb6b7ULL},  // 30
    {"F3DEX 1.23", GBIUcode::F3DEX, 0, 0, 0, 0, 0, 0x1430, 0xac03de5b7b1e710fULL, 0x800, 0x3828b4f75b0a0e6aULL},  // 31
    {"F3DLX 1.23", GBIUcode::F3DEX, 1, 0, 0, 0, 0, 0x1430, 0x158a39ae852c6a07ULL, 0x800, 0xeddb46181fe78de8ULL},  // 32
    {"F3DLX 1.23.Rej", GBIUcode::F3DEX, 1, 0, 1, 0, 0, 0x13D0, 0xde1e6bcf9ebfbae9ULL, 0x800, 0x6bd0fea8c97d3442ULL},  // 33
    {"F3DLX 1.23.Rej (Variant)", GBIUcode::F3DEX, 1, 0, 1, 0, 0, 0x13D0, 0xbdc34fd53910d3ccULL, 0x800, 0x2a042ae973c2e3abULL},  // 34
    {"F3DLP 1.23.Rej", GBIUcode::F3DEX, 1, 0, 1, 0, 0, 0x13C8, 0x9ca29a9add6cfc0bULL, 0x800, 0x50d70b247e16a681ULL},  // 35
    {"F3DTEX/A 1.23", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0x1430, 0xee7cc90b5f7ab1d9ULL, 0x800, 0x6bf03bd84c267741ULL},  // 36
    {"F3DEX.NoN 0.96", GBIUcode::F3DEX, 0, 1, 0, 0, 0, 0x13C0, 0x600945ccae7bfec8ULL, 0x800, 0xc3131ea8eb614fe3ULL},  // 37
    {"F3DEX.NoN 1.00", GBIUcode::F3DEX, 0, 1, 0, 0, 0, 0x13C0, 0x600945ccae7bfec8ULL, 0x800, 0xd19be2945518bda8ULL},  // 38
    {"F3DLX.NoN 1.00", GBIUcode::F3DEX, 1, 1, 0, 0, 0, 0x13E8, 0x5fb61b550cb0d50aULL, 0x800, 0x43b301361ebfd848ULL},  // 39
    {"F3DEX.NoN 1.21", GBIUcode::F3DEX, 0, 1, 0, 0, 0, 0x1430, 0x454b7c0482c64f7fULL, 0x800, 0xeacd63eaecaf00b5ULL},  // 40
    {"F3DEX.NoN 1.22", GBIUcode::F3DEX, 0, 1, 0, 0, 0, 0x1430, 0x454b7c0482c64f7fULL, 0x800, 0x2a0468f401eebdfaULL},  // 41
    {"F3DEX.NoN 1.23 (Variant)", GBIUcode::F3DEX, 0, 1, 0, 0, 0, 0x1430, 0x454b7c0482c64f7fULL, 0x800, 0xccb420ed1cc65f3fULL},  // 42
    {"F3DEX.NoN 1.21 (Variant)", GBIUcode::F3DEX, 0, 1, 0, 0, 0, 0x1430, 0xb9d3cd38eee33417ULL, 0x800, 0xeacd63eaecaf00b5ULL},  // 43
    {"F3DLX.NoN 1.21", GBIUcode::F3DEX, 1, 1, 0, 0, 0, 0x1430, 0xb5535afa4144ce0bULL, 0x800, 0xa5e20037ab033be2ULL},  // 44
    {"F3DLX.NoN 1.23 (Variant)", GBIUcode::F3DEX, 1, 1, 0, 0, 0, 0x1430, 0xb5535afa4144ce0bULL, 0x800, 0x73678ec81b2d0d1fULL},  // 45
    {"F3DEX.NoN 1.22 (Variant)", GBIUcode::F3DEX, 0, 1, 0, 0, 0, 0x14B0, 0xec5d1d98aeb0eff6ULL, 0x800, 0x312e7a6e9f144186ULL},  // 46
    {"F3DEX.NoN 1.23", GBIUcode::F3DEX, 0, 1, 0, 0, 0, 0x1430, 0xa0132d3a6104a582ULL, 0x800, 0xec283c51058db925ULL},  // 47
    {"F3DLX.NoN 1.23", GBIUcode::F3DEX, 1, 1, 0, 0, 0, 0x1430, 0x81182ab598274ee9ULL, 0x800, 0x9c7395bab35e1e49ULL},  // 48
    {"F3DEX2.fifo 2.03", GBIUcode::F3DEX2, 0, 0, 0, 0, 0, 0x1370, 0xb15c4de0c3534f47ULL, 0x420, 0x3bf767e62b44abc6ULL},  // 49
    {"F3DLX2.fifo 2.03.Rej", GBIUcode::F3DEX2, 1, 0, 1, 0, 0, 0x1188, 0x4aeeb7b9e57e2d2eULL, 0x410, 0xe967951d7760e73cULL},  // 50
    {"F3DFLX2.fifo 2.03F.ReJ", GBIUcode::Unsupported, 1, 0, 1, 0, 0, 0x1188, 0x2e8975dfb266ffa1ULL, 0x3B0, 0x33ff4026cf6458f5ULL},  // 51
    {"F3DEX2.fifo 2.04", GBIUcode::F3DEX2, 0, 0, 0, 0, 0, 0x1390, 0xf2931e7e69049a7aULL, 0x420, 0xb2c65790c7a8d338ULL},  // 52
    {"F3DEX2.fifo 2.04H", GBIUcode::F3DEX2, 0, 0, 0, 1, 0, 0x1390, 0x15c2462591e78d2bULL, 0x420, 0x4484b6d3398c3b6cULL},  // 53
    {"F3DEX2.fifo 2.05", GBIUcode::F3DEX2, 0, 0, 0, 0, 0, 0x1390, 0xba192dfa28437d3dULL, 0x420, 0xf71b0a57d680f2b3ULL},  // 54
    {"F3DEX2.fifo 2.05.Rej", GBIUcode::F3DEX2, 0, 0, 1, 0, 0, 0x1188, 0x462d273e7c98cac7ULL, 0x410, 0x9ab5b5144a3bd300ULL},  // 55
    {"F3DEX2.fifo 2.06.Rej", GBIUcode::F3DEX2, 0, 0, 1, 0, 0, 0x1188, 0x462d273e7c98cac7ULL, 0x410, 0xd3135f48a08c1982ULL},  // 56
    {"F3DLX2.fifo 2.05.Rej", GBIUcode::F3DEX2, 1, 0, 1, 0, 0, 0x1188, 0x87a4c67f1885e875ULL, 0x410, 0x7bf113f398b8301cULL},  // 57
    {"F3DLX2.fifo 2.06.Rej", GBIUcode::F3DEX2, 1, 0, 1, 0, 0, 0x1188, 0x87a4c67f1885e875ULL, 0x410, 0x47ba278dd7db79ebULL},  // 58
    {"F3DAM2.fifo 2.05", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0x1188, 0x6f800a00cf591778ULL, 0x430, 0xd7d5f81345fc5310ULL},  // 59
    {"F3DEX2.fifo 2.06", GBIUcode::F3DEX2, 0, 0, 0, 0, 0, 0x1390, 0x0b8fe363267adcb4ULL, 0x420, 0xd4619cedd1213e15ULL},  // 60
    {"F3DEX2.fifo 2.07", GBIUcode::F3DEX2, 0, 0, 0, 0, 0, 0x1390, 0x8c1c9814e75e1b4bULL, 0x420, 0xf8649121fab40a06ULL},  // 61
    {"F3DEX2.fifo 2.08", GBIUcode::F3DEX2, 0, 0, 0, 0, 0, 0x1390, 0xcf55fae288bfe48dULL, 0x420, 0x3d4cab9c82ad3772ULL},  // 62
    {"F3DEX2.fifo 2.08.Rej", GBIUcode::F3DEX2, 0, 0, 1, 0, 0, 0x1188, 0xb9fbb8e71f72b596ULL, 0x410, 0x14f9d11c0f58afb5ULL},  // 63
    {"F3DLX2.fifo 2.08.Rej", GBIUcode::F3DEX2, 1, 0, 1, 0, 0, 0x1188, 0x5235c026ec14b4fbULL, 0x410, 0x25a00931c3c2a573ULL},  // 64
    {"F3DEX2.fifo 2.08, one game's build", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0x1378, 0xc2ae06b691610132ULL, 0x420, 0xd381b0139965ee5cULL},  // 65
    {"F3DEX2.fifo 2.08 (POSLIGHT)", GBIUcode::F3DEX2, 0, 0, 0, 0, 1, 0x1630, 0x4588323f6f7e7720ULL, 0x420, 0xb411adc06faa9d83ULL},  // 66
    {"F3DEX2.xbus 2.05", GBIUcode::F3DEX2, 0, 0, 0, 0, 0, 0x13A0, 0xd734cfd78f6ccd45ULL, 0x420, 0x58ba836de5c3b968ULL},  // 67
    {"F3DEX2.xbus 2.07", GBIUcode::F3DEX2, 0, 0, 0, 0, 0, 0x13A0, 0x0a4f40d3a58cb674ULL, 0x420, 0x1d0b2b02f7c09d84ULL},  // 68
    {"F3DLX2.xbus 2.07.Rej", GBIUcode::F3DEX2, 1, 0, 1, 0, 0, 0x1198, 0x3b23dff75831391cULL, 0x410, 0xce0daa8259433956ULL},  // 69
    {"F3DEX2.xbus 2.08", GBIUcode::F3DEX2, 0, 0, 0, 0, 0, 0x13A0, 0xa7b96a2fc8c94e60ULL, 0x420, 0x5fb335c8cdf86f48ULL},  // 70
    {"F3DLX2.xbus 2.08.Rej", GBIUcode::F3DEX2, 1, 0, 1, 0, 0, 0x1198, 0xd5e0aabe069ba75cULL, 0x410, 0x2869dc3116dea560ULL},  // 71
    {"F3DEX2.NoN.fifo 2.03", GBIUcode::F3DEX2, 0, 1, 0, 0, 0, 0x1370, 0xcfcf197526613f82ULL, 0x420, 0x38ff0fe9d7cfbd34ULL},  // 72
    {"F3DEX2.NoN.fifo 2.04", GBIUcode::F3DEX2, 0, 1, 0, 0, 0, 0x1390, 0xdf624201bc21895eULL, 0x420, 0x2e3b70a49807bf89ULL},  // 73
    {"F3DEX2.NoN.fifo 2.05", GBIUcode::F3DEX2, 0, 1, 0, 0, 0, 0x1390, 0x0856c0ca45b9abc4ULL, 0x420, 0xe57a61ca7770a4eaULL},  // 74
    {"F3DEX2.NoN.fifo 2.05, one publisher's build", GBIUcode::Unsupported, 0, 1, 0, 0, 0, 0x1390, 0x07287e3b3682efbbULL, 0x420, 0xd62bdc3a200cbb35ULL},  // 75
    {"F3DEX2.NoN.fifo 2.06", GBIUcode::F3DEX2, 0, 1, 0, 0, 0, 0x1390, 0x150739719e00add0ULL, 0x420, 0xd415349186dc365cULL},  // 76
    {"F3DEX2.NoN.fifo 2.07", GBIUcode::F3DEX2, 0, 1, 0, 0, 0, 0x1390, 0xa4686fa3c97ad3ccULL, 0x420, 0x806beaf49f944e89ULL},  // 77
    {"F3DEX2.NoN.fifo 2.08", GBIUcode::F3DEX2, 0, 1, 0, 0, 0, 0x1390, 0x4c12dae0534d7135ULL, 0x420, 0x3be3fad9073feb78ULL},  // 78
    {"F3DEX2.NoN.fifo 2.08H", GBIUcode::F3DEX2, 0, 1, 0, 1, 0, 0x1390, 0x35d374be816bc7daULL, 0x420, 0xe762274ab4b747cdULL},  // 79
    {"F3DEX2.NoN.xbus 2.06", GBIUcode::F3DEX2, 0, 1, 0, 0, 0, 0x13A0, 0xba58701614d1a902ULL, 0x420, 0x3e29dc0570e8b835ULL},  // 80
    {"F3DEX2.NoN.xbus 2.08", GBIUcode::F3DEX2, 0, 1, 0, 0, 0, 0x13A0, 0x9bf34794d785e01bULL, 0x420, 0x8309f513b20c9040ULL},  // 81
    {"F3DZEX2.NoN.fifo 2.06H", GBIUcode::F3DZEX2, 0, 1, 0, 0, 0, 0x1390, 0x1a24186ad41d2568ULL, 0x420, 0xe3e5c20bc750105eULL},  // 82
    {"F3DZEX2.NoN.fifo 2.08I", GBIUcode::F3DZEX2, 0, 1, 0, 0, 1, 0x1630, 0xf5ee0949f308cfe3ULL, 0x420, 0x002d7fa254abd8e7ULL},  // 83
    {"F3DZEX2.NoN.fifo 2.08J", GBIUcode::F3DZEX2, 0, 1, 0, 0, 1, 0x1630, 0x7502444d3ddbd4bfULL, 0x420, 0x6069a2803cb39e66ULL},  // 84
    {"2.0H, 02-12-97 (S2D)", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0xEA0, 0x76cc0f7edcb9d6adULL, 0xFC0, 0xdc8a6b7535c3ec67ULL},  // 85
    {"2.0H, 02-12-97 (S2D Variant)", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0xEA0, 0x129c21833f31999dULL, 0xFC0, 0xdc8a6b7535c3ec67ULL},  // 86
    {"2.0H, 02-12-97 (S2D.fifo)", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0xED0, 0xe4910220be1d53d7ULL, 0xFC0, 0x6255273a8c5887f3ULL},  // 87
    {"2.0H, 02-12-97 (S2D.fifo Variant)", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0xED0, 0x56e22d6b0fe5bdeeULL, 0xFC0, 0x6255273a8c5887f3ULL},  // 88
    {"S2DEX 1.03", GBIUcode::S2DEX, 0, 0, 0, 0, 0, 0x17E0, 0x5034e426aa0213e3ULL, 0x3C0, 0x59ee4d449ca1f9afULL},  // 89
    {"S2DEX 1.05", GBIUcode::S2DEX, 0, 0, 0, 0, 0, 0x17E0, 0x24e4de8f087eef34ULL, 0x3C0, 0x14a890ec7b06f2e9ULL},  // 90
    {"S2DEX 1.06", GBIUcode::S2DEX, 0, 0, 0, 0, 0, 0x17E0, 0xe3aabe6d3aa1dc84ULL, 0x3C0, 0x7a9811cf7e7fcccfULL},  // 91
    {"S2DEX 1.07", GBIUcode::S2DEX, 0, 0, 0, 0, 0, 0x17E0, 0x874a5915c0c4c8a8ULL, 0x3C0, 0x2018f33cbc3e2818ULL},  // 92
    {"S2DEX2.fifo 2.04", GBIUcode::S2DEX2, 0, 0, 0, 0, 0, 0x18C0, 0xb524d27bed87de3aULL, 0x390, 0xb3108e4928cb6b1dULL},  // 93
    {"S2DEX2.fifo 2.05", GBIUcode::S2DEX2, 0, 0, 0, 0, 0, 0x18C0, 0x7f6dea6a33ff67bdULL, 0x390, 0x47829093527f366bULL},  // 94
    {"S2DEX2.fifo 2.06", GBIUcode::S2DEX2, 0, 0, 0, 0, 0, 0x18C0, 0x7f6dea6a33ff67bdULL, 0x390, 0x507670688a6e0671ULL},  // 95
    {"S2DEX2.fifo 2.07", GBIUcode::S2DEX2, 0, 0, 0, 0, 0, 0x18C0, 0x7f6dea6a33ff67bdULL, 0x390, 0xb0fa15f7cfbb1978ULL},  // 96
    {"S2DEX2.fifo 2.05 [Safe]", GBIUcode::S2DEX2, 0, 0, 0, 0, 0, 0x18C0, 0x252c09a4bbb2f9d3ULL, 0x390, 0x01de3936615b8c9cULL},  // 97
    {"S2DEX2.fifo 2.08", GBIUcode::S2DEX2, 0, 0, 0, 0, 0, 0x18C0, 0x9300f34f3b438634ULL, 0x390, 0x50ef0dfbd3a8cd0fULL},  // 98
    {"S2DEX2.xbus 2.06", GBIUcode::S2DEX2, 0, 0, 0, 0, 0, 0x18D0, 0x1b84eb8def3dc2e7ULL, 0x390, 0x123c6688307483b6ULL},  // 99
    {"S2DEX2.xbus 2.08", GBIUcode::S2DEX2, 0, 0, 0, 0, 0, 0x18D0, 0xdd4ddb087a3cac5eULL, 0x390, 0x4143792286c20cffULL},  // 100
    {"L3D 2.0D, 04-01-96, one game's build", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0xFA8, 0xcd640ec520d9f1e0ULL, 0x800, 0x4b2d1a8c46895b0dULL},  // 101
    {"L3DEX 1.00", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0xF68, 0x75a9f04bcf222d6aULL, 0x800, 0xd15737a2a52f0b12ULL},  // 102
    {"L3DEX 1.21", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0xFF0, 0xcfaee316f8af900cULL, 0x800, 0x5c189b2c6243eb6dULL},  // 103
    {"L3DEX 1.23 (Variant)", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0xFF0, 0xcfaee316f8af900cULL, 0x800, 0x67315143b3de852eULL},  // 104
    {"L3DEX 1.23", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0xFF0, 0xc8d5e51f62d4f740ULL, 0x800, 0x880ef9b9011cb11eULL},  // 105
    {"L3DEX2.fifo 2.05", GBIUcode::L3DEX2, 0, 0, 0, 0, 0, 0x1190, 0xa2f9906594260fd4ULL, 0x3F0, 0x58f659deba493c69ULL},  // 106
    {"L3DEX2.fifo 2.05, one publisher's build", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0x1190, 0x019210e4f59b27c1ULL, 0x3F0, 0x772e4f4bd7f82defULL},  // 107
    {"L3DEX2.fifo 2.08", GBIUcode::L3DEX2, 0, 0, 0, 0, 0, 0x1190, 0x60b6ba671ee6f1f6ULL, 0x3F0, 0xe261c98a63863db4ULL},  // 108
    {"ZSortp 0.33", GBIUcode::Unsupported, 0, 0, 0, 0, 0, 0x10B0, 0xe8028e4bc6529e6eULL, 0x400, 0x8f5d64011662220cULL},  // 109
};
constexpr size_t recordCount = sizeof(recordRows) / sizeof(recordRows[0]);
// Adding or removing a row stops the build here until the number is changed. The row numbers in
// the trailing comments and the counts quoted in the header have to be changed along with it.
static_assert(recordCount == 110);

// Gathers the four flag bytes into GBIFlags and copies the rest as it is, so that built-in rows
// and rows supplied by a build reach buildDatabase as the same type.
GBIRecord toRecord(const GBIRecordRow& row) {
    // The initializers are positional. Swapping two flag bytes, or the text fields with the data
    // fields, would still compile because their types match.
    return GBIRecord{row.name,     row.ucode,    GBIFlags{row.lxVariant, row.noN, row.rej, row.hVariant},
                     row.pointLighting, row.textSize, row.textHash, row.dataSize, row.dataHash};
}

// Adds one version to the segment with this size and digest, or appends a new segment when there
// is none yet. The search is linear and needs no order, so it can run before the lists are sorted.
// The record must already be at its final address, as the pointer is stored as it stands.
void addSegment(std::vector<GBISegment>& segments, uint32_t size, uint64_t hash, const GBI* gbi) {
    for (GBISegment& segment : segments) {
        // Both values must agree, because the digest is taken over a prefix of that length and the
        // same number at another size would describe different bytes.
        if (segment.size == size && segment.hash == hash) {
            // There are 16 slots. A seventeenth version would be reported and left out of this
            // segment, though its record stays in the list. The built-in rows stay far below this
            // limit: none of their digests is shared by more than three versions.
            if (segment.gbiCount == std::size(segment.gbis)) {
                std::fprintf(stderr, "GBI database: too many versions share one segment\n");
                return;
            }
            // Versions keep the order of the rows. After rows 1, 2 and 3, the 0x1400-byte text
            // segment they share holds those three in slots 0 to 2 and gbiCount is 3.
            segment.gbis[segment.gbiCount++] = gbi;
            return;
        }
    }
    // First sighting of this digest. The other 15 slots stay null, and gbiCount tells a reader
    // where to stop.
    GBISegment segment;
    segment.size = size;
    segment.hash = hash;
    segment.gbis[0] = gbi;
    segment.gbiCount = 1;
    segments.push_back(segment);
}

// Fills the three tables from the rows; the segments point into `records`,
// which is sized once here and never grows afterwards.
void buildDatabase(std::span<const GBIRecord> rows, std::vector<GBI>& records, std::vector<GBISegment>& textSegments,
                   std::vector<GBISegment>& dataSegments) {
    // Only the records are cleared, so the caller has to pass segment vectors that are still
    // empty. Entries left from an earlier build would keep pointing at the earlier records.
    records.clear();
    records.reserve(rows.size());
    for (const GBIRecord& row : rows) {
        // Record i comes from row i, and the second loop pairs them by that index. Sizes and
        // digests are left out because they live in the segments. The name is copied as a pointer,
        // so its text must outlive the records.
        records.push_back(GBI{row.name, row.ucode, row.flags, row.pointLighting});
    }
    // Pointers are taken only in this second pass, when the records are complete and have their
    // final addresses. A row contributes to both lists because one segment may not be enough to
    // tell versions apart: row 23 shares its text with row 24 and its data with row 25, so only
    // the pair singles it out.
    for (size_t i = 0; i < rows.size(); i++) {
        addSegment(textSegments, rows[i].textSize, rows[i].textHash, &records[i]);
        addSegment(dataSegments, rows[i].dataSize, rows[i].dataHash, &records[i]);
    }
    // Compares by size alone and leaves the order of equal sizes to the sort.
    auto bySize = [](const GBISegment& a, const GBISegment& b) { return a.size < b.size; };
    // A stable sort keeps segments of equal size in the order their rows first introduced them, so
    // the result is the same with any standard library. In the text list the two 0xEA0 segments of
    // rows 85 and 86 come first, in that order. Sorting moves whole segments, which is possible
    // because nothing points at a segment yet and their own pointers lead to the records.
    std::stable_sort(textSegments.begin(), textSegments.end(), bySize);
    // The smallest data size in the built-in rows is 0x390, so the segment of row 93 moves to the
    // front of this list.
    std::stable_sort(dataSegments.begin(), dataSegments.end(), bySize);
}

// Returns a fresh vector on each call, which lets the extended database append to its copy without
// touching the built-in rows.
std::vector<GBIRecord> builtInRows() {
    std::vector<GBIRecord> rows;
    rows.reserve(recordCount);
    for (const GBIRecordRow& row : recordRows) {
        rows.push_back(toRecord(row));
    }
    return rows;
}

// Keeps the vectors and the view over them in one object. The view's spans point into the vectors'
// storage, so a copy of the object would carry a view that still refers to the original.
struct BuiltDatabase {
    std::vector<GBI> records;
    std::vector<GBISegment> textSegments;
    std::vector<GBISegment> dataSegments;
    // Assigned only after the vectors are filled and sorted, as a span keeps the address and
    // length it was given and would miss later growth.
    GBIDatabase view;
};

}  // namespace

// Returns the same database on each call. C++ runs the initializer of a local static once and
// makes other threads that arrive meanwhile wait, so the first call needs no lock of its own.
const GBIDatabase& builtInGBIDatabase() {
    // Built and sorted once per process; immutable afterwards.
    static const BuiltDatabase& database = *[] {
        // Static inside the lambda too, because the lambda returns its address and the outer
        // reference goes on using it after the lambda has ended.
        static BuiltDatabase built;
        // The vector from builtInRows is a temporary that lives until this call ends. That is long
        // enough, because the records keep only its name pointers and these lead to string
        // literals.
        buildDatabase(builtInRows(), built.records, built.textSegments, built.dataSegments);
        built.view = GBIDatabase{built.records, built.textSegments, built.dataSegments};
        return &built;
    }();
    return database.view;
}

// Rebuilds the tables from rows instead of extending the built-in ones, so that the segments point
// at this object's own records. The extra rows are copied, but their names only as pointers, so
// those strings have to outlive the object. An empty span gives the same contents as the built-in
// database.
ExtendedGBIDatabase::ExtendedGBIDatabase(std::span<const GBIRecord> extra) {
    std::vector<GBIRecord> rows = builtInRows();
    // The extra rows follow the built-in ones, so the first of them becomes record 110. If its
    // text size and digest equal those of a built-in row, it joins that segment behind the
    // versions already there.
    rows.insert(rows.end(), extra.begin(), extra.end());
    // The three members have just been constructed and are empty, as buildDatabase needs.
    buildDatabase(rows, records, textSegments, dataSegments);
    // Has to follow the build: spans taken from the still empty vectors would stay empty.
    view = GBIDatabase{records, textSegments, dataSegments};
}

}  // namespace Vidra
