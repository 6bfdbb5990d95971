#include "support/FailingAllocations.h"

#include <windows.h>

#include <cstddef>
#include <new>

namespace {

thread_local int t_nFailingAllocations = 0;

}  // namespace

// Pulled into a program with FailAllocations, which every user calls: the
// replacement then stands before the runtime library's own in the link.
void* operator new(std::size_t nSize) {
    if (t_nFailingAllocations > 0) {
        --t_nFailingAllocations;
        throw std::bad_alloc();
    }
    // The process heap, not malloc: the compiler pairs malloc with free only.
    if (void* p = ::HeapAlloc(::GetProcessHeap(), 0, nSize == 0 ? 1 : nSize)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p != nullptr) ::HeapFree(::GetProcessHeap(), 0, p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace TestSupport {

void FailAllocations(int n) { t_nFailingAllocations = n; }

}  // namespace TestSupport
