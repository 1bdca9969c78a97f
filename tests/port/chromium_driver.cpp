/*
 * Starts a browser as a child process and drives it by writing JSON commands to one pipe and
 * reading replies from another. The constructor forks the browser, opens a page and keeps its
 * session id, which later page commands carry. Everything else goes through call(), which sends
 * one command and blocks until the reply with the same id arrives; unread bytes stay in pending_
 * between calls. Page loads are awaited by evaluating a condition again and again, since events
 * from the browser are dropped.
 */
#include "chromium_driver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>
#include <vector>

namespace board_test {

namespace {

// Each character adds six bits to acc, and a byte is taken off the top once eight are there. "TW"
// gives 19 and 22, so acc is 1238 with 12 bits; 1238 >> 4 is 77, 'M', and 4 bits stay. Padding and
// line breaks are skipped, and leftover bits are dropped.
std::string decode_base64(const std::string& in) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = value(c);
        if (v < 0) continue;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace

Chromium::Chromium(const std::filesystem::path& profile_dir) {
    std::filesystem::create_directories(profile_dir);
    int to[2], from[2];
    // to carries commands to the browser, from its replies. Close-on-exec keeps these original
    // descriptors out of the browser, and the parent's ends out of other programs it may start.
    if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> args = {chromium_path,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile_dir.string(),
                                     "--remote-debugging-pipe",
                                     "--window-size=1000,1300",
                                     "--force-device-scale-factor=1",
                                     // A file: page otherwise has an opaque origin, and now and then a
                                     // document then gets a local storage of its own that starts empty and
                                     // is thrown away: a remembered setting is lost across a reload. With
                                     // the files' one origin every document shares the origin's storage.
                                     "--allow-file-access-from-files"};
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string log = (profile_dir / "chromium.log").string();

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Move the pipe ends out of the way before placing them at 3 and 4.
        int in = fcntl(to[0], F_DUPFD, 10);
        int out = fcntl(from[1], F_DUPFD, 10);
        // dup2 leaves close-on-exec off on the new descriptor, so 3 and 4 stay open across execv.
        dup2(in, 3);
        dup2(out, 4);
        int logfd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (logfd >= 0) {
            dup2(logfd, STDOUT_FILENO);
            dup2(logfd, STDERR_FILENO);
        }
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
        // A process group of its own lets the destructor kill the browser together with its helper
        // processes.
        setpgid(0, 0);
        execv(chromium_path, argv.data());
        // _exit skips the exit handlers and stream buffers copied from the parent by fork.
        _exit(127);
    }
    // While the parent held the write end of from, its reads would never see end of file after the
    // browser is gone.
    close(to[0]);
    close(from[1]);
    to_browser_ = to[1];
    from_browser_ = from[0];

    // No session exists yet, so these two commands go to the browser itself. With flatten, page
    // messages share this pipe and are told apart by their session id.
    nlohmann::json target = call("Target.createTarget", {{"url", "about:blank"}}, true);
    nlohmann::json attached =
        call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, true);
    session_ = attached["sessionId"];
    call("Page.enable");
    call("Runtime.enable");
}

Chromium::~Chromium() {
    if (to_browser_ >= 0) {
        // The browser may close its pipe before it answers, and a destructor must not let an
        // exception out.
        try {
            call("Browser.close", nlohmann::json::object(), true, std::chrono::seconds(5));
        } catch (...) {
        }
        close(to_browser_);
    }
    if (from_browser_ >= 0) close(from_browser_);
    if (pid_ > 0) {
        int status = 0;
        // Up to 500 waits of 10 ms, about five seconds, for the browser to end by itself before
        // its whole group is killed.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

nlohmann::json Chromium::call(const std::string& method, const nlohmann::json& params, bool browser,
                              std::chrono::milliseconds timeout) {
    const int id = next_id_++;
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!browser) message["sessionId"] = session_;
    std::string text = message.dump();
    // The zero byte ends the message; dump() escapes control characters, so none can occur inside
    // it.
    text += '\0';
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = write(to_browser_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the browser's pipe is closed (" + method + ")");
        done += static_cast<std::size_t>(n);
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One read may bring several messages or part of one. Complete ones are taken off in
        // order, and an unfinished tail waits for the next read. A late reply to a call that timed
        // out is dropped here by its id.
        for (std::size_t end; (end = pending_.find('\0')) != std::string::npos;) {
            nlohmann::json reply = nlohmann::json::parse(pending_.substr(0, end));
            pending_.erase(0, end + 1);
            if (!reply.contains("id") || reply["id"] != id) continue;  // events and other replies
            if (reply.contains("error")) throw std::runtime_error(method + " failed: " + reply["error"].dump());
            return reply["result"];
        }
        // The deadline covers the whole call, so a steady flow of events can't prolong it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error(method + " timed out");
        pollfd p{from_browser_, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buf[65536];
        ssize_t n = read(from_browser_, buf, sizeof buf);
        if (n <= 0) throw std::runtime_error("the browser closed its pipe (" + method + ")");
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

nlohmann::json Chromium::eval(const std::string& expression) {
    nlohmann::json r = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (r.contains("exceptionDetails")) throw std::runtime_error("script failed: " + r["exceptionDetails"].dump());
    // A script result of undefined comes without a value field and becomes a JSON null.
    return r["result"].value("value", nlohmann::json());
}

// Only a boolean true ends the wait; a merely truthy value such as 1 does not. After 600 tries, 50
// ms apart, the last evaluation error is added to the message.
void Chromium::wait_for(const std::string& condition) {
    // While a document is replaced the page has no script context for a
    // moment, and an evaluation fails; that is part of waiting, not an error.
    std::string last_error;
    for (int i = 0; i < 600; ++i) {
        try {
            if (eval(condition) == true) return;
        } catch (const std::runtime_error& e) {
            last_error = e.what();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("page never met: " + condition + (last_error.empty() ? "" : " (" + last_error + ")"));
}

// The address is compared as text, so url must be spelled as the browser reports it, with any
// trailing slash. dump() turns it into a quoted script string.
void Chromium::navigate(const std::string& url) {
    call("Page.navigate", {{"url", url}});
    wait_for("location.href === " + nlohmann::json(url).dump() + " && document.readyState === 'complete'");
}

// The mark vanishes with the old document's window. Without it, the old document, already
// complete, could end the wait at once.
void Chromium::reload() {
    eval("window.__before_reload = true");
    call("Page.reload");
    wait_for("window.__before_reload === undefined && document.readyState === 'complete'");
}

std::string Chromium::screenshot_png() {
    nlohmann::json r = call("Page.captureScreenshot", {{"format", "png"}});
    return decode_base64(r["data"].get<std::string>());
}

}  // namespace board_test
