#pragma once
// Vidra::formatString: printf-style formatting into a std::string, for the
// warnings the display-list side records.

#include <string>

namespace Vidra {

// text receives exactly the formatted characters; on a formatting error it is left empty.
void formatString(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace Vidra
