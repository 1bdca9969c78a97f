/*
 * Boots the translated sections and checks that the replacement catalogue agrees with both
 * lookups, by guest address and by section offset.
 */
#include <gtest/gtest.h>

#include "game/kit.hpp"
#include "portrt/functions.hpp"
#include "portrt/replacements.hpp"
#include "support/guest_harness.hpp"

using namespace portrt;

TEST(RuntimeReplacements, EveryCatalogueAddressResolvesAfterBoot) {
    const game::TranslatedSections t = game::translated_sections();
    test_support::GuestHarness::boot_sections(t.desc, t.extra);
    for (const ReplacementEntry& e : replacement_catalogue()) {
        SCOPED_TRACE(testing::Message() << std::hex << e.address << " " << e.name);
        EXPECT_EQ(get_function(e.address), e.function);
        FuncEntry record{};
        // The section lookup takes an offset, so code_vram is subtracted; the ASSERT stops the
        // test before an unfilled record is compared.
        ASSERT_TRUE(find_section_function(0, e.address - game::code_vram, record));
        EXPECT_EQ(record.function, e.function);
        EXPECT_EQ(record.size, e.size) << "replacements have size 0, empty game functions their MIPS size";
    }
}
