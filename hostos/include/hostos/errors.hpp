#pragma once
// Player-visible errors and the immediate exit.

#include "hostos/callbacks.hpp"

namespace hostos {

// Stores the port's message-box callback.
void set_error_callbacks(const ErrorHandlingCallbacks& callbacks);

// Prints "<text>\n" to stderr, then shows it through the port's callback when
// one is registered. Returns; does not end the process. Any thread.
void message_box(const char* text);

// Prints the exit line naming status, function, file and line to stderr and
// ends the process at once with that status (no static destructors run).
[[noreturn]] void quick_exit(const char* source_file, int line, const char* function, int status);

// message_box(text) followed by quick_exit(file, line, function, 1).
[[noreturn]] void fatal_message(const char* text, const char* source_file, int line, const char* function);

}  // namespace hostos
