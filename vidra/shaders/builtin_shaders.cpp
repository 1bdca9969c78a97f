// Lookup over the generated table of built-in shader modules.
#include "shaders/builtin_shaders.hpp"

namespace Vidra {

const BuiltinShader* findBuiltinShader(std::string_view name) {
    for (const BuiltinShader& shader : builtinShaders()) {
        if (name == shader.name) {
            return &shader;
        }
    }
    return nullptr;
}

} // namespace Vidra
