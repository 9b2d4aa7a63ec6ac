// Calls looked up at run time rather than imported: the program must still
// load on systems that lack them, and does without them there.
#ifndef TAVRIN_LAUNCH_RESOLVE_H
#define TAVRIN_LAUNCH_RESOLVE_H

#include "platform/win32.h"

// The named function of a loaded system library, or null.
template <typename Fn> Fn ResolveSystemCall(const char *library, const char *name)
{
    HMODULE module = GetModuleHandleA(library);
    FARPROC found = module != NULL ? GetProcAddress(module, name) : NULL;
    // Through a plain function pointer type, which any other converts from
    // and to without a warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(found));
}

#endif
