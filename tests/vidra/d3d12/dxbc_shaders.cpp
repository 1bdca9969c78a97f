// The DXBC programs of the Direct3D 12 tests, written with the assembler.

#include "dxbc_shaders.hpp"

#include "support/dxbc_assembler.hpp"

namespace dxbc_shaders {

using namespace dxbc;

namespace {

// Both vertex programs fill all four components of this output in two steps: xy by arithmetic, zw
// by a move of the constants 0 and 1.
const SignatureElement PositionOut{"SV_Position", 0, SystemValue::Position, ComponentType::Float32, 0, 0xF, 0x0};
// Unlike the position, the target carries no system value in the signature, and the pixel programs
// declare it with the plain DclOutput instead of DclOutputSiv.
const SignatureElement TargetOut{"SV_Target", 0, SystemValue::Undefined, ComponentType::Float32, 0, 0xF, 0x0};

}  // namespace

std::vector<uint8_t> triangleVertex() {
    Program program(Stage::Vertex);
    // An input of (0.5, 0.25) leaves as (0.5, -0.25, 0, 1). With w at 1 the perspective divide
    // changes nothing.
    program.emit(op::DclInput, {dst(File::Input, {0}, "xy")})
        .emit(op::DclOutputSiv, {dst(File::Output, {0})}, {uint32_t(SystemValue::Position)})
        .emit(op::Mul, {dst(File::Output, {0}, "xy"), src(File::Input, {0}, "xyxx"), immf(1.0f, -1.0f, 0.0f, 0.0f)})
        .emit(op::Mov, {dst(File::Output, {0}, "zw"), immf(0.0f, 0.0f, 0.0f, 1.0f)})
        .emit(op::Ret);
    // The mask 0x3 is x and y, the same two components the input declaration names; the two must
    // agree.
    return container(program, {{"POSITION", 0, SystemValue::Undefined, ComponentType::Float32, 0, 0x3, 0x3}},
                     {PositionOut});
}

std::vector<uint8_t> trianglePixel() {
    Program program(Stage::Pixel);
    // The index pair reads differently in its two places: the declaration gives register b0 and a
    // size of one four-word row, the move gives b0 and row 0.
    program.emit(op::DclConstantBuffer, {src(File::ConstantBuffer, {0, 1})})
        .emit(op::DclOutput, {dst(File::Output, {0})})
        .emit(op::Mov, {dst(File::Output, {0}), src(File::ConstantBuffer, {0, 0})})
        .emit(op::Ret);
    return container(program, {}, {TargetOut});
}

std::vector<uint8_t> fullscreenVertex() {
    Program program(Stage::Vertex);
    // The corner comes from the bits of the vertex number: x = (id << 1) & 2, y = id & 2, then
    // each is scaled by 2 and lowered by 1. Ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), a
    // triangle whose inside covers the whole -1 to 1 square, so no vertex buffer is needed.
    program.emit(op::DclInputSgv, {dst(File::Input, {0}, "x")}, {uint32_t(SystemValue::VertexId)})
        .emit(op::DclOutputSiv, {dst(File::Output, {0})}, {uint32_t(SystemValue::Position)})
        .emit(op::DclTemps, {}, {1})
        .emit(op::IShl, {dst(File::Temp, {0}, "x"), src(File::Input, {0}, "xxxx"), imm(1)})
        .emit(op::And, {dst(File::Temp, {0}, "x"), src(File::Temp, {0}, "xxxx"), imm(2)})
        .emit(op::And, {dst(File::Temp, {0}, "y"), src(File::Input, {0}, "xxxx"), imm(2)})
        .emit(op::UToF, {dst(File::Temp, {0}, "xy"), src(File::Temp, {0}, "xyxx")})
        .emit(op::Mad, {dst(File::Output, {0}, "xy"), src(File::Temp, {0}, "xyxx"), immf(2.0f, 2.0f, 0.0f, 0.0f),
                        immf(-1.0f, -1.0f, 0.0f, 0.0f)})
        .emit(op::Mov, {dst(File::Output, {0}, "zw"), immf(0.0f, 0.0f, 0.0f, 1.0f)})
        .emit(op::Ret);
    return container(program, {{"SV_VertexID", 0, SystemValue::VertexId, ComponentType::UInt32, 0, 0x1, 0x1}},
                     {PositionOut});
}

std::vector<uint8_t> staticSamplePixel() {
    constexpr uint32_t FloatReturn = 0x5555;
    Program program(Stage::Pixel);
    // The coordinate is a constant moved into r0, so every pixel of the target gets the same
    // sampled colour and the program needs no input signature.
    program.emit(op::DclSampler, {bare(File::Sampler, {0})})
        .emit(op::DclResource | op::ResourceTexture2D, {bare(File::Resource, {1})}, {FloatReturn})
        .emit(op::DclOutput, {dst(File::Output, {0})})
        .emit(op::DclTemps, {}, {1})
        .emit(op::Mov, {dst(File::Temp, {0}, "xy"), immf(0.5f, 0.5f, 0.0f, 0.0f)})
        .emit(op::Sample, {dst(File::Output, {0}), src(File::Temp, {0}, "xyxx"), src(File::Resource, {1}),
                           bare(File::Sampler, {0})})
        .emit(op::Ret);
    return container(program, {}, {TargetOut});
}

std::vector<uint8_t> storeCompute() {
    Program program(Stage::Compute);
    // The stride of 4 bytes makes each element one word. r0.x first holds the comparison and, once
    // the If has consumed it, the value to store. With b0 = (3, 10, 5), thread 4 stores 4 * 3 + 5
    // = 17 in element 4, and threads from 10 up store nothing, so a count that is no multiple of
    // the 64-thread group is still respected.
    program.emit(op::DclConstantBuffer, {src(File::ConstantBuffer, {0, 1})})
        .emit(op::DclUavStructured, {bare(File::UnorderedAccessView, {1})}, {4})
        .emit(op::DclInput, {dst(File::ThreadId, {}, "x")})
        .emit(op::DclTemps, {}, {1})
        .emit(op::DclThreadGroup, {}, {64, 1, 1})
        .emit(op::ULt, {dst(File::Temp, {0}, "x"), src(File::ThreadId, {}, "xxxx"),
                        scalar(File::ConstantBuffer, {0, 0}, 'y')})
        .emit(op::If | op::TestNonZero, {scalar(File::Temp, {0}, 'x')})
        .emit(op::IMad, {dst(File::Temp, {0}, "x"), src(File::ThreadId, {}, "xxxx"),
                         scalar(File::ConstantBuffer, {0, 0}, 'x'), scalar(File::ConstantBuffer, {0, 0}, 'z')})
        .emit(op::StoreStructured, {dst(File::UnorderedAccessView, {1}, "x"), src(File::ThreadId, {}, "xxxx"),
                                    imm(0), scalar(File::Temp, {0}, 'x')})
        .emit(op::EndIf)
        .emit(op::Ret);
    return container(program, {}, {});
}

}  // namespace dxbc_shaders
