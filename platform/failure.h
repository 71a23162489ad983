// Failures of the form toolkit and of the services below it.
//
// The program was designed around a runtime in which a failing statement
// raises an error that a procedure either skips ("resume with the next
// statement") or leaves to its caller, and in the end to the toolkit's default
// handling, which reports the error and ends the process. Here such an error
// is a C++ exception of type Failure; ResumeNext runs one statement and swallows
// a Failure it raises. Event dispatch in the toolkit catches what a handler
// lets through and gives it the default handling (see forms.h).
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace platform {

// Error numbers as the toolkit reports them.
enum FailureNumber : int {
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    kBadFileNameOrNumber = 52,
    kFileNotFound = 53,
    kBadFileMode = 54,
    kFileAlreadyOpen = 55,
    kDeviceIOError = 57,
    kFileAlreadyExists = 58,
    kDiskFull = 61,
    kInputPastEndOfFile = 62,
    kBadRecordNumber = 63,
    kTooManyFiles = 67,
    kDeviceUnavailable = 68,
    kPermissionDenied = 70,
    kPathFileAccessError = 75,
    kPathNotFound = 76,
    kInvalidProcedureCall = 5,
    kCantLoadDll = 48,
    kEntryPointNotFound = 453,
};

struct Failure : std::runtime_error {
    Failure(int number, const std::string& description)
        : std::runtime_error(description), Number(number) {}
    int Number;
};

[[noreturn]] void Raise(int number, const std::string& description);

// Runs one statement; a Failure it raises is skipped, as the program's
// "go on with the next statement" procedures want. Memory that cannot be had
// (std::bad_alloc) is the runtime's "Out of memory", a failure like any
// other, and is skipped the same way. Anything else propagates.
template <class Statement>
void ResumeNext(Statement&& statement) {
    try {
        statement();
    } catch (const Failure&) {
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace platform
