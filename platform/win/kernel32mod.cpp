// KERNEL32.DLL as a module: every process has it loaded, so callers that look a function up at
// run time (GetModuleHandle or LoadLibrary, then GetProcAddress) find the platform's own.
#include <cstring>

#include "kernel32mod.h"
#include "zr/files.h"
#include "zr/wts.h"

namespace zr::kernel32 {
namespace {

template <typename F>
FARPROC Proc(F f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

struct Export {
    const char* name;
    FARPROC proc;
};

}  // namespace

FARPROC Find(LPCSTR name, bool terminalServices) {
    static const Export exports[] = {
        {"GetDiskFreeSpaceExW", Proc(&GetDiskFreeSpaceExW)},
    };
    // The console-session call came with terminal services: a system without them lacks it.
    static const Export terminalExports[] = {
        {"WTSGetActiveConsoleSessionId", Proc(&ZrWtsGetActiveConsoleSessionId)},
    };
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    for (const Export& e : exports)
        if (std::strcmp(e.name, name) == 0) return e.proc;
    if (terminalServices)
        for (const Export& e : terminalExports)
            if (std::strcmp(e.name, name) == 0) return e.proc;
    return nullptr;
}

}  // namespace zr::kernel32
