// Run-time shader compilation: HLSL text to SPIR-V for whole-shader profiles,
// through glslang's HLSL front end. DXIL libraries and linking have no
// counterpart here.
#pragma once

#include "render/render_types.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vidra {

// A compiled shader's bytes, owned by the caller.
struct ShaderCompilerBlob {
    std::vector<uint8_t> bytes;
    const void* data() const { return bytes.data(); }
    uint64_t size() const { return bytes.size(); }
};

class ShaderCompiler {
public:
    ShaderCompiler();
    ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    // Raises std::runtime_error "Shader compilation error: ..." when the text
    // does not compile or the profile has no SPIR-V counterpart; on success
    // `out` holds the module.
    void compile(const std::string& text, const std::wstring& entry, const std::wstring& profile,
                 RenderShaderFormat format, std::unique_ptr<ShaderCompilerBlob>& out);
    // Always raises: DXIL libraries cannot be linked into SPIR-V.
    void link(const std::wstring& entry, const std::wstring& profile, const ShaderCompilerBlob* const libraries[],
              const wchar_t* const libraryNames[], uint32_t count, std::unique_ptr<ShaderCompilerBlob>& out);

private:
    // One compile at a time: the workers share this compiler.
    std::mutex compileMutex;
};

} // namespace Vidra
