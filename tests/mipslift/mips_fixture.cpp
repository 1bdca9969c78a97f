// Loading, recompiling and running the compiled MIPS fixtures.

#include "mips_fixture.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "MipsLift/support.hpp"
#include "MipsLift/translate.hpp"
#include "hostos/threads.hpp"
#include "mod_symbols_builder.hpp"
#include "portrt/execution.hpp"
#include "portrt/functions.hpp"
#include "portrt/memory.hpp"

namespace mipslift_test {

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; i--) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_be64(std::vector<uint8_t>& out, uint64_t v) {
    put_be32(out, static_cast<uint32_t>(v >> 32));
    put_be32(out, static_cast<uint32_t>(v));
}
uint64_t get_be64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = v << 8 | p[i];
    return v;
}
uint32_t get_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Three 64-bit registers, the rounding word at offset 24, four bytes that are not read, then 64
// bytes of memory from offset 32.
constexpr size_t response_size = 96;

// `nm` lines: "ffffffff80100000 00000008 T name" or "00400150 T name".
struct NmSymbol {
    uint32_t address;
    uint32_t size;
    char type;
    std::string name;
};
// Lines with too few fields are skipped, which drops undefined symbols, as they have no address,
// and in the sized form also symbols listed without a size.
std::vector<NmSymbol> read_nm(const std::string& path, bool sized) {
    std::ifstream in(path);
    std::vector<NmSymbol> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string addr, size, type, name;
        if (sized) {
            if (!(ss >> addr >> size >> type >> name)) continue;
        } else {
            if (!(ss >> addr >> type >> name)) continue;
        }
        NmSymbol sym;
        // Parsed as 64 bits and then cut, so the sign-extended ffffffff80100000 becomes
        // 0x80100000.
        sym.address = static_cast<uint32_t>(std::stoull(addr, nullptr, 16));
        sym.size = sized ? static_cast<uint32_t>(std::stoul(size, nullptr, 16)) : 0;
        sym.type = type[0];
        sym.name = name;
        out.push_back(sym);
    }
    return out;
}

void test_trigger_event(uint8_t*, portrt::RegisterContext*, uint32_t) {}

}  // namespace

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MipsFixture::MipsFixture(const std::string& name, const std::string& opt, bool n32)
    : base_(std::string(SKF_MIPS_FIXTURE_DIR) + "/" + name + "_" + opt), n32_(n32) {
    image_ = read_file(base_ + ".bin");
    // These are the addresses in the reference executable, used only by call_reference; the
    // recompiled side takes its functions from the other symbol list.
    for (const NmSymbol& s : read_nm(base_ + ".elf.syms", false)) exe_symbols_[s.name] = s.address;

    // The image as a mod: one section at its link address, one function per
    // text symbol.
    std::vector<NmSymbol> funcs;
    for (const NmSymbol& s : read_nm(base_ + ".syms", true)) {
        if ((s.type == 'T' || s.type == 't') && s.size > 0) funcs.push_back(s);
    }
    // The sorted order becomes the function index order in the context and in the generated
    // output.
    std::sort(funcs.begin(), funcs.end(), [](const NmSymbol& a, const NmSymbol& b) { return a.address < b.address; });
    SymsBuilder b;
    SymsSection section;
    section.vram = image_vram;
    section.size = static_cast<uint32_t>(image_.size());
    std::vector<std::pair<uint32_t, NameRef>> exports;
    for (const NmSymbol& f : funcs) {
        section.funcs.push_back({f.address - image_vram, f.size});
        // The index is that of the function just pushed. Exporting every function is what carries
        // its name into the context, where function_index searches for it.
        exports.push_back({static_cast<uint32_t>(section.funcs.size() - 1), b.name(f.name)});
    }
    b.sections = {section};
    for (auto& [index, ref] : exports) b.exports.push_back({index, ref});
    MipsLift::ModSymbolsError error = MipsLift::parse_mod_symbols(b.build(), image_, {}, context_);
    EXPECT_EQ(error, MipsLift::ModSymbolsError::Ok) << base_;
    // parse_mod_symbols reads the image but leaves code_image empty, so it is filled in here.
    context_.code_image = image_;
    context_.game_sections_relocatable = true;

    // The image in guest memory, words in host order.
    for (size_t i = 0; i + 4 <= image_.size(); i += 4) {
        portrt::write_u32(harness_.rdram(), image_vram + i, get_be32(&image_[i]));
    }
}

size_t MipsFixture::instruction_count() const {
    size_t n = 0;
    for (const MipsLift::Function& f : context_.functions) n += f.words.size();
    return n;
}

// Translates the functions in index order and stops at the first that fails, naming it in failure
// when a string is given. This has to succeed before call_recompiled, which runs code out of
// output_.
bool MipsFixture::recompile(std::string* failure) {
    MipsLift::reset_decoder_options();
    MipsLift::LiveGeneratorInputs inputs;
    inputs.cop0_status_write = &portrt::cop0_status_write;
    inputs.cop0_status_read = &portrt::cop0_status_read;
    inputs.switch_error = &portrt::switch_error;
    inputs.do_break = &portrt::do_break;
    inputs.get_function = &portrt::get_function;
    inputs.idle_wait = &hostos::idle_loop;
    inputs.trigger_event = &test_trigger_event;
    inputs.local_section_addresses = section_addresses_;
    MipsLift::LiveGenerator generator(context_.functions.size(), inputs);
    // One list per section, shared by all the translate calls below.
    std::vector<std::vector<uint32_t>> static_funcs(context_.sections.size());
    for (size_t i = 0; i < context_.functions.size(); i++) {
        std::ostringstream scratch;
        if (!MipsLift::translate_function_live(generator, context_, i, scratch, static_funcs, true)) {
            if (failure) *failure = "translation of " + context_.functions[i].name;
            return false;
        }
    }
    output_ = generator.finish();
    if (!output_.good) {
        if (failure) *failure = "finish";
        return false;
    }
    // Reached only after finish reports good output, so a failed run registers no function. The
    // output keeps the context's indices, which lets i pair each address with its host code.
    for (size_t i = 0; i < context_.functions.size(); i++) {
        portrt::set_function_at_vram(context_.functions[i].vram, output_.functions[i]);
    }
    return true;
}

size_t MipsFixture::function_index(const std::string& name) const {
    for (size_t i = 0; i < context_.functions.size(); i++)
        if (context_.functions[i].name == name) return i;
    // Marks the test as failed but does not stop it; the caller goes on with index 0.
    ADD_FAILURE() << "no function " << name << " in " << base_;
    return 0;
}

// Loads the argument registers from the request, runs the host function directly and collects the
// results in the same shape as call_reference, so that the two can be compared.
CallResult MipsFixture::call_recompiled(const CallRequest& req) {
    harness_.reset_context();
    portrt::RegisterContext* ctx = harness_.ctx();
    if (n32_) portrt::set_fr_layout(ctx, true);
    for (int i = 0; i < 4; i++) {
        // Under o32 a register holds a sign-extended 32-bit value, so 0x80000000 is passed as
        // 0xFFFFFFFF80000000; n32 passes all 64 bits.
        ctx->gpr[portrt::reg::a0 + i] = n32_ ? req.a[i] : portrt::sign_extend32(static_cast<uint32_t>(req.a[i]));
    }
    uint8_t* rdram = harness_.rdram();
    if (req.mem) {
        for (uint32_t i = 0; i < 64; i++) portrt::write_u8(rdram, scratch_vram + i, req.memory[i]);
        // Replaces whatever the request put in a[0], so this must come after the loop that loads
        // the arguments.
        ctx->gpr[portrt::reg::a0] = portrt::sign_extend32(scratch_vram);
    }
    ctx->fpr[12].u64 = req.f12;
    // The second floating-point argument goes in f13 under n32 but in f14 under o32, where doubles
    // take even-numbered registers.
    ctx->fpr[n32_ ? 13 : 14].u64 = req.f14;
    MipsLift::write_rounding_mode(req.fcsr);
    output_.functions[function_index(req.func)](rdram, ctx);
    CallResult r;
    // Read before the reset below, because the called code may have changed the mode itself. The
    // reset keeps that mode from leaking into the test's own arithmetic.
    r.rounding = MipsLift::read_rounding_mode();
    std::fesetround(FE_TONEAREST);
    r.v0 = ctx->gpr[portrt::reg::v0];
    r.v1 = ctx->gpr[portrt::reg::v1];
    r.f0 = ctx->fpr[0].u64;
    for (uint32_t i = 0; i < 64; i++) r.memory[i] = portrt::read_u8(rdram, scratch_vram + i);
    return r;
}

// Sends all requests to one emulator run through a file and reads the responses back in the same
// order. A request is 128 bytes: a 16-byte header, four arguments, two floating-point values and
// 64 bytes of memory.
std::vector<CallResult> MipsFixture::call_reference(const std::vector<CallRequest>& reqs) const {
    std::vector<uint8_t> input;
    for (const CallRequest& req : reqs) {
        auto sym = exe_symbols_.find(req.func);
        if (sym == exe_symbols_.end()) {
            ADD_FAILURE() << "no " << req.func << " in " << base_ << ".elf";
            return {};
        }
        put_be32(input, sym->second);
        put_be32(input, req.fcsr);
        put_be32(input, req.mem ? 1 : 0);
        // Pads the header from 12 to 16 bytes, so the 64-bit values after it start on an 8-byte
        // boundary.
        put_be32(input, 0);
        for (uint64_t a : req.a) put_be64(input, a);
        put_be64(input, req.f12);
        put_be64(input, req.f14);
        input.insert(input.end(), req.memory.begin(), req.memory.end());
    }
    static int run = 0;
    // The process id separates test processes running at once and the counter separates calls
    // within one process.
    std::string stem = base_ + "." + std::to_string(getpid()) + "." + std::to_string(run++);
    std::string in_path = stem + ".requests", out_path = stem + ".responses";
    {
        // The inner scope closes the stream, which flushes the requests before the emulator opens
        // the file.
        std::ofstream f(in_path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    // The closing quote is part of each literal, so that the -cpu option lands outside the quoted
    // program path.
    std::string cmd = std::string("'") + (n32_ ? SKF_QEMU_MIPSN32 "' -cpu R4000" : SKF_QEMU_MIPS "'") + " '" + base_ +
                      ".elf' < '" + in_path + "' > '" + out_path + "'";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(status, 0) << cmd;
    std::vector<uint8_t> out = read_file(out_path);
    // The expectation above does not return, so both files are removed even when the run failed.
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    EXPECT_EQ(out.size(), reqs.size() * response_size) << cmd;
    std::vector<CallResult> results;
    // A trailing partial response is dropped, so a run that ended early gives fewer results than
    // requests.
    for (size_t i = 0; i + response_size <= out.size(); i += response_size) {
        CallResult r;
        r.v0 = get_be64(&out[i]);
        r.v1 = get_be64(&out[i + 8]);
        r.f0 = get_be64(&out[i + 16]);
        // The low two bits of the MIPS floating-point control register are the rounding mode.
        r.rounding = get_be32(&out[i + 24]) & 3;
        std::copy(out.begin() + static_cast<long>(i) + 32, out.begin() + static_cast<long>(i) + 96, r.memory.begin());
        results.push_back(r);
    }
    return results;
}

}  // namespace mipslift_test
