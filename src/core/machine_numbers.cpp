/*
 * Keeps numbers in the C locale's decimal point, either for the whole process or for this thread
 * within a scope. On Windows the thread gets its own locale, which is restored by name; on POSIX a
 * private locale object is installed and the previous one is put back.
 */
#include "core/machine_numbers.h"

#ifdef _WIN32
#include <cstring>
#include <locale.h>
#else
#include <locale.h>
#endif

namespace tns {

void keepMachineNumbersPlain()
{
    std::setlocale(LC_NUMERIC, "C");
}

#ifdef _WIN32

PlainNumbersHere::PlainNumbersHere()
{
    // From here setlocale changes only this thread; the old mode returns in the destructor.
    previousMode_ = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (const char* now = std::setlocale(LC_NUMERIC, nullptr))
        std::strncpy(previousNumeric_, now, sizeof previousNumeric_ - 1);
    std::setlocale(LC_NUMERIC, "C");
}

PlainNumbersHere::~PlainNumbersHere()
{
    if (previousNumeric_[0])
        std::setlocale(LC_NUMERIC, previousNumeric_);
    _configthreadlocale(previousMode_);
}

#else

PlainNumbersHere::PlainNumbersHere()
{
    // The thread's own locale: the current one with its numbers made plain.
    locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    locale_t plain = base ? newlocale(LC_NUMERIC_MASK, "C", base) : static_cast<locale_t>(nullptr);
    if (!plain) {
        if (base)
            freelocale(base);
        return; // out of memory: numbers stay as the process has them
    }
    cLocale_ = plain;
    previous_ = uselocale(plain);
}

PlainNumbersHere::~PlainNumbersHere()
{
    if (!cLocale_)
        return;
    // The previous locale is put back before the plain one is freed, since a locale still in use
    // must not be freed.
    uselocale(static_cast<locale_t>(previous_));
    freelocale(static_cast<locale_t>(cLocale_));
}

#endif

} // namespace tns
