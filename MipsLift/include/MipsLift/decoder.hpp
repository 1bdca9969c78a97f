#pragma once
// Global options of the MIPS instruction decoder.

namespace MipsLift {

// Switches off every pseudo-instruction option, so later decodes see plain
// instructions.
void reset_decoder_options();

}  // namespace MipsLift
