// The renderer's window on the X server (Xvfb in CI): its own window, an
// adopted host window, and the event filter chained in front of an earlier one.

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/core/application_window.hpp"

namespace {

using namespace Vidra;

// Exercises ApplicationWindow against live SDL windows, with two recorders on the event path: this
// listener, and a filter installed earlier as a host program might do. SDL runs its event filter
// inside SDL_PushEvent, so each pushed code reaches the recorders before the push returns, and
// whatever survives is then read from the queue. An event goes to the listener first, then to the
// earlier filter, and last into the queue; either recorder can stop it.
class RecordingListener : public ApplicationWindow::Listener {
public:
    bool filtersInput() override { return filters; }
    bool sdlEventFilter(const SDL_Event* event) override {
        seen.push_back(event->user.code);
        return event->user.code == consumedCode;
    }

    bool filters = true;
    int consumedCode = 1;
    std::vector<int> seen;
};

// SDL takes a plain function pointer, so filter is static and finds its object through userData.
struct EarlierFilter {
    std::vector<int> seen;
    std::vector<void*> userData;
    static int filter(void* userData, SDL_Event* event) {
        auto* self = static_cast<EarlierFilter*>(userData);
        // Only user events are recorded, which keeps SDL's own window events out of the lists.
        if (event->type == SDL_USEREVENT) {
            self->seen.push_back(event->user.code);
            self->userData.push_back(userData);
        }
        // SDL drops an event when its filter returns 0 and queues it when it returns 1.
        return event->user.code == 3 ? 0 : 1;
    }
};

class ApplicationWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            GTEST_SKIP() << "no display: " << SDL_GetError();
        }
        // SDL holds one event filter for the whole process, so it is cleared around each test to
        // keep one test's filter from reaching the next.
        SDL_SetEventFilter(nullptr, nullptr);
    }
    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    static void push(int code) {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        event.user.code = code;
        SDL_PushEvent(&event);
    }
    static std::vector<int> queuedCodes() {
        std::vector<int> codes;
        SDL_Event event;
        // Takes user events out of the queue and leaves other kinds in place; the loop ends when
        // none is left.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT) == 1) {
            codes.push_back(event.user.code);
        }
        return codes;
    }
};

TEST_F(ApplicationWindowTest, OwnWindowIsAResizable1280By720VidraWindow) {
    RecordingListener listener;
    ApplicationWindow window;
    window.setup("Vidra", &listener);
    ASSERT_NE(window.window.sdlWindow, nullptr);
    EXPECT_NE(window.window.display, nullptr);
    EXPECT_NE(window.window.window, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(window.window.sdlWindow), "Vidra");
    int w = 0, h = 0;
    SDL_GetWindowSize(window.window.sdlWindow, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_NE(SDL_GetWindowFlags(window.window.sdlWindow) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(window.sdlWindow, window.window.sdlWindow);

    // The first call reports a move although nothing moved; the second finds the position
    // unchanged.
    EXPECT_TRUE(window.detectWindowMoved());
    EXPECT_FALSE(window.detectWindowMoved());
    window.detectRefreshRate();
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    // SDL gives a refresh rate of 0 when it is unknown. The max keeps a negative value from
    // turning into a huge unsigned one.
    EXPECT_EQ(window.getRefreshRate(), ApplicationWindow::roundedRefreshRate(uint32_t(std::max(mode.refresh_rate, 0))));

    window.setFullScreen(true);
    EXPECT_TRUE(window.fullScreen);
    // Asking for full screen twice must not save the rectangle again, or the windowed size to
    // return to would be overwritten.
    const SDL_Rect saved = window.savedRect;
    window.setFullScreen(true);
    EXPECT_EQ(window.savedRect.w, saved.w);
    window.setFullScreen(false);
    EXPECT_FALSE(window.fullScreen);
}

TEST_F(ApplicationWindowTest, EarlierFilterStillGetsUnconsumedEvents) {
    SDL_Window* host = SDL_CreateWindow("Host", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(host, nullptr);
    EarlierFilter earlier;
    // Must come before sdlEventFilterSetup, which picks up whatever filter is installed at that
    // moment as the one to pass events on to.
    SDL_SetEventFilter(&EarlierFilter::filter, &earlier);
    RecordingListener listener;
    {
        ApplicationWindow window;
        platform::NativeWindow native;
        native.sdl_window = host;
        window.attach(native, &listener, 0);
        EXPECT_EQ(window.sdlWindow, host);
        window.sdlEventFilterSetup();
        EXPECT_TRUE(window.eventFilterInstalled);
        EXPECT_EQ(window.previousEventFilterUserData, &earlier);
        // If this call installed the filter again, the window would find its own filter as the
        // earlier one and chain to itself.
        window.sdlEventFilterSetup();  // once only

        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        push(1);  // consumed by the listener
        push(2);  // passed on and kept
        push(3);  // passed on and dropped by the earlier filter
        EXPECT_EQ(listener.seen, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(earlier.seen, (std::vector<int>{2, 3}));
        EXPECT_EQ(earlier.userData, (std::vector<void*>{&earlier, &earlier}));
        EXPECT_EQ(queuedCodes(), (std::vector<int>{2}));
    }
    // The window takes its filter out with it, leaving the earlier one in place.
    SDL_EventFilter current = nullptr;
    void* currentUserData = nullptr;
    ASSERT_TRUE(SDL_GetEventFilter(&current, &currentUserData));
    EXPECT_EQ(current, &EarlierFilter::filter);
    EXPECT_EQ(currentUserData, &earlier);
    // The adopted window still belongs to the test, which destroys it once the ApplicationWindow
    // is gone.
    SDL_DestroyWindow(host);
}

TEST_F(ApplicationWindowTest, WithoutFilteringNoFilterIsInstalled) {
    SDL_Window* host = SDL_CreateWindow("Host", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(host, nullptr);
    RecordingListener listener;
    listener.filters = false;
    {
        ApplicationWindow window;
        platform::NativeWindow native;
        native.sdl_window = host;
        window.attach(native, &listener, 0);
        // With a listener that does not filter, attach leaves the outer sdlWindow null and fills
        // in just the native handle. In the test above, where the listener filters, the outer one
        // is the host window.
        EXPECT_EQ(window.sdlWindow, nullptr);
        EXPECT_EQ(window.window.sdlWindow, host);
        window.sdlEventFilterSetup();
        EXPECT_FALSE(window.eventFilterInstalled);
        SDL_EventFilter current = nullptr;
        void* userData = nullptr;
        // SDL_GetEventFilter returns false when no filter is set.
        EXPECT_FALSE(SDL_GetEventFilter(&current, &userData));
        push(1);
        EXPECT_TRUE(listener.seen.empty());
        EXPECT_EQ(queuedCodes(), (std::vector<int>{1}));
    }
    SDL_DestroyWindow(host);
}

}  // namespace
