# Every built-in shader module: one vidra_shader() line per module, the
# variants of one source told apart by their defines.
vidra_shader(NAME fullscreen_vs SOURCE fullscreen.vert)
vidra_shader(NAME texture_decode_cs SOURCE texture_decode.comp)
