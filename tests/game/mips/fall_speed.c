/* The fall-speed arithmetic as the console's CPU evaluates it: built
   freestanding for MIPS (o32, hard float) and run under qemu, it prints the
   normal fall speed for each case that the stats tests run through the game. */

#include "freestanding.h"

static char out[4096];
static u32 used;

static void put_char(char c) { if (used < sizeof out) out[used++] = c; }
static void put_int(int v) {
    char digits[12];
    int n = 0;
    unsigned u = v < 0 ? 0u - (unsigned)v : (unsigned)v;
    if (v < 0) put_char('-');
    do { digits[n++] = (char)('0' + u % 10); u /= 10; } while (u != 0);
    while (n > 0) put_char(digits[--n]);
}

struct fall_case { float base; float gain; u32 timer; };
/* volatile: read at run time, so nothing is folded at compile time. */
static const volatile struct fall_case cases[] = {
    {0.05f, 0.00001f, 10000u},     {0.05f, 0.00001f, 200000u},    {0.05f, 0.00001f, 0u},
    {0.0f, 0.001953125f, 1u},      {0.0f, 0.001953125f, 3u},      {0.0f, 0.001953125f, 5u},
    {0.05f, 0.00001f, 3000000000u}, {0.0f, 1e-10f, 4294967295u},  {0.01f, 0.0000003f, 123457u},
    {0.3f, 0.00000011f, 2000003u}, {-0.5f, 0.00001f, 10u},        {0.02f, 0.0000001f, 16777217u},
};

static volatile float speed, limit = 1.0f;

void __start(void) {
    for (u32 i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        speed = cases[i].base + cases[i].gain * (float)cases[i].timer;
        float s = speed;
        if (limit < s) s = limit;
        float scaled = s * 256.0f;
        float converted;
        __asm__("cvt.w.s %0, %1" : "=f"(converted) : "f"(scaled));
        union { float f; int i; } bits;
        bits.f = converted;
        put_int((short)bits.i);
        put_char('\n');
    }
    sys_call3(sys_write, 1, (long)out, (long)used);
    sys_call3(sys_exit, 0, 0, 0);
    for (;;) {}
}
