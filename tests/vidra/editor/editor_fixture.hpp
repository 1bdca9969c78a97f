#pragma once
// A State wired to the frame pipeline on the recording device, with the
// inspector host of the GUI harness in its present queue, shared resources,
// a swap chain for the game image, and scripted file dialogs.

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/paths.hpp"
#include "app/frame/shared_resources.hpp"
#include "frame_end_fixture.hpp"
#include "inspector/inspector.hpp"
#include "support/gui_harness.hpp"

namespace vidra_test {

// One dialog the editor opened: its kind and its filters as "name|spec".
struct DialogCall {
    Vidra::FileDialog::Kind kind;
    std::vector<std::string> filters;
};

class EditorTest : public ::testing::Test {
protected:
    EditorTest() {
        frame.presentQueue.inspector = std::move(rig.inspector);
        Vidra::ApplicationContext& context = frame.state->context;
        context.sharedResources = &shared;
        context.swapChain = rig.swapChain.get();
        context.inspectorOpened = &inspectorOpened;
        context.displayListTimer = &applicationDisplayListTimer;
        context.screenUpdateTimer = &applicationScreenUpdateTimer;
        multisamplingUpdates = 0;
        context.updateMultisampling = [](Vidra::Application*) { multisamplingUpdates++; };
        Vidra::FileDialog::setAnswer([this](Vidra::FileDialog::Kind kind,
                                             const std::vector<Vidra::FileDialogFilter>& filters) {
            DialogCall call{kind, {}};
            for (const Vidra::FileDialogFilter& filter : filters) {
                call.filters.push_back(filter.name + "|" + filter.spec);
            }
            dialogCalls.push_back(call);
            if (dialogAnswers.empty()) {
                return std::filesystem::path();
            }
            std::filesystem::path answer = dialogAnswers.front();
            dialogAnswers.pop_front();
            return answer;
        });
        gui.setFrame([this] { frame.state->drawInspector(); });
        // A new window shows from its second frame on; made large enough for
        // every label.
        gui.frames(2);
        gui.placeWindow("Game editor", ImVec2(60, 60), ImVec2(1400, 1500));
        gui.frames(2);
    }
    ~EditorTest() override { Vidra::FileDialog::setAnswer({}); }

    Vidra::State& state() { return *frame.state; }
    // Opens one of the editor's tabs.
    void openTab(const char* label) {
        ASSERT_TRUE(gui.click(label, 0, "Game editor"));
        gui.frames(2);
    }
    // Opens a combo box by its label and clicks one of its entries.
    void choose(const char* combo, const char* entry) {
        ASSERT_TRUE(gui.clickLeftOf(combo));
        gui.frame();
        ASSERT_TRUE(gui.click(entry, 0, comboWindow())) << test_support::describe(gui.lines());
    }
    // The list of an open combo box is a window of its own.
    static const char* comboWindow() { return "##Combo_00"; }

    static inline int multisamplingUpdates = 0;
    FrameEndFixture frame;
    Vidra::SharedResources shared;
    test_support::InspectorRig rig;
    test_support::GuiHarness gui{rig};
    bool inspectorOpened = false;
    Vidra::ProfilingTimer applicationDisplayListTimer{120};
    Vidra::ProfilingTimer applicationScreenUpdateTimer{120};
    std::deque<std::filesystem::path> dialogAnswers;
    std::vector<DialogCall> dialogCalls;
};

}  // namespace vidra_test
