// Engine resource directories and record data for tests.

#include "support/resource_builder.hpp"

#include <cstring>

namespace test_support {

// Like the other writers, returns the offset at which the value starts, so that a caller can keep
// it and fill the place in later. Here the size is read after the push, hence the minus one.
uint32_t Bytes::u8(uint8_t v) {
    data_.push_back(v);
    return size() - 1;
}
uint32_t Bytes::u16(uint16_t v) {
    const uint32_t at = size();
    data_.push_back(static_cast<uint8_t>(v >> 8));
    data_.push_back(static_cast<uint8_t>(v));
    return at;
}
uint32_t Bytes::u32(uint32_t v) {
    const uint32_t at = size();
    // Most significant byte first, as the guest expects: 0x12345678 is stored as 12 34 56 78.
    for (int s = 24; s >= 0; s -= 8) data_.push_back(static_cast<uint8_t>(v >> s));
    return at;
}
uint32_t Bytes::f32(float v) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the number, so 1.0f goes out as 0x3F800000.
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}
uint32_t Bytes::zeros(uint32_t n) {
    const uint32_t at = size();
    data_.resize(data_.size() + n, 0);
    return at;
}
uint32_t Bytes::append(const std::vector<uint8_t>& bytes) {
    const uint32_t at = size();
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return at;
}
// Pads with zeros up to a multiple of n counted from the start of this buffer: at size 13 with n =
// 8 it adds three bytes. n must not be zero, since it is the divisor.
void Bytes::align(uint32_t n) {
    while (size() % n != 0) data_.push_back(0);
}
// Overwrites four bytes that already exist. The builders below reserve a zero word, remember its
// offset, and store the target's offset here once that target's position is known. at() throws for
// a position past the end, so the buffer never grows here.
void Bytes::put_u32(uint32_t at, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i) data_.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t Bytes::get_u32(uint32_t at) const {
    return uint32_t{data_.at(at)} << 24 | uint32_t{data_.at(at + 1)} << 16 | uint32_t{data_.at(at + 2)} << 8 |
           data_.at(at + 3);
}

// Returns the entry's index in the directory, which follows the order of the calls. The unpacked
// length is taken from the plain data even when the stored bytes are compressed. A storage of zero
// or more replaces the code 1 (packed) or 0 (plain) without changing how the bytes are stored.
int32_t ResourceBuilder::add(int16_t kind, const std::vector<uint8_t>& data, bool packed, int16_t storage) {
    Entry e{kind, static_cast<int16_t>(packed ? 1 : 0), data, static_cast<uint32_t>(data.size())};
    if (packed) e.stored = RomFixture::lzo_pack(data);
    if (storage >= 0) e.storage = storage;
    entries_.push_back(std::move(e));
    return static_cast<int32_t>(entries_.size() - 1);
}

int32_t ResourceBuilder::add_light(float intensity, float r, float g, float b, bool packed) {
    Bytes d;
    d.f32(intensity);
    d.f32(r);
    d.f32(g);
    d.f32(b);
    // The offsets in these comments count from the start of the resource header, not of the data.
    // A light's header is 8 bytes, so this fifth word, at data offset 16, is at 0x18.
    d.u32(0);  // +0x18 runtime: the model's light blocks
    return add(kinds_.light, d.data(), packed);
}

// The payload begins at data offset 8, right after the two words.
int32_t ResourceBuilder::add_blob(const std::vector<uint8_t>& payload, uint32_t pointer_offset) {
    Bytes d;
    d.u32(0);
    d.u32(pointer_offset);  // data +4: offset that the fix-up makes an address
    d.append(payload);
    return add(kinds_.blob, d.data());
}

// Lays out the directory as a count, a zero word and one 16-byte record per entry, with the stored
// bytes in a separate area at data_rom. Record offsets are relative to that area. Call it after
// the last add, as entries added later are not in the image.
void ResourceBuilder::write(RomFixture& rom) const {
    rom.rom_u32(directory_rom, static_cast<uint32_t>(entries_.size()));
    rom.rom_u32(directory_rom + 4, 0);
    uint32_t offset = 0;
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        const Entry& e = entries_[n];
        const uint32_t at = directory_rom + 8 + 16 * static_cast<uint32_t>(n);
        // Kind fills the upper half and storage the lower, so kind 3 with storage 1 gives
        // 0x00030001. Going through uint16_t keeps the sign bits of storage out of the upper half.
        rom.rom_u32(at, static_cast<uint32_t>(static_cast<uint16_t>(e.kind)) << 16 | static_cast<uint16_t>(e.storage));
        rom.rom_u32(at + 4, static_cast<uint32_t>(e.stored.size()));
        rom.rom_u32(at + 8, e.unpacked_length);
        rom.rom_u32(at + 12, offset);
        rom.rom_bytes(data_rom + offset, e.stored);
        // The next entry starts on an 8-byte boundary: 13 stored bytes advance the offset by 16.
        // The record keeps the unrounded 13.
        offset += (static_cast<uint32_t>(e.stored.size()) + 7) & ~7u;
    }
    // The per-kind handler tables of the game data.
    constexpr uint32_t fixups = 0x800D7B08, attaches = 0x800D7B3C, headers = 0x800D7B70;
    // Each table is an array of words indexed by kind, so kind 3 is written 12 bytes in. The
    // tables lie 0x34 bytes apart, which leaves room for kinds 0 to 12; a larger kind would land
    // in the next table.
    auto kind = [&](int16_t k, uint32_t fixup, uint32_t attach, uint32_t header) {
        rom.u32(fixups + 4 * static_cast<uint32_t>(k), fixup);
        rom.u32(attaches + 4 * static_cast<uint32_t>(k), attach);
        rom.u32(headers + 4 * static_cast<uint32_t>(k), header);
    };
    // The last argument is the header size of the kind. The field offsets noted in the builders
    // start from it: 0x10 for camera, mesh and model, 0x20 for an animation.
    kind(kinds_.blob, 0x800AA5A8, 0x800AA5BC, 8);
    kind(kinds_.dl, 0x800AA608, 0x800AA62C, 8);
    kind(kinds_.light, 0, 0x800AA8D0, 8);
    kind(mesh_kind, 0x800AA678, 0x800AA864, 16);
    kind(camera_kind, 0x800AA91C, 0x800AA934, 16);
    kind(model_kind, 0x800AA980, 0x800AAB0C, 16);
    kind(anim_kind, 0x800AB700, 0x800AB794, 32);
}

std::vector<uint8_t> ResourceBuilder::camera(float fov, float near, float far, float aspect, Viewport vp) {
    Bytes d;
    d.f32(0.0f);    // +0x10 extra
    d.f32(fov);     // +0x14
    d.f32(near);    // +0x18
    d.f32(far);     // +0x1C
    d.f32(0.0f);    // +0x20 extra 2
    d.f32(aspect);  // +0x24
    // Unlike the offsets in the comments, stored offsets count from the start of the data: the
    // eight words up to here take 0x20 bytes, and the viewport follows them.
    d.u32(0x20);    // +0x28 viewport offset
    d.u32(0x12345678);  // +0x2C runtime
    // Scale and translation are each padded with a zero to four halfwords, 16 bytes together.
    for (int16_t v : {vp.x_scale, vp.y_scale, vp.z_scale, int16_t{0}, vp.x_trans, vp.y_trans, vp.z_trans, int16_t{0}})
        d.u16(static_cast<uint16_t>(v));
    return d.data();
}

std::vector<uint8_t> ResourceBuilder::texture(const Texture& t) {
    Bytes d;
    d.u16(static_cast<uint16_t>(t.format));
    d.u16(t.width);
    d.u16(t.height);
    d.u8(t.flags);
    d.u8(t.levels);
    // Both offsets are unknown until the parts before their targets are written. The header ends
    // at 16, so a display list of four words runs from 16 to 32 and the texels start at 32.
    const uint32_t dl_word = d.u32(0), texel_word = d.u32(0);
    d.align(8);
    d.put_u32(dl_word, d.size());
    for (uint32_t w : t.display_list) d.u32(w);
    d.put_u32(texel_word, d.size());
    d.zeros(t.texel_bytes);
    return d.data();
}

// Writes a 32-byte header, then the display lists, the table of their offsets, the vertices, the
// optional frame table and the batch table. Each header word that holds an offset is patched just
// before its target is written.
std::vector<uint8_t> ResourceBuilder::mesh(const Mesh& m) {
    Bytes d;
    const uint32_t n = static_cast<uint32_t>(m.batches.size());
    d.f32(m.transparency);    // +0x10
    d.u32(n);                 // +0x14
    d.f32(m.vertex_scale);    // +0x18
    const uint32_t dls = d.u32(0), verts = d.u32(0);
    d.u32(m.vertex_count);    // +0x24
    const uint32_t frames = d.u32(0), batches = d.u32(0);
    // The display lists, one per batch: a marker command and the end.
    std::vector<uint32_t> list_offsets;
    for (uint32_t i = 0; i < n; ++i) {
        d.align(8);
        // The batch index in the low bits tells the lists apart. Each list takes 16 bytes, so two
        // batches have lists at 32 and 48, and the table at 64 holds those two offsets.
        list_offsets.push_back(d.u32(0x01000000 | i));
        d.u32(0);
        d.u32(0xDF000000);
        d.u32(0);
    }
    d.put_u32(dls, d.size());
    for (uint32_t off : list_offsets) d.u32(off);
    d.align(8);
    d.put_u32(verts, d.size());
    // Every word names its own place, which makes a misplaced vertex visible: word 3 of vertex 2
    // is 0x20003.
    for (uint32_t v = 0; v < m.vertex_count; ++v)
        for (uint32_t w = 0; w < 4; ++w) d.u32(0x10000 * v + w);
    // Without a frame table the header word stays zero.
    if (m.frame_table) {
        d.put_u32(frames, d.size());
        d.u32(2);  // two entries
        const uint32_t second = d.u32(0), entries = d.u32(0);
        d.put_u32(second, d.size());
        d.u32(0xABCD);
        d.put_u32(entries, d.size());
        d.u32(1);      // type 1: offset kept
        d.u32(0x40);
        d.u32(2);      // type 2: offset fixed
        d.u32(0x44);
    }
    d.align(4);
    // Shifts the batch table off its word boundary by the requested number of bytes. The stored
    // offset is taken afterwards, so it still points at the first batch.
    d.zeros(m.batch_misalign);
    d.put_u32(batches, d.size());
    for (const Batch& b : m.batches) {
        d.u32(b.flags);
        d.f32(b.r);
        d.f32(b.g);
        d.f32(b.b);
        d.f32(b.transparency);
    }
    return d.data();
}

// Writes 15 header words, padded from 60 to 64 bytes, and then the parts in a fixed order.
// Optional parts that are left out keep a zero offset in the header.
std::vector<uint8_t> ResourceBuilder::model(const Model& m) {
    Bytes d;
    d.u32(static_cast<uint32_t>(m.nodes.size()));     // +0x10
    d.u32(static_cast<uint32_t>(m.lights.size()));    // +0x14
    d.u32(static_cast<uint32_t>(m.meshes.size()));    // +0x18
    d.u32(static_cast<uint32_t>(m.textures.size()));  // +0x1C
    d.u32(0);                                         // +0x20
    d.u32(static_cast<uint32_t>(m.commands.size()));  // +0x24
    const uint32_t nodes = d.u32(0), sub = d.u32(0), fog = d.u32(0);
    d.u32(static_cast<uint32_t>(m.camera));           // +0x34
    const uint32_t lights = d.u32(0), meshes = d.u32(0), textures = d.u32(0), values = d.u32(0), commands = d.u32(0);
    auto list = [&](uint32_t word, const std::vector<int32_t>& numbers) {
        if (numbers.empty()) return;
        d.put_u32(word, d.size());
        for (int32_t n : numbers) d.u32(static_cast<uint32_t>(n));
    };
    d.align(8);
    if (!m.nodes.empty()) {
        d.put_u32(nodes, d.size());
        std::vector<uint32_t> child_words;
        for (const Node& n : m.nodes) {
            d.u16(n.flags);
            d.u8(n.kind);
            // The child count has a single byte, so a node can have at most 255 children.
            d.u8(static_cast<uint8_t>(n.children.size()));
            child_words.push_back(d.u32(0));
            d.u32(0);
            d.u32(0);
            for (float f : n.angles) d.f32(f);
            for (float f : n.position) d.f32(f);
            for (float f : n.scale) d.f32(f);
            for (float f : n.pivot) d.f32(f);
        }
        // Child lists wait for a second pass because the node records must be contiguous. A node
        // without children still gets an offset here; its count of zero is what marks the list as
        // empty.
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            d.put_u32(child_words[i], d.size());
            for (uint32_t c : m.nodes[i].children) d.u32(c);
        }
    }
    list(lights, m.lights);
    list(meshes, m.meshes);
    list(textures, m.textures);
    if (!m.values.empty()) {
        d.put_u32(values, d.size());
        for (const auto& v : m.values) {
            d.f32(v.first);
            d.u16(static_cast<uint16_t>(v.second.first));
            d.u16(static_cast<uint16_t>(v.second.second));
        }
    }
    if (m.fog) {
        d.put_u32(fog, d.size());
        d.f32(m.fog_start);
        d.f32(m.fog_end);
        for (float c : m.fog_colour) d.f32(c);
    }
    // The subtable starts with eight words of its own, and the two offsets in it also count from
    // the start of the model data.
    if (m.subtable) {
        d.put_u32(sub, d.size());
        d.u32(0);
        d.u32(static_cast<uint32_t>(m.sub.attachments.size()));
        d.u32(static_cast<uint32_t>(m.sub.ref_lists.size()));
        d.u32(0);
        d.u32(0);
        const uint32_t att = d.u32(0), refs = d.u32(0);
        d.u32(0);
        if (!m.sub.attachments.empty()) {
            d.put_u32(att, d.size());
            for (int32_t a : m.sub.attachments) {
                d.u32(static_cast<uint32_t>(a));
                d.u32(0);
            }
        }
        if (!m.sub.ref_lists.empty()) {
            d.put_u32(refs, d.size());
            std::vector<uint32_t> number_words;
            for (const auto& r : m.sub.ref_lists) {
                // Each record is 24 bytes: 16 zeros, the count and the offset of its numbers. The
                // numbers follow all the records, and an empty list keeps offset zero.
                d.zeros(16);
                d.u32(static_cast<uint32_t>(r.size()));
                number_words.push_back(d.u32(0));
            }
            for (std::size_t i = 0; i < m.sub.ref_lists.size(); ++i) {
                if (m.sub.ref_lists[i].empty()) continue;
                d.put_u32(number_words[i], d.size());
                for (int32_t n : m.sub.ref_lists[i]) d.u32(static_cast<uint32_t>(n));
            }
        }
    }
    d.put_u32(commands, d.size());
    for (uint16_t c : m.commands) d.u16(c);
    // Commands are halfwords, so an odd number of them needs two bytes of padding to end on a
    // word.
    d.align(4);
    return d.data();
}

// Nests three levels of records: bindings of 36 bytes, tracks of 20 and keys of 8. Records of one
// level under the same parent stay contiguous, so their offsets are collected and patched as the
// next level is written. With one binding, one track and two keys, the binding is at 12, the track
// at 48, the keys at 68 and the first values at 84.
std::vector<uint8_t> ResourceBuilder::anim(const Anim& a) {
    Bytes d;
    d.u32(static_cast<uint32_t>(a.model));                // +0x20
    d.u32(static_cast<uint32_t>(a.bindings.size()));      // +0x24
    const uint32_t table_word = d.u32(0);                 // +0x28
    d.put_u32(table_word, d.size());
    std::vector<uint32_t> track_words;
    for (const Binding& b : a.bindings) {
        d.u32(b.target);
        d.u32(0x11111111);  // zeroed by the attach
        d.u32(0x22222222);
        d.u32(static_cast<uint32_t>(b.kind));
        d.u32(b.value);
        d.u32(b.mask);
        d.u32(static_cast<uint32_t>(b.tracks.size()));
        track_words.push_back(d.u32(0));
        d.u32(0);
    }
    for (std::size_t i = 0; i < a.bindings.size(); ++i) {
        const Binding& b = a.bindings[i];
        d.put_u32(track_words[i], d.size());
        std::vector<uint32_t> key_words;
        for (const Track& t : b.tracks) {
            d.u32(t.end_mode);
            d.u16(static_cast<uint16_t>(t.end_time));
            d.u16(0x7777);
            d.u32(0);
            key_words.push_back(d.u32(0));
            d.u32(0);
        }
        for (std::size_t k = 0; k < b.tracks.size(); ++k) {
            const Track& t = b.tracks[k];
            d.put_u32(key_words[k], d.size());
            std::vector<uint32_t> value_words;
            for (const Key& key : t.keys) {
                d.u16(static_cast<uint16_t>(key.time));
                d.u16(static_cast<uint16_t>(key.mask));
                value_words.push_back(d.u32(0));
            }
            for (std::size_t j = 0; j < t.keys.size(); ++j) {
                // The values are bare floats; how many a key has is not written to the data.
                d.put_u32(value_words[j], d.size());
                for (float v : t.keys[j].values) d.f32(v);
            }
        }
    }
    return d.data();
}

}  // namespace test_support
