// CComPtr: the one owner of a COM interface pointer, a handle owner whose
// handle is released rather than closed. It holds one reference.
#pragma once

#include <unknwn.h>

#include "Gdi.h"

// What the owner needs to know of an interface pointer: a plain policy,
// named as the handle owners' traits are.
template <class T>
struct ComTraits {
    using Handle = T*;
    static T* Empty() { return nullptr; }
    static void Free(T* p) { p->Release(); }
};

template <class T>
class CComPtr : public CHandleOwner<ComTraits<T>> {
public:
    using CHandleOwner<ComTraits<T>>::CHandleOwner;

    T* operator->() const { return this->Get(); }
    // For CoCreateInstance and QueryInterface, which hand out the new
    // reference through a void**.
    void** PutVoid() { return reinterpret_cast<void**>(this->Put()); }
};
