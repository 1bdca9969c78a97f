// UTF-8 to UTF-16 conversion that refuses every invalid sequence.

#include "app/core/paths.hpp"

#include <optional>

namespace win32 {

namespace {

// Utf8ToUtf16 walks the input with one index, which decode moves past every sequence it accepts,
// so the loop ends when the bytes are used up. At the first malformed sequence decode answers none
// and the caller throws, so no partial result is returned.
constexpr const char* InvalidSequence = "Invalid UTF-8 sequence found in input string.";

// Decodes the code point at input[i], advancing i; none for an invalid sequence.
std::optional<char32_t> decode(std::string_view input, size_t& i) {
    const auto byte = [&](size_t k) { return uint8_t(input[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) {
        i += 1;
        return lead;
    }
    size_t length;
    char32_t codePoint;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // i is below the size here, so the subtraction cannot wrap. A sequence cut off by the end of
    // the input stops here, before its missing bytes are read.
    if (input.size() - i < length) {
        return std::nullopt;
    }
    for (size_t k = 1; k < length; k++) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates are
    // refused because UTF-16 needs them for pairs.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    i += length;
    return codePoint;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view input) {
    if (input.empty()) {
        return {};
    }
    if (input.size() > 0x7FFFFFFF) {
        throw std::overflow_error("Input string too long: size_t-length doesn't fit into int.");
    }
    std::u16string result;
    result.reserve(input.size());
    for (size_t i = 0; i < input.size();) {
        const std::optional<char32_t> codePoint = decode(input, i);
        if (!codePoint) {
            throw Utf8ConversionException(InvalidSequence, ErrorNoUnicodeTranslation);
        }
        // U+1F600 leaves v = 0xF600, which gives the pair 0xD83D, 0xDE00.
        if (*codePoint >= 0x10000) {
            const char32_t v = *codePoint - 0x10000;
            result.push_back(char16_t(0xD800 + (v >> 10)));
            result.push_back(char16_t(0xDC00 + (v & 0x3FF)));
        } else {
            result.push_back(char16_t(*codePoint));
        }
    }
    return result;
}

}  // namespace win32
