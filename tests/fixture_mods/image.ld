/* Code, read-only data and data in one section at image_vram (given with
   --defsym), so a mod or game image is one block of bytes. */
SECTIONS {
  . = image_vram;
  .image : { *(.text*) *(.rodata*) *(.data*) *(.sdata*) *(.bss*) *(.sbss*) *(COMMON) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.note*) *(.mdebug*) }
}
