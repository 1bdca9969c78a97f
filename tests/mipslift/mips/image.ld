/* A fixture's code and read-only data as one KSEG0 image for the recompiler. */

SECTIONS {
  . = 0x80100000;
  .image : { *(.text*) *(.rodata*) *(.data*) *(.sdata*) *(.bss*) *(.sbss*) *(COMMON) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.note*) *(.gnu.attributes) *(.mdebug*) }
}
