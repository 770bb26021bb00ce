// A process is opened by its id for its exit code and its creation time.

#include "archive/writer_process.h"

#include <windows.h>

namespace tns::archive {

namespace {

// The computer's clock and the system's record of a process's start differ
// a little; a clock set meanwhile by a little more.
constexpr qint64 kStartSlackMs = 60'000;

// FILETIME counts 100 ns steps from 1601; the archive milliseconds from 1970.
constexpr qint64 kFiletimeTo1970Ms = 11'644'473'600'000;

} // namespace

qint64 currentProcessId()
{
    return static_cast<qint64>(::GetCurrentProcessId());
}

bool mayStillWrite(qint64 pid, qint64 sessionStartUtcMs)
{
    if (pid <= 0 || pid > 0xFFFFFFFFll)
        return true;
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return ::GetLastError() != ERROR_INVALID_PARAMETER; // no such process; refused: one that lives
    bool may = true;
    DWORD code = 0;
    FILETIME created, exited, kernel, user;
    if (::GetExitCodeProcess(h, &code) && code != STILL_ACTIVE) {
        may = false; // ended; a handle somebody holds keeps its id
    } else if (::GetProcessTimes(h, &created, &exited, &kernel, &user)) {
        const qint64 steps = (static_cast<qint64>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
        may = steps / 10'000 - kFiletimeTo1970Ms <= sessionStartUtcMs + kStartSlackMs;
    }
    ::CloseHandle(h);
    return may;
}

} // namespace tns::archive
