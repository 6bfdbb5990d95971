// What a progress dialog's destructor waits for: each worker's end, or the
// worker being away (inside the engine or a long picture load). A worker
// that cannot say it is away is waited for to its end.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "ProgressDialogGuards.h"
#include "UiTestSupport.h"

namespace {

using UiTest::PumpUntil;

// What the worker of one row does, and what it saw.
struct WorkerRow {
    const CHandle* pAway = nullptr;
    HWND hAsk = nullptr;  // a window of the joining thread
    HANDLE hRelease = nullptr;
    std::atomic<bool> bEnded{false};
};

// Says it is away (when it can), then asks the joining thread something, as
// the bar's calls do, and waits to be released. Only a join that serves sent
// messages and waits for the end gets it past the question.
DWORD WINAPI Worker(LPVOID pParam) {
    auto& row = *static_cast<WorkerRow*>(pParam);
    if (*row.pAway) {
        ::SetEvent(row.pAway->Get());
        ::WaitForSingleObject(row.hRelease, INFINITE);
        ::ResetEvent(row.pAway->Get());
    }
    ::SendMessageW(row.hAsk, WM_NULL, 0, 0);
    row.bEnded = true;
    return 0;
}

TEST(ProgressDialogGuards, JoinWaitsForTheWorkersEndUnlessItIsAway) {
    struct Case {
        const char* what;
        CProgressDialogGuards::EventFactory pfnMakeEvent;
        bool bWaitsForTheEnd;
    };
    const Case cases[] = {
        {"away, with its event", &CProgressDialogGuards::MakeEvent, false},
        {"no away event could be made", [](BOOL) -> HANDLE { return nullptr; }, true},
    };
    HWND hAsk = ::CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hAsk, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CProgressDialogGuards guards(c.pfnMakeEvent);
        ASSERT_EQ(static_cast<bool>(guards.m_hProgressAway), !c.bWaitsForTheEnd);
        const CHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        WorkerRow row;
        row.pAway = &guards.m_hProgressAway;
        row.hAsk = hAsk;
        row.hRelease = release.Get();
        CHandle worker(::CreateThread(nullptr, 0, &Worker, &row, 0, nullptr));
        ASSERT_TRUE(worker);
        HANDLE hWorker = nullptr;
        ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), worker.Get(), ::GetCurrentProcess(), &hWorker, SYNCHRONIZE,
                                      FALSE, 0));
        const CHandle followed(hWorker);
        if (guards.m_hProgressAway) {
            ASSERT_EQ(::WaitForSingleObject(guards.m_hProgressAway.Get(), UiTest::kHangGuardMs), WAIT_OBJECT_0);
        }

        CProgressDialogGuards::Join(worker, guards.m_hProgressAway);
        EXPECT_FALSE(worker);
        EXPECT_EQ(row.bEnded, c.bWaitsForTheEnd);

        ::SetEvent(release.Get());
        EXPECT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(followed.Get(), 0) == WAIT_OBJECT_0; }));
    }
    ::DestroyWindow(hAsk);
}

// An action that throws (a lock's error, an allocation) leaves neither the
// gate taken, on which the ending dialog would wait for ever, nor the worker
// marked away, which the dialog would take for a worker it need not wait for.
TEST(ProgressDialogGuards, AThrowingActionLeavesTheGateFreeAndTheWorkerBack) {
    CProgressDialogGuards guards;
    ASSERT_TRUE(guards.m_hWorkerGate);
    ASSERT_TRUE(guards.m_hProgressAway);
    auto fails = [] { throw std::runtime_error("the action failed"); };

    EXPECT_THROW(guards.WhileOpen(fails), std::runtime_error);
    EXPECT_EQ(::WaitForSingleObject(guards.m_hWorkerGate.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the gate was left taken";
    ::ReleaseSemaphore(guards.m_hWorkerGate.Get(), 1, nullptr);

    EXPECT_THROW(CProgressDialogGuards::Away(guards.m_hProgressAway, [&]() -> int {
                     EXPECT_EQ(::WaitForSingleObject(guards.m_hProgressAway.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
                     fails();
                     return 0;
                 }),
                 std::runtime_error);
    EXPECT_EQ(::WaitForSingleObject(guards.m_hProgressAway.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the worker was left marked away";

    // And on the normal path the gate is free after each call, open or not.
    int nRuns = 0;
    EXPECT_TRUE(guards.WhileOpen([&] { ++nRuns; }));
    guards.m_bEnding = true;
    EXPECT_FALSE(guards.WhileOpen([&] { ++nRuns; }));
    EXPECT_EQ(nRuns, 1);
    EXPECT_EQ(::WaitForSingleObject(guards.m_hWorkerGate.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

}  // namespace
