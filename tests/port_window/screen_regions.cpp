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

std::string check(const screen_image::Image& native, const Region& region, int tolerance, double centre_tolerance) {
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
    int wrong = 0;
    std::string first;
    double seen_mass = 0, seen_x = 0, seen_y = 0, want_mass = 0, want_x = 0, want_y = 0;
    for (int y = 0; y < region.height; ++y)
        for (int x = 0; x < region.width; ++x) {
            const uint8_t* s = native.at(region.x + x, region.y + y);
            const int seen[3] = {s[0], s[1], s[2]};
            int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Rgb& e = expected(x + dx, y + dy);
                    const int c[3] = {e.r, e.g, e.b};
                    for (int k = 0; k < 3; ++k) {
                        low[k] = std::min(low[k], c[k]);
                        high[k] = std::max(high[k], c[k]);
                    }
                }
            bool fits = true;
            for (int k = 0; k < 3; ++k) fits = fits && seen[k] >= low[k] - tolerance && seen[k] <= high[k] + tolerance;
            if (!fits) {
                const Rgb& e = expected(x, y);
                if (++wrong <= 4) {
                    char line[160];
                    std::snprintf(line, sizeof line, "\n  (%d, %d): expected %d %d %d%s, seen %d %d %d", region.x + x,
                                  region.y + y, e.r, e.g, e.b, low[0] == high[0] && low[1] == high[1] && low[2] == high[2] ? "" : " or a mix with its neighbours",
                                  seen[0], seen[1], seen[2]);
                    first += line;
                }
            }
            if (region.text) {
                const Rgb& e = expected(x, y);
                const double want = std::abs(e.r - region.below.r) + std::abs(e.g - region.below.g) + std::abs(e.b - region.below.b);
                const double got = std::abs(seen[0] - region.below.r) + std::abs(seen[1] - region.below.g) +
                                   std::abs(seen[2] - region.below.b);
                want_mass += want;
                want_x += want * x;
                want_y += want * y;
                seen_mass += got;
                seen_x += got * x;
                seen_y += got * y;
            }
        }
    std::string where = region.name + " at (" + std::to_string(region.x) + ", " + std::to_string(region.y) + "), " +
                        std::to_string(region.width) + " x " + std::to_string(region.height) + ": ";
    if (wrong != 0) return where + std::to_string(wrong) + " pixels differ" + first;
    if (region.text && want_mass > 0) {
        char line[200];
        if (seen_mass < 0.75 * want_mass || seen_mass > 1.25 * want_mass) {
            std::snprintf(line, sizeof line, "its ink weighs %.0f where %.0f is expected", seen_mass, want_mass);
            return where + line;
        }
        const double dx = seen_x / seen_mass - want_x / want_mass, dy = seen_y / seen_mass - want_y / want_mass;
        if (std::abs(dx) > centre_tolerance || std::abs(dy) > centre_tolerance) {
            std::snprintf(line, sizeof line, "its ink's centre lies %.2f pixels right and %.2f down of where expected", dx, dy);
            return where + line;
        }
    }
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
    Region r{std::move(name), x - 1, y - 1, text_width(font_entry, string) + 2, f.cell_height + 2, {}, true, below, 0};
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
        pen += f.widths[std::size_t(g)];
    }
    return r;
}

Region picture(std::string name, uint32_t image_entry, uint32_t palette_entry, int x, int y, int sx, int sy, int width,
               int height) {
    const ImageView image{entry(image_entry)};
    Region r{std::move(name), x, y, width, height, {}, false, {}, 1};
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
