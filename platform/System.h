#pragma once
// Until its includers name the headers they need: the small system services, one header to
// a subject.
#include "platform/ErrnoText.h"
#include "platform/HostName.h"
#include "platform/OpenDescriptors.h"
#include "platform/RunningProgram.h"
#include "platform/SerialPorts.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"
