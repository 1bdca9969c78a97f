// Reading, writing, shrinking and comparing window captures.
#include "screen_image.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace screen_image {

// A negative width or height gives an empty buffer but stays in the fields as passed, so empty()
// is true for the result. The buffer size is a multiple of 3, so the loop can write whole pixels
// without checking the end.
Image make(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    Image image{width, height, {}};
    image.rgb.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 3);
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        image.rgb[i] = r;
        image.rgb[i + 1] = g;
        image.rgb[i + 2] = b;
    }
    return image;
}

Image read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max_value = 0;
    in >> magic >> width >> height >> max_value;
    // Formatted reading stops right after the maximum value. This drops the one whitespace byte
    // that ends the header; without it every colour byte would land one place late.
    in.get();
    // A window is far below this; the bound keeps a damaged header from
    // asking for gigabytes.
    constexpr int largest = 16384;
    if (!in || magic != "P6" || max_value != 255 || width <= 0 || height <= 0 || width > largest || height > largest)
        return {};
    Image image = make(width, height);
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    // A body shorter than the header promises sets the fail state, and the partly filled picture
    // is dropped. Bytes after the last row are not looked at.
    if (!in) return {};
    return image;
}

Image read_png(const std::filesystem::path& path) {
    int width = 0, height = 0, channels = 0;
    // The final 3 makes stb convert to RGB whatever the file holds; `channels` receives the file's
    // own count, which is not needed here.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (pixels == nullptr) return {};
    // The pixels are copied because stb owns its buffer, which has to go back through
    // stbi_image_free.
    Image image{width, height, std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 3)};
    stbi_image_free(pixels);
    return image;
}

bool write_png(const std::filesystem::path& path, const Image& image) {
    if (image.empty()) return false;
    // The temporary file lies beside the target (screen.png.tmp for screen.png), so the rename
    // stays within one directory and a reader never finds a half-written PNG under the final name.
    const std::filesystem::path temporary = path.string() + ".tmp";
    if (stbi_write_png(temporary.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) == 0)
        return false;
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

Image downscale(const Image& source, int width, int height) {
    if (source.empty() || width <= 0 || height <= 0) return {};
    Image out = make(width, height);
    for (int y = 0; y < height; ++y) {
        const int y0 = int(int64_t(y) * source.height / height);
        // Rows y0 to y1 - 1 feed this output row. When shrinking, each end is the next start, so
        // nothing is skipped or counted twice: 5 rows to 2 gives 0-1 and 2-4. When enlarging, both
        // bounds can be equal, and the max keeps one source row, so the count below is never zero.
        // The 64-bit product avoids overflow.
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * source.height / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = int(int64_t(x) * source.width / width);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * source.width / width));
            uint64_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c) sum[c] += source.at(sx, sy)[c];
            const uint64_t count = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            // Adding half the count rounds to the nearest value instead of down: a sum of 1019
            // over 4 pixels gives 1021 / 4 = 255, not 254.
            for (int c = 0; c < 3; ++c) out.at(x, y)[c] = uint8_t((sum[c] + count / 2) / count);
        }
    }
    return out;
}

namespace {

// The BT.601 weights add up to 1, so the result keeps the 0 to 255 range of the channels.
double luma(const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// The mean colour of each block, as doubles.
std::vector<double> block_means(const Image& image, int block) {
    // Rounding up keeps the partial blocks at the right and bottom edges: with blocks of 8, a
    // width of 320 gives 40 columns and 321 gives 41. `block` must be at least 1, which compare
    // sees to.
    const int columns = (image.width + block - 1) / block, rows = (image.height + block - 1) / block;
    std::vector<double> means(size_t(columns) * size_t(rows) * 3, 0.0);
    for (int by = 0; by < rows; ++by) {
        for (int bx = 0; bx < columns; ++bx) {
            double sum[3] = {0, 0, 0};
            int count = 0;
            for (int y = by * block; y < std::min(image.height, (by + 1) * block); ++y)
                for (int x = bx * block; x < std::min(image.width, (bx + 1) * block); ++x, ++count)
                    for (int c = 0; c < 3; ++c) sum[c] += image.at(x, y)[c];
            // Dividing by the pixels really visited gives edge blocks a true mean. Every block
            // starts inside the picture, so the count is at least 1.
            for (int c = 0; c < 3; ++c) means[(size_t(by) * size_t(columns) + size_t(bx)) * 3 + size_t(c)] = sum[c] / count;
        }
    }
    return means;
}

std::string describe(const char* what, const Measures& m) {
    std::ostringstream s;
    s.precision(3);
    s << what << ": brightness " << m.mean_luma << ", spread " << m.luma_spread << ", roughness " << m.roughness
      << ", lit " << m.lit_share;
    return s.str();
}

}  // namespace

Measures measure(const Image& image) {
    Measures m;
    if (image.empty()) return m;
    const size_t pixels = size_t(image.width) * size_t(image.height);
    double sum = 0, squares = 0, steps = 0;
    size_t step_count = 0, lit = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double l = luma(image.at(x, y));
            sum += l;
            squares += l * l;
            if (l > 16) ++lit;
            // Looking only right and down visits each neighbouring pair once. A 320x240 picture
            // has 319 * 240 + 320 * 239 = 153040 such steps.
            if (x + 1 < image.width) steps += std::abs(luma(image.at(x + 1, y)) - l), ++step_count;
            if (y + 1 < image.height) steps += std::abs(luma(image.at(x, y + 1)) - l), ++step_count;
        }
    }
    m.mean_luma = sum / double(pixels);
    // The variance is the mean square minus the squared mean. For a flat picture rounding can push
    // that slightly below zero, and the square root would then be NaN, which fails every
    // comparison made with it.
    m.luma_spread = std::sqrt(std::max(0.0, squares / double(pixels) - m.mean_luma * m.mean_luma));
    m.roughness = step_count == 0 ? 0.0 : steps / double(step_count);
    m.lit_share = double(lit) / double(pixels);
    return m;
}

bool blank(const Image& image) {
    if (image.empty()) return true;
    const Measures m = measure(image);
    // Either sign is enough. A bright flat picture is fully lit but has no spread, while a small
    // bright box on black can have a fair spread but lights few pixels.
    return m.luma_spread < blank_spread || m.lit_share < blank_lit_share;
}

Verdict compare(const Image& capture, const Image& reference, const Tolerance& tolerance) {
    Verdict v;
    if (capture.empty() || reference.empty()) {
        v.why = "no picture to compare";
        return v;
    }
    // Equal sizes are required before going on, since the block means of both pictures are paired
    // by index below.
    if (capture.width != reference.width || capture.height != reference.height) {
        v.why = "the capture is " + std::to_string(capture.width) + "x" + std::to_string(capture.height) +
                ", the reference " + std::to_string(reference.width) + "x" + std::to_string(reference.height);
        return v;
    }
    v.capture = measure(capture);
    v.reference = measure(reference);
    const int block = std::max(1, tolerance.block);
    const std::vector<double> a = block_means(capture, block), b = block_means(reference, block);
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i) total += std::abs(a[i] - b[i]);
    v.mean_difference = total / double(a.size());

    std::ostringstream why;
    why.precision(3);
    const Measures &c = v.capture, &r = v.reference;
    // A reference that is itself nearly flat cannot demand spread, so this check applies only from
    // blank_spread upwards.
    if (r.luma_spread >= blank_spread && c.luma_spread < tolerance.spread_share * r.luma_spread) {
        why << "the capture is blank or flat where the reference is not; ";
    }
    if (c.mean_luma < tolerance.brightness_share * r.mean_luma) {
        why << "the capture is far darker than the reference; ";
    }
    // With the default tolerance a reference roughness of 10 allows up to 2 * 10 + 4 = 24. The
    // lower limit further down is then 0.4 * 10 - 4 = 0, so lost detail can only be reported for
    // references rougher than 10.
    if (c.roughness > tolerance.roughness_above * r.roughness + tolerance.roughness_margin) {
        why << "the capture is far rougher than the reference (noise or scrambled texels); ";
    }
    if (c.roughness < tolerance.roughness_below * r.roughness - tolerance.roughness_margin) {
        why << "the capture has lost the reference's detail; ";
    }
    if (v.mean_difference > tolerance.mean_difference) {
        why << "mean difference " << v.mean_difference << " per channel exceeds " << tolerance.mean_difference << "; ";
    }
    // An empty stream means that no check complained. This has to be read before the measures are
    // appended, as those are written for a match too.
    v.matches = why.tellp() == 0;
    why << "mean difference " << v.mean_difference << "; " << describe("capture", c) << "; "
        << describe("reference", r);
    v.why = why.str();
    return v;
}

std::string program_window() {
    FILE* tree = popen("xwininfo -root -tree 2>/dev/null", "r");
    if (tree == nullptr) return {};
    std::string found;
    char line[1024];
    while (std::fgets(line, sizeof line, tree) != nullptr) {
        const std::string text = line;
        // The searched text is 11 characters long: a space, the opening quote and the name. So
        // title + 11 is the character just after the name.
        const size_t id = text.find("0x"), title = text.find(" \"Stackfall");
        if (id == std::string::npos || title == std::string::npos || title < id) continue;
        const char after = text.size() > title + 11 ? text[title + 11] : '\0';
        // A closing quote means the name stands alone, a space that more follows it; a longer word
        // starting with the same letters is passed over.
        if (after != '"' && after != ' ') continue;
        // The first match wins, but the loop reads on to the end so that the command can finish
        // its output before pclose waits for it.
        if (found.empty()) found = text.substr(id, text.find(' ', id) - id);
    }
    pclose(tree);
    return found;
}

Image capture_window(const std::string& window, const std::filesystem::path& scratch, std::string& error) {
    error.clear();
    if (window.empty()) {
        error = "no window titled Stackfall on the display";
        return {};
    }
    const std::filesystem::path log = scratch.string() + ".log";
    const std::string command = "import -silent -window " + window + " -depth 8 'ppm:" + scratch.string() + "' > '" +
                                log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    Image picture = read_ppm(scratch);
    // Both tests count: a failed command may leave a readable picture from an earlier run in the
    // scratch file, and a zero status does not prove that a whole picture was written.
    if (status != 0 || picture.empty()) {
        std::ifstream in(log);
        const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        error = "import of window " + window + " failed: " + said.substr(0, 400);
        return {};
    }
    return picture;
}

bool updating_references() {
    const char* update = std::getenv("SKF_UPDATE_REFERENCES");
    // Only the exact value 1 switches it on; "0", "true" or an empty value leave the references
    // alone.
    return update != nullptr && std::strcmp(update, "1") == 0;
}

std::string check_screen(const std::string& screen, const Image& capture, const std::filesystem::path& artifacts,
                         const std::filesystem::path& references, bool update) {
    if (capture.empty()) return screen + ": no capture";
    const Image small = downscale(capture, compared_width, compared_height);
    std::error_code ignored;
    // An error here needs no handling of its own, because the writes below then fail and are
    // reported.
    std::filesystem::create_directories(artifacts, ignored);
    const std::filesystem::path kept = artifacts / (screen + ".png"), compared = artifacts / (screen + ".compared.png");
    // Both pictures are stored before any verdict, so a failing screen can still be looked at.
    if (!write_png(kept, capture) || !write_png(compared, small)) return screen + ": could not keep the capture in " + artifacts.string();
    const std::filesystem::path reference = references / (screen + ".png");
    if (update) {
        // The shrunk picture is judged, as that is what would be stored. An accepted one replaces
        // an existing reference.
        if (blank(small)) {
            const Measures m = measure(small);
            std::ostringstream why;
            why << screen << ": the capture is blank (spread " << m.luma_spread << ", lit " << m.lit_share
                << "); no reference written. It is kept as " << kept.string();
            return why.str();
        }
        std::filesystem::create_directories(references, ignored);
        if (!write_png(reference, small)) return screen + ": could not write " + reference.string();
        std::printf("[ references ] wrote %s from the capture %s\n", reference.c_str(), kept.c_str());
        return {};
    }
    if (!std::filesystem::exists(reference)) {
        return screen + ": no reference image " + reference.string() +
               "; run the test once with SKF_UPDATE_REFERENCES=1 to write it from the capture (" + kept.string() +
               "), look at it, and commit it";
    }
    const Image expected = read_png(reference);
    if (expected.empty()) return screen + ": the reference " + reference.string() + " cannot be read";
    const Verdict v = compare(small, expected);
    if (v.matches) return {};
    return screen + " differs from " + reference.string() + ": " + v.why + "\n  the capture is kept as " + kept.string();
}

}  // namespace screen_image
