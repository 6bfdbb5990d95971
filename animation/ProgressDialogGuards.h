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
    // The worker's hold of the gate, given back as it goes.
    class CGateHeld {
    public:
        explicit CGateHeld(const CHandle& gate) : m_gate(gate) {}
        ~CGateHeld() { ::ReleaseSemaphore(m_gate.Get(), 1, nullptr); }
        CGateHeld(const CGateHeld&) = delete;
        CGateHeld& operator=(const CGateHeld&) = delete;

    private:
        const CHandle& m_gate;
    };
    // The worker marked away for as long as the object lives.
    class CAwayMark {
    public:
        explicit CAwayMark(const CHandle& away) : m_away(away) { ::SetEvent(m_away.Get()); }
        ~CAwayMark() { ::ResetEvent(m_away.Get()); }
        CAwayMark(const CAwayMark&) = delete;
        CAwayMark& operator=(const CAwayMark&) = delete;

    private:
        const CHandle& m_away;
    };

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

    // On the progress worker: runs action on the dialog unless it is ending;
    // false when it is. When the dialog is ending it may be gone; the guards
    // are not. The gate is given back on every path: one left taken by an
    // action that threw would have the ending dialog wait for ever.
    template <class F>
    bool WhileOpen(F action) {
        if (::WaitForSingleObject(m_hWorkerGate.Get(), INFINITE) != WAIT_OBJECT_0) return false;
        const CGateHeld held(m_hWorkerGate);
        const bool bOpen = !m_bEnding;
        if (bOpen) action();
        return bOpen;
    }

    // Runs what may take seconds or never come back (an engine call, a
    // picture's load) with the worker marked away (one of the away events
    // below), outside the gate. The mark comes off on every path: the
    // ending dialog does not wait for a worker that is away.
    template <class F>
    static auto Away(const CHandle& away, F action) {
        const CAwayMark mark(away);
        return action();
    }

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
