#pragma once
// Guest stack frames and calls between guest functions.
//
// GuestFrame reserves guest stack for records whose guest address is handed
// to other functions; call() places arguments the way the console's o32
// convention does and returns v0, v1 and f0.

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "portrt/context.hpp"
#include "portrt/functions.hpp"
#include "portrt/memory.hpp"

namespace portrt {

// Bytes of guest stack below sp for the duration of a scope:
//
//   old sp ->  ...caller's frame...
//              locals: addr(0) .. addr(bytes - 1), 8-byte aligned
//   new sp ->  0x10-byte argument area (callees may store a0-a3 here)
//
// The destructor puts sp back, also when an exception unwinds the scope (a
// destroyed game thread unwinds its host stack that way).
class GuestFrame {
public:
    static constexpr uint32_t arg_area = 0x10;

    GuestFrame(RegisterContext* ctx, uint32_t bytes) : ctx_(ctx), saved_sp_(ctx->gpr[reg::sp]) {
        base_ = (static_cast<uint32_t>(saved_sp_) - bytes) & ~7u;
        ctx->gpr[reg::sp] = sign_extend32(base_ - arg_area);
    }
    ~GuestFrame() { ctx_->gpr[reg::sp] = saved_sp_; }
    GuestFrame(const GuestFrame&) = delete;
    GuestFrame& operator=(const GuestFrame&) = delete;

    // Guest address of byte `offset` of the locals.
    uint32_t addr(uint32_t offset = 0) const { return base_ + offset; }

private:
    RegisterContext* ctx_;
    uint64_t saved_sp_;
    uint32_t base_;
};

// What a called function left in the result registers.
struct CallResult {
    uint32_t v0;
    uint32_t v1;
    float f0;    // single result
    double f0d;  // double result
    // A 64-bit result: v0 high word, v1 low word.
    uint64_t v0v1() const { return (uint64_t{v0} << 32) | v1; }
};

namespace detail {

enum class ArgKind : uint8_t { word, dword, single, dbl };

template <typename T>
constexpr ArgKind arg_kind() {
    using U = std::remove_cvref_t<T>;
    static_assert(!std::is_pointer_v<U> && !std::is_null_pointer_v<U>,
                  "guest arguments are guest addresses (uint32_t), never host pointers");
    if constexpr (std::is_same_v<U, float>) {
        return ArgKind::single;
    } else if constexpr (std::is_same_v<U, double>) {
        return ArgKind::dbl;
    } else if constexpr (std::is_enum_v<U>) {
        static_assert(sizeof(U) <= 4, "enum arguments are at most 32 bits");
        return ArgKind::word;
    } else {
        static_assert(std::is_integral_v<U> && sizeof(U) <= 8, "unsupported guest argument type");
        return sizeof(U) == 8 ? ArgKind::dword : ArgKind::word;
    }
}

// Where one argument goes: a float register (f12 + 2 * index) or a word slot
// of the argument area (slots 0-3 are a0-a3, slot k >= 4 is sp + 4k).
struct ArgPlace {
    bool fpr;
    uint8_t index;
};

template <std::size_t N>
struct ArgPlan {
    std::array<ArgPlace, N> places{};
    uint32_t slots = 0;
};

// o32: the first argument, and the second when the first was one too, go to
// f12 and f14 when they are floating point; once an integer argument has
// appeared every later argument takes word slots, a float as its bit pattern.
// 64-bit values take an even-aligned pair of slots, high word first.
template <std::size_t N>
constexpr ArgPlan<N> plan_args(const std::array<ArgKind, N>& kinds) {
    ArgPlan<N> plan;
    uint32_t slot = 0;
    bool float_regs = true;
    for (std::size_t i = 0; i < N; ++i) {
        const bool fp = kinds[i] == ArgKind::single || kinds[i] == ArgKind::dbl;
        const bool wide = kinds[i] == ArgKind::dword || kinds[i] == ArgKind::dbl;
        if (wide) slot = (slot + 1) & ~1u;
        if (fp && float_regs && i < 2) {
            plan.places[i] = {true, static_cast<uint8_t>(i)};
        } else {
            float_regs = false;
            plan.places[i] = {false, static_cast<uint8_t>(slot)};
        }
        slot += wide ? 2 : 1;
    }
    plan.slots = slot;
    return plan;
}

inline void put_word(uint8_t* rdram, RegisterContext* ctx, uint32_t slot, uint32_t value) {
    if (slot < 4) {
        ctx->gpr[reg::a0 + slot] = sign_extend32(value);
    } else {
        write_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) + 4 * slot, value);
    }
}

template <typename T>
void put_arg(uint8_t* rdram, RegisterContext* ctx, ArgPlace place, T value) {
    constexpr ArgKind kind = arg_kind<T>();
    if constexpr (kind == ArgKind::single) {
        if (place.fpr) {
            ctx->fpr[12 + 2 * place.index].fl = value;
        } else {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            put_word(rdram, ctx, place.index, bits);
        }
    } else if constexpr (kind == ArgKind::dbl) {
        if (place.fpr) {
            ctx->fpr[12 + 2 * place.index].d = value;
        } else {
            uint64_t bits;
            std::memcpy(&bits, &value, 8);
            put_word(rdram, ctx, place.index, static_cast<uint32_t>(bits >> 32));
            put_word(rdram, ctx, place.index + 1, static_cast<uint32_t>(bits));
        }
    } else if constexpr (kind == ArgKind::dword) {
        const auto bits = static_cast<uint64_t>(value);
        put_word(rdram, ctx, place.index, static_cast<uint32_t>(bits >> 32));
        put_word(rdram, ctx, place.index + 1, static_cast<uint32_t>(bits));
    } else {
        // Narrow values widen as the guest's loads do: signed types sign-extend.
        put_word(rdram, ctx, place.index, static_cast<uint32_t>(value));
    }
}

template <typename... Args, std::size_t... I>
void put_args([[maybe_unused]] uint8_t* rdram, [[maybe_unused]] RegisterContext* ctx,
              [[maybe_unused]] const ArgPlan<sizeof...(Args)>& plan, std::index_sequence<I...>, Args... args) {
    (put_arg(rdram, ctx, plan.places[I], args), ...);
}

}  // namespace detail

// Calls a guest function with arguments placed by the o32 rules: integers
// (up to 32 bits, sign- or zero-extended by their type) in a0-a3 and then in
// stack words from sp + 0x10; 64-bit integers in aligned register or slot
// pairs, high word first; a leading float or double in f12 and a second one
// in f14; a float after an integer as its bit pattern in the next word.
// Below the current sp it reserves the 0x10-byte argument area plus the stack
// words, and restores sp afterwards. Only the argument registers named by the
// arguments are written.
template <typename... Args>
CallResult call(uint8_t* rdram, RegisterContext* ctx, GuestFunction* function, Args... args) {
    static constexpr auto plan = detail::plan_args(std::array<detail::ArgKind, sizeof...(Args)>{
        detail::arg_kind<Args>()...});
    GuestFrame frame(ctx, plan.slots > 4 ? 4 * (plan.slots - 4) : 0);
    detail::put_args(rdram, ctx, plan, std::index_sequence_for<Args...>{}, args...);
    function(rdram, ctx);
    return {static_cast<uint32_t>(ctx->gpr[reg::v0]), static_cast<uint32_t>(ctx->gpr[reg::v1]), ctx->fpr[0].fl,
            ctx->fpr[0].d};
}

// The same through the function lookup: for function pointers held in guest
// memory and for game functions that live in another module. A guest address
// with no function ends the process (see get_function).
template <typename... Args>
CallResult call_at(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, Args... args) {
    return call(rdram, ctx, get_function(vram), args...);
}

// Results, as a called function leaves them.
inline void set_result(RegisterContext* ctx, uint32_t v0) { ctx->gpr[reg::v0] = sign_extend32(v0); }
inline void set_result64(RegisterContext* ctx, uint64_t v) {
    ctx->gpr[reg::v0] = sign_extend32(static_cast<uint32_t>(v >> 32));
    ctx->gpr[reg::v1] = sign_extend32(static_cast<uint32_t>(v));
}
inline void set_result_float(RegisterContext* ctx, float f0) { ctx->fpr[0].fl = f0; }
inline void set_result_double(RegisterContext* ctx, double f0) { ctx->fpr[0].d = f0; }

// Arguments, as a called function finds them.
inline uint32_t arg_u32(const RegisterContext* ctx, int n) { return static_cast<uint32_t>(ctx->gpr[reg::a0 + n]); }
inline int32_t arg_s32(const RegisterContext* ctx, int n) { return static_cast<int32_t>(arg_u32(ctx, n)); }
// Word slot n >= 4 of the caller's argument area (sp + 4n).
inline uint32_t stack_arg_u32(const uint8_t* rdram, const RegisterContext* ctx, uint32_t n) {
    return read_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) + 4 * n);
}
inline float arg_f12(const RegisterContext* ctx) { return ctx->fpr[12].fl; }
inline float arg_f14(const RegisterContext* ctx) { return ctx->fpr[14].fl; }
inline double arg_d12(const RegisterContext* ctx) { return ctx->fpr[12].d; }
inline double arg_d14(const RegisterContext* ctx) { return ctx->fpr[14].d; }

}  // namespace portrt
