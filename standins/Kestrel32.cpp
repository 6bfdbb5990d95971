// Stand-in for the product's engine library. Exported by ordinal only, through
// common/Kestrel32.def; every call reads the shared block and is logged there.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "state/SharedState.h"

using Standin::CallRecord;
using Standin::CSharedState;
using Standin::kListBytes;
using Standin::Library;

namespace {

int64_t Address(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

void KeepList(CallRecord& call, const void* bytes, uint32_t length, bool terminated) {
    std::memcpy(call.list, bytes, length);
    call.listLength = length;
    call.hasList = 1;
    call.listTerminated = terminated ? 1 : 0;
}

// Counts a window of this process of the dialog class "#32770".
BOOL CALLBACK FindDialogOfThisProcess(HWND hWnd, LPARAM lParam) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(hWnd, &processId);
    wchar_t szClass[16] = {};
    if (processId != ::GetCurrentProcessId() || ::GetClassNameW(hWnd, szClass, 16) == 0 ||
        std::wcscmp(szClass, L"#32770") != 0) {
        return TRUE;
    }
    *reinterpret_cast<BOOL*>(lParam) = TRUE;
    return FALSE;
}

bool HasDialogWindow() {
    BOOL bFound = FALSE;
    ::EnumWindows(&FindDialogOfThisProcess, reinterpret_cast<LPARAM>(&bFound));
    return bFound != FALSE;
}

// An entry without arguments whose answer is read from the script. An entry
// that the script makes hang logs its call, then holds its caller until the
// script lets go, without the block's lock: everybody else goes on. Its
// return is logged too, so that a test sees when the caller got it back.
template <class Read>
int Answer(int32_t ordinal, uint8_t hang, Read read) {
    CSharedState& state = CSharedState::Current();
    int result = 0;
    {
        CSharedState::CLock lock(state);
        CallRecord call = CSharedState::MakeCall(Library::Kestrel32, ordinal, {});
        call.result = result = read(state.Block().engine);
        state.AppendCall(lock, call);
    }
    const volatile Standin::EngineScript& engine = state.Block().engine;
    if ((engine.hangs & hang) == 0) return result;
    if (engine.hangRelease == Standin::kReleaseWhenDialogGone) {
        // Polled often: the program ends about 100 ms after its dialog.
        while (HasDialogWindow()) ::Sleep(1);
    } else {
        while ((engine.hangs & hang) != 0) ::Sleep(20);
    }
    CSharedState::CLock lock(state);
    CallRecord ret = CSharedState::MakeCall(Library::Kestrel32, ordinal, {});
    ret.result = result;
    ret.returned = 1;
    state.AppendCall(lock, ret);
    return result;
}

}  // namespace

extern "C" {

int __stdcall Kestrel32_Open(void) {
    return Answer(2, 0, [](const Standin::EngineScript&) { return 1; });
}

int __stdcall Kestrel32_GetStoredDrive(int index) {
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    const Standin::EngineScript& engine = state.Block().engine;
    int result = 0;
    if (index >= 0 && static_cast<uint32_t>(index) < engine.storedLength && index < static_cast<int>(kListBytes))
        result = engine.storedList[index];
    CallRecord call = CSharedState::MakeCall(Library::Kestrel32, 4, {index});
    call.result = result;
    state.AppendCall(lock, call);
    return result;
}

int __stdcall Kestrel32_OfferDriveList(const char* freshList) {
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    Standin::EngineScript& engine = state.Block().engine;
    CallRecord call = CSharedState::MakeCall(Library::Kestrel32, 5, {Address(freshList)});

    // Never read past the 26 bytes a list may occupy: a caller that forgot
    // the terminator must show up in the log, not crash the engine.
    uint32_t length = 0;
    bool terminated = false;
    if (freshList) {
        while (length < kListBytes && freshList[length] != '\0') ++length;
        terminated = length < kListBytes;
        KeepList(call, freshList, length, terminated);
    }

    int result = 0;
    if (engine.offerMode == Standin::kOfferFixed) {
        result = engine.offerAnswer;
    } else if (freshList && terminated && lock.Held()) {
        std::memset(engine.storedList, 0, kListBytes);
        std::memcpy(engine.storedList, freshList, length);
        engine.storedLength = length;
        engine.storedTerminated = 1;
        result = 1;
    }
    call.result = result;
    state.AppendCall(lock, call);
    return result;
}

int __stdcall Kestrel32_GetDriveList(char* storedList) {
    CSharedState& state = CSharedState::Current();
    CSharedState::CLock lock(state);
    const Standin::EngineScript& engine = state.Block().engine;
    CallRecord call = CSharedState::MakeCall(Library::Kestrel32, 6, {Address(storedList)});
    int result = 0;
    if (storedList) {
        // The caller's buffer is 26 bytes: a 26-letter list fills it and
        // leaves no room for the terminator, which is what a test asks for
        // when it scripts one.
        uint32_t length = engine.storedLength < kListBytes ? engine.storedLength : kListBytes;
        bool terminated = engine.storedTerminated != 0 && length < kListBytes;
        std::memcpy(storedList, engine.storedList, length);
        if (terminated) storedList[length] = '\0';
        KeepList(call, engine.storedList, length, terminated);
        result = static_cast<int>(length);
    }
    call.result = result;
    state.AppendCall(lock, call);
    return result;
}

int __stdcall Kestrel32_GetProgress(void) {
    return Answer(8, Standin::kHangProgress, [](const Standin::EngineScript& engine) { return engine.percent; });
}

int __stdcall Kestrel32_GetFailed(void) {
    return Answer(9, Standin::kHangFailed, [](const Standin::EngineScript& engine) { return engine.failed; });
}

}  // extern "C"
