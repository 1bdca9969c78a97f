/*
 * Stands in for a real renderer in tests: each context call is appended to a mutex-guarded log,
 * and calls that return a value are answered from a script. A recorder is installed in a global
 * pointer, which the creation callback reads because its parameters carry no recorder. Contexts
 * keep a reference to their recorder, so calls from several contexts land in one list in arrival
 * order. Tests then read that list, or block until enough calls of one kind have arrived.
 */
#include "support/recording_renderer.hpp"

#include <atomic>
#include <utility>

namespace test_support {

namespace {

using Op = RendererCall::Op;

// Non-owning, and null until the first install(); a later install() replaces the earlier recorder.
std::atomic<RecordingRenderer*> g_installed{nullptr};

class RecordingContext final : public hostos::renderer::RendererContext {
public:
    // The recorder must outlive the context, because even the destructor writes an entry to it.
    explicit RecordingContext(RecordingRenderer& renderer) : renderer_(renderer) {}
    ~RecordingContext() override { note(Op::destroy); }

    bool valid() override {
        note(Op::valid);
        return renderer_.script().valid;
    }
    int get_setup_result() override {
        note(Op::get_setup_result);
        return renderer_.script().setup_result;
    }
    hostos::renderer::GraphicsApi get_chosen_api() override {
        note(Op::get_chosen_api);
        return renderer_.script().chosen_api;
    }
    bool update_config(const hostos::renderer::GraphicsConfig& old_config,
                       const hostos::renderer::GraphicsConfig& new_config) override {
        RendererCall c(Op::update_config);
        c.old_config = old_config;
        c.new_config = new_config;
        renderer_.record(std::move(c));
        return renderer_.script().update_config_result;
    }
    void enable_instant_present() override { note(Op::enable_instant_present); }
    void send_dl(const hostos::OSTask* task) override {
        // Logs two entries around the script's hook, so work done inside it is bracketed: a hook
        // that triggers update_screen yields send_dl, update_screen, send_dl_return. The task must
        // not be null. No lock is held while the hook runs, so it may query the recorder.
        RendererCall c(Op::send_dl);
        c.task = *task;
        renderer_.record(c);
        if (renderer_.script().on_send_dl) renderer_.script().on_send_dl(*task);
        c.op = Op::send_dl_return;
        renderer_.record(std::move(c));
    }
    void send_dummy_workload(uint32_t framebuffer) override {
        RendererCall c(Op::send_dummy_workload);
        c.framebuffer = framebuffer;
        renderer_.record(std::move(c));
    }
    void update_screen() override {
        RendererCall c(Op::update_screen);
        const uint32_t* block = hostos::get_vi_registers();
        // Copies the register values at call time, so the entry keeps them even if the registers
        // change later.
        for (int i = 0; i < hostos::kViRegisterCount; ++i) c.vi[i] = block[i];
        renderer_.record(std::move(c));
    }
    void shutdown() override { note(Op::shutdown); }
    uint32_t get_display_framerate() override {
        note(Op::get_display_framerate);
        return renderer_.script().display_framerate;
    }
    float get_resolution_scale() override {
        note(Op::get_resolution_scale);
        return renderer_.script().resolution_scale;
    }

private:
    void note(Op op) { renderer_.record(RendererCall(op)); }
    RecordingRenderer& renderer_;
};

std::unique_ptr<hostos::renderer::RendererContext> create_installed(uint8_t* rdram, hostos::WindowHandle window,
                                                                    bool developer_mode) {
    RecordingRenderer* r = g_installed.load();
    // With no recorder installed, creation yields a null context and logs nothing.
    if (r == nullptr) return nullptr;
    return r->make_context(rdram, window, developer_mode);
}

}  // namespace

const char* op_name(Op op) {
    switch (op) {
        case Op::create: return "create";
        case Op::valid: return "valid";
        case Op::get_setup_result: return "get_setup_result";
        case Op::get_chosen_api: return "get_chosen_api";
        case Op::update_config: return "update_config";
        case Op::enable_instant_present: return "enable_instant_present";
        case Op::send_dl: return "send_dl";
        case Op::send_dl_return: return "send_dl_return";
        case Op::send_dummy_workload: return "send_dummy_workload";
        case Op::update_screen: return "update_screen";
        case Op::shutdown: return "shutdown";
        case Op::get_display_framerate: return "get_display_framerate";
        case Op::get_resolution_scale: return "get_resolution_scale";
        case Op::destroy: return "destroy";
    }
    // Reached only for a value that matches no enumerator listed above.
    return "?";
}

RecordingRenderer::RecordingRenderer(RendererScript script) : script_(std::move(script)) {}

void RecordingRenderer::install() { g_installed.store(this); }

// The callbacks are not bound to a recorder; creation uses whichever one is installed when it
// runs.
hostos::renderer::RendererCallbacks RecordingRenderer::callbacks() { return {create_installed, nullptr}; }

std::unique_ptr<hostos::renderer::RendererContext> RecordingRenderer::make_context(uint8_t* rdram,
                                                                                   hostos::WindowHandle window,
                                                                                   bool developer_mode) {
    // Logged before the context is built, so create precedes every entry that context makes.
    RendererCall c(Op::create);
    c.rdram = rdram;
    c.window = window;
    c.developer_mode = developer_mode;
    record(std::move(c));
    return std::make_unique<RecordingContext>(*this);
}

void RecordingRenderer::record(RendererCall call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Notifying after the lock is released lets a woken waiter take the mutex without blocking on
    // this thread.
    changed_.notify_all();
}

std::vector<RendererCall> RecordingRenderer::calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so later calls do not alter it.
    return calls_;
}

std::vector<Op> RecordingRenderer::ops() const {
    std::lock_guard lock(mutex_);
    std::vector<Op> out;
    out.reserve(calls_.size());
    for (const auto& c : calls_) out.push_back(c.op);
    return out;
}

std::size_t RecordingRenderer::count(Op op) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& c : calls_) n += c.op == op ? 1 : 0;
    return n;
}

// Counts over the whole log, including entries made before the wait: with two update_screen
// entries, n = 2 returns true at once, while n = 3 needs one more before the timeout or gives
// false. The predicate counts inline because the mutex is already held, and count() would lock it
// again.
bool RecordingRenderer::wait_count(Op op, std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        std::size_t k = 0;
        for (const auto& c : calls_) k += c.op == op ? 1 : 0;
        return k >= n;
    });
}

}  // namespace test_support
