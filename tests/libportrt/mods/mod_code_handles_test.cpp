// Pieces of the code handles and linking: the API-version check, the entry
// jump, the unmet-dependency handler and missing offline libraries.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "mod_fixtures.hpp"
#include "portrt/mods/mod_context.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using namespace portrt::mods;

TEST(ModCodeHandles, ApiVersionCheck) {
    struct Case {
        int32_t version;
        CodeModLoadError want;
        std::string param;
    };
    const Case cases[] = {
        {1, CodeModLoadError::Good, "kept"},
        {-1, CodeModLoadError::NoApiVersion, "kept"},
        {2, CodeModLoadError::UnsupportedApiVersion, "2"},
        {-2, CodeModLoadError::UnsupportedApiVersion, "4294967294"},
        {0, CodeModLoadError::UnsupportedApiVersion, "0"},
    };
    for (const Case& c : cases) {
        std::string param = "kept";
        EXPECT_EQ(check_mod_api_version(c.version, param), c.want) << c.version;
        EXPECT_EQ(param, c.param) << c.version;
    }
}

TEST(ModCodeHandles, EntryJumpIsMovRaxImm64JmpRax) {
    const auto bytes = entry_jump_bytes(reinterpret_cast<const void*>(0x1122334455667788ull));
    const std::array<uint8_t, 12> want = {0x48, 0xB8, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xFF, 0xE0};
    EXPECT_EQ(bytes, want);
}

TEST(ModCodeHandles, MissingLibrariesDoNotLoad) {
    NativeLibraryHandle missing("/nonexistent/folder/lib.so");
    EXPECT_FALSE(missing.loaded());
    EXPECT_EQ(missing.api_version(), -1);
    EXPECT_EQ(missing.get_export("portrt_api_version"), nullptr);
}

// A library built without any run path finds the library it needs beside it.
TEST(ModCodeHandles, TheLibrarysFolderIsSearchedForWhatItNeeds) {
    const std::filesystem::path fixtures = SKF_FIXTURE_MODS_DIR;
    test_support::ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "alone");
    std::filesystem::create_directories(dir.path() / "beside");
    std::filesystem::copy_file(fixtures / "skf_fixture_offline_plain.so", dir.path() / "alone" / "mod.so");
    std::filesystem::copy_file(fixtures / "skf_fixture_offline_plain.so", dir.path() / "beside" / "mod.so");
    std::filesystem::copy_file(fixtures / "libskf_fixture_plain_helper.so",
                               dir.path() / "beside" / "libskf_fixture_plain_helper.so");
    {
        // Nothing else has the helper loaded, and the default places lack it.
        NativeLibraryHandle alone(dir.path() / "alone" / "mod.so");
        EXPECT_FALSE(alone.loaded());
    }
    NativeLibraryHandle beside(dir.path() / "beside" / "mod.so");
    ASSERT_TRUE(beside.loaded()) << dlerror();
    EXPECT_EQ(beside.api_version(), 1);
    EXPECT_NE(beside.get_export("mod_add_one"), nullptr);
}

TEST(ModCodeHandlesDeathTest, UnmetDependencyEndsTheProgramNamingTheImport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no such mod the display name and import come back empty; the
    // message keeps its shape.
    EXPECT_EXIT(unmet_dependency_handler(nullptr, nullptr, (uint64_t{3} << 32) | 999), testing::ExitedWithCode(1),
                "Fatal error in mod \"\": Called function \"\" in unmet optional dependency \"\"\\.");
}
