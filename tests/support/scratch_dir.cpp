#include "support/scratch_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace test_support {

namespace {

constexpr const char* root_variable = "SKF_TEST_SCRATCH_ROOT";

// Made before main, while the process has a single thread, so the variable
// is set before any child can be started. The process that made the folder
// removes it; its forked children share this object and leave it alone.
class ScratchRoot {
public:
    ScratchRoot() {
        if (const char* inherited = std::getenv(root_variable); inherited != nullptr && *inherited != '\0') {
            path_ = inherited;
            return;
        }
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        if (ec) return;
        std::string pattern = (temp / "skf-tests-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        // Children that give up root's rights still reach their own folders.
        chmod(pattern.c_str(), 0755);
        path_ = pattern;
        owner_ = getpid();
        setenv(root_variable, pattern.c_str(), 1);
    }
    ~ScratchRoot() {
        if (owner_ != 0 && owner_ == getpid()) remove_tree(path_);
    }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    std::filesystem::path folder() const {
        std::error_code ec;
        if (!path_.empty() && std::filesystem::is_directory(path_, ec)) return path_;
        return std::filesystem::temp_directory_path();
    }

private:
    std::filesystem::path path_;
    pid_t owner_ = 0;
};

const ScratchRoot& scratch_root() {
    static const ScratchRoot root;
    return root;
}

[[maybe_unused]] const ScratchRoot& made_before_main = scratch_root();

}  // namespace

ScratchDir::ScratchDir() {
    std::string pattern = (scratch_root().folder() / "skf-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("could not create a scratch folder");
    path_ = pattern;
}

ScratchDir::~ScratchDir() { remove_tree(path_); }

void remove_tree(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(path, ec);
    if (!ec) return;
    // Each folder is opened for writing before the walk goes into it.
    std::error_code ignored;
    if (fs::is_directory(fs::symlink_status(path, ignored))) {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        std::error_code walk;
        for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, walk);
             !walk && it != fs::recursive_directory_iterator(); it.increment(walk)) {
            if (it->symlink_status(ignored).type() == fs::file_type::directory) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
    }
    fs::remove_all(path, ignored);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
