// A test program that links this replaces the C++ allocator with one whose
// next allocations on a thread can be made to fail, as an exhausted heap
// makes them: the code under test then meets std::bad_alloc where it
// allocates (a map's node, a std::function, a make_unique).
#pragma once

namespace TestSupport {

// The next n allocations of this thread's C++ code throw std::bad_alloc;
// 0 makes them succeed again.
void FailAllocations(int n);

}  // namespace TestSupport
