/*
 * Starts worker threads through the C runtime, each with a heap CWinThread carrying its procedure
 * and argument. ThreadEntry runs the procedure, turns any exception into exit code -1, and ends
 * through AfxEndThread, which finds the object through the thread-local pointer and deletes it
 * when m_bAutoDelete is set.
 */
#include "Thread.h"

#include <process.h>

#include "TraceSink.h"

namespace {

thread_local CWinThread* t_pThread = nullptr;

unsigned __stdcall ThreadEntry(void* pv) {
    auto* pThread = static_cast<CWinThread*>(pv);
    t_pThread = pThread;
    UINT nResult = 0;
    try {
        nResult = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
    } catch (...) {
        // No exception leaves a thread procedure.
        CTraceSink::WriteCaught("a thread procedure");
        nResult = static_cast<UINT>(-1);
    }
    AfxEndThread(nResult);
}

}  // namespace

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() = default;

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    auto* pThread = new CWinThread(pfnThreadProc, pParam);
    unsigned id = 0;
    // Always created suspended, so m_hThread and m_nThreadID are filled in before the procedure
    // can run; the thread is resumed below unless the caller asked for CREATE_SUSPENDED.
    const uintptr_t h = ::_beginthreadex(lpSecurityAttrs, nStackSize, &ThreadEntry, pThread, CREATE_SUSPENDED, &id);
    if (h == 0) {
        delete pThread;
        return nullptr;
    }
    pThread->m_hThread.Reset(reinterpret_cast<HANDLE>(h));
    pThread->m_nThreadID = id;
    ::SetThreadPriority(pThread->m_hThread.Get(), nPriority);
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0) pThread->ResumeThread();
    return pThread;
}

void AfxEndThread(UINT nExitCode, BOOL bDelete) {
    CWinThread* pThread = t_pThread;
    t_pThread = nullptr;
    if (pThread != nullptr && bDelete && pThread->m_bAutoDelete) delete pThread;
    ::_endthreadex(nExitCode);
    // _endthreadex does not return; the loop keeps the [[noreturn]] promise visible to the
    // compiler.
    for (;;) {
    }
}
