// A library the offline fixture mod links against; it lies beside the mod's
// library and is found through that library's RUNPATH ($ORIGIN).

#include <cstdint>

extern "C" int32_t fixture_helper_scale(int32_t x) { return x * 3 + 42; }
