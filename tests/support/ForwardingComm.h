#pragma once
// The tests' doubles derive from the product's forwarding Comm.
#include "platform/ForwardingComm.h"

namespace kup::test {

using ForwardingComm = platform::ForwardingComm;

}  // namespace kup::test
