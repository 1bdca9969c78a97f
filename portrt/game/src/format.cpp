// The game's printf family: format_to_buffer over format_core, the field
// formatter and the integer and float converters. The members call each
// other natively; each is also a guest function at its own address.

#include "game/format.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/kit.hpp"

namespace game {

namespace {
namespace data = format_data;

// Padding zeros and spaces are held as counts in the field record, not as characters, so the
// needed size does not grow with width or precision.
constexpr uint32_t text_buffer_size = 64;  // prefix and converted characters
// Three groups need 1 + 24 = 25 bytes; convert_float's limit of 19 wanted digits keeps it to
// three.
constexpr uint32_t digit_buffer_size = 32;  // '0' and up to three groups of eight digits
constexpr int32_t max_growing_number = 999;  // width and precision stop growing at this value

bool is_g(uint8_t c) { return c == 'g' || c == 'G'; }

// Guest strchr that also matches the terminator: address or 0.
uint32_t find_char(const uint8_t* rdram, uint32_t s, uint8_t c) {
    for (;; ++s) {
        const uint8_t b = read_u8(rdram, s);
        if (b == c) return s;
        if (b == 0) return 0;
    }
}

void copy_guest(uint8_t* rdram, uint32_t dst, uint32_t src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) write_u8(rdram, dst + i, read_u8(rdram, src + i));
}

// The variable-argument cursor: a guest word holding the address of the next argument.
uint32_t fetch_word(uint8_t* rdram, uint32_t cell) {
    // Rounds the cursor up to a word boundary, then steps past the word: 0x80001001 reads at
    // 0x80001004 and leaves 0x80001008. The new cursor is stored before the read, so the next
    // fetch carries on from there.
    const uint32_t p = ((read_u32(rdram, cell) + 3) & ~3u) + 4;
    write_u32(rdram, cell, p);
    return read_u32(rdram, p - 4);
}

uint64_t fetch_dword(uint8_t* rdram, uint32_t cell) {
    // A doubleword is aligned to 8, which can skip a padding word: 0x80001004 reads at 0x80001008
    // and leaves 0x80001010.
    const uint32_t p = ((read_u32(rdram, cell) + 7) & ~7u) + 8;
    write_u32(rdram, cell, p);
    return portrt::read_u64(rdram, p - 8);
}

// Assembles the value bytewise, most significant byte first, so the address needs no alignment.
uint64_t read_bytes_be64(const uint8_t* rdram, uint32_t a) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < 8; ++i) v = (v << 8) | read_u8(rdram, a + i);
    return v;
}

// The cursor's two low bits select where a double lies. With bit 0 set it is read 23 bytes below
// the old cursor, with only bit 1 set 38 bytes below; otherwise it is an ordinary aligned
// doubleword. From 0x80001001 the read is at 0x80000FEA and the cursor becomes 0x80001008, whose
// clear low bits send the next double down the ordinary path.
uint64_t fetch_double_bits(uint8_t* rdram, uint32_t cell) {
    uint32_t p = read_u32(rdram, cell);
    if (p & 1) {
        p += 7;
        write_u32(rdram, cell, p);
        return read_bytes_be64(rdram, p - 30);
    }
    if (p & 2) {
        p += 10;
        write_u32(rdram, cell, p);
        return read_bytes_be64(rdram, p - 48);
    }
    return fetch_dword(rdram, cell);
}

// ---- integers -----------------------------------------------------------------

void convert_integer(uint8_t* rdram, FormatField f, uint8_t conv) {
    const uint32_t digits = conv == 'X' ? data::digits_upper : data::digits;
    const uint64_t base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    uint64_t v = f.value();
    // The sign is already in the prefix. Negating as unsigned keeps the most negative value right,
    // as its magnitude 2^63 fits in 64 unsigned bits.
    if ((conv == 'd' || conv == 'i') && static_cast<int64_t>(v) < 0) v = 0 - v;

    constexpr int room = 24;
    // Digits are produced lowest first, so they fill this array from its end. The longest case, 64
    // bits in octal, takes 22 of the 24 places.
    uint8_t local[room];
    int n = 0;
    const int32_t precision = f.precision();
    // Zero yields a single '0', except with an explicit precision of 0, which yields no digits.
    if (v != 0 || precision != 0) local[room - ++n] = read_u8(rdram, digits + static_cast<uint32_t>(v % base));
    v /= base;
    // The unsigned division above has already brought v below 2^63, so the signed test cannot
    // mistake a large value for a negative one.
    while (static_cast<int64_t>(v) > 0 && n < room) {
        local[room - ++n] = read_u8(rdram, digits + static_cast<uint32_t>(v % base));
        v /= base;
    }
    for (int i = 0; i < n; ++i) write_u8(rdram, f.text() + i, local[room - n + i]);
    f.set_text_count(n);
    // A precision beyond the digit count becomes leading zeros: 42 with precision 5 gets three.
    if (n < precision) f.set_zeros1(precision - n);
    const int32_t flags = f.flags();
    // The zero flag counts only without a precision and without left alignment. -42 in width 5 has
    // one prefix and two digit characters, so two zeros go between them: -0042.
    if (precision < 0 && (flags & format_flag::zero) && !(flags & format_flag::left)) {
        const int32_t k = f.width() - f.prefix_count() - f.zeros1() - n;
        if (k > 0) f.set_zeros1(f.zeros1() + k);
    }
}

// ---- floats -------------------------------------------------------------------

void layout_float(uint8_t* rdram, FormatField f, uint8_t conv, uint32_t digits, int32_t nsig, int32_t x) {
    // With no significant digit left, as for zero or a value too small for the precision, one
    // digit from zero_digits stands in, while x stays as passed.
    if (nsig <= 0) {
        digits = data::zero_digits;
        nsig = 1;
    }
    const int32_t flags = f.flags();
    const bool alt = (flags & format_flag::alt) != 0;
    int32_t precision = f.precision();
    const uint32_t text = f.text();
    int32_t tc = f.text_count();
    // Characters go out as text, zeros2, tail, zeros3. The tail is stored directly behind the text
    // but printed after zeros2, so text_count must end exactly where the tail begins.
    auto put = [&](uint8_t c) { write_u8(rdram, text + tc++, c); };
    auto put_digits = [&](uint32_t from, int32_t n) {
        copy_guest(rdram, text + tc, from, n);
        tc += n;
    };

    // The g conversions use fixed notation for exponents from -4 up to, but not including, the
    // precision, and exponent notation otherwise.
    if (conv == 'f' || (is_g(conv) && x >= -4 && x < precision)) {
        if (is_g(conv)) {
            // For g the precision counts significant digits and is turned here into digits after
            // the point: 1234.5 with precision 6 has nsig 5 and x = 3, so 5 - 4 = 1 decimal
            // remains.
            if (!alt && nsig < precision) precision = nsig;
            precision = std::max(precision - (x + 1), 0);
        }
        const int32_t m = x + 1;  // integer digits
        if (m > 0 && m <= nsig) {
            put_digits(digits, m);
            nsig -= m;
            if (precision > 0 || alt) put('.');
            const int32_t c = std::min(nsig, precision);
            put_digits(digits + m, c);
            f.set_zeros2(precision - c);
        } else if (m > nsig) {
            // The point lies beyond the stored digits. 1200 with two decimals arrives as digits 12
            // and x = 3: text 12, two zeros, the point as tail, two more zeros, giving 1200.00.
            put_digits(digits, nsig);
            f.set_zeros2(m - nsig);
            if (precision > 0 || alt) {
                write_u8(rdram, text + tc, '.');
                f.set_tail_count(1);
            }
            f.set_zeros3(precision);
        } else {
            put('0');
            if (precision > 0 || alt) put('.');
            // Below one, zeros separate the point from the first digit. 0.05 with three decimals
            // has x = -2, so m = -1: text "0.", one zero, tail 5, and one closing zero, giving
            // 0.050.
            const int32_t z = std::min(-m, precision);
            f.set_zeros2(z);
            const int32_t r = precision - z;
            const int32_t t = std::min(nsig, r);
            copy_guest(rdram, text + tc, digits, t);
            f.set_tail_count(t);
            f.set_zeros3(r - t);
        }
    } else {
        uint8_t letter = conv;
        if (is_g(conv)) {
            precision = std::max(std::min(precision, nsig) - 1, 0);
            letter = conv == 'g' ? 'e' : 'E';
        }
        put(read_u8(rdram, digits));
        if (precision > 0 || alt) put('.');
        if (precision > 0) {
            const int32_t c = std::min(nsig - 1, precision);
            put_digits(digits + 1, c);
            // Missing mantissa digits are zeros between the text and the exponent, which is the
            // tail: 1.5 with precision 3 is text 1.5, two zeros, then e+00.
            f.set_zeros2(precision - c);
        }
        uint32_t tail = text + tc;
        auto tail_put = [&](uint8_t c) { write_u8(rdram, tail++, c); };
        tail_put(letter);
        if (x < 0) {
            tail_put('-');
            x = -x;
        } else {
            tail_put('+');
        }
        // The exponent has at least two digits, and the third and fourth appear only when needed:
        // 5 prints as 05, 123 as 123.
        if (x >= 100) {
            if (x >= 1000) tail_put(static_cast<uint8_t>('0' + x / 1000));
            tail_put(static_cast<uint8_t>('0' + x / 100 % 10));
        }
        tail_put(static_cast<uint8_t>('0' + x % 100 / 10));
        tail_put(static_cast<uint8_t>('0' + x % 10));
        f.set_tail_count(static_cast<int32_t>(tail - (text + tc)));
    }
    f.set_text_count(tc);
    f.set_precision(precision);

    if ((flags & format_flag::zero) && !(flags & format_flag::left)) {
        // The other parts must be final by now, since these zeros fill what they leave of the
        // width. -1.5 with two decimals in width 8 uses 1 + 3 + 1 = 5, so three zeros follow the
        // sign: -0001.50.
        const int32_t used = f.prefix_count() + tc + f.zeros2() + f.tail_count() + f.zeros3();
        if (f.width() > used) f.set_zeros1(f.width() - used);
    }
}

// The guest's trunc.w.d: out-of-range values give 0x80000000 instead of a host trap.
int32_t truncate_to_word(double w) {
    // The negated range test also catches a NaN, for which both comparisons are false.
    if (!(w > -2147483649.0 && w < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(w);
}

// Reduces the double to decimal digits and a decimal exponent and leaves their placing to
// layout_float. The value is scaled by a power of ten, cut into groups of eight digits, stripped
// of leading zeros and rounded in decimal. The sign is not handled here: convert_field has put it
// in the prefix.
void convert_float(uint8_t* rdram, portrt::RegisterContext* ctx, FormatField f, uint8_t conv) {
    int32_t precision = f.precision();
    if (precision < 0) {
        precision = 6;
    } else if (precision == 0 && is_g(conv)) {
        precision = 1;
    }
    f.set_precision(precision);

    const uint64_t bits = f.value();
    const uint32_t e = static_cast<uint32_t>(bits >> 48) & 0x7FF0;
    if (e == 0x7FF0) {
        const bool infinite = (bits & 0x000FFFFFFFFFFFFFULL) == 0;
        copy_guest(rdram, f.text(), infinite ? data::inf_text : data::nan_text, 3);
        f.set_text_count(3);
        // Returning before the layout keeps the zero flag from padding these texts with zeros.
        return;
    }

    GuestFrame frame(ctx, digit_buffer_size);
    const uint32_t buffer = frame.addr();
    // This leading '0' is the place a rounding carry moves into when every kept digit is 9.
    write_u8(rdram, buffer, '0');
    // An exponent field of zero covers zero and the denormals, which are all laid out as zero.
    if (e == 0) {
        layout_float(rdram, f, conv, buffer + 1, 0, 0);
        return;
    }

    double w;
    std::memcpy(&w, &bits, 8);
    w = std::fabs(w);
    const int32_t b = static_cast<int32_t>(e >> 4) - 0x3FE;
    // Estimates the decimal exponent from the binary one, 30103 / 100000 standing for log10(2),
    // less 4 to keep several integer digits. For 1.0, b is 1 and d is -4, so the value is scaled
    // to 10000.
    int32_t d = b * 30103 / 100000 - 4;
    if (d < 0) {
        // Rounds the power up to a multiple of four; each set bit i then multiplies by table entry
        // i. For d = -4 this is 7 & ~3 = 4.
        const int32_t n = (3 - d) & ~3;
        for (int i = 0; i < 9; ++i) {
            if (n & (1 << i)) w *= portrt::read_f64(rdram, data::powers_of_ten + 8 * i);
        }
        d = -n;
    } else if (d > 0) {
        d &= ~3;
        double factor = 1.0;
        for (int i = 0; i < 9; ++i) {
            if (d & (1 << i)) factor *= portrt::read_f64(rdram, data::powers_of_ten + 8 * i);
        }
        w /= factor;
    }

    // Counts the digits worth producing; each pass of the loop takes off eight, so the limit 19
    // allows three passes (19, 11, 3). For f it can be zero or less, when the value lies far below
    // the last decimal; no digits are then made and zero is printed.
    int32_t g = std::min(precision + (conv == 'f' ? d + 10 : 6), 19);
    int32_t n = 0;
    const double group_factor = portrt::read_f64(rdram, data::group_factor);
    while (g > 0 && w > 0) {
        int32_t k = truncate_to_word(w);
        g -= 8;
        // The fraction becomes the next group's integer part; it is scaled only if another group
        // is wanted.
        if (g > 0) w = (w - k) * group_factor;
        for (int j = 7; j >= 0; --j) {  // eight digits, leading zeros included
            write_u8(rdram, buffer + 1 + n + j, static_cast<uint8_t>('0' + k % 10));
            k /= 10;
        }
        n += 8;
    }

    uint32_t p = buffer + 1;
    // The first digit of the first group stands for 10^(d + 7); every leading zero skipped lowers
    // x by one. 1.0, scaled to 00010000 with d = -4, starts at 3 and ends at 0.
    int32_t x = d + 7;
    while (n > 0 && read_u8(rdram, p) == '0') {
        ++p;
        --n;
        --x;
    }

    // Digits to keep: for f the decimals plus the integer digits, for e one more than the
    // precision, for g the precision itself.
    int32_t nsig = precision + (conv == 'f' ? x + 1 : (conv == 'e' || conv == 'E') ? 1 : 0);
    if (n < nsig) nsig = n;
    if (nsig > 0) {
        // Rounding up turns trailing nines into a carry, so they are dropped; otherwise trailing
        // zeros are dropped, and the layout restores them as counts.
        const uint8_t drop = (nsig < n && read_u8(rdram, p + nsig) >= '5') ? '9' : '0';
        int32_t i = nsig - 1;
        while (i >= 0 && read_u8(rdram, p + i) == drop) {
            --nsig;
            --i;
        }
        if (drop == '9') {
            // Digits 9996 kept to three round up and drop all three nines, so i is -1 and the zero
            // before p becomes 1. p then moves back to it, nsig becomes 1 and x rises by one:
            // 9.996 prints as 10.00.
            write_u8(rdram, p + i, static_cast<uint8_t>(read_u8(rdram, p + i) + 1));
            if (i < 0) {
                --p;
                ++nsig;
                ++x;
            }
        }
    }
    layout_float(rdram, f, conv, p, nsig, x);
}

// ---- one conversion -----------------------------------------------------------

void convert_field(uint8_t* rdram, portrt::RegisterContext* ctx, FormatField f, uint8_t conv, uint32_t cell,
                   uint32_t buffer) {
    // One record serves every conversion of a format, so the counts left by the one before must be
    // cleared first.
    f.set_prefix_count(0);
    f.set_zeros1(0);
    f.set_text_count(0);
    f.set_zeros2(0);
    f.set_tail_count(0);
    f.set_zeros3(0);
    const int32_t flags = f.flags();
    const uint8_t q = f.qualifier();
    auto prefix = [&](uint8_t c) {
        write_u8(rdram, buffer + f.prefix_count(), c);
        f.set_prefix_count(f.prefix_count() + 1);
    };
    auto sign_prefix = [&](bool negative) {
        if (negative) {
            prefix('-');
        } else if (flags & format_flag::plus) {
            prefix('+');
        } else if (flags & format_flag::space) {
            prefix(' ');
        }
    };
    // The digits are written right behind the prefix, so this must run after the last prefix
    // character is added.
    auto text_after_prefix = [&] { f.set_text(buffer + f.prefix_count()); };

    switch (conv) {
        case 'd':
        case 'i': {
            int64_t v = q == 'L' ? static_cast<int64_t>(fetch_dword(rdram, cell))
                                 : static_cast<int32_t>(fetch_word(rdram, cell));
            // Keeps the low 16 bits as signed: 70000 prints as 4464.
            if (q == 'h') v = static_cast<int16_t>(v);
            f.set_value(static_cast<uint64_t>(v));
            sign_prefix(v < 0);
            text_after_prefix();
            convert_integer(rdram, f, conv);
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            uint64_t v;
            if (q == 'L') {
                v = fetch_dword(rdram, cell);
            } else {
                const uint32_t w = fetch_word(rdram, cell);
                v = q == 'h' ? (w & 0xFFFF) : q == 'l' ? portrt::sign_extend32(w) : w;
            }
            f.set_value(v);
            if (flags & format_flag::alt) {
                prefix('0');
                if (conv == 'x' || conv == 'X') prefix(conv);
            }
            text_after_prefix();
            convert_integer(rdram, f, conv);
            break;
        }
        case 'c':
            // The character travels as a prefix with a count of one, so a zero character is output
            // as well.
            prefix(static_cast<uint8_t>(fetch_word(rdram, cell)));
            break;
        case 's': {
            const uint32_t s = fetch_word(rdram, cell);
            // The string is output from where it lies, without a copy into the buffer.
            f.set_text(s);
            // The length scan is bounded by the distance to 0xA0000000: a string at 0x9FFFFFF0 is
            // scanned for at most 16 bytes.
            auto n = static_cast<int32_t>(portrt::guest_strlen(rdram, s, 0xA0000000u - std::min(s, 0xA0000000u)));
            const int32_t precision = f.precision();
            if (precision >= 0 && precision < n) n = precision;
            f.set_text_count(n);
            break;
        }
        case 'p':
            f.set_value(portrt::sign_extend32(fetch_word(rdram, cell)));
            text_after_prefix();
            convert_integer(rdram, f, 'x');
            break;
        case 'n': {
            const uint32_t a = fetch_word(rdram, cell);
            // Stores the characters output before this field and prints nothing itself, as all
            // counts remain zero.
            const int32_t count = f.output_count();
            if (q == 'h') {
                portrt::write_u16(rdram, a, static_cast<uint16_t>(count));
            } else if (q == 'L') {
                write_u32(rdram, a, 0);
                write_u32(rdram, a + 4, static_cast<uint32_t>(count));
            } else {
                write_u32(rdram, a, static_cast<uint32_t>(count));
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            const uint64_t bits = fetch_double_bits(rdram, cell);
            f.set_value(bits);
            // The sign comes from the top bit, not from a comparison, so negative zero gets its
            // '-'.
            sign_prefix((bits >> 63) != 0);
            text_after_prefix();
            convert_float(rdram, ctx, f, conv);
            break;
        }
        default:  // '%' and every character without a conversion of its own
            prefix(conv);
            break;
    }
}

// ---- the core -----------------------------------------------------------------

int32_t run_format(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t output, uint32_t cursor, uint32_t format,
                   uint32_t argp) {
    // The argument pointer cell is format_core's home slot of a3.
    const uint32_t cell = static_cast<uint32_t>(ctx->gpr[portrt::reg::sp]) + 0xC;
    // run_format and convert_field both fetch through this one cell, so star arguments and values
    // are consumed in format order.
    write_u32(rdram, cell, argp);
    GuestFrame frame(ctx, FormatField::record_size + text_buffer_size);
    const FormatField f{rdram, frame.addr(0)};
    const uint32_t buffer = frame.addr(FormatField::record_size);

    portrt::GuestFunction* out = nullptr;
    int32_t count = 0;
    // Hands n characters at `from` to the output routine; false when it stops.
    auto emit = [&](uint32_t from, int32_t n) {
        // The routine is looked up at the first output, so a format that prints nothing never
        // needs it.
        if (out == nullptr) out = portrt::get_function(output);
        // The routine returns the cursor for its next call; 0 stops the formatting, and the
        // refused characters are not counted.
        cursor = call(rdram, ctx, out, cursor, from, n).v0;
        if (cursor == 0) return false;
        count += n;
        return true;
    };
    auto emit_run = [&](uint32_t run, int32_t n) {
        // Long padding goes out in pieces of at most 32, the most read from a run at once: 70
        // becomes 32, 32 and 6.
        for (; n > 0; n -= 32) {
            if (!emit(run, std::min(n, 32))) return false;
        }
        return true;
    };
    // Width and precision digits: consumed all, counted while below 999.
    auto number = [&](int32_t& v) {
        for (uint8_t c; (c = read_u8(rdram, format)) >= '0' && c <= '9'; ++format) {
            // The limit is tested before the step, so the value can pass it once: 9987 is reached
            // from 998, and further digits are ignored.
            if (v < max_growing_number) v = v * 10 + (c - '0');
        }
    };

    for (;;) {
        const uint32_t run = format;
        uint8_t c;
        while ((c = read_u8(rdram, format)) != 0 && c != '%') ++format;
        if (format != run && !emit(run, static_cast<int32_t>(format - run))) return count;
        if (c == 0) return count;
        ++format;

        // A format that ends inside a conversion ends here; the lookups below
        // would match its terminator and scan on past the end.
        int32_t flags = 0;
        for (uint32_t hit; (c = read_u8(rdram, format)) != 0 && (hit = find_char(rdram, data::flag_chars, c)) != 0;
             ++format) {
            // A flag's position in flag_chars selects its word in flag_bits: the third character
            // uses the word at offset 8.
            flags |= static_cast<int32_t>(read_u32(rdram, data::flag_bits + 4 * (hit - data::flag_chars)));
        }

        int32_t width = 0;
        if (c == '*') {
            width = static_cast<int32_t>(fetch_word(rdram, cell));
            if (width < 0) {
                // A negative star width means left alignment in its magnitude: -8 acts as width 8
                // with the left flag. Negating as unsigned avoids overflow for the lowest value.
                width = static_cast<int32_t>(0u - static_cast<uint32_t>(width));
                flags |= format_flag::left;
            }
            ++format;
        } else {
            number(width);
        }

        // -1 marks a missing precision and must stay distinct from 0, which a bare '.' gives: the
        // converters choose their defaults by it.
        int32_t precision = -1;
        if (read_u8(rdram, format) == '.') {
            ++format;
            if (read_u8(rdram, format) == '*') {
                precision = static_cast<int32_t>(fetch_word(rdram, cell));
                ++format;
            } else {
                precision = 0;
                number(precision);
            }
        }

        uint8_t qualifier = 0;
        c = read_u8(rdram, format);
        if (c == 0) return count;
        if (find_char(rdram, data::qualifiers, c) != 0) {
            qualifier = c;
            ++format;
            if (c == 'l' && read_u8(rdram, format) == 'l') {
                qualifier = 'L';
                ++format;
            }
        }

        const uint8_t conv = read_u8(rdram, format);
        if (conv == 0) return count;
        ++format;

        f.set_flags(flags);
        f.set_width(width);
        f.set_precision(precision);
        f.set_qualifier(qualifier);
        // Must be set before the conversion, as n stores this count.
        f.set_output_count(count);
        convert_field(rdram, ctx, f, conv, cell, buffer);

        const int32_t pc = f.prefix_count(), z1 = f.zeros1(), tc = f.text_count(), z2 = f.zeros2(),
                      tail = f.tail_count(), z3 = f.zeros3();
        const bool left = (f.flags() & format_flag::left) != 0;
        const uint32_t text = f.text();
        // What is left of the width becomes spaces; zero or less means none.
        width -= pc + z1 + tc + z2 + tail + z3;
        // The chain fixes the order of the parts and stops at the first refusal. Empty parts are
        // skipped, since emit would call the output routine even for no characters.
        const bool ok = (left || width <= 0 || emit_run(data::space_run, width)) && (pc <= 0 || emit(buffer, pc)) &&
                        emit_run(data::zero_run, z1) && (tc <= 0 || emit(text, tc)) && emit_run(data::zero_run, z2) &&
                        (tail <= 0 || emit(text + tc, tail)) && emit_run(data::zero_run, z3) &&
                        (!left || width <= 0 || emit_run(data::space_run, width));
        if (!ok) return count;
    }
}

// The guest entry points receive the record's address in different registers, s0 or a0, so the
// register is a parameter.
FormatField field_in(uint8_t* rdram, const portrt::RegisterContext* ctx, int r) {
    return FormatField{rdram, static_cast<uint32_t>(ctx->gpr[r])};
}

}  // namespace

SKF_GAME_FUNCTION(format_to_buffer, 0x800B62D4, 0x5C) {
    const uint32_t buffer = arg_u32(ctx, 0);
    const uint32_t format = arg_u32(ctx, 1);
    // Spill a2 and a3 to the caller's home slots: the values then lie
    // contiguously from sp + 8.
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[portrt::reg::sp]);
    write_u32(rdram, sp + 8, arg_u32(ctx, 2));
    write_u32(rdram, sp + 0xC, arg_u32(ctx, 3));
    // The buffer address is the first cursor, and format_buffer_out moves it along.
    const auto n = static_cast<int32_t>(call(rdram, ctx, format_core, format_buffer_out_vram, buffer, format, sp + 8).v0);
    // The terminator is not part of the returned count: "ab" returns 2 and takes 3 bytes.
    if (n >= 0) write_u8(rdram, buffer + n, 0);
    set_result(ctx, static_cast<uint32_t>(n));
}

SKF_GAME_FUNCTION(format_buffer_out, 0x800B62B0, 0x24) {
    const uint32_t cursor = arg_u32(ctx, 0);
    const int32_t n = arg_s32(ctx, 2);
    copy_guest(rdram, cursor, arg_u32(ctx, 1), n);
    // Returns the address after the copied characters, where the next piece goes. No terminator is
    // written here.
    set_result(ctx, cursor + static_cast<uint32_t>(n));
}

SKF_GAME_FUNCTION(format_core, 0x800BE5D0, 0xCF0) {
    set_result(ctx, static_cast<uint32_t>(
                        run_format(rdram, ctx, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3))));
}

SKF_GAME_FUNCTION(xprintf_text_0000, 0x800BDF60, 0x670) {
    convert_field(rdram, ctx, field_in(rdram, ctx, portrt::reg::s0), static_cast<uint8_t>(arg_u32(ctx, 1)),
                  arg_u32(ctx, 2), arg_u32(ctx, 3));
}

// Expects value, flags, width, precision, prefix count and text address to be set and zeros1
// cleared, as convert_field does before its own call.
SKF_GAME_FUNCTION(format_integer, 0x800C1FA0, 0x2A0) {
    convert_integer(rdram, field_in(rdram, ctx, portrt::reg::a0), static_cast<uint8_t>(arg_u32(ctx, 1)));
}

SKF_GAME_FUNCTION(format_float, 0x800C27B0, 0x950) {
    convert_float(rdram, ctx, field_in(rdram, ctx, portrt::reg::a0), static_cast<uint8_t>(arg_u32(ctx, 1)));
}

SKF_GAME_FUNCTION(format_float_layout, 0x800C2240, 0x570) {
    // The digits' address, nsig and x come in saved registers instead of argument registers; nsig
    // and x are signed 16-bit values, so the upper bits are dropped.
    layout_float(rdram, field_in(rdram, ctx, portrt::reg::s0), static_cast<uint8_t>(ctx->gpr[portrt::reg::s4]),
                 static_cast<uint32_t>(ctx->gpr[portrt::reg::s1]), static_cast<int16_t>(ctx->gpr[portrt::reg::s3]),
                 static_cast<int16_t>(ctx->gpr[portrt::reg::s2]));
}

}  // namespace game
