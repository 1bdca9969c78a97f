// The renderer's built-in SPIR-V modules, compiled from vidra/shaders/builtin
// at build time and embedded in the library.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace Vidra {

struct BuiltinShader {
    const char* name;
    const char* entryPoint;
    const uint32_t* words;
    size_t wordCount;
    // Taken by the run-time specializer (checked by its parser at build time).
    bool specializable;

    std::span<const uint32_t> code() const { return {words, wordCount}; }
};

std::span<const BuiltinShader> builtinShaders();
// The module of that name, or nullptr.
const BuiltinShader* findBuiltinShader(std::string_view name);

} // namespace Vidra
