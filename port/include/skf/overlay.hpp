#pragma once
// The in-game overlay: a frame-rate box, the play timer and the after-game
// high-score panel, drawn as a small display list of RDP fill rectangles that
// the renderer context runs after each game display list, into the same
// colour image.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace skf {

// The switches the overlay reads, written by the front end. The frame rate
// it shows is the renderer context's display-list rate (renderer_counters()).
extern std::atomic<bool> overlay_fps_enabled;  // F3 toggles it
extern std::atomic<bool> overlay_timer_enabled;

// The settings the overlay acts on, filled by the caller from settings.ini
// (show_fps, show_timer).
struct OverlaySettings {
    bool show_fps = true;
    bool show_timer = true;
};

// Sets the two switches from the settings; when SKF_OVERLAY is set, the
// frame-rate switch is on unless its first character is '0'.
void overlay_configure(const OverlaySettings& settings);

// The overlay's region of RDRAM (physical addresses).
inline constexpr uint32_t overlay_list_addr = 0x7F0000;
inline constexpr uint32_t overlay_region_end = 0x7FFF00;

// Display-list words of the commands the overlay writes.
namespace overlay_cmd {
inline constexpr uint32_t pipe_sync = 0xE7000000;
inline constexpr uint32_t full_sync = 0xE9000000;
inline constexpr uint32_t end_list = 0xDF000000;
inline constexpr uint32_t othermode_h = 0xE3000A01;
inline constexpr uint32_t othermode_h_fill = 0x00300000;
inline constexpr uint32_t othermode_l = 0xE200001C;
inline constexpr uint32_t scissor = 0xED000000;
inline constexpr uint32_t fill_colour = 0xF7000000;
inline constexpr uint32_t fill_rect = 0xF6000000;
}  // namespace overlay_cmd

// A display list written into guest memory, bounded by its region: a command
// that would not fit is not written, and the list is marked overflowed.
class OverlayList {
public:
    OverlayList(uint8_t* rdram, bool colour32, uint32_t start = overlay_list_addr,
                uint32_t end = overlay_region_end);

    bool push(uint32_t w0, uint32_t w1);
    void pipe_sync();
    // Pipe sync and fill colour (R, G, B), in the colour image's format.
    void set_colour(uint8_t r, uint8_t g, uint8_t b);
    // A fill rectangle in whole pixels, lower-right corner included.
    void rect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    // The same in quarter pixels (10.2 fixed point).
    void rect_q(int32_t ulx4, int32_t uly4, int32_t lrx4, int32_t lry4);

    bool overflowed() const { return overflowed_; }
    uint32_t size_bytes() const { return pos_ - start_; }

private:
    uint8_t* rdram_;
    bool colour32_;
    uint32_t start_;
    uint32_t end_;
    uint32_t pos_;
    bool overflowed_ = false;
};

// The fill colour of (R, G, B) for a 32-bit or a 16-bit colour image.
uint32_t overlay_fill_colour(uint8_t r, uint8_t g, uint8_t b, bool colour32);

// Appends seven-segment text at (x, y): digits, ':' and '.'.
void overlay_draw_segments(OverlayList& list, int32_t x, int32_t y, std::string_view text);

// "%-2s %-8.8s %5u %6s" with the rank, the name, the value and "%u:%02u".
std::string overlay_panel_row(std::string_view rank, std::string_view name, uint32_t value, uint32_t seconds);

// Writes the overlay list at physical 0x7F0000 after the game list at
// game_list (physical) and returns true when the renderer should run it.
bool overlay_build(uint8_t* rdram, uint32_t game_list, uint64_t dl_number);

// Forgets the play-timer history kept between calls. For tests.
void overlay_reset();

}  // namespace skf
