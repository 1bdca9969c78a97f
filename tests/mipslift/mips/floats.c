/* Floating-point fixtures: single and double arithmetic, conversions,
   comparisons and the rounding modes. */

#define NOINLINE __attribute__((noinline))

NOINLINE float flt_add(float a, float b) { return a + b; }
NOINLINE float flt_ops(float a, float b) { return (a * b - a) / (b + 0.5f); }
NOINLINE double dbl_ops(double a, double b) { return (a * b - a) / (b + 0.25) + a; }
/* The subtraction is done in single precision and widened afterwards, so its rounding differs from
   a subtraction in double. */
NOINLINE double dbl_mixed(double a, float b) { return a * b + (double)(b - 1.0f); }
NOINLINE float flt_from_int(int a) { return (float)a * 0.5f; }
NOINLINE double dbl_from_int(int a) { return (double)a / 3.0; }
NOINLINE int flt_to_int(float a) { return (int)a; }
NOINLINE int dbl_to_int(double a) { return (int)a; }
NOINLINE float flt_neg_abs(float a, float b) { return -a + __builtin_fabsf(b); }
NOINLINE double dbl_neg_abs(double a, double b) { return -a + __builtin_fabs(b); }
/* Without a C library the square roots are written out. */
NOINLINE float flt_sqrt(float a) {
    float r;
    __asm__("sqrt.s %0, %1" : "=f"(r) : "f"(a));
    return r;
}
NOINLINE double dbl_sqrt(double a) {
    double r;
    __asm__("sqrt.d %0, %1" : "=f"(r) : "f"(a));
    return r;
}
/* Packs five results into bits 0 to 4. For 1 and 2 the value is 1 + 2 = 3, for equal inputs 2 + 4
   + 16 = 22, and with a NaN 0. */
NOINLINE int flt_compare(float a, float b) { return (a < b) | (a <= b) << 1 | (a == b) << 2 | (a > b) << 3 | (a >= b) << 4; }
NOINLINE int dbl_compare(double a, double b) { return (a < b) | (a <= b) << 1 | (a == b) << 2 | (a > b) << 3 | (a >= b) << 4; }
/* A NaN makes the comparison false and takes the doubling path. */
NOINLINE float flt_select(float a, float b) { return a < b ? b - a : a * 2.0f; }
NOINLINE double dbl_to_single_and_back(double a) { return (double)(float)a; }
NOINLINE float flt_poly(float x) {
    float acc = 0.0f;
    int i;
    /* Horner's scheme with coefficients 0, 0.1 up to 0.5; x = 1 gives about 1.5. */
    for (i = 0; i < 6; i++) acc = acc * x + (float)i * 0.1f;
    return acc;
}

/* Rounding-mode fixtures: cvt.w.s and cvt.w.d honour the current mode. */
NOINLINE int flt_cvt_w(float a) {
    /* The conversion leaves integer bits in a floating-point register. The mfc1 copies them
       unchanged, where a C cast would convert them a second time. */
    float r;
    int out;
    __asm__("cvt.w.s %0, %1" : "=f"(r) : "f"(a));
    __asm__("mfc1 %0, %1" : "=r"(out) : "f"(r));
    return out;
}
NOINLINE int dbl_cvt_w(double a) {
    /* Single although the input is double, because the converted word is 32 bits wide. */
    float r;
    int out;
    __asm__("cvt.w.d %0, %1" : "=f"(r) : "f"(a));
    __asm__("mfc1 %0, %1" : "=r"(out) : "f"(r));
    return out;
}
NOINLINE int flt_round_w(float a) {
    float r;
    int out;
    __asm__("round.w.s %0, %1" : "=f"(r) : "f"(a));
    __asm__("mfc1 %0, %1" : "=r"(out) : "f"(r));
    return out;
}
NOINLINE int dbl_ceil_floor(double a) {
    float c, f;
    int oc, of;
    __asm__("ceil.w.d %0, %1" : "=f"(c) : "f"(a));
    __asm__("floor.w.d %0, %1" : "=f"(f) : "f"(a));
    __asm__("mfc1 %0, %1" : "=r"(oc) : "f"(c));
    __asm__("mfc1 %0, %1" : "=r"(of) : "f"(f));
    /* Keeps both results visible in one return value: 2.5 gives 3 * 1000 + 2 = 3002. */
    return oc * 1000 + of;
}
/* Sets the mode itself, converts, and reads the mode back. */
NOINLINE int flt_with_mode(float a, unsigned mode) {
    unsigned old, now;
    int out;
    __asm__ volatile("cfc1 %0, $31" : "=r"(old));
    __asm__ volatile("ctc1 %0, $31" : : "r"(mode));
    /* The mode read back must come before the old one is restored. With a = 0.5 and mode 2,
       upward, 1.5 converts to 2 and the result is 2 * 16 + 2 = 34. */
    out = flt_cvt_w(a * 3.0f);
    __asm__ volatile("cfc1 %0, $31" : "=r"(now));
    __asm__ volatile("ctc1 %0, $31" : : "r"(old));
    return out * 16 + (int)(now & 3);
}
