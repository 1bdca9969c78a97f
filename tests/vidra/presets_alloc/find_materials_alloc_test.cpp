// Matching a key seen before allocates nothing. Its own executable, since it
// replaces the global allocation functions to count them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "presets/draw_call_presets.hpp"

namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

// These replacements are the allocation functions; malloc and free behind
// them are the matching pair, which the compiler cannot see from here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace Vidra;

TEST(FindMaterialsAllocationTest, SeenKeyAllocatesNothing) {
    std::map<std::string, PresetMaterial> materials;
    materials["a long material preset name that does not fit a short string"].enabled = true;
    DrawCallLibrary library;
    for (int i = 0; i < 20; i++) {
        PresetDrawCall& p = library.presets["preset number " + std::to_string(i) + " with a long name"];
        p.enabled = true;
        p.materialPresetName = materials.begin()->first;
        p.mask.attribute = DrawCallMask::TextureTest | DrawCallMask::CombineTest;
        p.key.tmemHashes[0] = 42;
        p.key.combineL = p.key.combineH = uint32_t(i % 2);
    }
    DrawCallKey key;
    key.tmemHashes[0] = 42;
    DrawCallKey unmatched;
    unmatched.tmemHashes[0] = 43;

    const size_t first = library.findMaterials(key, materials).size();
    EXPECT_EQ(first, 10u);
    EXPECT_TRUE(library.findMaterials(unmatched, materials).empty());
    const uint64_t before = allocations.load();
    size_t total = 0;
    for (int i = 0; i < 1000; i++) {
        total += library.findMaterials(key, materials).size();
        total += library.findMaterials(unmatched, materials).size();
    }
    EXPECT_EQ(allocations.load() - before, 0u);
    EXPECT_EQ(total, 10000u);
    // The counter does see the library's allocations: a new key makes some.
    DrawCallKey fresh;
    fresh.tmemHashes[0] = 44;
    library.findMaterials(fresh, materials);
    EXPECT_GT(allocations.load() - before, 0u);
}

}  // namespace
