/*
 * Builds the guards' unnamed manual-reset events and the worker gate, a semaphore whose one slot
 * starts free, and joins a worker by waiting, serving sent messages, until its thread ends or its
 * away event is set.
 */
#include "ProgressDialogGuards.h"

#include "MessageWait.h"

HANDLE CProgressDialogGuards::MakeEvent(BOOL bInitialState) {
    return ::CreateEventW(nullptr, TRUE, bInitialState, nullptr);
}

CProgressDialogGuards::CProgressDialogGuards(EventFactory pfnMakeEvent)
    : m_hStopEvent(pfnMakeEvent(FALSE)),
      m_hWorkerGate(::CreateSemaphoreW(nullptr, 1, 1, nullptr)),
      m_hProgressAway(pfnMakeEvent(FALSE)),
      m_hAnimationAway(pfnMakeEvent(FALSE)) {}

void CProgressDialogGuards::Join(CHandle& thread, const CHandle& away) {
    if (!thread) return;
    if (away) {
        const HANDLE waits[] = {thread.Get(), away.Get()};
        WaitServingSentMessages(2, waits);
    } else {
        WaitServingSentMessages(thread.Get());
    }
    // The handle is reset whether the thread ended or was only away.
    thread.Reset();
}
