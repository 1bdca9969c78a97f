#pragma once
// An F3DEX2 display list assembled in guest memory: a command writer, N64
// vertices, matrices and viewports laid out as the console sees them, and
// the common set-up (colour and depth image, scissor, identity matrices and
// a viewport whose screen x = x + 160 and y = 120 - y).

#include <cstdint>
#include <vector>

#include "interpreter_fixture.hpp"

namespace vidra_test {

struct DrawFixture : Fixture {
    static constexpr uint32_t ListAddress = 0x1000;
    static constexpr uint32_t VertexAddress = 0x8000;
    static constexpr uint32_t MatrixAddress = 0x9000;
    static constexpr uint32_t ViewportAddress = 0x9100;
    static constexpr uint32_t LightAddress = 0x9200;
    static constexpr uint32_t ColorImage = 0x100000;
    static constexpr uint32_t DepthImage = 0x140000;

    uint32_t cursor = ListAddress;
    Vidra::GBITable* table = nullptr;

    explicit DrawFixture(Vidra::GBIUcode ucode = Vidra::GBIUcode::F3DEX2) {
        table = &interpreter.gbiManager.setupTable(ucode);
        interpreter.activeTable = table;
        state->rsp->setGBI(*table);
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        ram.matrix(MatrixAddress, identity);
        viewport(ViewportAddress, 4, 4, 512, 640, 480, 512);
    }
    Vidra::Workload& workload() { return state->currentWorkload(); }
    Vidra::DrawData& data() { return workload().drawData; }

    void cmd(uint32_t w0, uint32_t w1) {
        ram.command(cursor, w0, w1);
        cursor += 8;
    }
    void end() { cmd(0xDF000000, 0); }
    void run() {
        end();
        runList(ListAddress);
        cursor = ListAddress;
    }
    // Halves of an N64 Vp: scale x, y, z then translate x, y, z.
    void viewport(uint32_t at, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        const int16_t v[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (uint32_t i = 0; i < 8; i++) {
            ram.half(at + 2 * i, uint16_t(v[i]));
        }
    }
    void vertex(uint32_t slot, int16_t x, int16_t y, int16_t z, int16_t s = 0, int16_t t = 0,
                uint32_t rgba = 0xFFFFFFFF, uint32_t base = VertexAddress) {
        const uint32_t at = base + 16 * slot;
        ram.half(at, uint16_t(x));
        ram.half(at + 2, uint16_t(y));
        ram.half(at + 4, uint16_t(z));
        ram.half(at + 8, uint16_t(s));
        ram.half(at + 10, uint16_t(t));
        for (uint32_t k = 0; k < 4; k++) {
            ram.byte(at + 12 + k, uint8_t(rgba >> (24 - 8 * k)));
        }
    }
    // Images, scissor, both matrices loaded without a push, and the viewport.
    void setup() {
        cmd(0xFF100000 | (320 - 1), ColorImage);
        cmd(0xFE000000, DepthImage);
        cmd(0xED000000, (320u * 4 << 12) | (240u * 4));
        cmd(0xDA380007, MatrixAddress);
        cmd(0xDA380003, MatrixAddress);
        cmd(0xDC080008, ViewportAddress);
    }
    void loadVertices(uint32_t count, uint32_t first = 0, uint32_t address = VertexAddress) {
        cmd(0x01000000 | (count << 12) | ((first + count) << 1), address);
    }
    void triangle(uint32_t a, uint32_t b, uint32_t c) { cmd(0x05000000 | (a << 17) | (b << 9) | (c << 1), 0); }
    void primColor(uint32_t rgba) { cmd(0xFA000000, rgba); }
};

}  // namespace vidra_test
