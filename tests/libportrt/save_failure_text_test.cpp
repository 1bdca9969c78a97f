// The message a failed save write shows, word for word.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostos/errors.hpp"
#include "portrt/game.hpp"
#include "portrt/memory.hpp"
#include "portrt/saving.hpp"
#include "support/guest_space.hpp"
#include "support/isolated.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_boxes;
void record_box(const char* text) { g_boxes.emplace_back(text); }

}  // namespace

TEST(SaveFailureText, AFailedWriteShowsTheWholeText) {
    test_support::run_isolated([] {
        test_support::GuestSpace space;
        test_support::ScratchDir scratch;
        portrt::set_config_folder(scratch.path());
        portrt::start_game("skf.test.savetext", "");
        hostos::set_error_callbacks({record_box});
        g_boxes.clear();
        portrt::set_running_save_type(portrt::SaveType::Eeprom4k);
        portrt::init_saving(space.rdram());
        portrt::join_saving_thread();

        // A folder with something in it where the save file must go: the file
        // can never replace it, whatever the permissions.
        const fs::path save = scratch.path() / "saves" / "skf.test.savetext.bin";
        fs::create_directories(save / "in the way");
        portrt::write_save_file();

        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0],
                  "Failed to write to the save file. Check your file permissions and whether the save folder has been "
                  "moved into a cloud-synchronised folder, as this can cause issues.");
        hostos::set_error_callbacks({nullptr});
    });
}
