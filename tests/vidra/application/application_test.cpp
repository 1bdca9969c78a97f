// The Application without a GPU: its data folder, the configuration file, the
// debugger's hold on display lists, and the developer hotkeys with the
// window's filter before and after `end`.

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/application/application.hpp"
#include "app/frame/frame_queues.hpp"
#include "app/frame/shared_resources.hpp"
#include "gbi/interpreter/state.hpp"
#include "support/scratch_dir.hpp"
#include "textures/texture_cache.hpp"

namespace {

using namespace Vidra;
namespace fs = std::filesystem;

// The file is read in binary mode, so two results can be compared byte for byte. A file that
// cannot be opened gives an empty string and no error, so a caller that needs the file to exist
// must check that first.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the body wrote to the error stream.
template <typename Body>
std::string capturedStderr(Body body) {
    // GoogleTest allows one capture of the error stream at a time, so the body must not start its
    // own. An exception leaving the body would skip the line that ends the capture, which is why
    // the caller below wraps a constructor that might throw in EXPECT_NO_THROW.
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// The fields are filled by position. The last one, useFile, decides whether saveConfiguration may
// write vidra.json, as SwitchedOffNothingIsWritten shows.
ApplicationConfiguration localConfiguration(const fs::path& dataPath, bool useFile) {
    return ApplicationConfiguration{"vidra", dataPath, false, useFile};
}

TEST(ApplicationDataFolder, ErrorsNameTheOperationAndThePath) {
    test_support::ScratchDir scratch;
    const fs::path file = scratch.path() / "file";
    std::ofstream(file) << "x";
    struct Case {
        fs::path path;
        const char* operation;
    };
    // The two paths fail at different operations: the path that is itself a regular file is
    // reported under create_directories, the one below that file already under status. Both errors
    // must carry the requested path as path1.
    const Case cases[] = {{file, "create_directories"}, {file / "below", "status"}};
    for (const Case& c : cases) {
        ApplicationPaths paths;
        paths.set(c.path);
        try {
            Application::createDataFolder(paths);
            // This line is reached when nothing was thrown. ADD_FAILURE records the failure
            // without leaving the loop, so the other case still runs.
            ADD_FAILURE() << c.path << " did not fail";
        } catch (const fs::filesystem_error& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(c.operation)) << c.path;
            EXPECT_EQ(error.path1(), c.path);
        }
    }
    ApplicationPaths made;
    // Neither level exists yet, so one call has to make both "a" and "b". The second call below
    // finds the folder in place and must succeed as well: an existing folder counts as success.
    made.set(scratch.path() / "a" / "b");
    EXPECT_TRUE(Application::createDataFolder(made));
    EXPECT_TRUE(fs::is_directory(scratch.path() / "a" / "b"));
    EXPECT_TRUE(Application::createDataFolder(made));
}

TEST(ApplicationDataFolder, AFolderThatCannotBeMadeLeavesTheApplicationWithoutPaths) {
    test_support::ScratchDir scratch;
    const fs::path file = scratch.path() / "file";
    std::ofstream(file) << "x";
    std::unique_ptr<Application> application;
    const std::string printed = capturedStderr([&] {
        // The pointer is declared outside the lambda so that the application outlives the capture.
        // Had the constructor thrown, the pointer would still be null and the ASSERT_NE below
        // would end the test before it is dereferenced.
        EXPECT_NO_THROW(application = std::make_unique<Application>(Application::Core{},
                                                                     localConfiguration(file, true)));
    });
    ASSERT_NE(application, nullptr);
    EXPECT_TRUE(application->paths.isEmpty());
    // Exactly one newline means exactly one message: the failure must not be reported again by a
    // later step of the constructor.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_THAT(printed, testing::StartsWith("Unable to create the renderer's data folder"));
    // Without paths nothing is read or written.
    EXPECT_FALSE(application->saveConfiguration());
    EXPECT_FALSE(application->loadConfiguration());
}

TEST(ApplicationConfigurationFile, SavedThroughATemporaryNameAndReadBack) {
    test_support::ScratchDir scratch;
    const fs::path data = scratch.path() / "vidra";
    Application application(Application::Core{}, localConfiguration(data, true));
    // A number and an enumerator are set, so the round trip covers both kinds of value; the
    // comparison further down is over the whole userConfig.
    application.userConfig.refreshRateTarget = 144;
    application.userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
    ASSERT_TRUE(application.saveConfiguration());
    EXPECT_TRUE(fs::exists(data / "vidra.json"));
    EXPECT_FALSE(fs::exists(data / "vidra.json.tmp"));

    // A second Application on the same folder can have the values only from the file, not from the
    // first one's memory.
    Application reader(Application::Core{}, localConfiguration(data, true));
    ASSERT_TRUE(reader.loadConfiguration());
    EXPECT_EQ(reader.userConfig, application.userConfig);
}

TEST(ApplicationConfigurationFile, AFailedSaveLeavesTheOldFile) {
    test_support::ScratchDir scratch;
    const fs::path data = scratch.path() / "vidra";
    Application application(Application::Core{}, localConfiguration(data, true));
    ASSERT_TRUE(application.saveConfiguration());
    const std::string before = slurp(data / "vidra.json");

    // The temporary name is taken by a folder: the new file cannot be written.
    fs::create_directories(data / "vidra.json.tmp");
    // The setting is changed so that a save which did replace the old file would show in the byte
    // comparison at the end.
    application.userConfig.refreshRateTarget = 30;
    const std::string printed = capturedStderr([&] { EXPECT_FALSE(application.saveConfiguration()); });
    EXPECT_THAT(printed, testing::HasSubstr("vidra.json.tmp"));
    EXPECT_EQ(slurp(data / "vidra.json"), before);
}

TEST(ApplicationConfigurationFile, SwitchedOffNothingIsWritten) {
    test_support::ScratchDir scratch;
    const fs::path data = scratch.path() / "vidra";
    Application application(Application::Core{}, localConfiguration(data, false));
    EXPECT_FALSE(application.saveConfiguration());
    EXPECT_FALSE(fs::exists(data / "vidra.json"));
}

// An Application with the objects the entry points and hotkeys touch, made
// by hand instead of by set-up.
class ApplicationEntryTest : public testing::Test {
protected:
    // State is handed the raw address of rdram's storage and of miInterrupts, so the memory is
    // sized first and must not be resized afterwards. Developer mode is switched on last because
    // filtersInput refuses without it.
    void SetUp() override {
        rdram.assign(State::DefaultRDRAMSize, 0);
        application = std::make_unique<Application>(Application::Core{}, localConfiguration(scratch.path() / "vidra", true));
        application->state = std::make_unique<State>(rdram.data(), &miInterrupts, nullptr);
        application->sharedResources = std::make_unique<SharedResources>();
        application->presentQueue = std::make_unique<PresentQueue>();
        application->textureCache = std::make_unique<TextureCache>();
        application->userConfig.developerMode = true;
    }
    // FileDialog::isOpen is static and outlives the fixture. It is reset here rather than at the
    // end of the test that sets it, so a failed assertion cannot carry it into the next test.
    void TearDown() override { FileDialog::isOpen = false; }

    // The event starts zeroed and gets only a type, a scancode and a repeat count, so those are
    // the values on which the filter's answer can depend in these tests.
    static SDL_Event key(uint32_t type, int scancode, uint8_t repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = SDL_Scancode(scancode);
        event.key.repeat = repeat;
        return event;
    }
    // The flag is read under tableMutex and returned by value. The mutex is not recursive, so a
    // caller must not hold it already.
    bool replacementsEnabled() {
        std::lock_guard<std::mutex> lock(application->textureCache->tableMutex);
        return application->textureCache->textureTable.replacementsEnabled;
    }

    // Members are destroyed in reverse order, so the application goes before the interrupt word,
    // the memory and the folder that its State and paths refer to. Keep application last.
    test_support::ScratchDir scratch;
    std::vector<uint8_t> rdram;
    uint32_t miInterrupts = 0;
    std::unique_ptr<Application> application;
};

TEST_F(ApplicationEntryTest, WhileTheDebuggerHoldsTheFrameListsOnlyRaiseTheirInterrupts) {
    // No interpreter exists: a list that were interpreted would fault.
    application->state->debugger.paused = true;
    application->processDisplayLists(rdram.data(), 0x1000, 0, true);
    EXPECT_EQ(miInterrupts, State::MIInterruptDP | State::MIInterruptSP);
    // The word is cleared by hand so that the SP bit of the first call cannot show up in the
    // second result. The calls differ in their third and fourth arguments: 0 with true raises DP
    // and SP, 0x1040 with false raises DP alone.
    miInterrupts = 0;
    application->processDisplayLists(rdram.data(), 0x1000, 0x1040, false);
    EXPECT_EQ(miInterrupts, State::MIInterruptDP);
}

TEST_F(ApplicationEntryTest, AnInspectorEditIsSavedOnceTheWorkloadThreadAppliedIt) {
    application->state->debugger.paused = true;
    // The request has to survive the first call, because userConfigApplied is not set yet: no file
    // appears and the flag stays up. Once the test sets that flag in the workload thread's place,
    // the next call writes the file and clears the request, even though the debugger still holds
    // the frame.
    application->state->configSaveRequested = true;
    application->processDisplayLists(rdram.data(), 0x1000, 0, true);
    EXPECT_TRUE(application->state->configSaveRequested);
    EXPECT_FALSE(fs::exists(scratch.path() / "vidra" / "vidra.json"));

    application->sharedResources->userConfigApplied = true;
    application->processDisplayLists(rdram.data(), 0x1000, 0, true);
    EXPECT_FALSE(application->state->configSaveRequested);
    EXPECT_TRUE(fs::exists(scratch.path() / "vidra" / "vidra.json"));
}

TEST_F(ApplicationEntryTest, FunctionKeysAreHotkeysAndOtherKeysPassOn) {
    EXPECT_TRUE(application->filtersInput());
    // The starting value is read rather than assumed, and every later expectation is relative to
    // it: one F4 flips it, the repeat flips it back.
    const bool before = replacementsEnabled();
    SDL_Event f4 = key(Application::KeyDown, SDL_SCANCODE_F4);
    EXPECT_TRUE(application->sdlEventFilter(&f4));
    EXPECT_EQ(replacementsEnabled(), !before);
    // A key repeat counts like a first press.
    SDL_Event f4Repeat = key(Application::KeyDown, SDL_SCANCODE_F4, 1);
    EXPECT_TRUE(application->sdlEventFilter(&f4Repeat));
    EXPECT_EQ(replacementsEnabled(), before);

    SDL_Event f2 = key(Application::KeyDown, SDL_SCANCODE_F2);
    EXPECT_TRUE(application->sdlEventFilter(&f2));
    for (SDL_Event passed : {key(SDL_KEYUP, SDL_SCANCODE_F4), key(Application::KeyDown, SDL_SCANCODE_F5),
                             key(Application::KeyDown, SDL_SCANCODE_F12), key(Application::KeyDown, SDL_SCANCODE_A)}) {
        EXPECT_FALSE(application->sdlEventFilter(&passed)) << passed.key.keysym.scancode;
    }
    // None of the passed events may have had a side effect. Among them is the release of F4, which
    // shows that only the key's way down triggers the action.
    EXPECT_EQ(replacementsEnabled(), before);

    // A native file dialog keeps input from the inspector, not from the hotkeys.
    FileDialog::isOpen = true;
    EXPECT_TRUE(application->sdlEventFilter(&f4));
    EXPECT_EQ(replacementsEnabled(), !before);
}

TEST_F(ApplicationEntryTest, F3FlipsTheRDRAMOutput) {
    SDL_Event f3 = key(Application::KeyDown, SDL_SCANCODE_F3);
    PresentQueue& queue = *application->presentQueue;
    // The flag is atomic, so it is read with load. Two presses must bring it back to its first
    // value.
    const bool before = queue.forceRDRAMOutput.load();
    EXPECT_TRUE(application->sdlEventFilter(&f3));
    EXPECT_EQ(queue.forceRDRAMOutput.load(), !before);
    EXPECT_TRUE(application->sdlEventFilter(&f3));
    EXPECT_EQ(queue.forceRDRAMOutput.load(), before);
}

TEST_F(ApplicationEntryTest, F1OpensAndClosesTheInspector) {
    SDL_Event f1 = key(Application::KeyDown, SDL_SCANCODE_F1);
    PresentQueue& queue = *application->presentQueue;
    EXPECT_TRUE(application->sdlEventFilter(&f1));
    ASSERT_NE(queue.inspector, nullptr);
    EXPECT_TRUE(application->inspectorJustOpened);
    EXPECT_EQ(queue.inspector->iniPath, scratch.path() / "vidra" / "vidra-imgui.ini");
    // The flag is cleared by hand between the presses. Otherwise the value left by opening would
    // still be true, and the last check could not tell whether closing had set it again.
    application->inspectorJustOpened = false;
    EXPECT_TRUE(application->sdlEventFilter(&f1));
    EXPECT_EQ(queue.inspector, nullptr);
    EXPECT_FALSE(application->inspectorJustOpened);
}

TEST_F(ApplicationEntryTest, WithoutDeveloperModeF1IsRefused) {
    application->userConfig.developerMode = false;
    EXPECT_FALSE(application->filtersInput());
    testing::internal::CaptureStdout();
    // The action is called directly with index 0, the inspector's, because filtersInput is already
    // false here. The refusal goes to standard output, not to the error stream, and leaves no
    // inspector behind.
    application->handleHotkey(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_EQ(application->presentQueue->inspector, nullptr);
    EXPECT_FALSE(application->inspectorJustOpened);
}

TEST_F(ApplicationEntryTest, AfterEndTheFilterPassesEveryEventOn) {
    application->end();
    EXPECT_EQ(application->textureCache, nullptr);
    EXPECT_EQ(application->presentQueue, nullptr);
    // The scancodes of F1 to F4 are consecutive in SDL, so a counting loop reaches all four. After
    // end the texture cache and the present queue are null, and the filter must hand the keys on
    // instead of using either.
    for (int scancode = SDL_SCANCODE_F1; scancode <= SDL_SCANCODE_F4; scancode++) {
        SDL_Event event = key(Application::KeyDown, scancode);
        EXPECT_FALSE(application->sdlEventFilter(&event)) << scancode;
    }
    // A hotkey called directly finds its objects gone and does nothing.
    for (uint32_t action = 0; action < 5; action++) {
        application->handleHotkey(action);
    }
}

}  // namespace
