// What keeps a progress dialog's workers from acting on the dialog once it has
// ended, and the completion view from being built twice. The dialog and its
// workers share it: a worker that the dialog no longer waits for keeps it
// alive until it returns, and touches nothing else of the dialog once the
// dialog is ending.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "Afx.h"

struct CProgressDialogGuards {
    // How the guards make their manual-reset events: the platform's
    // CreateEventW, unnamed. A test passes one that fails.
    using EventFactory = HANDLE (*)(BOOL bInitialState);
    static HANDLE MakeEvent(BOOL bInitialState);

    explicit CProgressDialogGuards(EventFactory pfnMakeEvent = &MakeEvent);

    // On the user-interface thread: waits for a worker to end, or to be away,
    // serving the messages that other threads send meanwhile (the worker's
    // bar and completion calls are carried out by this thread). A worker
    // without an away event cannot say that it is away: then only its end
    // will do, or it could still read the dialog after the dialog is gone.
    static void Join(CHandle& thread, const CHandle& away);

    // Signalled when the dialog ends: workers wake from their waits and
    // pauses and return.
    CHandle m_hStopEvent;
    // Held by the progress worker while it acts on the dialog, and by the
    // user-interface thread while it marks the dialog as ending. A semaphore,
    // so that the user-interface thread can wait for it serving sent
    // messages.
    CHandle m_hWorkerGate;
    std::atomic<bool> m_bEnding{false};
    std::atomic<bool> m_bCompleted{false};
    // Clearing m_bRunning and the animation's next frame exclude each other,
    // so no frame replaces the completion picture or outlives a cancel.
    std::mutex m_animationLock;
    // Set while a worker waits on something that may take seconds or never
    // come back: the progress worker inside the engine (ordinals 8 and 9) or
    // in the completion picture's load, the animation worker in a frame's
    // load. The ending dialog does not wait for a worker that is away.
    CHandle m_hProgressAway;
    CHandle m_hAnimationAway;
};
