// Converts a BDF bitmap font into a C++ source holding the printable ASCII
// glyphs, each drawn into the font's bounding box:
//   bdf_font_source <font.bdf> <symbol> <output .cpp>
// The cartridge's fonts come from the misc-fixed fonts of Debian's
// xfonts-base (turned into BDF by pcf2bdf). Their copyright property reads
// "Public domain font. Share and enjoy.", so the converted bitmaps may be
// built into the cartridge and kept with the tests' references.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int width = 0, height = 0, x = 0, y = 0;
    std::vector<unsigned> rows;  // bit (31 - column) of each BDF row, top first
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bdf_font_source: %s\n", why.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <font.bdf> <symbol> <output .cpp>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) fail(std::string("cannot read ") + argv[1]);
    int box_w = 0, box_h = 0, box_x = 0, box_y = 0;
    std::string copyright;
    std::map<int, Glyph> glyphs;
    std::string line;
    int encoding = -1;
    Glyph current;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "FONTBOUNDINGBOX") {
            words >> box_w >> box_h >> box_x >> box_y;
        } else if (key == "COPYRIGHT") {
            copyright = line.substr(line.find(' ') + 1);
        } else if (key == "STARTCHAR") {
            encoding = -1;
            current = {};
        } else if (key == "ENCODING") {
            words >> encoding;
        } else if (key == "BBX") {
            words >> current.width >> current.height >> current.x >> current.y;
        } else if (key == "BITMAP") {
            for (int r = 0; r < current.height && std::getline(in, line); ++r) {
                const unsigned long bits = std::strtoul(line.c_str(), nullptr, 16);
                const int digits = static_cast<int>(line.find_first_of("\r \t") == std::string::npos
                                                        ? line.size()
                                                        : line.find_first_of("\r \t"));
                if (digits > 8) fail("a glyph row wider than 32 columns");
                current.rows.push_back(static_cast<unsigned>(bits << (32 - 4 * digits)));
            }
            if (static_cast<int>(current.rows.size()) != current.height) fail("a glyph's bitmap ends early");
            if (encoding >= 32 && encoding < 127) glyphs[encoding] = current;
        }
    }
    if (box_w <= 0 || box_h <= 0 || box_w > 16 || box_h > 24) fail("no usable FONTBOUNDINGBOX");
    if (glyphs.size() != 95) fail("the font lacks printable ASCII glyphs");

    std::ostringstream out;
    out << "// Made at build time from " << argv[1] << " by bdf_font_source.\n";
    out << "// The font's copyright: " << copyright << "\n";
    out << "#include \"bitmap_font.hpp\"\n\nnamespace cartridge {\n\n";
    out << "const BitmapFont " << argv[2] << " = {" << box_w << ", " << box_h << ", {{\n";
    for (const auto& [code, g] : glyphs) {
        // Rows of the box, top first; bit (15 - column) is ink.
        std::vector<unsigned> cell(static_cast<std::size_t>(box_h), 0);
        const int top = (box_h + box_y) - (g.y + g.height);
        const int left = g.x - box_x;
        for (int r = 0; r < g.height; ++r) {
            const int row = top + r;
            if (row < 0 || row >= box_h) continue;
            for (int c = 0; c < g.width; ++c) {
                const int column = left + c;
                if (column < 0 || column >= box_w) continue;
                if (g.rows[static_cast<std::size_t>(r)] & (0x80000000u >> c)) cell[static_cast<std::size_t>(row)] |= 0x8000u >> column;
            }
        }
        out << "    {";
        for (int r = 0; r < box_h; ++r) {
            char word[12];
            std::snprintf(word, sizeof word, "0x%04X", cell[static_cast<std::size_t>(r)]);
            out << (r == 0 ? "" : ", ") << word;
        }
        out << "},  // " << code << "\n";
    }
    out << "}}};\n\n}  // namespace cartridge\n";

    const std::string target = argv[3];
    const std::string temp = target + ".tmp";
    std::ofstream file(temp, std::ios::trunc);
    file << out.str();
    file.close();
    if (!file || std::rename(temp.c_str(), target.c_str()) != 0) fail("cannot write " + target);
    return 0;
}
