// The spooler and applications may call the library from several threads at once, while the
// model table, the paper names and the user paper table are process-wide: every entry that
// touches them holds this lock for its whole call (recursive, for a caller that re-enters
// from a message it is sent).
#pragma once

#include <mutex>

std::recursive_mutex& ZXEntryMutex();

class ZXEntryLock {
public:
    ZXEntryLock() : guard_(ZXEntryMutex()) {}

private:
    std::lock_guard<std::recursive_mutex> guard_;
};
