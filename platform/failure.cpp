/*
 * Throws a Failure that carries the given number and description.
 */
#include "platform/failure.h"

namespace platform {

void Raise(int number, const std::string& description) { throw Failure(number, description); }

}  // namespace platform
