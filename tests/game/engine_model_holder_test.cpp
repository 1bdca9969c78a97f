/*
 * Checks that a holder record in guest memory creates, animates, draws and frees its engine
 * instance. A test first adds the model and animation resources, then, inside run, fills the
 * record and passes its address to the guest functions. State stays in guest memory between those
 * calls, so results are read back through views on the record, the instance and the display list.
 * The resources have to exist before holder() runs, because it copies their numbers into the
 * record.
 */
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "game/frame.hpp"

using namespace game;
using engine_test::Commands;
using engine_test::read_commands;
using engine_test::same_commands;
using portrt::call;
using portrt::read_f32;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using test_support::ResourceBuilder;

namespace {

constexpr uint32_t holder_address = 0x80530000;
constexpr uint32_t play_clock_frames_word = 0x80129374;

class ModelHolder : public engine_test::Engine {
protected:
    void add_resources() {
        ResourceBuilder::Model m;
        m.camera = res.add(ResourceBuilder::camera_kind, ResourceBuilder::camera(60.0f, 1.0f, 100.0f, 1.5f));
        m.nodes.resize(3);
        m.nodes[0].kind = 4;
        m.nodes[0].angles[2] = 10.0f;
        m.nodes[1].kind = 3;
        m.lights = {res.add_light(1, 1, 1, 1)};
        m.nodes[2].flags = node_flag::root;
        ResourceBuilder::Mesh mesh;
        m.meshes = {res.add(ResourceBuilder::mesh_kind, ResourceBuilder::mesh(mesh))};
        m.commands = {0x0400, 0x0202, 0x0500};
        model = res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m), true);
        // The track starts at 0.0 on frame 1 and rises by 1.0 per frame, so the coordinate of the
        // bound node can be worked out from the frame.
        ResourceBuilder::Binding b{0, 1, 2, 0x8, {ResourceBuilder::Track{0, 50, {{1, 0x3, {0.0f, 1.0f}}, {50, 0x1, {0}}}}}};
        anim = res.add(ResourceBuilder::anim_kind, ResourceBuilder::anim({model, {b}}));
    }
    Model holder(uint8_t* rdram, uint8_t flags, bool with_anim = true) {
        // The record is cleared first so that no instance address or flag from an earlier use in
        // the same test survives. An animation number of 0 means that there is none.
        portrt::fill_guest(rdram, holder_address, 0, Model::record_size);
        const Model h{rdram, holder_address};
        h.set_model_number(model);
        h.set_anim_number(with_anim ? anim : 0);
        h.set_flags(flags);
        for (uint32_t i = 0; i < 3; ++i) h.set_position(i, 1.0f + static_cast<float>(i));
        return h;
    }
    uint32_t draw(uint8_t* rdram, portrt::RegisterContext* ctx) {
        // Putting the write pointer back makes each draw start at dl_buffer. A returned end equal
        // to dl_buffer therefore means that nothing was emitted.
        write_u32(rdram, frame_state::frame_dl_write_ptr, dl_buffer);
        call(rdram, ctx, model_draw, holder_address);
        return read_u32(rdram, frame_state::frame_dl_write_ptr);
    }
    int32_t model = 0, anim = 0;
};

TEST_F(ModelHolder, DefaultFlagsRewindAnimateAndDrawBehindSixCommands) {
    add_resources();
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t free0 = engine_test::free_total(rdram, ctx);
        const Model h = holder(rdram, 0);
        // The record goes in with flags 0 and comes out with 0x1B, so with this argument the call
        // fills in the flags itself.
        call(rdram, ctx, model_create, holder_address, 0x101u);
        EXPECT_EQ(h.flags(), 0x1B);
        const EngineInstance inst{rdram, h.instance()};
        EXPECT_EQ(inst.flags(), 0x14u);
        EXPECT_EQ(inst.anims(), h.anim());
        EXPECT_EQ(EngineAnim(rdram, h.anim()).model(), inst.model());

        write_u32(rdram, play_clock_frames_word, 3);
        const uint32_t end = draw(rdram, ctx);
        EXPECT_EQ(inst.step(), 3);
        EXPECT_EQ(inst.frame(), 4);  // rewound to 1, then three frames
        EXPECT_EQ(h.flags(), 0x19);  // the rewind request cleared itself
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_f32(rdram, inst.at(0x0C + 0x30 + 4 * i)), 1.0f + static_cast<float>(i));
        const Commands got = read_commands(rdram, dl_buffer, end);
        // Stops the test before the seven-command slice and back() could reach past a shorter
        // list.
        ASSERT_GT(got.size(), 7u);
        EXPECT_TRUE(same_commands(Commands(got.begin(), got.begin() + 7),
                                  {{0xE7000000, 0},
                                   {0xED000000, 0x0063C4AC},
                                   {0xDB040004, 1},
                                   {0xDB04000C, 1},
                                   {0xDB040014, 0xFFFF},
                                   {0xDB04001C, 0xFFFF},
                                   {0xE7000000, 0}}));
        // 0xDE is the display list call, so the draw ends by handing over to another list.
        EXPECT_EQ(got.back().first, 0xDE000000u);
        // The bound node moved along its track by the step.
        EXPECT_EQ(EngineNode(rdram, EngineModel(rdram, inst.model()).nodes() + 128).position(0), 3.0f);

        // Off and on touch bit 0 alone: 0x19 becomes 0x18 and then 0x19 again.
        call(rdram, ctx, model_anim_off, holder_address);
        EXPECT_EQ(h.flags(), 0x18);
        call(rdram, ctx, model_anim_on, holder_address);
        EXPECT_EQ(h.flags(), 0x19);
        draw(rdram, ctx);
        call(rdram, ctx, model_free, holder_address);
        EXPECT_EQ(h.instance(), 0u);
        EXPECT_EQ(h.anim(), 0u);
        // The total was taken before the instance existed, so equality proves that record,
        // animation and work memory all went back.
        EXPECT_EQ(engine_test::free_total(rdram, ctx), free0);
    });
}

TEST_F(ModelHolder, DoubleStepRequestAdvancesTwoFramesOnce) {
    add_resources();
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const Model h = holder(rdram, model_flag::double_step);
        call(rdram, ctx, model_create, holder_address, 1u);
        const EngineInstance inst{rdram, h.instance()};
        // The clock says 5 so that it can't be mistaken for the requested 2: the frame goes from 1
        // to 3, where the clock would have given 6. The request clears its own flag, so the second
        // draw steps by 0.
        write_u32(rdram, play_clock_frames_word, 5);
        draw(rdram, ctx);
        EXPECT_EQ(inst.frame(), 3);
        EXPECT_EQ(h.flags(), 0);
        draw(rdram, ctx);
        EXPECT_EQ(inst.step(), 0);
        EXPECT_EQ(inst.frame(), 3);

        // Without an animation number the step is left alone; without an instance nothing is drawn.
        call(rdram, ctx, model_free, holder_address);
        // This refills the same guest address, so the view h from above stays usable.
        holder(rdram, model_flag::animate, false);
        call(rdram, ctx, model_init, holder_address);
        EXPECT_EQ(h.anim(), 0u);
        draw(rdram, ctx);
        EXPECT_EQ(EngineInstance(rdram, h.instance()).frame(), 1);
        call(rdram, ctx, model_free, holder_address);
        EXPECT_EQ(draw(rdram, ctx), dl_buffer);
    });
}

TEST_F(ModelHolder, AnAnimationAloneNamesItsModel) {
    add_resources();
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const Model h = holder(rdram, 0x08);
        // With model number 0 the model can come from the animation resource alone, which
        // add_resources() built with that number inside. Unlike the create call with 0x101, init
        // leaves flags 0x08 as they were.
        h.set_model_number(0);
        call(rdram, ctx, model_init, holder_address);
        ASSERT_NE(h.instance(), 0u);
        EXPECT_EQ(EngineInstance(rdram, h.instance()).anims(), h.anim());
        EXPECT_EQ(h.flags(), 0x08);
    });
}

}  // namespace
