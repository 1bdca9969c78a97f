// Set-up's decisions, each checked whole as the tables give them: the vendor
// rules, the thread counts, the texture pool limit and the VI register masks.

#include <gtest/gtest.h>

#include <vector>

#include "app/application/application.hpp"

namespace {

using namespace Vidra;
using API = UserConfiguration::GraphicsAPI;
using Resolve = UserConfiguration::HardwareResolve;
using Color = UserConfiguration::InternalColorFormat;

// One device and configuration with the decision expected for it. configured is the API the user
// asked for and created the one the device was really made with; they differ when the choice was
// Automatic. The last two fields are the expected results, and the fields before them are the
// input.
struct VendorCase {
    const char* what;
    uint32_t vendor;
    uint64_t driver;
    const char* name;
    bool preferHDR;
    API configured;
    API created;
    Resolve resolve;
    Color color;
    bool hardwareResolve;
    bool fallBack;
};

TEST(ApplicationRules, VendorRules) {
    // The versions come in pairs on either side of a limit: builds 7514 and 7515 for the
    // fall-back, 6589 and 6590 for the hardware resolve. An off-by-one in either comparison fails
    // a row.
    const uint64_t nv30_7514 = Application::driverVersion(30, 0, 14, 7514);
    const uint64_t nv30_7515 = Application::driverVersion(30, 0, 14, 7515);
    const uint64_t nv32_6589 = Application::driverVersion(32, 0, 15, 6589);
    const uint64_t nv32_6590 = Application::driverVersion(32, 0, 15, 6590);
    // The lower parts are all 0, yet this version is later than 32.0.15.6590 because the first
    // part weighs most. Comparing the parts one by one without that order would get it wrong.
    const uint64_t nv33 = Application::driverVersion(33, 0, 0, 0);
    // A fall-back needs the Automatic API and a created Direct3D 12 device, plus either an NVIDIA
    // driver below the first limit or an AMD RX 7 name with HDR preferred and the colour format
    // not High. Resolve is decided separately: Enabled and Disabled win over the driver version,
    // and a row may expect both resolve and a fall-back.
    const std::vector<VendorCase> cases = {
        {"NVIDIA below 30.0.14.7515 leaves Direct3D 12", 0x10DE, nv30_7514, "NVIDIA board", false, API::Automatic,
         API::D3D12, Resolve::Automatic, Color::Automatic, true, true},
        {"NVIDIA at 30.0.14.7515 stays", 0x10DE, nv30_7515, "NVIDIA board", false, API::Automatic, API::D3D12,
         Resolve::Automatic, Color::Automatic, true, false},
        {"an explicit Direct3D 12 never falls back", 0x10DE, nv30_7514, "NVIDIA board", false, API::D3D12,
         API::D3D12, Resolve::Automatic, Color::Automatic, true, false},
        {"resolve on at 32.0.15.6589", 0x10DE, nv32_6589, "NVIDIA board", false, API::D3D12, API::D3D12,
         Resolve::Automatic, Color::Automatic, true, false},
        {"resolve off at 32.0.15.6590", 0x10DE, nv32_6590, "NVIDIA board", false, API::D3D12, API::D3D12,
         Resolve::Automatic, Color::Automatic, false, false},
        {"resolve off after 32.0.15.6590", 0x10DE, nv33, "NVIDIA board", false, API::Automatic, API::D3D12,
         Resolve::Automatic, Color::Automatic, false, false},
        {"Enabled keeps resolve on a late NVIDIA driver", 0x10DE, nv33, "NVIDIA board", false, API::D3D12,
         API::D3D12, Resolve::Enabled, Color::Automatic, true, false},
        {"Disabled turns resolve off", 0x10DE, nv32_6589, "NVIDIA board", false, API::D3D12, API::D3D12,
         Resolve::Disabled, Color::Automatic, false, false},
        {"NVIDIA on Vulkan: no rule applies", 0x10DE, nv30_7514, "NVIDIA board", false, API::Automatic,
         API::Vulkan, Resolve::Automatic, Color::Automatic, true, false},
        {"AMD RX 7 with HDR leaves Direct3D 12", 0x1002, 0, "AMD Radeon(TM) RX 7x00", true, API::Automatic,
         API::D3D12, Resolve::Automatic, Color::Automatic, true, true},
        {"AMD RX 7 without the trademark sign", 0x1002, 0, "AMD Radeon RX 7x00", true, API::Automatic, API::D3D12,
         Resolve::Automatic, Color::Automatic, true, true},
        {"AMD RX 7 with High colour stays", 0x1002, 0, "AMD Radeon(TM) RX 7x00", true, API::Automatic,
         API::D3D12, Resolve::Automatic, Color::High, true, false},
        {"AMD RX 7 without HDR stays", 0x1002, 0, "AMD Radeon(TM) RX 7x00", false, API::Automatic, API::D3D12,
         Resolve::Automatic, Color::Automatic, true, false},
        {"AMD RX 6 stays", 0x1002, 0, "AMD Radeon(TM) RX 6x00", true, API::Automatic, API::D3D12,
         Resolve::Automatic, Color::Automatic, true, false},
        {"AMD with an explicit API stays", 0x1002, 0, "AMD Radeon(TM) RX 7x00", true, API::D3D12, API::D3D12,
         Resolve::Automatic, Color::Automatic, true, false},
        {"another vendor: resolve on, no fall-back", 0x8086, 0, "Other GPU", true, API::Automatic, API::D3D12,
         Resolve::Automatic, Color::Automatic, true, false},
    };
    for (const VendorCase& c : cases) {
        RenderDeviceDescription description;
        description.vendorId = c.vendor;
        description.driverVersion = c.driver;
        description.name = c.name;
        RenderDeviceCapabilities capabilities;
        capabilities.preferHDR = c.preferHDR;
        // The rules are a static function of plain values, so they can be checked without a
        // window, a driver or an Application. The created API is passed as an integer, hence the
        // cast.
        const DeviceDecision decision =
            Application::decideDeviceRules(c.configured, int32_t(c.created), c.resolve, c.color, description, capabilities);
        EXPECT_EQ(decision.hardwareResolve, c.hardwareResolve) << c.what;
        EXPECT_EQ(decision.fallBackToVulkan, c.fallBack) << c.what;
    }
}

TEST(ApplicationRules, DriverVersionsAreFourSixteenBitPartsMostSignificantFirst) {
    // 32 is 0x20, 15 is 0xF and 6589 is 0x19BD, each in its own 16 bits. With the most significant
    // part on top, comparing two versions is a plain integer comparison.
    EXPECT_EQ(Application::driverVersion(32, 0, 15, 6589), 0x0020'0000'000F'19BDull);
}

TEST(ApplicationRules, ThreadCounts) {
    struct Row {
        uint32_t threads, workers, uber, streams;
    };
    // The rows fit half the threads for workers, the threads less two for uber shaders and a
    // quarter for streams, each at least 1. For 8 threads that gives 4, 6 and 2. For 1 thread the
    // subtraction would wrap round in unsigned arithmetic, so that row guards the lower bound.
    const Row rows[] = {{1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 2, 2, 1}, {8, 4, 6, 2}};
    for (const Row& row : rows) {
        EXPECT_EQ(Application::shaderWorkerCount(row.threads), row.workers) << row.threads;
        EXPECT_EQ(Application::uberShaderThreadCount(row.threads), row.uber) << row.threads;
        EXPECT_EQ(Application::streamThreadCount(row.threads), row.streams) << row.threads;
    }
}

TEST(ApplicationRules, TexturePoolLimit) {
    const uint64_t MiB = 1ull << 20;
    const uint64_t GiB = 1ull << 30;
    // The limit is two thirds of the memory but no less than 512 MiB. Two thirds of 512 MiB would
    // be about 341 MiB, so the minimum applies, as it does for a reported size of 0. 3 GiB gives 2
    // GiB.
    EXPECT_EQ(Application::texturePoolLimit(512 * MiB), 512 * MiB);
    EXPECT_EQ(Application::texturePoolLimit(3 * GiB), 2 * GiB);
    EXPECT_EQ(Application::texturePoolLimit(0), 512 * MiB);
    // The two thirds are an integer quotient, truncated.
    EXPECT_EQ(Application::texturePoolLimit(1000 * MiB + 1), (2 * (1000 * MiB + 1)) / 3);
}

TEST(ApplicationRules, VIRegistersReachTheStateMasked) {
    // index, mask
    const uint32_t masks[14] = {0xFFFFFFFF, 0xFFFFFF,   0xFFF,      0x3FF,      0x3FF,      0xFFFFFFFF, 0x3FF,
                                0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t registers[14];
    Application::Core core;
    for (int i = 0; i < 14; i++) {
        // With every bit set in the register, the value that comes back is the mask itself.
        registers[i] = 0xFFFFFFFF;
        core.viRegs[i] = &registers[i];
    }
    ApplicationConfiguration configuration{"vidra", {}, false, false};
    Application application(core, configuration);
    const VI all = application.viSnapshot();
    // The fields are listed in register order, so that got[i], masks[i] and viRegs[i] speak of the
    // same register. Reordering one of the lists alone would compare the wrong pairs.
    const uint32_t got[14] = {all.status, all.origin, all.width, all.intr,   all.current, all.burst,  all.vSync,
                              all.hSync,  all.leap,   all.hStart, all.vStart, all.vBurst, all.xScale, all.yScale};
    for (int i = 0; i < 14; i++) {
        EXPECT_EQ(got[i], masks[i]) << "register " << i;
    }

    // The register changes after the Application was built, and the next snapshot must show it, so
    // the value is read through the pointer at each call. The mask 0xFFFFFF drops the top byte
    // 0xA0 and leaves 0x123456.
    registers[1] = 0xA0123456;
    EXPECT_EQ(application.viSnapshot().origin, 0x123456u);
}

}  // namespace
