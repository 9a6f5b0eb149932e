#pragma once

#include "common/frame/FrameCodec.h"
#include "common/frame/Scrambler.h"

namespace rurovaz::fuzz {

// The frame codec with the start marker and scrambler key of data/service.ini,
// so that seeds made for one frame target fit the others.
inline FrameCodec serviceFrameCodec() {
    return FrameCodec("<<RUROVAZ-RELAY-01>>", Scrambler("K%u^w&p!d]n{y#c=b*gQ"), "CP949");
}

}  // namespace rurovaz::fuzz
