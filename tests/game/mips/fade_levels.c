/* The fade arithmetic as the console's CPU evaluates it: built freestanding
   for MIPS (o32, hard float) and run under qemu, it prints the reference
   level sequence that the fade tests compare the game's fades with. */

#include "freestanding.h"

static char out[65536];
static u32 used;

static void put_char(char c) { if (used < sizeof out) out[used++] = c; }
static void put_text(const char* s) { while (*s) put_char(*s++); }
static void put_hex(u32 v) {
    for (int shift = 28; shift >= 0; shift -= 4) put_char("0123456789ABCDEF"[(v >> shift) & 0xF]);
}
static void put_int(int v) {
    char digits[12];
    int n = 0;
    if (v < 0) { put_char('-'); v = -v; }
    do { digits[n++] = (char)('0' + v % 10); v /= 10; } while (v != 0);
    while (n > 0) put_char(digits[--n]);
}
static u32 bits_of(float f) {
    union { float f; u32 u; } b;
    b.f = f;
    return b.u;
}

struct scenario { float duration; int frames; int up; int draws; };
/* volatile: read at run time, so nothing is folded at compile time. */
static const volatile struct scenario scenarios[] = {
    {10.0f, 1, 1, 12}, {10.0f, 1, 0, 12}, {45.0f, 1, 1, 47}, {90.0f, 2, 0, 47},
    {20.0f, 3, 1, 8},  {100.0f, 1, 0, 102}, {7.0f, 1, 1, 9}, {3.0f, 4, 0, 3},
};

/* volatile keeps every value in memory as single precision between steps. */
static volatile float step, level;

static void run(const volatile struct scenario* s) {
    step = (float)(1.0 / (double)s->duration);
    level = s->up ? 0.0f : 1.0f;
    put_text("step "); put_hex(bits_of(step)); put_char('\n');
    for (int k = 0; k < s->draws; ++k) {
        float l = level;
        int alpha = -1, result;
        if (s->up ? l > 1.0f : l < 0.0f) {
            result = 1;
        } else {
            alpha = (int)(l * 255.0f) & 0xFF;
            float change = step * (float)s->frames;
            l = s->up ? l + change : l - change;
            level = l;
            result = s->up ? l >= 1.0f : l <= 0.0f;
        }
        put_int(alpha); put_char(' '); put_int(result); put_char(' '); put_hex(bits_of(level)); put_char('\n');
    }
}

void __start(void) {
    for (u32 i = 0; i < sizeof scenarios / sizeof scenarios[0]; ++i) run(&scenarios[i]);
    sys_call3(sys_write, 1, (long)out, (long)used);
    sys_call3(sys_exit, 0, 0, 0);
    for (;;) {}
}
