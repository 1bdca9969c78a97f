#pragma once
// Records the State holds for the presets, the draw-call library editor, the
// free camera and the debugger. Their behaviour lives with the presets and
// the inspector.

#include "framebuffers/framebuffers.hpp"
#include "gbi/draw_records.hpp"
#include "gbi/vi.hpp"
#include "inspector_debug/debugger.hpp"
#include "presets/draw_call_presets.hpp"
#include "presets/material_presets.hpp"
#include "textures/texture_tracker.hpp"
