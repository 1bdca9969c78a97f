// printf-style formatting into a string: measured first, then written in place.

#include "gbi/format_string.hpp"

#include <cstdarg>
#include <cstdio>

namespace Vidra {

void formatString(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measureArgs;
    va_copy(measureArgs, args);
    const int length = std::vsnprintf(nullptr, 0, format, measureArgs);
    va_end(measureArgs);
    if (length <= 0) {
        text.clear();
        va_end(args);
        return;
    }
    text.resize(size_t(length));
    // The terminator lands on text's own terminating character, which the string keeps.
    std::vsnprintf(text.data(), size_t(length) + 1, format, args);
    va_end(args);
}

}  // namespace Vidra
