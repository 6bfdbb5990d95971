// CComApartment: COM on the calling thread for the life of the object, the
// one owner of a CoInitializeEx/CoUninitialize pair. An apartment belongs to
// the thread that entered it, so the owner is made and destroyed on one
// thread and can be neither copied nor moved.
#pragma once

#include <objbase.h>

class CComApartment {
public:
    explicit CComApartment(DWORD dwCoInit = COINIT_APARTMENTTHREADED)
        : m_hr(::CoInitializeEx(nullptr, dwCoInit)), m_nThreadId(::GetCurrentThreadId()) {}
    // RPC_E_CHANGED_MODE: the thread had COM already in the other model,
    // and that is not ours to end. CoUninitialize on another thread would
    // end that thread's apartment, never this one.
    ~CComApartment() {
        if (SUCCEEDED(m_hr) && ::GetCurrentThreadId() == m_nThreadId) ::CoUninitialize();
    }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;

    // S_OK when this owner entered the apartment, S_FALSE when the thread
    // was in it already (it is then held once more), a failure otherwise.
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
    DWORD m_nThreadId;
};
