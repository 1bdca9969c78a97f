/*
 * Reports errors on stderr and, when a callback is registered, through that callback too, and ends
 * the process with a status; fatal_message does both in turn.
 */
#include "hostos/errors.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace hostos {

namespace {
std::atomic<void (*)(const char*)> g_message_box{nullptr};
}

void set_error_callbacks(const ErrorHandlingCallbacks& callbacks) { g_message_box.store(callbacks.message_box); }

void message_box(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    if (auto cb = g_message_box.load()) cb(text);
}

void quick_exit(const char* source_file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, source_file,
                 line);
    // std::quick_exit runs no static destructors and does not promise to flush stdio, so buffered
    // text could be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}

void fatal_message(const char* text, const char* source_file, int line, const char* function) {
    message_box(text);
    quick_exit(source_file, line, function, 1);
}

}  // namespace hostos
