// The reference digest tool behind the synthetic microcode segments.

#include "interpreter_fixture.hpp"

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "support/scratch_dir.hpp"

namespace vidra_test {

// Gets a reference digest from the xxhsum command line tool: the bytes go to a scratch file, and
// the 16 hex digits after the last "= " of its output line are parsed as a number. If the tool
// cannot be started or prints something else, the running test is marked as failed and 0 comes
// back.
uint64_t xxhsumPrefix(const uint8_t* bytes, size_t size) {
    test_support::ScratchDir dir;
    const std::filesystem::path file = dir.path() / "segment.bin";
    {
        // The inner scope closes the stream, which flushes the bytes to the file before xxhsum
        // opens it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    }
    const std::string command = "xxhsum -H3 '" + file.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "xxhsum could not be started";
        return 0;
    }
    char line[512] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    // "XXH3 (path) = 0123456789abcdef"
    const std::string text = read ? std::string(line) : std::string();
    const size_t equals = text.rfind("= ");
    if (equals == std::string::npos) {
        ADD_FAILURE() << "unexpected xxhsum output: " << text;
        return 0;
    }
    return std::stoull(text.substr(equals + 2, 16), nullptr, 16);
}

}  // namespace vidra_test
