#include "screen_regions.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "cartridge/cartridge.hpp"
#include "support/rom_fixture.hpp"

namespace screen_regions {

namespace {

constexpr uint32_t image_archive = 0x273A00;
constexpr uint32_t glyph_map_address = 0x800D2CD0;
constexpr uint32_t header_bytes = 8;
constexpr uint32_t piece_colours_address = 0x800CFF90;  // 12 bytes per kind
// The connected-block quadrant pointers (quadrant column + 2 row, 16
// patterns each) and the warp source's entry.
constexpr uint32_t quadrant_pointers = 0x800D0830;
constexpr uint32_t warp_source_entry = 6;
constexpr uint16_t format_ia8 = 2, format_ci8 = 3;

uint16_t be16(const std::vector<uint8_t>& d, std::size_t at) {
    if (at + 2 > d.size()) throw std::out_of_range("image data ends early");
    return static_cast<uint16_t>(d[at] << 8 | d[at + 1]);
}

struct ImageView {
    const std::vector<uint8_t>& data;
    int width() const { return be16(data, 0); }
    int height() const { return be16(data, 2); }
    int format() const { return be16(data, 4); }
    uint8_t texel(int x, int y) const {
        const std::size_t at = header_bytes + std::size_t(y) * std::size_t(width()) + std::size_t(x);
        if (x < 0 || y < 0 || x >= width() || y >= height() || at >= data.size()) throw std::out_of_range("texel outside the image");
        return data[at];
    }
};

const std::vector<uint8_t>& entry(uint32_t index) {
    const auto found = cartridge().images.find(index);
    if (found == cartridge().images.end()) throw std::out_of_range("no image entry " + std::to_string(index));
    return found->second;
}

// A 5-bit channel widened to 8 bits as the console's colour units do.
int widen5(int c) { return c << 3 | c >> 2; }

struct Font {
    ImageView image;
    int cell_width, cell_height;
    std::vector<int> widths;
};

Font font(uint32_t font_entry) {
    const ImageView image{entry(font_entry)};
    const int glyphs = font_entry == 10 ? 51 : 46;
    Font f{image, image.width(), image.height() / glyphs, {}};
    for (int g = 0; g < glyphs; ++g) {
        int c = f.cell_width - 1;
        while (c > 0 && image.texel(c, g * f.cell_height) >= 0xF0) --c;
        int w = image.texel(c, g * f.cell_height) >= 0xF0 ? 0 : c + 1;
        if (w < 2) w = f.cell_width - 1;
        f.widths.push_back(w);
    }
    return f;
}

}  // namespace

screen_image::Image native(const screen_image::Image& capture) {
    if (capture.empty() || capture.width < 2 * shown_width || capture.height < 2 * shown_rows) return {};
    screen_image::Image out = screen_image::make(native_width, native_height);
    for (int y = 0; y < native_height; ++y) {
        const int row = int((int64_t(2 * y + 1) * capture.height) / (2 * shown_rows));
        for (int x = 0; x < native_width; ++x) {
            const int column = int((int64_t(2 * x + 1) * capture.width) / (2 * shown_width));
            std::copy_n(capture.at(column, row), 3, out.at(x, y));
        }
    }
    return out;
}

std::string check(const screen_image::Image& native, const Region& region) {
    if (native.empty()) return region.name + ": the capture is too small to show each texel of the game's frame unmixed";
    if (region.x < 0 || region.y < 0 || region.x + region.width > native.width || region.y + region.height > native.height)
        return region.name + ": the region lies outside the picture";
    // Just outside the region lies what the region is drawn over.
    const int c = region.context, stride = region.width + 2 * c;
    const auto expected = [&](int x, int y) -> const Rgb& {
        x += c;
        y += c;
        if (x < 0 || y < 0 || x >= stride || y >= region.height + 2 * c) return region.below;
        return region.expected[std::size_t(y * stride + x)];
    };
    const std::string where = region.name + " at (" + std::to_string(region.x) + ", " + std::to_string(region.y) +
                              "), " + std::to_string(region.width) + " x " + std::to_string(region.height) + ": ";
    // First whether each span lies where it is drawn, which names what is off.
    for (const Region::Span& span : region.spans) {
        // The span's summed difference from the expected picture moved by
        // (dx, dy); what the move brings in from outside is what lies around.
        const auto difference = [&](int dx, int dy) {
            long sum = 0;
            for (int y = 0; y < region.height; ++y)
                for (int x = std::max(0, span.x - 1); x < std::min(region.width, span.x + span.width + 1); ++x) {
                    const uint8_t* s = native.at(region.x + x, region.y + y);
                    const Rgb& e = expected(x - dx, y - dy);
                    sum += std::abs(s[0] - e.r) + std::abs(s[1] - e.g) + std::abs(s[2] - e.b);
                }
            return sum;
        };
        const long drawn = difference(0, 0);
        long best = -1;
        int best_dx = 0, best_dy = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const long moved = difference(dx, dy);
                if (best < 0 || moved < best) best = moved, best_dx = dx, best_dy = dy;
            }
        if (drawn > 0 && best <= drawn) {
            char line[200];
            std::snprintf(line, sizeof line,
                          " fits what is expected moved by (%d, %d) pixels better (differs by %ld) than where drawn (by %ld)",
                          best_dx, best_dy, best, drawn);
            return where + span.what + line;
        }
    }
    int wrong = 0;
    std::string first;
    for (int y = 0; y < region.height; ++y)
        for (int x = 0; x < region.width; ++x) {
            const uint8_t* s = native.at(region.x + x, region.y + y);
            const int seen[3] = {s[0], s[1], s[2]};
            const Rgb& e = expected(x, y);
            Rgb low = e, high = e;
            if (!region.low.empty()) {
                low = region.low[std::size_t(y * region.width + x)];
                high = region.high[std::size_t(y * region.width + x)];
            }
            const int lo[3] = {low.r, low.g, low.b}, hi[3] = {high.r, high.g, high.b};
            bool fits = true;
            for (int k = 0; k < 3; ++k)
                fits = fits && seen[k] >= lo[k] - region.tolerance && seen[k] <= hi[k] + region.tolerance;
            if (!fits && ++wrong <= 4) {
                char line[160];
                std::snprintf(line, sizeof line, "\n  (%d, %d): expected %d %d %d%s, seen %d %d %d", region.x + x,
                              region.y + y, e.r, e.g, e.b, region.low.empty() ? "" : " or a mix with its neighbours",
                              seen[0], seen[1], seen[2]);
                first += line;
            }
        }
    if (wrong != 0) return where + std::to_string(wrong) + " pixels differ" + first;
    return {};
}

const Cartridge& cartridge() {
    static const Cartridge c = [] {
        Cartridge out;
        cartridge::Cartridge built = cartridge::build(cartridge::Frames::drawn);
        for (const auto& [index, e] : built.archives.at(image_archive)) out.images[index] = e.data;
        const std::vector<uint8_t>& rom = built.rom.image();
        const uint32_t at = test_support::RomFixture::rom_offset(glyph_map_address);
        std::copy_n(rom.begin() + at, out.glyph_map.size(), out.glyph_map.begin());
        for (uint32_t kind = 0; kind < 7; ++kind) {
            const uint32_t colours = test_support::RomFixture::rom_offset(piece_colours_address + 12 * kind);
            for (uint32_t c = 0; c < 6; ++c) out.piece_colours[kind][c] = int16_t(rom[colours + 2 * c] << 8 | rom[colours + 2 * c + 1]);
        }
        out.rom = rom;
        return out;
    }();
    return c;
}

int text_width(uint32_t font_entry, std::string_view string) {
    const Font f = font(font_entry);
    int w = 0;
    for (char ch : string) w += f.widths.at(cartridge().glyph_map.at(static_cast<uint8_t>(ch)));
    return w;
}

Region text(std::string name, uint32_t font_entry, std::string_view string, int x, int y, std::array<int, 4> colour,
            Rgb below) {
    const Font f = font(font_entry);
    if (f.image.format() != format_ia8) throw std::invalid_argument("the cartridge's fonts are IA 8-bit");
    // One pixel of what lies below all round, so ink moved out of the
    // string's box still counts.
    Region r{std::move(name), x - 1, y - 1, text_width(font_entry, string) + 2, f.cell_height + 2, {}, below, 0, {}, {}, 0, {}};
    r.expected.assign(std::size_t(r.width * r.height), below);
    int pen = 1;
    for (char ch : string) {
        const int g = cartridge().glyph_map.at(static_cast<uint8_t>(ch));
        for (int row = 0; row < f.cell_height; ++row)
            for (int column = 0; column < f.widths[std::size_t(g)]; ++column) {
                const uint8_t t = f.image.texel(column, g * f.cell_height + row);
                const int intensity = (t >> 4) * 17, alpha = (t & 0xF) * 17 * colour[3] / 255;
                const auto blend = [&](int prim, int under) {
                    return (prim * intensity / 255 * alpha + under * (255 - alpha) + 127) / 255;
                };
                Rgb& e = r.expected[std::size_t((row + 1) * r.width + pen + column)];
                e = {blend(colour[0], below.r), blend(colour[1], below.g), blend(colour[2], below.b)};
            }
        if (ch != ' ') r.spans.push_back({std::string("the glyph '") + ch + "' at " + std::to_string(x + pen - 1), pen, f.widths[std::size_t(g)]});
        pen += f.widths[std::size_t(g)];
    }
    return r;
}

namespace {

uint8_t rom_u8(uint32_t address) {
    const std::size_t at = test_support::RomFixture::rom_offset(address);
    if (at >= cartridge().rom.size()) throw std::out_of_range("address outside the cartridge");
    return cartridge().rom[at];
}
uint32_t rom_u32(uint32_t address) {
    return uint32_t(rom_u8(address)) << 24 | uint32_t(rom_u8(address + 1)) << 16 | uint32_t(rom_u8(address + 2)) << 8 |
           rom_u8(address + 3);
}

// The one-player block transform: scale 0xB00 (a cell is scale / 64 = 44
// quarter pixels, 11 pixels), the board's top-left corner at (332, 144)
// quarter pixels, pivot (0x500, 0xA00). A rectangle's texture step is
// 0x200000 / ((256 x scale) >> 8) in S5.10, texels per pixel.
constexpr int one_player_scale = 0xB00, board_x = 332, board_y = 144, pivot_x = 0x500, pivot_y = 0xA00;
// How far a block's pixel may lie outside its texels' range per channel: the
// averaging filter's arithmetic at a shrunk texel's edges.
constexpr int block_tolerance = 16;

// The 128-byte tile the cartridge's table gives every mask: each quadrant's
// shape (the same for all its patterns, else this throws), scaled by 16 as
// the game does once at start-up.
std::array<uint8_t, 128> block_tile() {
    std::array<uint8_t, 128> tile{};
    for (uint32_t q = 0; q < 4; ++q) {
        const uint32_t shape = rom_u32(quadrant_pointers + 64 * q + 4);
        for (uint32_t p = 2; p < 16; ++p)
            if (rom_u32(quadrant_pointers + 64 * q + 4 * p) != shape)
                throw std::logic_error("the cartridge's block tiles differ by neighbour mask");
        const uint32_t column = q & 1, row = q >> 1;
        for (uint32_t k = 0; k < 32; ++k)
            tile[row * 64 + column * 8 + (k / 8) * 16 + k % 8] = uint8_t(rom_u8(shape + k) * 16);
    }
    return tile;
}

// The warp effect's 8 x 8 fill of a block at grid point (gx, gy) (1/256
// cell from the pivot) of half size h: corners P0 (top-left), P1 (top-right),
// P2 (bottom-left), P3 (bottom-right), each coordinate c x 2560 + 0x800000
// in 16.16; rows walk P0 to P2 and P1 to P3 in eighths, texels walk each row
// in eighths; a texel displaced by 4 x its byte pair lands in the source's
// 256 x 256 half-texel square or reads 0.
std::array<uint8_t, 64> block_texture(int gx, int gy, int h) {
    const std::vector<uint8_t>& source = entry(warp_source_entry);
    if (source.size() != 128 * 128) throw std::invalid_argument("the warp source is not 128 x 128");
    const std::array<uint8_t, 128> tile = block_tile();
    const auto fixed = [](int c) { return int32_t(c * 2560 + 0x800000); };
    const int32_t p[4][2] = {{fixed(gx - h), fixed(gy - h)}, {fixed(gx + h), fixed(gy - h)},
                             {fixed(gx - h), fixed(gy + h)}, {fixed(gx + h), fixed(gy + h)}};
    int32_t left[2] = {p[0][0], p[0][1]}, right[2] = {p[1][0], p[1][1]};
    const int32_t left_step[2] = {(p[2][0] - p[0][0]) >> 3, (p[2][1] - p[0][1]) >> 3};
    const int32_t right_step[2] = {(p[3][0] - p[1][0]) >> 3, (p[3][1] - p[1][1]) >> 3};
    std::array<uint8_t, 64> out{};
    for (int row = 0; row < 8; ++row) {
        const int32_t step[2] = {(right[0] - left[0]) >> 3, (right[1] - left[1]) >> 3};
        int32_t point[2] = {left[0], left[1]};
        for (int column = 0; column < 8; ++column) {
            const int k = row * 8 + column;
            const int d0 = int8_t(tile[std::size_t(2 * k)]), d1 = int8_t(tile[std::size_t(2 * k + 1)]);
            const int u = (point[0] >> 16) + 4 * d1, v = (point[1] >> 16) + 4 * d0;
            out[std::size_t(k)] = unsigned(u) < 256 && unsigned(v) < 256 ? source[std::size_t((u >> 1) * 128 + (v >> 1))] : 0;
            point[0] += step[0];
            point[1] += step[1];
        }
        for (int c = 0; c < 2; ++c) {
            left[c] += left_step[c];
            right[c] += right_step[c];
        }
    }
    return out;
}

}  // namespace

WellCell one_player_cell(int column, int row) {
    // A cell's centre is (g - pivot) x scale >> 14 from the screen pivot,
    // which is pivot x scale >> 14 + the board's corner + half a cell; the
    // rectangle reaches half a cell (scale >> 7) either side.
    const int half = one_player_scale >> 7;
    const auto screen = [&](int g, int pivot, int corner) {
        const int screen_pivot = ((one_player_scale * pivot) >> 14) + corner + half;
        return (((g - pivot) * one_player_scale) >> 14) + screen_pivot - half;
    };
    const int x = screen(column * 256, pivot_x, board_x), y = screen(row * 256, pivot_y, board_y);
    if (x % 4 != 0 || y % 4 != 0 || half % 2 != 0) throw std::logic_error("a block off the pixel grid");
    return {x / 4, y / 4, 2 * half / 4};
}

Region block(std::string name, int kind, int column, int row) {
    if (kind < 0 || kind > 6) throw std::invalid_argument("no piece kind " + std::to_string(kind));
    const WellCell cell = one_player_cell(column, row);
    const std::array<uint8_t, 64> texture = block_texture(column * 256 - pivot_x, row * 256 - pivot_y, 128);
    const int step = 0x200000 / ((256 * one_player_scale) >> 8);  // texels per pixel, S5.10
    const std::array<int, 6>& c = cartridge().piece_colours[std::size_t(kind)];
    Region r{std::move(name), cell.x + 1, cell.y + 1, cell.side - 2, cell.side - 2, {}, {}, 1, {}, {}, block_tolerance, {}};
    const auto shade = [&](int texel) -> Rgb {
        const auto one = [&](int low, int high) { return low + ((high - low) * texel + 127) / 255; };
        return {one(c[0], c[3]), one(c[1], c[4]), one(c[2], c[5])};
    };
    // The texture coordinate at a pixel's centre, in 1/2048 texel.
    const auto centre = [&](int pixel) { return (2 * pixel + 1) * step; };
    for (int y = 0; y < cell.side; ++y)
        for (int x = 0; x < cell.side; ++x) {
            const int s = std::min(7, centre(x) >> 11), t = std::min(7, centre(y) >> 11);
            r.expected.push_back(shade(texture[std::size_t(t * 8 + s)]));
        }
    // A block is drawn stretched (8 texels over 11 pixels), where the
    // averaging filter mixes a pixel's texel with those up to one texel
    // away; so each checked pixel lies within the colours of the
    // texels within one texel of its centre, and where those are one colour
    // it shows that colour.
    for (int y = 1; y + 1 < cell.side; ++y)
        for (int x = 1; x + 1 < cell.side; ++x) {
            Rgb low{255, 255, 255}, high{0, 0, 0};
            for (int t = std::max(0, (centre(y) >> 11) - 1); t <= std::min(7, (centre(y) >> 11) + 1); ++t)
                for (int s = std::max(0, (centre(x) >> 11) - 1); s <= std::min(7, (centre(x) >> 11) + 1); ++s) {
                    const Rgb e = shade(texture[std::size_t(t * 8 + s)]);
                    low = {std::min(low.r, e.r), std::min(low.g, e.g), std::min(low.b, e.b)};
                    high = {std::max(high.r, e.r), std::max(high.g, e.g), std::max(high.b, e.b)};
                }
            r.low.push_back(low);
            r.high.push_back(high);
        }
    return r;
}

Region picture(std::string name, uint32_t image_entry, uint32_t palette_entry, int x, int y, int sx, int sy, int width,
               int height) {
    const ImageView image{entry(image_entry)};
    Region r{std::move(name), x, y, width, height, {}, {}, 1, {}, {}, 0, {{"the picture", 0, width}}};
    for (int row = -1; row <= height; ++row)
        for (int column = -1; column <= width; ++column) {
            const int tx = sx + column, ty = sy + row;
            if (tx < 0 || ty < 0 || tx >= image.width() || ty >= image.height()) {
                r.expected.push_back(r.below);
                continue;
            }
            const uint8_t t = image.texel(tx, ty);
            if (image.format() == format_ci8) {
                const uint16_t c = be16(entry(palette_entry), 2u * t);
                r.expected.push_back({widen5(c >> 11 & 31), widen5(c >> 6 & 31), widen5(c >> 1 & 31)});
            } else if (image.format() == format_ia8 && (t & 0xF) == 0xF) {
                r.expected.push_back({(t >> 4) * 17, (t >> 4) * 17, (t >> 4) * 17});
            } else {
                throw std::invalid_argument("a picture region of opaque IA 8-bit or CI 8-bit texels only");
            }
        }
    return r;
}

}  // namespace screen_regions
