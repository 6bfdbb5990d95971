// One move-only owner per handle type (GDI objects and contexts, and the
// kernel, file and registry handles beside them), and a guard that puts back
// what was selected. Declare the DC owner first, then the object owners, then the
// selection guards: destruction then deselects, deletes the object, and
// deletes the DC, in that order.
#pragma once

#include <windows.h>

#include <utility>

// Owner of one handle, freed by Traits::Free unless empty.
template <class Traits>
class CHandleOwner {
public:
    using Handle = typename Traits::Handle;

    CHandleOwner() = default;
    explicit CHandleOwner(Handle h) : m_h(h) {}
    ~CHandleOwner() { Reset(); }

    CHandleOwner(const CHandleOwner&) = delete;
    CHandleOwner& operator=(const CHandleOwner&) = delete;
    CHandleOwner(CHandleOwner&& other) noexcept : m_h(other.Detach()) {}
    CHandleOwner& operator=(CHandleOwner&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    // The handle, on request only: with no conversion to it, a hand
    // ::DeleteObject(owner) or ::CloseHandle(owner) cannot compile.
    Handle Get() const { return m_h; }
    explicit operator bool() const { return m_h != Traits::Empty(); }

    // Takes ownership; fails on an empty handle, as MFC's Attach does.
    BOOL Attach(Handle h) {
        if (h == Traits::Empty()) return FALSE;
        Reset(h);
        return TRUE;
    }
    Handle Detach() { return std::exchange(m_h, Traits::Empty()); }
    // For a call that hands out a new handle through a pointer: the owner
    // lets go of what it held first.
    Handle* Put() {
        Reset();
        return &m_h;
    }
    void Reset(Handle h = Traits::Empty()) {
        Handle old = std::exchange(m_h, h);
        if (old != Traits::Empty()) Traits::Free(old);
    }

private:
    Handle m_h = Traits::Empty();
};

// What an owner needs to know of its handle type: plain policies, named as
// the standard library names its traits.
template <class H>
struct GdiObjectTraits {
    using Handle = H;
    static H Empty() { return nullptr; }
    static void Free(H h) { ::DeleteObject(h); }
};
struct KernelHandleTraits {
    using Handle = HANDLE;
    static HANDLE Empty() { return nullptr; }
    static void Free(HANDLE h) { ::CloseHandle(h); }
};
// A file handle's empty value is INVALID_HANDLE_VALUE, not null.
struct FileHandleTraits {
    using Handle = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Free(HANDLE h) { ::CloseHandle(h); }
};
struct RegistryKeyTraits {
    using Handle = HKEY;
    static HKEY Empty() { return nullptr; }
    static void Free(HKEY h) { ::RegCloseKey(h); }
};
struct IconTraits {
    using Handle = HICON;
    static HICON Empty() { return nullptr; }
    static void Free(HICON h) { ::DestroyIcon(h); }
};
struct MemoryDCTraits {
    using Handle = HDC;
    static HDC Empty() { return nullptr; }
    static void Free(HDC h) { ::DeleteDC(h); }
};

using CBitmap = CHandleOwner<GdiObjectTraits<HBITMAP>>;
using CFont = CHandleOwner<GdiObjectTraits<HFONT>>;
using CPen = CHandleOwner<GdiObjectTraits<HPEN>>;
using CBrush = CHandleOwner<GdiObjectTraits<HBRUSH>>;
using CHandle = CHandleOwner<KernelHandleTraits>;
using CFileHandle = CHandleOwner<FileHandleTraits>;
using CRegistryKey = CHandleOwner<RegistryKeyTraits>;
using CIcon = CHandleOwner<IconTraits>;

// A memory device context (CreateCompatibleDC / DeleteDC).
class CMemoryDC : public CHandleOwner<MemoryDCTraits> {
public:
    CMemoryDC() = default;
    explicit CMemoryDC(HDC hdcReference) { CreateCompatibleDC(hdcReference); }
    BOOL CreateCompatibleDC(HDC hdcReference) { return Attach(::CreateCompatibleDC(hdcReference)); }
    // A device context, as MFC's CDC is: it converts wherever an HDC is
    // asked for, like the window and paint contexts below. Its handles
    // (bitmaps, pens) still come out only through Get().
    operator HDC() const { return Get(); }
};

// A window's device context (GetDC / ReleaseDC to the same window).
class CClientDC {
public:
    explicit CClientDC(HWND hWnd) : m_hWnd(hWnd), m_hDC(::GetDC(hWnd)) {}
    ~CClientDC() {
        if (m_hDC != nullptr) ::ReleaseDC(m_hWnd, m_hDC);
    }
    CClientDC(const CClientDC&) = delete;
    CClientDC& operator=(const CClientDC&) = delete;

    HDC Get() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

private:
    HWND m_hWnd;
    HDC m_hDC;
};

// A paint context (BeginPaint / EndPaint); validates the update region.
class CPaintDC {
public:
    explicit CPaintDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::BeginPaint(hWnd, &m_ps); }
    ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC Get() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    PAINTSTRUCT m_ps{};

private:
    HWND m_hWnd;
    HDC m_hDC = nullptr;
};

// Selects an object into a DC and selects the previous one back on exit.
class CSelectObject {
public:
    CSelectObject(HDC hdc, HGDIOBJ hObject)
        : m_hdc(hdc), m_hOld(hObject != nullptr ? ::SelectObject(hdc, hObject) : nullptr) {}
    ~CSelectObject() {
        if (m_hOld != nullptr && m_hOld != HGDI_ERROR) ::SelectObject(m_hdc, m_hOld);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC m_hdc;
    HGDIOBJ m_hOld;
};
