// recorder-probe: a program that makes a known set of platform calls, for the
// recorder's own test. It binds to the recorder through the engine stand-in,
// as the product's programs do.
//
//   recorder-probe EVENT    the calls below, then a wait on the named event
#include <windows.h>

#include <string>

#include "OutsideLibs.h"

namespace {

// How long the probe waits for its event: the test knows its wait by it.
constexpr DWORD kWaitMs = 30000;

// Posted to the calling thread's own queue, with the poster's thread id:
// the log's thread can be checked against it.
void PostToSelf(UINT message) { ::PostMessageW(nullptr, message, ::GetCurrentThreadId(), 0x5678); }

DWORD WINAPI PostFromOtherThread(LPVOID pMessage) {
    PostToSelf(*static_cast<const UINT*>(pMessage));
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR pszCommandLine, int) {
    const UINT message = ::RegisterWindowMessageW(L"KestrelRecorderProbe");
    // Between two recorded calls, in one sequence with them.
    Kestrel32_Open();
    // A title longer than a record holds.
    const std::wstring title = L"Kestrel probe " + std::wstring(600, L'x');
    ::FindWindowW(L"KestrelNoSuchClass", title.c_str());
    // A resource ordinal in the place of a name: a number, not a text.
    ::LoadImageW(nullptr, MAKEINTRESOURCEW(32512), IMAGE_ICON, 0, 0, LR_SHARED);
    PostToSelf(message);
    // Joined with WaitForMultipleObjects, which is not recorded: the wait
    // below stays the only recorded one, and the calls keep their order.
    HANDLE hOther = ::CreateThread(nullptr, 0, PostFromOtherThread, const_cast<UINT*>(&message), 0, nullptr);
    if (hOther == nullptr) return 4;
    ::WaitForMultipleObjects(1, &hOther, TRUE, INFINITE);
    ::CloseHandle(hOther);
    ::Sleep(150);
    PostToSelf(message);

    HANDLE hGo = ::OpenEventW(SYNCHRONIZE, FALSE, pszCommandLine);
    if (hGo == nullptr) return 2;
    const DWORD wait = ::WaitForSingleObject(hGo, kWaitMs);
    ::CloseHandle(hGo);
    return wait == WAIT_OBJECT_0 ? 0 : 3;
}
