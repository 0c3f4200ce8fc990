// Never built: the compiler is run on it by a test that wants it refused. <windows.h> (or, with
// any compiler, one macro of its names) before our comm types must stop the build in words.
#ifdef KUP_PROBE_WINDOWS_H
#include <windows.h>
#else
#define EV_RXCHAR 0x1  // as <winbase.h> defines it
#endif

#include "platform/CommTypes.h"
