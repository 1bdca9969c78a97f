// The menu page lists' images: loading them from the image archive into the
// entries and kind records, the fixed adjustments of a few pages, and the
// release of what was loaded.

#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/rom_archive.hpp"
#include "game/si_manager.hpp"

namespace game {
namespace {

namespace fp = fe_pages;

PageEntry entry_of(uint8_t* rdram, uint32_t list, uint32_t i) {
    return PageEntry{rdram, list + PageEntry::record_size * i};
}

// Loads one archive entry into a new heap block of the entry's size and leaves the address in the
// guest word, which from then on owns the block. The old value of the word is overwritten without
// being freed.
void load_into(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t word, uint32_t entry) {
    const uint32_t size = call(rdram, ctx, archive_entry_size, fp::image_archive, entry).v0;
    const uint32_t block = call(rdram, ctx, heap_alloc, size).v0;
    write_u32(rdram, word, block);
    call(rdram, ctx, archive_load_entry, fp::image_archive, block, entry);
}

// Zeroing the word marks it as not loaded, so a second release does nothing and the block is not
// freed twice.
void free_and_clear(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t word) {
    if (read_u32(rdram, word) == 0) return;
    call(rdram, ctx, heap_free, read_u32(rdram, word));
    write_u32(rdram, word, 0);
}

// Image and palette of one pair; the palette only with an image.
void load_pair(uint8_t* rdram, portrt::RegisterContext* ctx, const PageImagePair& pair, uint32_t image_word,
               uint32_t palette_word) {
    // Entry number 0 stands for no image. Neither word is written in that case, so both keep what
    // the page data put there.
    if (pair.image_entry() == 0) return;
    load_into(rdram, ctx, image_word, pair.image_entry());
    if (pair.palette_entry() != 0) load_into(rdram, ctx, palette_word, pair.palette_entry());
}

// Loads what one entry's flags ask for. The flags are tested independently, so several branches
// can run for one entry, and the flag decides which record type e.kind() is read as. list_b runs
// parallel to the page list: its pair i belongs to entry i.
void load_entry(uint8_t* rdram, portrt::RegisterContext* ctx, const PageEntry& e, uint32_t list_b, uint32_t i) {
    const uint16_t flags = e.flags();
    if ((flags & PageEntry::keep_alpha) == 0) e.set_alpha(PageEntry::default_alpha);
    if (flags & PageEntry::composite) {
        const PageCompositeImage p{rdram, e.kind()};
        const uint32_t entries = p.entries();
        if (read_u32(rdram, entries + PageCompositeImage::entry_a) != 0) {
            load_into(rdram, ctx, p.at(PageCompositeImage::image_a_offset), read_u32(rdram, entries));
            load_into(rdram, ctx, p.at(PageCompositeImage::image_b_offset),
                      read_u32(rdram, entries + PageCompositeImage::entry_b));
        }
        // Each block's first word receives the address of image b. This comes after the load
        // because the address is not known before, and it also runs when nothing was loaded, using
        // the address already in the record.
        for (uint32_t j = 0; j < p.count(); ++j)
            write_u32(rdram, p.at(PageCompositeImage::blocks + PageCompositeImage::block_size * j), p.image_b());
    }
    if (flags & PageEntry::image_set) {
        const PageImageSet p{rdram, e.kind()};
        // Pair j names the archive entries and item j receives the loaded addresses, so the two
        // arrays have to match in length and order.
        for (uint32_t j = 0; j < p.count(); ++j) {
            const uint32_t item = p.items() + PageImageSet::item_size * j;
            load_pair(rdram, ctx, PageImagePair{rdram, p.pairs() + PageImagePair::record_size * j},
                      item + PageImageSet::item_image, item + PageImageSet::item_palette);
        }
    }
    if (flags & PageEntry::data_block) {
        const PageDataBlock p{rdram, e.kind()};
        load_into(rdram, ctx, p.at(PageDataBlock::block_offset), p.entry());
    }
    if (flags & PageEntry::own_image)
        load_pair(rdram, ctx, PageImagePair{rdram, list_b + PageImagePair::record_size * i},
                  e.at(PageEntry::image_offset), e.at(PageEntry::palette_offset));
}

// Counterpart of load_entry. The flags are read again here, so what gets released follows their
// value now, not their value at loading time.
void free_entry(uint8_t* rdram, portrt::RegisterContext* ctx, const PageEntry& e) {
    const uint16_t flags = e.flags();
    if (flags & PageEntry::composite) {
        const PageCompositeImage p{rdram, e.kind()};
        // The two words keep their values: the next load overwrites them.
        if (read_u32(rdram, p.entries() + PageCompositeImage::entry_a) != 0) {
            call(rdram, ctx, heap_free, p.image_a());
            call(rdram, ctx, heap_free, p.image_b());
        }
    }
    if (flags & PageEntry::image_set) {
        const PageImageSet p{rdram, e.kind()};
        for (uint32_t j = 0; j < p.count(); ++j) {
            // load_pair wrote nothing for such a pair, so the words in its item do not hold blocks
            // from this loader and must not go to heap_free.
            if (PageImagePair{rdram, p.pairs() + PageImagePair::record_size * j}.image_entry() == 0) continue;
            const uint32_t item = p.items() + PageImageSet::item_size * j;
            free_and_clear(rdram, ctx, item + PageImageSet::item_image);
            free_and_clear(rdram, ctx, item + PageImageSet::item_palette);
        }
    }
    // The word keeps the freed address; load_entry replaces it on the next load without reading
    // it.
    if (flags & PageEntry::data_block) call(rdram, ctx, heap_free, PageDataBlock{rdram, e.kind()}.block());
    if (flags & PageEntry::own_image) {
        free_and_clear(rdram, ctx, e.at(PageEntry::image_offset));
        free_and_clear(rdram, ctx, e.at(PageEntry::palette_offset));
    }
}

// Calls `each` for the entries before the terminator. A list without one
// within the counter's 255 entries ends there instead of walking on forever.
template <typename Each>
void for_each_entry(uint8_t* rdram, uint32_t list, Each each) {
    // The index goes to the callback as well, because load_entry needs it to find the matching
    // pair in the second list.
    for (uint32_t i = 0; i < PageEntry::max_entries; ++i) {
        const PageEntry e = entry_of(rdram, list, i);
        if (e.flags() & PageEntry::terminator) return;
        each(e, i);
    }
}

// Sets the current and previous value of all four cursors alike, so that no difference between
// them remains.
void set_cursors(uint8_t* rdram, const uint32_t (&values)[4]) {
    for (uint32_t k = 0; k < 4; ++k) {
        write_u32(rdram, fp::cursor + 4 * k, values[k]);
        write_u32(rdram, fp::previous_cursor + 4 * k, values[k]);
    }
}

void copy_cursor_to_previous(uint8_t* rdram) { write_u32(rdram, fp::previous_cursor, read_u32(rdram, fp::cursor)); }

// Queries the controllers, then branches on bit 0 of controller 0's status. With the bit clear,
// entries 3 and 4 become plain and the terminator's x is set to 5; with it set, a pak request is
// issued instead. Entry 8 becomes plain either way.
void adjust_pak_page(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t list) {
    call(rdram, ctx, si_controllers_query, fp::si_manager);
    const uint32_t status = call(rdram, ctx, si_controller_status, fp::si_manager, 0u).v0;
    const uint32_t end = fe_pages_detail::terminator_after_first(rdram, list);
    if ((status & 0x1) == 0) {
        if (end != 0) {
            PageEntry{rdram, end}.set_x(5);
            copy_cursor_to_previous(rdram);
        }
        entry_of(rdram, list, 3).set_flags(fp::flags_plain);
        entry_of(rdram, list, 4).set_flags(fp::flags_plain);
    } else {
        call(rdram, ctx, si_pak_request_type0, fp::si_manager, 0u);
    }
    // An end of 0 means no terminator was found after the first entry, and writing through it
    // would hit address 0. Only an x of 8 is changed to 5 here; other values stay.
    if (end != 0) {
        if (PageEntry{rdram, end}.x() == 8) PageEntry{rdram, end}.set_x(5);
        copy_cursor_to_previous(rdram);
    }
    entry_of(rdram, list, 8).set_flags(fp::flags_plain);
}

// Leaves the page as it is while the reload byte is set. Otherwise it resets the terminator's x to
// 3 and copies the saved song's title into the page's buffer.
void adjust_music_page(uint8_t* rdram, uint32_t list) {
    if (read_u8(rdram, fp::music_reload) != 0) return;
    const uint32_t end = fe_pages_detail::terminator_after_first(rdram, list);
    if (end != 0) {
        PageEntry{rdram, end}.set_x(3);
        copy_cursor_to_previous(rdram);
    }
    const uint32_t song = read_u32(rdram, read_u32(rdram, fp::save_block_pointer) + fp::save_song);
    // Songs count from 1 and the table from 0, so song 1 uses index 0. Song 0 is mapped to index
    // 15, the same title that song 16 has.
    const uint32_t k = song == 0 ? 15 : song - 1;
    const uint32_t title = read_u32(rdram, fp::song_titles + 4 * k);
    // The title ends at its full stop; a title without one ends at its 0 or
    // after 255 bytes, so the copy never runs on through memory.
    uint32_t n = 0;
    for (; n < fp::song_title_max; ++n) {
        const uint8_t c = read_u8(rdram, title + n);
        if (c == '.' || c == 0) break;
        write_u8(rdram, fp::song_title + n, c);
    }
    // n is the number of characters copied: "Abc.x" stops at 3 and the 0 becomes the fourth byte.
    // A title of full length therefore needs song_title_max + 1 bytes in the buffer.
    write_u8(rdram, fp::song_title + n, 0);
}

// The page is recognised by the address of its list; lists not named here get no adjustment.
void adjust_page(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t list) {
    if (list == fp::page_d5d48) {
        set_cursors(rdram, {3, 4, 5, 6});
    } else if (list == fp::page_d5850) {
        set_cursors(rdram, {3, 0, 0, 0});
    } else if (list == fp::page_d5180) {
        // Only the first of the four cursors is set for this page, so set_cursors, which
        // overwrites all four, is not used.
        write_u32(rdram, fp::cursor, 5);
        write_u32(rdram, fp::previous_cursor, 5);
        write_u8(rdram, fp::page_d5180_byte, 0);
        write_u32(rdram, fp::page_d5180_entry8_x, 5);
    } else if (list == fp::pak_page) {
        adjust_pak_page(rdram, ctx, list);
    } else if (list == fp::music_page) {
        adjust_music_page(rdram, list);
    }
}

}  // namespace

namespace fe_pages_detail {
// Returns the address of the terminator record, or 0 if the list is empty or has none in range.
uint32_t terminator_after_first(const uint8_t* rdram, uint32_t list) {
    const auto ends = [&](uint32_t i) {
        return (read_u16(rdram, list + PageEntry::record_size * i + PageEntry::flags_offset) & PageEntry::terminator) !=
               0;
    };
    if (ends(0)) return 0;
    // The bound is inclusive, so a terminator that directly follows a full list of max_entries
    // entries is still found.
    for (uint32_t i = 1; i <= PageEntry::max_entries; ++i)
        if (ends(i)) return list + PageEntry::record_size * i;
    return 0;
}
}  // namespace fe_pages_detail

// Stores the list in the scene first, because fe_scene_free_assets later takes it from there; a
// previous page has to be released before this call replaces its list. The page adjustments follow
// the loading because they change entry flags that load_entry tests.
SKF_GAME_FUNCTION(fe_scene_load_assets, 0x8008F360, 0xC18) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    const uint32_t list_a = arg_u32(ctx, 1), list_b = arg_u32(ctx, 2);
    s.set_page_list(list_a);
    call(rdram, ctx, wait_frame);
    for_each_entry(rdram, list_a, [&](const PageEntry& e, uint32_t i) { load_entry(rdram, ctx, e, list_b, i); });
    adjust_page(rdram, ctx, list_a);
    if (fp::shares_images(s.page_list())) {
        const uint32_t shared[3][2] = {
            {fp::shared_image_157, 157}, {fp::shared_image_158, 158}, {fp::shared_image_156, 156}};
        // A word that is not 0 already holds its image, so loading is skipped and the existing
        // block is not lost.
        for (const auto& [word, entry] : shared)
            if (read_u32(rdram, word) == 0) load_into(rdram, ctx, word, entry);
    }
}

// Works from the list stored in the scene, not from an argument. The shared images are freed and
// their words zeroed, which makes the next page that shares them load them again.
SKF_GAME_FUNCTION(fe_scene_free_assets, 0x8008FF78, 0x3E4) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    const uint32_t list = s.page_list();
    call(rdram, ctx, wait_frame);
    if (fp::shares_images(list))
        for (uint32_t word : {fp::shared_image_156, fp::shared_image_158, fp::shared_image_157})
            free_and_clear(rdram, ctx, word);
    for_each_entry(rdram, list, [&](const PageEntry& e, uint32_t) { free_entry(rdram, ctx, e); });
}

}  // namespace game
