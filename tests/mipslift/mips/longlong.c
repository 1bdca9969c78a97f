/* 64-bit integer fixtures for the 32-bit ABI: long long arithmetic through
   register pairs, and a division routine of its own (no runtime library). */

#define NOINLINE __attribute__((noinline))

typedef unsigned long long u64;
typedef long long s64;

NOINLINE s64 ll_add(s64 a, s64 b) { return a + b; }
NOINLINE s64 ll_sub(s64 a, s64 b) { return a - b; }
NOINLINE s64 ll_mul(s64 a, s64 b) { return a * b; }
NOINLINE s64 ll_shifts(s64 a, int n) { return (a << (n & 63)) ^ (a >> ((n + 3) & 63)); }
NOINLINE u64 ll_shr(u64 a, int n) { return a >> (n & 63); }
NOINLINE int ll_compare(s64 a, s64 b) { return (a < b) | ((u64)a < (u64)b) << 1 | (a == b) << 2; }

NOINLINE u64 ll_udivmod(u64 n, u64 d, u64* rem) {
    u64 q = 0, r = 0;
    int i;
    if (d == 0) {
        *rem = n;
        return ~0ull;
    }
    for (i = 63; i >= 0; i--) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= 1ull << i;
        }
    }
    *rem = r;
    return q;
}
NOINLINE s64 ll_div(s64 a, s64 b) {
    u64 r;
    u64 q = ll_udivmod(a < 0 ? -(u64)a : (u64)a, b < 0 ? -(u64)b : (u64)b, &r);
    return (a < 0) != (b < 0) ? -(s64)q : (s64)q;
}
