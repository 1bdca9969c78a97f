// The developer GUI of one frame: the "Game editor" window with its four tabs,
// the free camera, the right-click draw-call picker and its popup, and the
// draw-call library window. Configuration edits are made in place on the
// Application's records while the window is drawn and handed to the other
// threads only afterwards, each changed group on its own.

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/configuration.hpp"
#include "app/core/paths.hpp"
#include "app/core/application_window.hpp"
#include "app/frame/shared_resources.hpp"
#include "framebuffers/framebuffers.hpp"
#include "gbi/interpreter/state.hpp"
#include "inspector/inspector.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "shaders/vi_renderer.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// ImGui::Combo works on an int, so the enum goes through a local index and is written back only
// when the user picks an entry. The index is the enum's number, so the entries must be listed in
// numeric order: picking "Linear" in "Nearest\0Linear\0Pixel Scaling\0" stores Enum(1). ImGui
// stops at an empty entry, which the last \0 and the literal's own terminator form together.
template <typename Enum>
bool comboOver(const char* label, Enum& value, const char* items) {
    int index = int(value);
    const bool changed = ImGui::Combo(label, &index, items);
    if (changed) {
        value = Enum(index);
    }
    return changed;
}

// The list is built on the first call and lives until the program ends, so returning a reference
// is valid.
const std::vector<FileDialogFilter>& packFilters() {
    static const std::vector<FileDialogFilter> filters = {FileDialogFilter{"VZP Files", "vzp"}};
    return filters;
}

// u8string() yields char8_t text, which ImGui and std::string do not take as char, so the bytes
// are copied one by one without any conversion.
std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The texture cache refuses a source whose kind cannot even be read (a loop
// of links, a folder without access) by throwing; a path the user picked
// must not end the display-list thread, so the refusal is printed instead.
void loadSources(TextureCache& cache, const std::vector<ReplacementSource>& sources) {
    try {
        // front() is reached only with exactly one source. An empty list takes the other branch
        // and is passed on as it is.
        if (sources.size() == 1) {
            cache.loadReplacementSource(sources.front());
        } else {
            cache.loadReplacementSources(sources);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Failed to load texture replacements: %s\n", error.what());
    }
}

// Callback for ImGui::PlotLines: data is the timer that plotTimer passed in, and index is a raw
// position in its ring. The relaxed load keeps each sample whole but sets no order between
// samples, so one plot may mix older and newer values.
float timerValue(void* data, int index) {
    const auto* timer = static_cast<const ProfilingTimer*>(data);
    return float(timer->data()[index].load(std::memory_order_relaxed));
}

// One plot of a timer's history ring, oldest value first, its range fitted
// to the values.
void plotTimer(const char* label, ProfilingTimer* timer) {
    // A missing or empty timer simply drops its plot, so callers can pass null for a queue that
    // does not exist.
    if (timer == nullptr || timer->size() == 0) {
        return;
    }
    // index() is the offset at which ImGui starts reading, wrapping at size(): with 4 samples and
    // an index of 1 the order is 1, 2, 3, 0. The two FLT_MAX limits ask ImGui to find the range
    // itself.
    ImGui::PlotLines(label, &timerValue, timer, int(timer->size()), int(timer->index()), "ms", FLT_MAX, FLT_MAX,
                     ImVec2(0.0f, 48.0f));
}

// A null timer counts as 0, so the averages keep their lines even where plotTimer draws nothing.
double averageOf(const ProfilingTimer* timer) { return timer != nullptr ? timer->average() : 0.0; }

// The format must take exactly two floating-point values, the milliseconds and the rate derived
// from them: 20 ms gives 1000 / 20 = 50 FPS. An average of 0 makes the floating-point division
// give infinity, which is printed as such.
void averageLine(const char* format, const ProfilingTimer* timer) {
    const double average = averageOf(timer);
    ImGui::Text(format, average, 1000.0 / average);
}

}  // namespace

// Which groups of settings the window changed this frame.
struct InspectorChanges {
    // Covers the user settings that can be handed over without dropping the render targets.
    bool user = false;
    // Set by the resolution and aspect ratio controls. It shares the same user record as the flag
    // above, but also asks for the render targets to be discarded.
    bool resolution = false;
    bool emulator = false;
    // Set only by the enhancement switches that have to reach the shared copy.
    bool enhancement = false;
};

// Works in two stages: the whole ImGui frame is built under the inspector lock, then the lock is
// released and the flags gathered in changed decide what is published. Without a present queue or
// an inspector nothing is drawn or published.
void State::drawInspector() {
    PresentQueue* presentQueue = context.presentQueue;
    if (presentQueue == nullptr) {
        return;
    }
    UserConfiguration* user = context.userConfig;
    EmulatorConfiguration* emulator = context.emulatorConfig;
    EnhancementConfiguration* enhancement = context.enhancementConfig;
    // Declared outside the locked block because it is compared again after the window has been
    // drawn.
    uint32_t previousSampleCount = 1;
    InspectorChanges changed;
    {
        // The inspector pointer is read and used only under this lock. While it is held, pickAt
        // takes configurationMutex and drawTexturesTab takes tableMutex, so code that needs two of
        // these locks must take this one first or risk a deadlock.
        std::unique_lock<std::recursive_mutex> inspectorLock(presentQueue->inspectorMutex);
        Inspector* inspector = presentQueue->inspector.get();
        if (inspector == nullptr) {
            return;
        }
        // The antialiasing combo edits the record in place, so the old sample count has to be
        // taken before any widget runs.
        if (user != nullptr) {
            previousSampleCount = user->msaaSampleCount();
        }
        // Starts the frame that endFrame closes below. The early return for a missing inspector
        // comes before it, so the two calls stay paired, and the mouse queries and widgets must
        // stay between them.
        inspector->newFrame();
        // The flag is a one-shot signal: it is cleared as it is read, and the free camera is
        // switched off once for each time it was set.
        if (context.inspectorOpened != nullptr && *context.inspectorOpened) {
            *context.inspectorOpened = false;
            debugger.camera.enabled = false;
        }
        const ImGuiIO& io = ImGui::GetIO();
        if (debugger.camera.enabled) {
            freeCamera.update(debugger.camera, int4{int32_t(io.MousePos.x), int32_t(io.MousePos.y), 0, 0},
                              int4{int32_t(io.DisplaySize.x), int32_t(io.DisplaySize.y), 0, 0});
        }

        // The picker, the popup and the Debugger tab all work on this one reference, so they
        // describe the same workload within a frame.
        Workload& workload = currentWorkload();
        // WantCaptureMouse is true when ImGui uses the mouse itself, so a right click on one of
        // its windows picks nothing in the game image. The false argument turns off repeats while
        // the button is held.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right, false) && !io.WantCaptureMouse) {
            pickAt(workload, io.MousePos.x, io.MousePos.y);
        }
        // When the popup returns true, the Debugger tab is brought to the front through
        // SetSelected further down, in the same frame.
        const bool selectDebugger = debugger.drawCallPopup(workload);

        // Begin returns false for a collapsed window, yet End must be called either way. The tab
        // bar and the tab items differ: their End calls belong only to a Begin that returned true.
        if (ImGui::Begin("Game editor")) {
            if (ImGui::BeginTabBar("##tabs")) {
                drawConfigurationTab(*inspector, changed);
                drawTexturesTab();
                if (ImGui::BeginTabItem("Debugger", nullptr, selectDebugger ? ImGuiTabItemFlags_SetSelected : 0)) {
                    // The key means something only when drawWindow sets createPreset, so it is
                    // read only in that case.
                    DrawCallKey presetKey;
                    bool createPreset = false;
                    debugger.drawWindow(vi, workload, framebufferManager, context.textureCache, presetKey,
                                        createPreset);
                    if (createPreset) {
                        drawCallLibraryEditor.openWithKey(presetKey);
                    }
                    ImGui::EndTabItem();
                }
                drawRenderTab(*inspector);
                ImGui::EndTabBar();
            }
        }
        ImGui::End();
        // Drawn after End so that the library is a window of its own, and after the tabs so that a
        // key opened from the Debugger tab shows up in this same frame.
        drawCallLibraryEditor.drawWindow();
        inspector->endFrame();
    }

    // The sample counts are compared, not the changed flag, so choosing the current entry again
    // does not trigger the callback. The call waits until the inspector lock has been released.
    if (user != nullptr && user->msaaSampleCount() != previousSampleCount && context.updateMultisampling != nullptr) {
        context.updateMultisampling(context.application);
    }
    SharedResources* shared = context.sharedResources;
    // Either flag publishes the whole user record. Only this group requests a save, and it does so
    // even when there are no shared resources to copy to.
    if (user != nullptr && (changed.user || changed.resolution)) {
        configSaveRequested = true;
        // Must run before the copy below, so that the shared record receives the values as
        // validate leaves them and not as they were typed.
        user->validate();
        if (shared != nullptr) {
            // The record and its flags change under one lock, so a reader holding it cannot see
            // userConfigChanged without the new values.
            std::lock_guard<std::mutex> lock(shared->configurationMutex);
            shared->userConfig = *user;
            shared->userConfigChanged = true;
            // A drop of the targets that the workload thread has not taken
            // yet stays asked for: only a new one is added here.
            shared->discardRenderTargets = shared->discardRenderTargets || changed.resolution;
            shared->userConfigApplied = false;
        }
    }
    // Unlike the user record, this one and the emulator record are copied without raising a flag;
    // a reader finds the new values the next time it looks under the lock.
    if (enhancement != nullptr && changed.enhancement && shared != nullptr) {
        std::lock_guard<std::mutex> lock(shared->configurationMutex);
        shared->enhancementConfig = *enhancement;
    }
    if (emulator != nullptr && changed.emulator && shared != nullptr) {
        std::lock_guard<std::mutex> lock(shared->configurationMutex);
        shared->emulatorConfig = *emulator;
    }
}

// Converts a mouse position in the window to the game's 320 by 240 coordinates and passes it to
// the debugger. It needs the shared scale, the swap chain and the user settings, and does nothing
// if one is missing.
void State::pickAt(const Workload& workload, float mouseX, float mouseY) {
    SharedResources* shared = context.sharedResources;
    if (shared == nullptr || context.swapChain == nullptr || context.userConfig == nullptr) {
        return;
    }
    float4 scale;
    {
        // The two factors are copied out together so that they belong to the same update, and the
        // lock is dropped before the viewport is worked out.
        std::lock_guard<std::mutex> lock(shared->configurationMutex);
        scale.x = shared->resolutionScale[0];
        scale.y = shared->resolutionScale[1];
    }
    RenderViewport viewport;
    RenderRect scissor;
    float4 videoResolution;
    const int32_t downsample = context.userConfig->downsampleMultiplier;
    // A multiplier of zero or less is replaced by 1 before the cast, since a negative number would
    // become a huge unsigned one.
    VIRenderer::getViewportAndScissor(context.swapChain, vi, scale, uint32_t(downsample > 0 ? downsample : 1),
                                      &viewport, &scissor, &videoResolution);
    // A minimised window has no game image to point at.
    if (!(viewport.width > 0.0f) || !(viewport.height > 0.0f) || !(scale.y != 0.0f)) {
        // The tests are negated comparisons so that NaN ends up here as well. Past this point the
        // divisions by the viewport size and by scale.y have non-zero divisors.
        return;
    }
    float2 point;
    // The offset from the viewport's centre becomes a fraction of its width, then game units
    // around 160. With x 0, width 1280 and equal scales, mouse 960 gives 160 + 320 * 0.25 = 240.
    // With scale.x / scale.y at 4/3, the right edge gives about 373, so points beyond 320 are
    // possible in a widened picture.
    point.x = 160.0f + 320.0f * ((mouseX - (viewport.x + viewport.width / 2.0f)) / viewport.width) * (scale.x / scale.y);
    // Height needs no ratio because the horizontal scale is measured against it: with y 0 and
    // height 960, mouse 240 gives 120 - 240 * 0.25 = 60.
    point.y = 120.0f + 240.0f * (mouseY - (viewport.y + viewport.height / 2.0f)) / viewport.height;
    debugger.pickDrawCalls(workload, point);
}

void State::drawConfigurationTab(const Inspector& inspector, InspectorChanges& changed) {
    // The colour format the renderer started with: the restart notice
    // compares with it, so switching away and back removes the notice.
    static int32_t initialColorFormat = 3;
    // A tab that is not selected returns here, leaving the records and the flags as they were, and
    // must not call EndTabItem.
    if (!ImGui::BeginTabItem("Configuration")) {
        return;
    }
    UserConfiguration* user = context.userConfig;
    EmulatorConfiguration* emulator = context.emulatorConfig;
    EnhancementConfiguration* enhancement = context.enhancementConfig;
    if (user != nullptr) {
        // The combo's values run from 0 to 2, so 3 marks that no format has been stored yet. The
        // capture has to happen before the combo below can alter the setting.
        if (initialColorFormat == 3) {
            initialColorFormat = int32_t(user->internalColorFormat);
        }
        ImGui::NewLine();
        ImGui::Separator();
        ImGui::Text("User Configuration (persistent)");
        ImGui::Separator();

        // The |= operator always evaluates its right side, so the widget is drawn even when the
        // flag is already set. Writing this with || would make later controls vanish for the frame
        // in which an earlier one changed.
        changed.user |= comboOver("Graphics API", user->graphicsAPI, "D3D12\0Vulkan\0Metal\0Automatic\0");
        // Support is checked first, so only a supported choice is resolved. The resolved value is
        // compared with the running API because "Automatic" has a number of its own that would not
        // match.
        if (!UserConfiguration::isGraphicsAPISupported(user->graphicsAPI)) {
            ImGui::Text("This API is not available on this platform!");
        } else if (int32_t(UserConfiguration::resolveGraphicsAPI(user->graphicsAPI)) != inspector.graphicsAPI) {
            ImGui::Text("You must restart the application for this change to be applied.");
        }

        changed.resolution |=
            comboOver("Resolution Mode", user->resolution, "Original\0Window Integer Scale\0Manual\0");
        // Tests the value the combo may just have changed, so the input field appears in the same
        // frame in which "Manual" is picked. The other manual fields work the same way.
        if (user->resolution == UserConfiguration::Resolution::Manual) {
            changed.resolution |=
                ImGui::InputDouble("Resolution Multiplier", &user->resolutionMultiplier, 0.0, 0.0, "%.6f");
        }
        // No range is enforced at the field; a typed number goes straight into the record, and
        // drawInspector calls validate before sharing it.
        changed.user |= ImGui::InputInt("Downsample Multiplier", &user->downsampleMultiplier, 1, 100);

        drawAntialiasingCombo(*user, changed);

        changed.user |= comboOver("Filtering", user->filtering, "Nearest\0Linear\0Pixel Scaling\0");
        changed.resolution |= comboOver("Aspect Ratio Mode", user->aspectRatio, "Original\0Expand\0Manual\0");
        if (user->aspectRatio == UserConfiguration::AspectRatio::Manual) {
            changed.resolution |= ImGui::InputDouble("Aspect Ratio", &user->aspectTarget, 0.0, 0.0, "%.6f");
        }
        // Reported as a plain user change, unlike the main aspect ratio, so altering it does not
        // discard the render targets.
        changed.user |=
            comboOver("Extended GBI Aspect Ratio Mode", user->extAspectRatio, "Original\0Expand\0Manual\0");
        if (user->extAspectRatio == UserConfiguration::AspectRatio::Manual) {
            changed.user |=
                ImGui::InputDouble("Extended GBI Aspect Ratio", &user->extAspectTarget, 0.0, 0.0, "%.6f");
        }
        changed.user |= comboOver("Upscale 2D Mode", user->upscale2D, "Original\0Scaled Only\0All\0");
        changed.user |= comboOver("Refresh Rate Mode", user->refreshRate, "Original\0Display\0Manual\0");
        if (user->refreshRate == UserConfiguration::RefreshRate::Manual) {
            changed.user |= ImGui::InputInt("Refresh Rate Target", &user->refreshRateTarget, 1, 100);
        }
        changed.user |= comboOver("Color Format", user->internalColorFormat, "Standard\0High\0Automatic\0");
        if (int32_t(user->internalColorFormat) != initialColorFormat) {
            ImGui::Text("You must restart the application for this change to be applied.");
        }
        // This setting also goes directly into the shader library, where it is a plain switch:
        // both "Enabled" and "Automatic" turn it on.
        if (comboOver("Hardware Resolve", user->hardwareResolve, "Disabled\0Enabled\0Automatic\0")) {
            changed.user = true;
            if (context.shaderLibrary != nullptr) {
                context.shaderLibrary->hardwareResolve =
                    user->hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
            }
        }
        changed.user |= ImGui::Checkbox("Three-Point Filtering", &user->threePointFiltering);
        changed.user |= ImGui::Checkbox("High Performance State", &user->idleWorkActive);
    }

    if (emulator != nullptr) {
        ImGui::NewLine();
        ImGui::Separator();
        ImGui::Text("Emulator Configuration (not persistent)");
        ImGui::Separator();
        ImGui::Text("Dither");
        ImGui::Indent();
        changed.emulator |= ImGui::Checkbox("Post Blend Noise", &emulator->ditherNoise);
        changed.emulator |= ImGui::Checkbox("Post Blend Noise Negative", &emulator->ditherNoiseNegative);
        ImGui::Unindent();
        ImGui::Text("Framebuffer");
        ImGui::Indent();
        changed.emulator |= ImGui::Checkbox("Render to RAM", &emulator->framebufferRenderToRAM);
        changed.emulator |= ImGui::Checkbox("Copy with GPU", &emulator->framebufferCopyWithGPU);
        ImGui::Unindent();
    }

    if (enhancement != nullptr) {
        ImGui::NewLine();
        ImGui::Separator();
        ImGui::Text("Enhancement Configuration (not persistent)");
        ImGui::Separator();
        // Four of these switches are read by this thread straight from the
        // record, so they need no hand-over.
        ImGui::Text("Framebuffer");
        ImGui::Indent();
        ImGui::Checkbox("Reinterpretation Fix ULS", &enhancement->framebufferReinterpretationFixULS);
        ImGui::Unindent();
        ImGui::Text("Presentation");
        ImGui::Indent();
        // ImGui hides the text from ## onwards but uses it for the widget's identity, which keeps
        // the short label "Mode" distinct.
        changed.enhancement |= comboOver("Mode##Presentation", enhancement->presentationMode,
                                         "Console\0Skip Buffering\0Present Early\0");
        ImGui::Unindent();
        ImGui::Text("Rect");
        ImGui::Indent();
        changed.enhancement |= ImGui::Checkbox("Fix LR with Scissor", &enhancement->rectFixLRWithScissor);
        ImGui::Unindent();
        ImGui::Text("F3DEX");
        ImGui::Indent();
        ImGui::Checkbox("Force Branch", &enhancement->f3dexForceBranch);
        ImGui::Unindent();
        ImGui::Text("S2DEX");
        ImGui::Indent();
        ImGui::Checkbox("Fix Bilerp Mismatch", &enhancement->s2dexFixBilerpMismatch);
        ImGui::Checkbox("Framebuffer Fast Path", &enhancement->framebufferFastPath);
        ImGui::Unindent();
        ImGui::Text("Textures");
        ImGui::Indent();
        changed.enhancement |= ImGui::Checkbox("Scale LOD", &enhancement->texturesScaleLOD);
        ImGui::Unindent();
    }
    ImGui::EndTabItem();
}

void State::drawAntialiasingCombo(UserConfiguration& user, InspectorChanges& changed) {
    static const char* const names[] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
    RenderDevice* device = context.device;
    // Without a device, or without support for sample locations, the combo is greyed out but still
    // shows the current setting.
    const bool sampleLocations = device != nullptr && device->getCapabilities().sampleLocations;
    ImGui::BeginDisabled(!sampleLocations);
    const int32_t current = int32_t(user.antialiasing);
    // A stored value outside the four names gives an empty preview instead of reading past the
    // array.
    const char* preview = current >= 0 && current < 4 ? names[current] : "";
    if (ImGui::BeginCombo("Antialiasing", preview)) {
        // The combo only opens while it is enabled, so the device is there.
        const bool highPrecision = context.shaderLibrary != nullptr && context.shaderLibrary->highPrecisionColor;
        // The colour format depends on the precision in use, so the supported counts are asked for
        // that exact format each time the list is open.
        const RenderSampleCounts colorCounts =
            device->getSampleCountsSupported(RenderTarget::colorBufferFormat(highPrecision));
        const RenderSampleCounts depthCounts = device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
        for (int32_t i = 0; i < 4; i++) {
            const auto value = UserConfiguration::Antialiasing(i);
            const uint32_t count = UserConfiguration::sampleCountFromAntialiasing(value);
            // The masks hold one bit per sample count, and a mode needs both its colour and its
            // depth buffer. A count of 8 against a depth mask of 7 (1, 2 and 4) gives 0, so that
            // entry is left out.
            if ((colorCounts & count) == 0 || (depthCounts & count) == 0) {
                continue;
            }
            const bool selected = current == i;
            if (ImGui::Selectable(names[i], selected)) {
                user.antialiasing = value;
                changed.user = true;
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }
    // Stands outside the combo's if because BeginDisabled was called whether or not the list is
    // open.
    ImGui::EndDisabled();
}

void State::drawTexturesTab() {
    if (!ImGui::BeginTabItem("Textures")) {
        return;
    }
    TextureCache* cache = context.textureCache;
    std::vector<ReplacementSource> sources;
    bool editable = false;
    TextureShift defaultShift = TextureShift::None;
    TextureOperation defaultOperation = TextureOperation::Stream;
    // The pack state is copied out under the lock, so the lock is no longer held while the widgets
    // are drawn or the cache's own methods are called.
    if (cache != nullptr) {
        std::lock_guard<std::mutex> lock(cache->tableMutex);
        const TexturePacks& packs = cache->textureTable.packs;
        sources = packs.sources;
        editable = packs.editable;
        defaultShift = packs.database.config.defaultShift;
        defaultOperation = packs.database.config.defaultOperation;
    }
    for (const ReplacementSource& source : sources) {
        ImGui::Text("Texture replacement path: %s", utf8Of(source.path).c_str());
    }
    // The list is filled only from an existing cache, so a non-empty one means cache is not null.
    // The same holds for editable further down. Both are this frame's snapshot, so a pack loaded
    // by a button shows up here on the next draw.
    if (!sources.empty()) {
        ImGui::BeginDisabled(!editable);
        // The combo edits only the local copy; the setter is what changes the cache, and the next
        // frame reads the value back from the table.
        if (comboOver("Default Shift", defaultShift, "None\0Half\0")) {
            cache->setDefaultShift(defaultShift);
        }
        if (comboOver("Default Operation", defaultOperation, "Preload\0Stream\0Stall\0")) {
            cache->setDefaultOperation(defaultOperation);
        }
        if (defaultOperation != TextureOperation::Stream) {
            ImGui::Text("Operation modes other than 'Stream' are not good for performance.");
            ImGui::Text("Only set this if you know what you're doing!");
        }
        ImGui::EndDisabled();
        if (!editable) {
            ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
        }
    }

    // An empty region that keeps the buttons at the bottom of the tab.
    ImGui::BeginChild("##textureReplacements", ImVec2(0.0f, -64.0f));
    // EndChild is due whatever BeginChild returned. The negative height above makes the region
    // stop 64 pixels short of the bottom.
    ImGui::EndChild();

    // The results are kept and acted on after the row is laid out, so that every button of the row
    // exists before a file dialog opens.
    const bool loadPack = ImGui::Button("Load pack");
    ImGui::SameLine();
    const bool loadDirectory = ImGui::Button("Load directory");
    ImGui::SameLine();
    const bool saveDirectory = ImGui::Button("Save directory");
    ImGui::SameLine();
    // An empty path means that dumping is off. The state is read once, so the button's label and
    // the action taken on a click agree.
    const bool dumping = !dumpTexturesPath.empty();
    const bool dumpButton = ImGui::Button(dumping ? "Stop dumping textures" : "Start dumping textures");
    if (loadPack) {
        const std::filesystem::path path = FileDialog::openFile(packFilters());
        if (!path.empty() && cache != nullptr) {
            loadSources(*cache, {ReplacementSource{path, ""}});
        }
    } else if (loadDirectory) {
        const std::filesystem::path path = FileDialog::pickFolder();
        if (!path.empty() && cache != nullptr) {
            loadSources(*cache, {ReplacementSource{path, ""}});
        }
    } else if (saveDirectory) {
        if (cache != nullptr) {
            cache->saveDatabase();
        }
    } else if (dumpButton) {
        if (dumping) {
            dumpTexturesPath.clear();
        } else {
            // If no folder is chosen, the empty path turns into an empty string and dumping stays
            // off.
            dumpTexturesPath = utf8Of(FileDialog::pickFolder());
            // Every texture is seen again, and so dumped, when next drawn.
            textureTracker.dumpedHashes.clear();
        }
    }
    if (editable) {
        ImGui::SameLine();
        if (ImGui::Button("Remove unused entries")) {
            cache->removeUnusedEntries();
        }
    }
    if (!sources.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("Unload textures")) {
            cache->unloadReplacements();
        }
    }

    const bool loadPacks = ImGui::Button("Load packs");
    ImGui::SameLine();
    const bool loadDirectories = ImGui::Button("Load directories");
    if (loadPacks || loadDirectories) {
        std::vector<ReplacementSource> chosen;
        // The dialog comes back after each choice until it returns an empty path: three picks and
        // a cancel give a list of three, in the order picked. Cancelling at once loads nothing.
        for (;;) {
            const std::filesystem::path path =
                loadPacks ? FileDialog::openFile(packFilters()) : FileDialog::pickFolder();
            if (path.empty()) {
                break;
            }
            chosen.push_back(ReplacementSource{path, ""});
        }
        // Even a single choice is loaded as a list: the list's own call.
        if (!chosen.empty() && cache != nullptr) {
            try {
                cache->loadReplacementSources(chosen);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "Failed to load texture replacements: %s\n", error.what());
            }
        }
    }
    ImGui::EndTabItem();
}

void State::drawRenderTab(const Inspector& inspector) {
    if (!ImGui::BeginTabItem("Render")) {
        return;
    }
    WorkloadQueue* workloadQueue = context.workloadQueue;
    PresentQueue* presentQueue = context.presentQueue;
    // Each timer becomes null when its queue is missing, which plotTimer and averageLine both
    // accept.
    ProfilingTimer* presentTimer = presentQueue != nullptr ? &presentQueue->presentTimer : nullptr;
    ProfilingTimer* rendererTimer = workloadQueue != nullptr ? &workloadQueue->rendererTimer : nullptr;
    ProfilingTimer* matchingTimer = workloadQueue != nullptr ? &workloadQueue->matchingTimer : nullptr;
    ProfilingTimer* workloadTimer = workloadQueue != nullptr ? &workloadQueue->workloadTimer : nullptr;

    ImGui::TextUnformatted("Frametimes");
    // The plots and the averages under them are laid out only while the
    // plots are on screen.
    if (ImGui::IsRectVisible(ImVec2(ImGui::GetContentRegionAvail().x, 48.0f))) {
        plotTimer("Present", presentTimer);
        plotTimer("Renderer", rendererTimer);
        plotTimer("Matching", matchingTimer);
        plotTimer("Workload", workloadTimer);
        plotTimer("Display List (API)", context.displayListTimer);
        plotTimer("Display List (CPU)", &displayListTimer);
        // The node's plot is drawn only while it is expanded, and TreePop belongs only to a
        // TreeNode that returned true.
        if (ImGui::TreeNode("Update Screen (API)")) {
            plotTimer("##Update Screen (API)", context.screenUpdateTimer);
            ImGui::TreePop();
        }
        plotTimer("Update Screen (VI Changed)", &viChangedTimer);
        plotTimer("Update Screen (CPU)", &screenUpdateTimer);

        averageLine("Average Present (OS): %fms (%.1f FPS)\n", presentTimer);
        averageLine("Average Renderer: %fms (%.1f FPS)\n", rendererTimer);
        averageLine("Average Matching (CPU): %fms (%.1f FPS)\n", matchingTimer);
        averageLine("Average Workload: %fms (%.1f FPS)\n", workloadTimer);
        averageLine("Average Display List (API): %fms (%.1f FPS)\n", context.displayListTimer);
        averageLine("Average Display List (CPU): %fms (%.1f FPS)\n", &displayListTimer);
        averageLine("Average Update Screen (API): %fms (%.1f FPS)\n", context.screenUpdateTimer);
        averageLine("Average Update Screen (VI Changed): %fms (%.1f FPS)\n", &viChangedTimer);
        averageLine("Average Update Screen (CPU): %fms (%.1f FPS)\n", &screenUpdateTimer);
        ImGui::NewLine();
        // The zeros are what is shown when there is no texture cache.
        uint64_t used = 0;
        uint64_t cached = 0;
        uint64_t limit = 0;
        uint64_t streamTime = 0;
        if (context.textureCache != nullptr) {
            context.textureCache->getPoolStats(&used, &cached, &limit);
            streamTime = context.textureCache->averageStreamTime();
        }
        // Byte counts are divided by 1048576, so 157286400 bytes are shown as 150.0.
        constexpr double MiB = 1024.0 * 1024.0;
        ImGui::Text("Texture Pool Used: %.1f MB\n", double(used) / MiB);
        ImGui::Text("Texture Pool Cached: %.1f MB\n", double(cached) / MiB);
        ImGui::Text("Texture Pool Limit: %1.f MB\n", double(limit) / MiB);
        // Dividing by 1000 turns the cache's figure into milliseconds: 2500 is shown as 2.5.
        ImGui::Text("Average Texture Stream: %fms\n", double(streamTime) / 1000.0);
    }

    ImGui::NewLine();
    ImGui::Text("Specialized Shaders: %u", context.shaderCache != nullptr ? context.shaderCache->rasterShaderCount() : 0u);

    ImGui::NewLine();
    if (workloadQueue != nullptr) {
        // ImGui needs a plain bool to edit, so the atomic is loaded into a local and written back
        // only on a click. Storing it every frame could overwrite a change made by another thread.
        bool ubershadersOnly = workloadQueue->ubershadersOnly.load();
        if (ImGui::Checkbox("Ubershaders Only", &ubershadersOnly)) {
            workloadQueue->ubershadersOnly.exchange(ubershadersOnly);
        }
        bool ubershadersVisible = workloadQueue->ubershadersVisible.load();
        if (ImGui::Checkbox("Ubershaders Visible", &ubershadersVisible)) {
            workloadQueue->ubershadersVisible.exchange(ubershadersVisible);
        }
    }

    ImGui::NewLine();
    // Shows the API the inspector runs on, not the configured one, which may still be waiting for
    // a restart. The numbers follow the order of the "Graphics API" combo.
    switch (inspector.graphicsAPI) {
    case 0:
        ImGui::Text("Graphics API: D3D12");
        break;
    case 1:
        ImGui::Text("Graphics API: Vulkan");
        break;
    case 2:
        ImGui::Text("Graphics API: Metal");
        break;
    default:
        ImGui::Text("Graphics API: Unknown");
        break;
    }
    if (context.window != nullptr) {
        ImGui::Text("Display Refresh Rate (OS): %d\n", int(context.window->getRefreshRate()));
    }
    if (RenderDevice* device = context.device) {
        const RenderDeviceCapabilities& capabilities = device->getCapabilities();
        // The swap chain's own rate is asked for only when the device reports display timing; the
        // window's rate above does not depend on that.
        if (capabilities.displayTiming && context.swapChain != nullptr) {
            ImGui::Text("Display Refresh Rate (RHI): %d\n", int(context.swapChain->getRefreshRate()));
        }
        const RenderDeviceDescription& description = device->getDescription();
        ImGui::Text("Vendor ID: 0x%08x", description.vendorId);
        // The cast matches %llx, since the type behind a 64-bit integer differs between platforms.
        ImGui::Text("Driver Version: 0x%016llx", (unsigned long long)description.driverVersion);
        ImGui::Text("Raytracing: %d", int(capabilities.raytracing));
        ImGui::Text("Raytracing State Update: %d", int(capabilities.raytracingStateUpdate));
        ImGui::Text("Sample Locations: %d", int(capabilities.sampleLocations));
        ImGui::Text("Descriptor Indexing: %d", int(capabilities.descriptorIndexing));
        ImGui::Text("Scalar Block Layout: %d", int(capabilities.scalarBlockLayout));
        ImGui::Text("Present Wait: %d", int(capabilities.presentWait));
        ImGui::Text("Display Timing: %d", int(capabilities.displayTiming));
        ImGui::Text("Prefer HDR: %d", int(capabilities.preferHDR));
    }
    ImGui::EndTabItem();
}

}  // namespace Vidra
