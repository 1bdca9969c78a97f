/* The soft-spot intensity map as the console's CPU evaluates it: built
   freestanding for MIPS (o32, hard float) and run under qemu, it prints the
   16 x 16 bytes for each peak K, one row of hex bytes a line, that the
   rectangle library's tests compare the game's map with. */

#include "freestanding.h"

static char out[8192];
static u32 used;

static void put_char(char c) { if (used < sizeof out) out[used++] = c; }
static void put_byte(u32 v) {
    put_char("0123456789ABCDEF"[(v >> 4) & 0xF]);
    put_char("0123456789ABCDEF"[v & 0xF]);
}

/* volatile: read at run time, so nothing is folded at compile time. */
static const volatile double peaks[] = {255.0, 200.75, 127.5};
static volatile float sixteen = 16.0f;

void __start(void) {
    for (u32 k = 0; k < sizeof peaks / sizeof peaks[0]; ++k) {
        double peak = peaks[k];
        for (int r = 0; r < 16; ++r) {
            float v = (float)(-16 + 2 * r) / sixteen;
            for (int c = 0; c < 16; ++c) {
                float u = (float)(-16 + 2 * c) / sixteen;
                volatile float q = u * u + v * v;
                volatile float f = (float)(1.0 - (double)q);
                if (f < 0.0f) f = 0.0f;
                put_byte((u32)(int)((double)f * peak) & 0xFF);
            }
            put_char('\n');
        }
    }
    sys_call3(sys_write, 1, (long)out, (long)used);
    sys_call3(sys_exit, 0, 0, 0);
    for (;;) {}
}
