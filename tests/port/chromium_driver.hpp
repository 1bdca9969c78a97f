#pragma once
// Drives the system's headless Chromium through its debugging protocol over a
// pipe (JSON messages ended by a zero byte on file descriptors 3 and 4).
// Nothing is downloaded; the browser gets a fresh profile folder.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace board_test {

inline constexpr const char* chromium_path = "/usr/bin/chromium";

class Chromium {
public:
    // Starts the browser with a page open. Throws std::runtime_error when it
    // cannot be started.
    explicit Chromium(const std::filesystem::path& profile_dir);
    ~Chromium();
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    // Sends a command (to the page unless browser is true) and returns its
    // result. Throws on an error reply or after the timeout.
    nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                        bool browser = false, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Evaluates a script expression in the page and returns its value.
    nlohmann::json eval(const std::string& expression);

    // Loads a URL and waits until the document is complete.
    void navigate(const std::string& url);

    // Reloads the page and waits until the new document is complete.
    void reload();

    // A PNG of the page as it is shown.
    std::string screenshot_png();

private:
    void wait_for(const std::string& condition);

    pid_t pid_ = -1;
    int to_browser_ = -1;
    int from_browser_ = -1;
    std::string pending_;
    int next_id_ = 1;
    std::string session_;
};

}  // namespace board_test
