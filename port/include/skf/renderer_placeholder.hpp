#pragma once
// Placeholder until the renderer exists: a renderer context that comes up at
// once and draws nothing, so the runtime's Gfx, SP Task and VI Threads run
// headless.

#include <cstdint>
#include <memory>

#include "hostos/renderer.hpp"

namespace skf {

std::unique_ptr<hostos::renderer::RendererContext> create_placeholder_renderer_context(uint8_t* rdram,
                                                                                       hostos::WindowHandle window,
                                                                                       bool developer_mode);

}  // namespace skf
