/*
 * Waits and pauses for the user-interface thread that keep delivering messages sent from other
 * threads. Each wakes on QS_SENDMESSAGE, peeks without removing so the platform dispatches those
 * messages, and then waits again.
 */
#include "MessageWait.h"

DWORD WaitServingSentMessages(HANDLE hObject) { return WaitServingSentMessages(1, &hObject); }

DWORD WaitServingSentMessages(DWORD nCount, const HANDLE* pObjects) {
    for (;;) {
        const DWORD nWait = ::MsgWaitForMultipleObjects(nCount, pObjects, FALSE, INFINITE, QS_SENDMESSAGE);
        // WAIT_OBJECT_0 + nCount only means a sent message arrived; any other result ends the
        // wait.
        if (nWait != WAIT_OBJECT_0 + nCount) return nWait;
        // Peeking is what delivers sent messages; nothing is removed.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void ServeSentMessages(DWORD nMs) {
    const DWORD nStart = ::GetTickCount();
    // Elapsed time is measured from the start tick, so each new wait gets only the time that is
    // left.
    for (DWORD nElapsed = 0; nElapsed < nMs; nElapsed = ::GetTickCount() - nStart) {
        if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, nMs - nElapsed, QS_SENDMESSAGE) == WAIT_OBJECT_0) {
            MSG msg;
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}
