#include "recorder/Wrappers.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <cstdint>
#include <type_traits>

#include "recorder/CallLog.h"

namespace Recorder {

namespace {

template <class T>
constexpr bool kUnsupported = false;

// An argument or result as the log keeps it. The text is taken from the
// declared type: a pointer to const characters is a string, unless it holds
// an ordinal in a name's place (MAKEINTRESOURCE, an atom).
template <class T>
Argument ArgumentOf(T value) {
    Argument argument;
    if constexpr (std::is_pointer_v<T>) {
        argument.number = static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
        using Pointee = std::remove_pointer_t<T>;
        if constexpr (std::is_same_v<Pointee, const wchar_t> || std::is_same_v<Pointee, const char>) {
            if (!IS_INTRESOURCE(value)) {
                argument.pText = value;
                argument.bWide = std::is_same_v<Pointee, const wchar_t>;
            }
        }
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        argument.number = static_cast<int64_t>(value);
    } else {
        static_assert(kUnsupported<T>, "the recorder logs numbers, handles and pointers only");
    }
    return argument;
}

// One wrapper per function: Id keeps two functions of the same type apart.
// It keeps the thread's last error as the real function left it, since the
// program may read it after the call.
template <int Id, class Fn>
struct CWrapper;

template <int Id, class R, class... A>
struct CWrapper<Id, R(WINAPI*)(A...)> {
    static inline R(WINAPI* s_pReal)(A...) = nullptr;
    static inline const char* s_pszName = "";

    static R WINAPI Call(A... args) {
        DWORD error = ::GetLastError();
        const Argument recorded[] = {ArgumentOf(args)..., Argument{}};
        const CCallLog::Slot slot = CCallLog::Begin(s_pszName, recorded, sizeof...(A));
        ::SetLastError(error);
        if constexpr (std::is_void_v<R>) {
            s_pReal(args...);
            error = ::GetLastError();
            CCallLog::End(slot, 0);
            ::SetLastError(error);
        } else {
            R result = s_pReal(args...);
            error = ::GetLastError();
            CCallLog::End(slot, ArgumentOf(result).number);
            ::SetLastError(error);
            return result;
        }
    }
};

template <int Id, class Fn>
Wrapper Make(const char* pszDll, const char* pszFunction, const char* pszName) {
    using Entry = CWrapper<Id, Fn>;
    Entry::s_pszName = pszName;
    return {pszDll, pszFunction, pszName, reinterpret_cast<void*>(&Entry::Call),
            reinterpret_cast<void**>(&Entry::s_pReal)};
}

using namespace Gdiplus::DllExports;
using Gdiplus::GdiplusShutdown;
using Gdiplus::GdiplusStartup;

// The function's declared type carries its calling convention; the line
// number makes each wrapper a type of its own.
#define KESTREL_RECORDED(dll, function) Make<__LINE__, decltype(&function)>(#dll, #function, #dll "." #function)

const Wrapper* Table(size_t* pCount) {
    static const Wrapper s_wrappers[] = {
        KESTREL_RECORDED(user32, BeginPaint),
        KESTREL_RECORDED(user32, EndDialog),
        KESTREL_RECORDED(user32, FindWindowA),
        KESTREL_RECORDED(user32, FindWindowW),
        KESTREL_RECORDED(user32, InvalidateRect),
        KESTREL_RECORDED(user32, LoadImageW),
        KESTREL_RECORDED(user32, PostMessageA),
        KESTREL_RECORDED(user32, PostMessageW),
        KESTREL_RECORDED(user32, RegisterWindowMessageA),
        KESTREL_RECORDED(user32, RegisterWindowMessageW),
        KESTREL_RECORDED(user32, SetForegroundWindow),
        KESTREL_RECORDED(user32, SetTimer),
        KESTREL_RECORDED(user32, ShowWindow),
        KESTREL_RECORDED(user32, UpdateLayeredWindow),
        KESTREL_RECORDED(gdi32, StretchBlt),
        KESTREL_RECORDED(gdiplus, GdipLoadImageFromFile),
        KESTREL_RECORDED(gdiplus, GdiplusShutdown),
        KESTREL_RECORDED(gdiplus, GdiplusStartup),
        KESTREL_RECORDED(shell32, ShellExecuteW),
        KESTREL_RECORDED(kernel32, WaitForMultipleObjects),
        KESTREL_RECORDED(kernel32, WaitForSingleObject),
    };
    *pCount = sizeof s_wrappers / sizeof s_wrappers[0];
    return s_wrappers;
}

#undef KESTREL_RECORDED

}  // namespace

const Wrapper* FindWrapper(const std::string& strName) {
    size_t count = 0;
    const Wrapper* pWrappers = Table(&count);
    for (size_t i = 0; i < count; ++i) {
        if (strName == pWrappers[i].pszName) return &pWrappers[i];
    }
    return nullptr;
}

}  // namespace Recorder
