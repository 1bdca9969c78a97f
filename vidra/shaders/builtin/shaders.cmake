# Every built-in shader module: one vidra_shader() line per module, the
# variants of one source told apart by their defines.
vidra_shader(NAME fullscreen_vs SOURCE fullscreen.vert)

# The raster shaders, from one source: the uber shaders read the five
# RenderParams words per draw; the specialisable ones take them as
# specialization constants 0-4 (table slots 0, 1, 2, 3, 8, 9).
vidra_shader(NAME raster_uber_vs SOURCE raster.glsl STAGE vert DEFINES RASTER_VS UBER SSA)
vidra_shader(NAME raster_uber_ps SOURCE raster.glsl STAGE frag DEFINES RASTER_PS UBER SSA)
vidra_shader(NAME raster_uber_ms_ps SOURCE raster.glsl STAGE frag DEFINES RASTER_PS UBER MULTISAMPLE SSA)
vidra_shader(NAME raster_vs SOURCE raster.glsl STAGE vert DEFINES RASTER_VS SPECIALIZABLE SSA)
vidra_shader(NAME raster_flat_vs SOURCE raster.glsl STAGE vert DEFINES RASTER_VS FLAT_COLOR SPECIALIZABLE SSA)
vidra_shader(NAME raster_ps SOURCE raster.glsl STAGE frag DEFINES RASTER_PS SPECIALIZABLE SSA)
vidra_shader(NAME raster_ms_ps SOURCE raster.glsl STAGE frag DEFINES RASTER_PS MULTISAMPLE SPECIALIZABLE SSA)
vidra_shader(NAME raster_flat_ps SOURCE raster.glsl STAGE frag DEFINES RASTER_PS FLAT_COLOR SPECIALIZABLE SSA)
vidra_shader(NAME raster_flat_ms_ps SOURCE raster.glsl STAGE frag DEFINES RASTER_PS FLAT_COLOR MULTISAMPLE
             SPECIALIZABLE SSA)
vidra_shader(NAME post_blend_add_ps SOURCE post_blend.frag)
vidra_shader(NAME post_blend_subtract_ps SOURCE post_blend.frag DEFINES POST_BLEND_SUBTRACT)
vidra_shader(NAME post_blend_subtract_negative_ps SOURCE post_blend.frag DEFINES POST_BLEND_SUBTRACT
             POST_BLEND_NEGATIVE)
