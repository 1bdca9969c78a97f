// Feeds arbitrary key lists to the keyboard map builder: the first byte picks
// escape_quits, the rest is split at line feeds into the eighteen custom key
// lists. No input may crash the builder, and every key it maps must be a known
// key that is neither reserved for the port's shortcuts nor Escape while
// Escape quits, bound to exactly the buttons or stick direction of its row.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "skf/controls.hpp"
#include "skf/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;  // one line per rejected key
    (void)quiet;
    if (size < 1) return 0;
    skf::Settings s;
    s.layout = "custom";
    s.escape_quits = (data[0] & 1) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto rows = skf::key_bindings();
    for (const skf::KeyBinding& row : rows) {
        const std::size_t end = rest.find('\n');
        s.*row.custom = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    for (const skf::KeyMapEntry& e : skf::build_key_map(s)) {
        if (e.scancode <= SDL_SCANCODE_UNKNOWN || e.scancode >= SDL_NUM_SCANCODES) std::abort();
        if (e.scancode == SDL_SCANCODE_F3 || e.scancode == SDL_SCANCODE_F4 || e.scancode == SDL_SCANCODE_F11) {
            std::abort();
        }
        if (e.scancode == SDL_SCANCODE_ESCAPE && s.escape_quits) std::abort();
        bool from_a_row = false;
        for (const skf::KeyBinding& row : rows) from_a_row |= row.buttons == e.buttons && row.stick == e.stick;
        if (!from_a_row) std::abort();
    }
    return 0;
}
