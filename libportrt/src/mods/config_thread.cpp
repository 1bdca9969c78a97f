// The configuration save thread: collects changes until a second passes
// without one, then writes the changed mods' files and "mods.json".

#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/signal_stack.hpp"
#include "portrt/mods/mod_context.hpp"

namespace portrt::mods {

namespace {

constexpr std::int64_t quiet_period_us = 1'000'000;

}  // namespace

void ModContext::start_config_thread() {
    // Returns once the thread runs our code: its start-up inside the C library
    // and the sanitizers allocates, and a fork() in that window (a crash
    // reporter, an isolated test) would give the child an allocator lock no
    // thread of its own ever releases.
    // The promise lives in the thread, so setting it may still be finishing
    // when this call has returned.
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> running = started->get_future();
    config_thread_ = std::thread([this, started] {
        platform::give_thread_signal_stack();
        started->set_value();
        config_save_thread_func();
    });
    running.wait();
}

void ModContext::post_config_action(ModConfigQueueAction action) { config_queue_.enqueue(std::move(action)); }

void ModContext::restart_config_thread_in_child() {
    // The parent's thread object names a thread that does not exist in the
    // child: it is left as it is, neither joined nor detached.
    new (&config_thread_) std::thread();
    start_config_thread();
}

void ModContext::set_config_write_observer(std::function<void(const std::string&)> observer) {
    std::lock_guard lock(observer_mutex_);
    config_write_observer_ = std::move(observer);
}

void ModContext::write_pending_mod_configs(std::set<std::string>& pending) {
    std::vector<std::pair<nlohmann::json, const config::Config*>> writes;
    std::vector<std::string> ids;
    {
        std::lock_guard opened(opened_mods_mutex_);
        for (const std::string& id : pending) {
            auto it = opened_mods_by_id_.find(id);
            if (it == opened_mods_by_id_.end()) continue;
            std::lock_guard config(config_mutex_);
            const config::Config& mod_config = opened_mods_[it->second].config;
            writes.emplace_back(mod_config.to_json(), &mod_config);
            ids.push_back(id);
        }
    }
    pending.clear();
    // The configs stay where they are: mods are opened and closed only by the
    // scan, under the runtime's mod mutex, before any change is posted.
    for (std::size_t i = 0; i < writes.size(); ++i) {
        writes[i].second->save(writes[i].first);
        std::lock_guard lock(observer_mutex_);
        if (config_write_observer_) config_write_observer_(ids[i]);
    }
}

void ModContext::write_mods_config() {
    // Before start-up names the list's place there is nowhere to write it.
    if (mods_config_path_.empty()) return;
    std::set<std::string> enabled;
    std::vector<std::string> order;
    std::string latest;
    {
        std::lock_guard lock(opened_mods_mutex_);
        enabled = enabled_mods_;
        for (std::size_t index : opened_mods_order_) order.push_back(opened_mods_[index].manifest.id);
        latest = latest_game_mode_;
    }
    save_mods_config(mods_config_path_, latest, enabled, order);
    std::lock_guard lock(observer_mutex_);
    if (config_write_observer_) config_write_observer_("mods.json");
}

void ModContext::config_save_thread_func() {
    bool running = true;
    std::set<std::string> pending_mods;
    bool save_list = false;
    auto handle = [&](ModConfigQueueAction& action) {
        std::visit(
            [&](auto& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, ModConfigQueueSaveMod>) {
                    pending_mods.insert(std::move(a.mod_id));
                } else if constexpr (std::is_same_v<A, ModConfigQueueEnd>) {
                    running = false;
                } else {
                    save_list = true;
                }
            },
            action);
    };
    auto write = [&] {
        if (!pending_mods.empty()) write_pending_mod_configs(pending_mods);
        if (save_list) {
            save_list = false;
            write_mods_config();
        }
    };

    while (running) {
        ModConfigQueueAction action;
        config_queue_.wait_dequeue(action);
        handle(action);
        while (running) {
            if (config_queue_.wait_dequeue_timed(action, quiet_period_us)) {
                handle(action);
                continue;
            }
            write();
            break;
        }
    }
    // The end of the context must not lose the last change: what was still
    // waiting for its quiet second is written now.
    write();
}

}  // namespace portrt::mods
