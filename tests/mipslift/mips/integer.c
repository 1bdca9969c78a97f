/* Integer fixtures: arithmetic, shifts, comparisons, branches, switches,
   calls between functions and every load and store width. */

#define NOINLINE __attribute__((noinline))

typedef unsigned int u32;
typedef int s32;

NOINLINE s32 int_add(s32 a, s32 b) { return a + b; }
NOINLINE s32 int_sub(s32 a, s32 b) { return a - b; }
NOINLINE s32 int_mul(s32 a, s32 b) { return a * b; }
/* Widening one operand first makes the product 64 bits: 0x80000000 * 4 has 2 in its upper word. */
NOINLINE u32 int_mulhu(u32 a, u32 b) { return (u32)(((unsigned long long)a * b) >> 32); }
/* As in int_mod, C leaves b == 0 and the most negative a with b == -1 undefined, so callers must
   avoid both. */
NOINLINE s32 int_div(s32 a, s32 b) { return a / b; }
NOINLINE s32 int_mod(s32 a, s32 b) { return a % b; }
NOINLINE u32 int_divu(u32 a, u32 b) { return a / b; }
NOINLINE u32 int_modu(u32 a, u32 b) { return a % b; }
NOINLINE u32 int_logic(u32 a, u32 b, u32 c) { return ((a & b) | (c ^ 0x5A5A)) ^ ~(a | c) ^ (b & 0xF0F0); }
/* The mask keeps counts within 0 to 31, as C requires; n = 32 acts like 0. Signed and unsigned
   right shifts are mixed to cover both kinds. */
NOINLINE s32 int_shifts(s32 a, u32 b, u32 n) {
    return (a << (n & 31)) ^ (a >> (n & 31)) ^ (s32)(b >> (n & 31)) ^ (a >> 7) ^ (s32)(b << 3) ^ (s32)(b >> 29);
}
NOINLINE s32 int_compare(s32 a, s32 b, u32 c, u32 d) {
    /* One bit per comparison: a = -5, b = 3, c = 1, d = 2 gives 1 + 2 + 4 + 8 + 32 = 47. */
    return (a < b) | (c < d) << 1 | (a < 100) << 2 | (c < 100u) << 3 | (a == b) << 4 | (a >= -5) << 5;
}
NOINLINE s32 int_negate(s32 a) { return -a; }
NOINLINE u32 int_lui(u32 a) { return a + 0x12345678u; }

NOINLINE s32 int_branches(s32 a, s32 b) {
    s32 r = 0;
    if (a > 0) r += 1;
    if (a >= 0) r += 2;
    if (a < 0) r += 4;
    if (a <= 0) r += 8;
    if (a == b) r += 16;
    if (a != b) r += 32;
    /* Unsigned on purpose: for a = -1 and b = 1 it holds although a < b, giving 4 + 8 + 32 + 64 =
       108. */
    if ((u32)a > (u32)b) r += 64;
    return r;
}

/* Loops give likely branches at -O1 and above. */
NOINLINE u32 int_loop(u32 n, u32 step) {
    u32 acc = 0, i;
    for (i = 0; i < n; i++) acc = acc * 31 + i * step;
    return acc;
}
/* Stops at 7 or below, so multiples of 7 end at 7, not 0: 14 gives 7 and 15 gives 1. */
NOINLINE u32 int_count_down(u32 a) {
    while (a > 7) a -= 7;
    return a;
}

NOINLINE s32 int_switch(s32 k, s32 x) {
    /* Dense cases 0 to 7 suit a jump table; a value outside them, negative ones included, must
       reach the default. */
    switch (k) {
    case 0: return x + 1;
    case 1: return x * 3;
    case 2: return x - 100;
    case 3: return x ^ 0x55;
    case 4: return x << 2;
    case 5: return -x;
    case 6: return x / 3;
    case 7: return 42;
    default: return -1;
    }
}

NOINLINE s32 int_leaf(s32 a, s32 b) { return a * 2 + b; }
/* Needs its arguments and earlier results after each call returns: (1, 2, 3) gives 4 + 7 * 7 = 53. */
NOINLINE s32 int_caller(s32 a, s32 b, s32 c) { return int_leaf(a, b) + int_leaf(b, c) * int_leaf(c, a); }
NOINLINE u32 int_fib(u32 n) { return n < 2 ? n : int_fib(n - 1) + int_fib(n - 2); }

/* Memory: the first argument points at 64 bytes of scratch memory. */
struct __attribute__((packed)) packed_rec {
    /* Packing puts word at offset 1, half at 5 and sword at 7, 11 bytes in total. With a start of
       up to 7 a record ends by byte 18 of the scratch memory. */
    unsigned char tag;
    u32 word;
    unsigned short half;
    s32 sword;
};

NOINLINE s32 mem_loads(const unsigned char* p) {
    const signed char* sp = (const signed char*)p;
    const short* hp = (const short*)p;
    const unsigned short* uhp = (const unsigned short*)p;
    const s32* wp = (const s32*)p;
    /* Reads bytes 3 and 5, halfwords at 6 and 10 and the word at 12, so p must be word-aligned.
       Different factors make swapped loads show in the sum. */
    return sp[3] + p[5] * 3 + hp[3] * 5 + uhp[5] * 7 + wp[3] * 11;
}
NOINLINE void mem_stores(unsigned char* p, u32 v) {
    p[1] = (unsigned char)v;
    ((unsigned short*)p)[3] = (unsigned short)(v >> 8);
    ((u32*)p)[3] = v * 5;
    p[17] = (unsigned char)(v >> 24);
    ((unsigned short*)p)[9] = (unsigned short)v;
}
NOINLINE u32 mem_unaligned_load(const unsigned char* p, u32 i) {
    /* The mask lets i choose each of the eight alignments. */
    const struct packed_rec* r = (const struct packed_rec*)(p + (i & 7));
    return r->word + (u32)r->sword * 3u + r->half;
}
NOINLINE void mem_unaligned_store(unsigned char* p, u32 i, u32 v) {
    struct packed_rec* r = (struct packed_rec*)(p + (i & 7));
    r->word = v;
    r->sword = (s32)(v ^ 0x80808080u);
    r->half = (unsigned short)(v >> 5);
}
NOINLINE u32 mem_sum(const u32* p, u32 n) {
    u32 s = 0, i;
    /* The cap of 16 words keeps reads within the 64 bytes whatever n is. */
    for (i = 0; i < n && i < 16; i++) s += p[i] ^ i;
    return s;
}
NOINLINE void mem_fill(unsigned char* p, u32 n, u32 v) {
    u32 i;
    for (i = 0; i < n && i < 64; i++) p[i] = (unsigned char)(v + i);
}

/* Set-on-less-than with negative immediates, which both forms sign-extend:
   sltiu against -1 is true for every value but the all-ones one. */
NOINLINE u32 int_set_below_negative(u32 a) {
    /* Bits 0 to 3 hold the four results. For a = 0 they give 1 + 2 = 3, and for 0xFFFF8000 they
       give 1 + 4 = 5, since it equals the -32768 bound but is below -1. */
    u32 r0, r1, r2, r3;
#if defined(__mips__)
    __asm__("sltiu %0, %1, -1" : "=r"(r0) : "r"(a));
    __asm__("sltiu %0, %1, -32768" : "=r"(r1) : "r"(a));
    __asm__("slti %0, %1, -1" : "=r"(r2) : "r"(a));
    __asm__("slti %0, %1, -32768" : "=r"(r3) : "r"(a));
#else
    /* The host build (the recompiler benchmark's native side) says the same in C. */
    r0 = a != 0xFFFFFFFFu;
    r1 = a < 0xFFFF8000u;
    r2 = (int)a < -1;
    r3 = (int)a < -32768;
#endif
    return r0 | r1 << 1 | r2 << 2 | r3 << 3;
}
