#pragma once
// This process as a member of a gang or a station (--gang-member): one port, the image
// handed over by the parent, everything said to the parent as the protocol's lines.
#include <cstdio>

#include "MemberSide.h"
#include "Options.h"

namespace kup::flash {

// Takes the image from side, runs the port (a station's update after update), tells the parent
// every outcome; usage errors on err. Returns the member's exit status.
int RunMember(const Options& options, MemberSide& side, std::FILE* err);

}  // namespace kup::flash
