/* Reference runner for MIPS fixtures under qemu-user: reads call requests
   from stdin, calls the function at the requested address with the requested
   argument registers and rounding mode, and writes the result registers and
   the scratch memory back to stdout. Layout of both records: call_io.hpp. */

#if _MIPS_SIM == _ABIO32
#define SYS_READ 4003
#define SYS_WRITE 4004
#define SYS_EXIT 4001
#else
/* Linux numbers n32 calls from 6000 and o32 calls from 4000, with a different order inside each
   range, hence separate exit numbers. */
#define SYS_READ 6000
#define SYS_WRITE 6001
#define SYS_EXIT 6058
#endif

/* The trampolines read this with literal offsets: func at 0, fcsr at 4, flags at 8, a at 16, f12
   at 48 and f14 at 56. Moving a field means changing both assembly versions as well as the peer's
   layout. */
struct request {
    unsigned int func;
    unsigned int fcsr;
    unsigned int flags; /* bit 0: a0 is the address of the scratch memory */
    unsigned int pad;
    unsigned long long a[4];
    unsigned long long f12;
    unsigned long long f14;
    unsigned char mem[64];
} __attribute__((aligned(8)));

/* Registers are stored by the trampoline at offsets 0, 8, 16 and 24; mem is filled afterwards by
   _start. */
struct response {
    unsigned long long v0;
    unsigned long long v1;
    unsigned long long f0;
    unsigned int fcsr;
    unsigned int pad;
    unsigned char mem[64];
} __attribute__((aligned(8)));

static struct request req;
static struct response resp;
static unsigned char scratch[64] __attribute__((aligned(16)));

void call_trampoline(struct request* rq, struct response* rs, unsigned char* mem);

#if _MIPS_SIM == _ABIO32
/* The o32 version loads each argument from the second word of its slot, the low half on a
   big-endian target, and sign-extends v0 and v1 into the upper word. $s0 and $s1 keep the record
   pointers because a callee preserves them. The scratch address in $a2 must be copied to $a0
   before $a2 receives its own argument. */
__asm__(".text\n"
        ".globl call_trampoline\n"
        ".ent call_trampoline\n"
        "call_trampoline:\n"
        ".set noreorder\n"
        "  addiu $sp, $sp, -40\n"
        "  sw $ra, 36($sp)\n"
        "  sw $s0, 32($sp)\n"
        "  sw $s1, 28($sp)\n"
        "  or $s0, $a0, $zero\n"
        "  or $s1, $a1, $zero\n"
        "  lw $t0, 4($s0)\n"
        "  ctc1 $t0, $31\n"
        "  lw $t9, 0($s0)\n"
        "  lw $t1, 8($s0)\n"
        "  andi $t1, $t1, 1\n"
        "  lw $a0, 20($s0)\n"
        "  beq $t1, $zero, 1f\n"
        "  nop\n"
        "  or $a0, $a2, $zero\n"
        "1:\n"
        "  lw $a1, 28($s0)\n"
        "  lw $a2, 36($s0)\n"
        "  lw $a3, 44($s0)\n"
        "  ldc1 $f12, 48($s0)\n"
        "  ldc1 $f14, 56($s0)\n"
        "  jalr $t9\n"
        "  nop\n"
        "  sra $t0, $v0, 31\n"
        "  sw $t0, 0($s1)\n"
        "  sw $v0, 4($s1)\n"
        "  sra $t0, $v1, 31\n"
        "  sw $t0, 8($s1)\n"
        "  sw $v1, 12($s1)\n"
        "  sdc1 $f0, 16($s1)\n"
        "  cfc1 $t0, $31\n"
        "  sw $t0, 24($s1)\n"
        "  lw $ra, 36($sp)\n"
        "  lw $s0, 32($sp)\n"
        "  lw $s1, 28($sp)\n"
        "  jr $ra\n"
        "  addiu $sp, $sp, 40\n"
        ".set reorder\n"
        ".end call_trampoline\n");
#else
/* Registers are 64 bits here, so ld and sd move whole slots. The second floating-point argument
   belongs in $f13 under this ABI, though it still comes from the field named f14. */
__asm__(".text\n"
        ".globl call_trampoline\n"
        ".ent call_trampoline\n"
        "call_trampoline:\n"
        ".set noreorder\n"
        "  addiu $sp, $sp, -48\n"
        "  sd $ra, 40($sp)\n"
        "  sd $s0, 32($sp)\n"
        "  sd $s1, 24($sp)\n"
        "  or $s0, $a0, $zero\n"
        "  or $s1, $a1, $zero\n"
        "  lw $t0, 4($s0)\n"
        "  ctc1 $t0, $31\n"
        "  lw $t9, 0($s0)\n"
        "  lw $t1, 8($s0)\n"
        "  andi $t1, $t1, 1\n"
        "  ld $a0, 16($s0)\n"
        "  beq $t1, $zero, 1f\n"
        "  nop\n"
        "  or $a0, $a2, $zero\n"
        "1:\n"
        "  ld $a1, 24($s0)\n"
        "  ld $a2, 32($s0)\n"
        "  ld $a3, 40($s0)\n"
        "  ldc1 $f12, 48($s0)\n"
        "  ldc1 $f13, 56($s0)\n"
        "  jalr $t9\n"
        "  nop\n"
        "  sd $v0, 0($s1)\n"
        "  sd $v1, 8($s1)\n"
        "  sdc1 $f0, 16($s1)\n"
        "  cfc1 $t0, $31\n"
        "  sw $t0, 24($s1)\n"
        "  ld $ra, 40($sp)\n"
        "  ld $s0, 32($sp)\n"
        "  ld $s1, 24($sp)\n"
        "  jr $ra\n"
        "  addiu $sp, $sp, 48\n"
        ".set reorder\n"
        ".end call_trampoline\n");
#endif

/* The kernel takes the number in $2 and flags an error in $7 with a positive code in $2. Negating
   it lets callers test for a result below zero. The clobber list names registers the kernel may
   change. */
static long sys3(long n, long x, long y, long z) {
    register long v0 __asm__("$2") = n;
    register long a0 __asm__("$4") = x;
    register long a1 __asm__("$5") = y;
    register long a2 __asm__("$6") = z;
    register long a3 __asm__("$7");
    __asm__ volatile("syscall"
                     : "+r"(v0), "=r"(a3), "+r"(a0), "+r"(a1), "+r"(a2)
                     :
                     : "memory", "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25",
                       "hi", "lo");
    return a3 ? -v0 : v0;
}

/* Pipes can deliver part of a record, so it loops: 128 bytes may arrive as 100 and then 28. End of
   input or an error returns 0, even after a partial record. */
static int transfer(int sys, int fd, unsigned char* p, unsigned long n) {
    unsigned long done = 0;
    while (done < n) {
        long got = sys3(sys, fd, (long)(p + done), (long)(n - done));
        if (got <= 0) return 0;
        done += (unsigned long)got;
    }
    return 1;
}

void _start(void) {
    for (;;) {
        int i;
        /* End of input here is the normal way to stop. */
        if (!transfer(SYS_READ, 0, (unsigned char*)&req, sizeof req)) break;
        for (i = 0; i < 64; i++) scratch[i] = req.mem[i];
        call_trampoline(&req, &resp, scratch);
        /* Copied after the call, so the response shows what the function wrote to memory. */
        for (i = 0; i < 64; i++) resp.mem[i] = scratch[i];
        if (!transfer(SYS_WRITE, 1, (unsigned char*)&resp, sizeof resp)) break;
    }
    sys3(SYS_EXIT, 0, 0, 0);
    /* There is no caller to return to from _start. */
    for (;;) {
    }
}
