#pragma once
// The menu page lists: PageEntry arrays with their image pair tables and
// kind records, the loader that fills their image words and adjusts a few
// pages, and the release of what it loaded.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct PageEntry : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 56;
    GUEST_FIELD(uint32_t, image, 0x00)
    GUEST_FIELD(uint32_t, palette, 0x04)
    GUEST_FIELD(int32_t, x, 0x08)  // in the terminator: the page's saved cursor
    GUEST_FIELD(int32_t, y, 0x0C)
    GUEST_FIELD(uint32_t, red, 0x10)
    GUEST_FIELD(uint32_t, green, 0x14)
    GUEST_FIELD(uint32_t, blue, 0x18)
    GUEST_FIELD(uint32_t, alpha, 0x1C)
    GUEST_FIELD(uint16_t, flags, 0x24)
    GUEST_FIELD(uint32_t, page, 0x2C)         // in entry 0: the parent page
    GUEST_FIELD(uint32_t, kind, 0x30)         // the loader's kind record
    GUEST_FIELD(uint32_t, second_list, 0x30)  // the same word on the menus: with has_widget, the MenuWidget
    static constexpr uint16_t terminator = 0x8000, composite = 0x1000, image_set = 0x400, data_block = 0x200,
                              keep_alpha = 0x8, own_image = 0x2;
    // The menus' names for two of those bits.
    static constexpr uint16_t has_widget = data_block, not_selectable = keep_alpha;
    static constexpr uint32_t default_alpha = 160;
    static constexpr uint32_t plain_colour = 255, plain_alpha = default_alpha;
    // The walk's counter is a byte: no list holds more entries than this.
    static constexpr uint32_t max_entries = 255;
    static PageEntry of(uint8_t* rdram, uint32_t page, uint32_t index) {
        return PageEntry{rdram, page + record_size * index};
    }
};
// The menu code's name for one element of a page array.
using MenuElement = PageEntry;

struct PageImagePair : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(uint32_t, image_entry, 0x0)
    GUEST_FIELD(uint32_t, palette_entry, 0x4)
};

struct PageCompositeImage : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint8_t, count, 0x000)
    GUEST_FIELD(uint32_t, image_a, 0x004)  // draw block 0's image word
    GUEST_FIELD(uint32_t, image_b, 0x028)  // draw block 1's image word
    GUEST_FIELD(uint32_t, entries, 0x3AC)  // {u32 image A entry, u32 unused, u32 image B entry}
    static constexpr uint32_t blocks = 0x028, block_size = 36;
    static constexpr uint32_t entry_a = 0x0, entry_b = 0x8;
};

struct PageImageSet : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint8_t, count, 0x00)
    GUEST_FIELD(uint32_t, items, 0x04)  // 36-byte items: +0 image, +4 palette
    GUEST_FIELD(uint32_t, pairs, 0x08)  // one PageImagePair per item
    GUEST_FIELD(uint8_t, shown, 0x0C)
    static constexpr uint32_t item_size = 36, item_image = 0x0, item_palette = 0x4;
};

struct PageDataBlock : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, entry, 0x00)
    GUEST_FIELD(uint32_t, block, 0x14)
};

namespace fe_pages {
inline constexpr uint32_t image_archive = 0x273A00;
// Images shared by the four pages below: {word, image-archive entry}, in load order.
inline constexpr uint32_t shared_image_157 = 0x80129024, shared_image_158 = 0x80129020, shared_image_156 = 0x80129028;
inline constexpr uint32_t cursor = 0x800D3D00, previous_cursor = 0x800D3D10;  // u32[4] each
inline constexpr uint32_t song_title = 0x800D2DC8, song_titles = 0x800D3D48;  // 16 string addresses
inline constexpr uint32_t song_title_max = 255;
inline constexpr uint32_t music_reload = 0x800D3D88;  // u8
// Pages with their own adjustments.
inline constexpr uint32_t page_d5850 = 0x800D5850, page_d5d48 = 0x800D5D48;
inline constexpr uint32_t page_d5180 = 0x800D5180, page_d5180_byte = 0x800D517C;
inline constexpr uint32_t page_d5180_entry8_x = page_d5180 + 0x1C8;
inline constexpr uint32_t pak_page = 0x800D42B4;
inline constexpr uint32_t music_page = 0x800D4E1C, music_page_pairs = 0x800D4DD4;
inline constexpr uint32_t save_block_pointer = 0x8011FCF0, save_song = 0x18EC;
inline constexpr uint32_t si_manager = 0x8010DE40;
inline constexpr uint16_t flags_plain = 0x0008;
inline bool shares_images(uint32_t page) {
    return page == page_d5850 || page == page_d5d48 || page == pak_page || page == page_d5180;
}
}  // namespace fe_pages

portrt::GuestFunction fe_scene_load_assets;  // a0 scene, a1 list A, a2 list B
portrt::GuestFunction fe_scene_free_assets;  // a0 scene

namespace fe_pages_detail {
// The terminator entry after entry 0, or 0 when entry 0 is the terminator
// or none comes within the walk's reach.
uint32_t terminator_after_first(const uint8_t* rdram, uint32_t list);
}  // namespace fe_pages_detail

}  // namespace game
