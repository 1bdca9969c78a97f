#include "skf/main.hpp"
#include "skf/settings.hpp"

int main(int argc, char** argv) {
#ifdef SKF_IMAGE_WITHOUT_AUDIO_MICROCODE
    // recompiled (and auto, which takes it) would run the console's audio
    // microcode, which this build's image does not carry: its first audio
    // task would end the program.
    skf::settings_set_audio_microcode_default(
        "hle", "hle is this build's default: the synthetic cartridge carries no console audio microcode for recompiled "
               "(or auto) to run.");
#endif
    return skf::run_main(argc, argv);
}
