// libdbus keeps a buffer for the session-bus address it finds through the X
// display; SDL cannot release it. Keep the sanitizer's leak check on ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
