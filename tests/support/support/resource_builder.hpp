#pragma once
// Engine resources for tests: the resource directory at ROM 0xA8190 with its
// data after 0xADAE0 (raw or LZO1X-packed entries), the per-kind handler
// tables of the game data, and the record data of models, meshes, cameras,
// lights, textures and animations laid out as the loader reads them.

#include <cstdint>
#include <vector>

#include "support/rom_fixture.hpp"

namespace test_support {

// A big-endian byte buffer; every writer returns the offset it wrote at.
class Bytes {
public:
    uint32_t size() const { return static_cast<uint32_t>(data_.size()); }
    uint32_t u8(uint8_t v);
    uint32_t u16(uint16_t v);
    uint32_t u32(uint32_t v);
    uint32_t f32(float v);
    uint32_t zeros(uint32_t n);
    uint32_t append(const std::vector<uint8_t>& bytes);
    void align(uint32_t n);
    void put_u32(uint32_t at, uint32_t v);
    uint32_t get_u32(uint32_t at) const;
    const std::vector<uint8_t>& data() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

class ResourceBuilder {
public:
    static constexpr uint32_t directory_rom = 0xA8190;
    static constexpr uint32_t data_rom = 0xADAE0;
    // Which of the kinds 0, 1 and 4 carries which plain record.
    struct KindAssignment {
        int16_t blob = 0, dl = 1, light = 4;
    };
    static constexpr int16_t mesh_kind = 2, camera_kind = 3, model_kind = 5, anim_kind = 6;

    ResourceBuilder() = default;
    explicit ResourceBuilder(KindAssignment kinds) : kinds_(kinds) {}
    const KindAssignment& kinds() const { return kinds_; }

    // Adds an entry; returns its resource number. `storage` other than 0/1
    // writes the entry with that storage code and raw bytes.
    int32_t add(int16_t kind, const std::vector<uint8_t>& data, bool packed = false, int16_t storage = -1);
    int32_t add_light(float intensity, float r, float g, float b, bool packed = false);
    int32_t add_blob(const std::vector<uint8_t>& payload, uint32_t pointer_offset);

    // Directory, data and kind tables into the ROM fixture.
    void write(RomFixture& rom) const;

    // ---- record data ----
    struct Viewport {
        int16_t x_scale = 640, y_scale = 480, z_scale = 511, x_trans = 640, y_trans = 480, z_trans = 511;
    };
    static std::vector<uint8_t> camera(float fov, float near, float far, float aspect, Viewport vp);
    static std::vector<uint8_t> camera(float fov, float near, float far, float aspect) {
        return camera(fov, near, far, aspect, Viewport{});
    }

    // A texture: its display list (command pairs) and texel bytes.
    struct Texture {
        int16_t format = 2;
        uint16_t width = 32, height = 32;
        uint8_t flags = 0, levels = 0;
        std::vector<uint32_t> display_list = {0xDF000000, 0};
        uint32_t texel_bytes = 64;
    };
    static std::vector<uint8_t> texture(const Texture& t);

    struct Batch {
        uint32_t flags = 0;
        float r = 1.0f, g = 1.0f, b = 1.0f, transparency = 0.0f;
    };
    struct Mesh {
        float transparency = 0.0f, vertex_scale = 1.0f;
        uint32_t vertex_count = 4;
        bool frame_table = false;
        std::vector<Batch> batches = {Batch{}};
        uint32_t batch_misalign = 1;  // the batch table starts this many bytes past a word
    };
    static std::vector<uint8_t> mesh(const Mesh& m);

    struct Node {
        uint16_t flags = 0;
        uint8_t kind = 0;
        std::vector<uint32_t> children;
        float angles[3] = {0, 0, 0}, position[3] = {0, 0, 0}, scale[3] = {1, 1, 1}, pivot[3] = {0, 0, 0};
    };
    struct SubTable {
        std::vector<int32_t> attachments;          // node indices, -1 for none
        std::vector<std::vector<int32_t>> ref_lists;  // resource numbers
    };
    struct Model {
        std::vector<Node> nodes;
        int32_t camera = -1;
        std::vector<int32_t> lights, meshes, textures;
        std::vector<uint16_t> commands;
        std::vector<std::pair<float, std::pair<int16_t, int16_t>>> values;  // f32, base, limit
        bool fog = false;
        float fog_start = 0, fog_end = 0, fog_colour[4] = {0, 0, 0, 0};
        bool subtable = false;
        SubTable sub;
    };
    static std::vector<uint8_t> model(const Model& m);

    struct Key {
        int16_t time;
        int16_t mask;
        std::vector<float> values;
    };
    struct Track {
        uint32_t end_mode = 0;
        int16_t end_time = 10;
        std::vector<Key> keys;
    };
    struct Binding {
        uint32_t target = 0;
        int32_t kind = 1;
        uint32_t value = 0;
        uint32_t mask = 0;
        std::vector<Track> tracks;
    };
    struct Anim {
        int32_t model = 0;
        std::vector<Binding> bindings;
    };
    static std::vector<uint8_t> anim(const Anim& a);

private:
    struct Entry {
        int16_t kind;
        int16_t storage;
        std::vector<uint8_t> stored;
        uint32_t unpacked_length;
    };
    KindAssignment kinds_{};
    std::vector<Entry> entries_;
};

}  // namespace test_support
