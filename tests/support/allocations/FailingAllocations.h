// Test programs that link FailingAllocations.cpp replace the global
// operator new: when armed, the allocation after the given number of
// successful ones throws std::bad_alloc, and every allocation and release
// is counted, so a test sees what an error path left behind.
#pragma once

namespace FailingAllocations {

// The count-th allocation from now throws (0: the next one); -1 disarms.
void FailAfter(long count);
// Whether the armed failure has happened.
bool Failed();
// Allocations made through operator new and not yet released.
long Live();

}  // namespace FailingAllocations
