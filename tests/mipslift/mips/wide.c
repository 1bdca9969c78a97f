/* 64-bit fixtures for the n32 ABI, where long long lives in one register:
   daddu, dsll32, dmult, ddiv, ld/sd and the unaligned doubleword forms. */

#define NOINLINE __attribute__((noinline))

typedef unsigned long long u64;
typedef long long s64;

NOINLINE s64 w_add(s64 a, s64 b) { return a + b - 77; }
NOINLINE s64 w_mul(s64 a, s64 b) { return a * b; }
NOINLINE s64 w_div(s64 a, s64 b) { return a / b; }
NOINLINE s64 w_mod(s64 a, s64 b) { return a % b; }
NOINLINE u64 w_divu(u64 a, u64 b) { return a / b; }
/* Constant counts above 31 need the separate plus-32 shift instructions, and masking n with 63
   keeps the variable counts in range. */
NOINLINE s64 w_shifts(s64 a, int n) { return (a << 40) ^ (a >> 35) ^ (s64)((u64)a >> 33) ^ (a << (n & 63)); }
NOINLINE u64 w_shr_var(u64 a, int n) { return (a >> (n & 63)) ^ (u64)((s64)a >> (n & 63)); }
/* Bit 0 is the signed result and bit 1 the unsigned one, so a = -1, b = 0 gives 1 and a = 0, b =
   -1 gives 2. */
NOINLINE int w_compare(s64 a, s64 b) { return (a < b) | ((u64)a < (u64)b) << 1; }
NOINLINE s64 w_from_int(int a, unsigned b) { return (s64)a * 3 + (u64)b; }

struct __attribute__((packed)) wide_rec {
    unsigned char tag;
    u64 value;
};
NOINLINE u64 w_load(const unsigned char* p, int i) {
    const u64* q = (const u64*)p;
    /* The packed value sits one byte into the record, so i slides the read over offsets 17 to 24. */
    const struct wide_rec* r = (const struct wide_rec*)(p + 16 + (i & 7));
    return q[1] + r->value;
}
NOINLINE void w_store(unsigned char* p, u64 v, int i) {
    u64* q = (u64*)p;
    struct wide_rec* r = (struct wide_rec*)(p + 24 + (i & 7));
    q[0] = v;
    r->value = v ^ 0x0102030405060708ull;
}

/* The same immediates against whole 64-bit registers. */
NOINLINE int w_set_below_negative(u64 a) {
    u64 r0, r1, r2, r3;
    /* sltiu sign-extends its immediate and then compares unsigned, so -1 acts as the largest
       64-bit value; a = -2 sets r0 and r2 and returns 5. */
    __asm__("sltiu %0, %1, -1" : "=r"(r0) : "r"(a));
    __asm__("sltiu %0, %1, -32768" : "=r"(r1) : "r"(a));
    __asm__("slti %0, %1, -1" : "=r"(r2) : "r"(a));
    __asm__("slti %0, %1, -32768" : "=r"(r3) : "r"(a));
    return (int)(r0 | r1 << 1 | r2 << 2 | r3 << 3);
}
