// Folder, open and save dialogs run through zenity or kdialog. The tool is
// started with fork and exec and a plain argument vector, never through a
// shell, so filter names and patterns reach it as data only.

#include "app/core/paths.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace Vidra {

std::atomic<bool> FileDialog::isOpen{false};

namespace {

using DialogKind = FileDialog::Kind;
enum class DialogTool { Zenity, KDialog };

struct FoundTool {
    DialogTool tool;
    std::string path;
};

std::optional<FoundTool> findTool() {
    const char* pathVariable = std::getenv("PATH");
    if (pathVariable == nullptr) {
        return std::nullopt;
    }
    const std::string_view folders = pathVariable;
    // Zenity is sought in every folder before kdialog is tried, so folder order does not decide
    // between them: with kdialog in /a and zenity in /b, a PATH of /a:/b gives /b/zenity.
    for (const auto& [tool, name] : {std::pair{DialogTool::Zenity, "zenity"}, std::pair{DialogTool::KDialog, "kdialog"}}) {
        size_t start = 0;
        while (start <= folders.size()) {
            size_t end = folders.find(':', start);
            if (end == std::string_view::npos) {
                end = folders.size();
            }
            const std::string_view folder = folders.substr(start, end - start);
            // An empty entry means the current folder, which is not searched.
            if (!folder.empty()) {
                std::string candidate = std::string(folder) + "/" + name;
                if (access(candidate.c_str(), X_OK) == 0) {
                    return FoundTool{tool, std::move(candidate)};
                }
            }
            start = end + 1;
        }
    }
    return std::nullopt;
}

// "png, dds" becomes "*.png *.dds".
std::string patternsOf(const std::string& spec) {
    std::string patterns;
    size_t start = 0;
    while (start <= spec.size()) {
        size_t end = spec.find(',', start);
        if (end == std::string::npos) {
            end = spec.size();
        }
        std::string extension = spec.substr(start, end - start);
        extension.erase(0, extension.find_first_not_of(' '));
        extension.erase(extension.find_last_not_of(' ') + 1);
        // Blank pieces are dropped, so "png,,dds" gives the same patterns as "png, dds" and no
        // bare "*." appears.
        if (!extension.empty()) {
            patterns += (patterns.empty() ? "*." : " *.") + extension;
        }
        start = end + 1;
    }
    return patterns;
}

// The first element is the tool's full path, which runTool uses both as the file to execute and as
// argv[0].
std::vector<std::string> argumentsFor(const FoundTool& found, DialogKind kind,
                                      const std::vector<FileDialogFilter>& filters) {
    std::vector<std::string> arguments{found.path};
    if (found.tool == DialogTool::Zenity) {
        arguments.push_back("--file-selection");
        if (kind == DialogKind::Folder) {
            arguments.push_back("--directory");
        } else if (kind == DialogKind::Save) {
            arguments.push_back("--save");
            arguments.push_back("--confirm-overwrite");
        }
        for (const FileDialogFilter& filter : filters) {
            arguments.push_back("--file-filter=" + filter.name + " | " + patternsOf(filter.spec));
        }
        return arguments;
    }
    if (kind == DialogKind::Folder) {
        arguments.push_back("--getexistingdirectory");
        return arguments;
    }
    arguments.push_back(kind == DialogKind::Save ? "--getsavefilename" : "--getopenfilename");
    if (!filters.empty()) {
        std::string filterText;
        for (const FileDialogFilter& filter : filters) {
            filterText += (filterText.empty() ? "" : "\n") + filter.name + " (" + patternsOf(filter.spec) + ")";
        }
        // The filter is kdialog's second positional argument, after the start folder, so "." has
        // to come first. Filters are separated by newlines, each in the form "Images (*.png
        // *.dds)".
        arguments.push_back(".");
        arguments.push_back(filterText);
    }
    return arguments;
}

// Runs the tool and returns what it printed when it exited with status 0.
std::optional<std::string> runTool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // These pointers borrow from arguments, which must stay unchanged until execv has run; the
        // cast only satisfies execv's non-const signature.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    int output[2];
    // Close-on-exec drops both original ends in the tool, while the copy that dup2 puts on
    // standard output does not inherit the flag and survives.
    if (pipe2(output, O_CLOEXEC) != 0) {
        perror("[vidra] file dialog: pipe");
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child < 0) {
        perror("[vidra] file dialog: fork");
        close(output[0]);
        close(output[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(output[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails; the nonzero status makes the parent return nullopt.
        _exit(127);
    }
    // If the parent kept this write end open, read would never report end of file and the loop
    // below would not finish.
    close(output[1]);
    std::string printed;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(output[0], buffer, sizeof(buffer));
        if (n > 0) {
            printed.append(buffer, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(output[0]);
    int status = 0;
    // Waiting comes after the output is drained, because a tool blocked on a full pipe could not
    // exit. It also reaps the child.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return printed;
}

std::mutex answerMutex;
FileDialog::Answer answer;

std::filesystem::path runDialog(DialogKind kind, const std::vector<FileDialogFilter>& filters) {
    struct OpenFlag {
        OpenFlag() { FileDialog::isOpen = true; }
        ~OpenFlag() { FileDialog::isOpen = false; }
    } openFlag;

    FileDialog::Answer standIn;
    {
        std::lock_guard lock(answerMutex);
        standIn = answer;
    }
    if (standIn) {
        return standIn(kind, filters);
    }

    const std::optional<FoundTool> found = findTool();
    if (!found) {
        fprintf(stderr, "[vidra] File dialog not available: neither zenity nor kdialog was found on PATH.\n");
        return {};
    }
    std::optional<std::string> printed = runTool(argumentsFor(*found, kind, filters));
    if (!printed) {
        return {};
    }
    // The line ending printed after the path is not part of it.
    while (!printed->empty() && (printed->back() == '\n' || printed->back() == '\r')) {
        printed->pop_back();
    }
    return std::filesystem::path(*printed);
}

}  // namespace

void FileDialog::setAnswer(Answer newAnswer) {
    std::lock_guard lock(answerMutex);
    answer = std::move(newAnswer);
}

std::filesystem::path FileDialog::pickFolder() { return runDialog(DialogKind::Folder, {}); }

std::filesystem::path FileDialog::openFile(const std::vector<FileDialogFilter>& filters) {
    return runDialog(DialogKind::Open, filters);
}

std::filesystem::path FileDialog::saveFile(const std::vector<FileDialogFilter>& filters) {
    return runDialog(DialogKind::Save, filters);
}

}  // namespace Vidra
