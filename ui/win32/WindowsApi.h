#pragma once
// <windows.h> for the view, always after the form core's headers: the serial layer names its
// constants like the system's macros (EV_RXCHAR, WAIT_TIMEOUT, ...), and platform/CommTypes.h
// stops the build if <windows.h> came first. After it, both mean the same value.
#include "ui/form/FormCore.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
