#pragma once
// Numbers written for a machine to read (the workbook's XML, CSV, the
// archive, settings, the clock bytes) take a decimal point whatever the
// user's locale says. Qt's application object sets the C library's locale
// from the environment (setlocale(LC_ALL, "")), after which printf, strtod
// and iostreams, and every library built on them, write "18,6" under
// ru_RU.UTF-8. What the window shows goes through QLocale and is not
// touched by this.

#include <clocale>

namespace tns {

// Puts LC_NUMERIC back to "C" for the whole process, leaving the rest of the
// user's locale (texts, collation, character classes) as it was. Call right
// after the application object exists, before any other thread starts.
void keepMachineNumbersPlain();

// For the length of a scope, this thread formats and parses numbers in the
// C locale, whatever the process's locale is by then: a library that calls
// setlocale(LC_ALL, "") again after start-up (a desktop theme plugin may)
// cannot reach a file written in that scope.
class PlainNumbersHere {
public:
    PlainNumbersHere();
    ~PlainNumbersHere();
    PlainNumbersHere(const PlainNumbersHere&) = delete;
    PlainNumbersHere& operator=(const PlainNumbersHere&) = delete;

private:
#ifdef _WIN32
    int previousMode_ = 0;
    char previousNumeric_[64] = {};
#else
    void* cLocale_ = nullptr; // locale_t
    void* previous_ = nullptr; // locale_t
#endif
};

} // namespace tns
