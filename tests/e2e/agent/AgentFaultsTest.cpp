// The agent against junk from outside: an engine whose stored list holds bytes
// that are no drive letters, a device library with answers other than 0 and 1,
// storms of device notices and autostart requests, and twenty starts at once.
// Whatever comes, the agent goes on, and does what its tables say of answers
// they do not name: they count as a refusal.
#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/AgentE2E.h"
#include "support/CallRecorder.h"
#include "support/ProcessCpu.h"
#include "KestrelNames.h"

using namespace AgentE2E;
using Sim::Library;

namespace {

// The handles a process holds, as the system's handle list counts them
// (GetProcessHandleCount answers 0 for another process under Wine).
long HandleCount(DWORD processId) {
    struct Entry {
        ULONG ownerPid;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        PVOID object;
        ACCESS_MASK access;
    };
    using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
    const auto pfnQuery = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (pfnQuery == nullptr) return -1;
    std::vector<unsigned char> buffer(1 << 20);
    LONG status = 0;
    for (;;) {
        ULONG nNeeded = 0;
        status = pfnQuery(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &nNeeded);
        if (status != kLengthMismatch) break;
        buffer.resize(std::max<size_t>(buffer.size() * 2, nNeeded + 4096));
    }
    if (status != 0) return -1;
    ULONG nEntries = 0;
    std::memcpy(&nEntries, buffer.data(), sizeof nEntries);
    const auto* pEntries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(void*));
    return static_cast<long>(std::count_if(pEntries, pEntries + nEntries,
                                           [&](const Entry& e) { return e.ownerPid == processId; }));
}

class AgentFaults : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
};

// The letters a process's poll ticks asked the device library about, one
// string per complete tick, and the click requests posted meanwhile.
std::vector<std::string> TicksOf(DWORD processId, uint32_t after) {
    std::vector<std::string> ticks;
    std::string current;
    bool bInTick = false;
    for (const Sim::Call& call : CallsOf(processId, after)) {
        if (call.Is(Library::Kestrel32, 4) && !call.args.empty() && call.args[0] == 0) {
            if (bInTick) ticks.push_back(current);
            current.clear();
            bInTick = true;
        } else if (call.Is(Library::KestrelSDK, 3) && bInTick) {
            current += static_cast<char>(call.args.empty() ? 0 : call.args[0]);
        }
    }
    return ticks;
}

TEST_F(AgentFaults, AStoredListOfJunkIsWalkedAsItIsAndNeverPastTwentySixBytes) {
    struct Row {
        const char* what;
        std::string stored;  // what ordinal 6 writes and ordinal 4 yields
        std::string walked;  // the bytes the poll asks the device library about
    };
    const Row rows[] = {
        {"lower case", "cdz", "cdz"},
        {"digits", "019", "019"},
        {"bytes 0x80 to 0xFF", "\x80\xC3\xFF", "\x80\xC3\xFF"},
        {"duplicates", "CCCC", "CCCC"},
        // 26 bytes and no terminator: indices 0 to 25 and no further.
        {"no terminator", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"},
    };
    // The engine refuses every offer, so its junk stays; C reports.
    Sim::SetOfferAnswer(0);
    ASSERT_TRUE(Sim::SetReports('C', 1));
    ASSERT_TRUE(Sim::SetStoredListRaw(rows[0].stored));
    Sim::CMainWindow mainWindow;
    ASSERT_TRUE(mainWindow.Start());
    Sim::CProcess agent;
    ASSERT_TRUE(StartAgent(agent));
    ASSERT_NE(WaitForAgentWindow(agent), nullptr);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Sim::SetStoredListRaw(row.stored));
        const uint32_t mark = LastSequence();
        ASSERT_TRUE(Sim::WaitUntil([&] { return TicksOf(agent.Id(), mark).size() >= 2; }, Sim::kHangGuardMs));
        EXPECT_EQ(TicksOf(agent.Id(), mark)[1], row.walked);
        EXPECT_TRUE(agent.IsRunning());
    }
    // The first snapshot compared the junk with the fresh list, offered the
    // fresh list, terminated, and was refused: nobody was told.
    const std::vector<Sim::Call> calls = CallsOf(agent.Id());
    const auto offer =
        std::find_if(calls.begin(), calls.end(), [](const Sim::Call& c) { return c.Is(Library::Kestrel32, 5); });
    ASSERT_NE(offer, calls.end());
    EXPECT_TRUE(offer->listTerminated);
    EXPECT_EQ(offer->result, 0);
    EXPECT_TRUE(Received(Kestrel::kMsgUpdateDriveListA).empty());

    ASSERT_TRUE(Sim::PostToAgent(Sim::AgentRequest::Close));
    EXPECT_TRUE(agent.WaitForExit(Sim::kHangGuardMs));

    // One click request for each report, and none for the junk: C reported
    // four times a tick in the duplicates row, no other byte ever did.
    const std::vector<Sim::Call> polls = CallsOf(agent.Id());
    const size_t reports = static_cast<size_t>(std::count_if(polls.begin(), polls.end(), [](const Sim::Call& c) {
        return c.Is(Library::KestrelSDK, 3) && c.result != 0;
    }));
    EXPECT_GE(reports, 8u);
    EXPECT_TRUE(
        Sim::WaitUntil([&] { return Received(Kestrel::kMsgClickFirstButtonA).size() >= reports; }, Sim::kHangGuardMs));
    EXPECT_EQ(Received(Kestrel::kMsgClickFirstButtonA).size(), reports);
}

TEST_F(AgentFaults, OnlyExactlyOneAdmitsADriveAndAnyNonZeroReportClicks) {
    struct Row {
        int32_t admit;   // the device library's answer for every drive
        int32_t report;  // and for its reports
        bool bAdmitted;
    };
    const Row rows[] = {
        {2, 0, false}, {-1, 0, false}, {0x101, 0, false}, {INT_MIN, 0, false},
        {1, 2, true},  {1, -1, true},  {1, 0x100, true},
    };
    Sim::CMainWindow mainWindow;
    ASSERT_TRUE(mainWindow.Start());
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "admit " << row.admit << ", report " << row.report);
        ResetAll();
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            ASSERT_TRUE(Sim::SetAdmit(letter, row.admit));
            ASSERT_TRUE(Sim::SetReports(letter, row.report));
        }
        Sim::CProcess agent;
        {
            const E2E::CRecording recording(L"user32.SetTimer");
            ASSERT_TRUE(StartAgent(agent));
        }
        const HWND hAgent = WaitForAgentWindow(agent);
        ASSERT_NE(hAgent, nullptr);
        if (row.bAdmitted) {
            // The fixed drives are taken by the engine, and every tick
            // clicks once for each of them.
            ASSERT_TRUE(Sim::WaitUntil([&] { return TicksOf(agent.Id(), 0).size() >= 1; }, Sim::kHangGuardMs));
            const std::string tick = TicksOf(agent.Id(), 0)[0];
            EXPECT_FALSE(tick.empty());
            EXPECT_TRUE(Sim::WaitUntil([&] { return Received(Kestrel::kMsgClickFirstButtonA).size() >= tick.size(); },
                                       Sim::kHangGuardMs));
            EXPECT_EQ(Received(Kestrel::kMsgUpdateDriveListA).size(), 1u);
        } else {
            // Nothing admitted: the empty list equals the empty stored one,
            // nothing is offered and no poll starts. The first snapshot runs
            // in the window's initialisation, which a message sent to the
            // window waits for; only a snapshot arms the poll.
            DWORD_PTR result = 0;
            ASSERT_TRUE(::SendMessageTimeoutA(hAgent, WM_NULL, 0, 0, SMTO_NORMAL, Sim::kHangGuardMs, &result));
            const std::vector<Sim::Call> calls = CallsOf(agent.Id());
            EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                                    [](const Sim::Call& c) { return c.Is(Library::Kestrel32, 6); }));
            for (const Sim::Call& call : calls) {
                EXPECT_FALSE(call.Is(Library::Kestrel32, 5) || call.Is(Library::Kestrel32, 4)) << Brief(call);
            }
            E2E::CCallReader recorded(E2E::CCallReader::kFromStart);
            recorded.Follow(agent.Id());
            ASSERT_TRUE(recorded.RecorderStart().has_value());
            std::vector<uint32_t> periods;
            for (const E2E::RecordedCall& c : recorded.Calls("user32.SetTimer")) periods.push_back(c.Number(2));
            EXPECT_EQ(periods, std::vector<uint32_t>{2000}) << "the watchdog's timer alone";
            EXPECT_TRUE(Received(Kestrel::kMsgClickFirstButtonA).empty());
        }
        ASSERT_TRUE(Sim::PostToAgent(Sim::AgentRequest::Close));
        EXPECT_TRUE(agent.WaitForExit(Sim::kHangGuardMs));
    }
}

TEST_F(AgentFaults, ABurstOfDeviceChangesGivesOneSnapshotAndTheAgentGoesBackToIdle) {
    Sim::CMainWindow mainWindow;
    ASSERT_TRUE(mainWindow.Start());
    Sim::CProcess agent;
    ASSERT_TRUE(StartAgent(agent));
    ASSERT_NE(WaitForAgentWindow(agent), nullptr);
    auto snapshots = [&](uint32_t after) {
        const std::vector<Sim::Call> calls = CallsOf(agent.Id(), after);
        return std::count_if(calls.begin(), calls.end(),
                             [](const Sim::Call& c) { return c.Is(Library::Kestrel32, 6); });
    };
    ASSERT_TRUE(Sim::WaitUntil([&] { return snapshots(0) == 1; }, Sim::kHangGuardMs));

    // Each notice re-arms the 3 s timer while it is handled. The longest
    // stretch from one send's start to the next one's end bounds the time
    // between two armings: below 3 s no snapshot can come in the burst. On a
    // loaded machine a burst may stall that long; it is played again then,
    // and one burst free of such a gap is needed.
    constexpr DWORD kGapMs = 2900;
    uint32_t mark = 0;
    DWORD lastSent = 0;
    bool bFree = false;
    for (int attempt = 1; attempt <= 3 && !bFree; ++attempt) {
        mark = LastSequence();
        DWORD previousStart = 0, longestGap = 0;
        for (int i = 0; i < 10000; ++i) {
            lastSent = ::GetTickCount();
            ASSERT_TRUE(Sim::SendToAgent(Sim::AgentRequest::DeviceChange, DBT_DEVNODES_CHANGED).has_value()) << i;
            if (i > 0) longestGap = std::max<DWORD>(longestGap, ::GetTickCount() - previousStart);
            previousStart = lastSent;
        }
        bFree = longestGap < kGapMs;
        if (bFree) {
            EXPECT_EQ(snapshots(mark), 0) << "a snapshot while the notices still came";
        } else {
            std::printf("burst %d had a gap of %lu ms: a snapshot may come in it; played again\n", attempt,
                        static_cast<unsigned long>(longestGap));
        }
        ASSERT_TRUE(Sim::WaitUntil([&] { return snapshots(mark) >= 1; }, Sim::kHangGuardMs));
    }
    ASSERT_TRUE(bFree) << "no burst was free of a gap of " << kGapMs << " ms";
    // Timed from the start of the last send, which armed the timer last.
    const std::vector<Sim::Call> since = CallsOf(agent.Id(), mark);
    const auto snapshot =
        std::find_if(since.rbegin(), since.rend(), [](const Sim::Call& c) { return c.Is(Library::Kestrel32, 6); });
    EXPECT_GE(snapshot->tick - lastSent, kGapMs);
    EXPECT_EQ(snapshots(mark), 1);

    // Only the poll's second ticks from here on, and no further snapshot:
    // a timer left running would fire 3 s after the snapshot, before the
    // poll's fourth tick, which comes at least 4 s after it.
    const uint32_t afterSnapshot = snapshot->sequence;
    const int64_t cpuBefore = TestSupport::CpuMs(agent.Handle());
    const DWORD start = ::GetTickCount();
    ASSERT_TRUE(Sim::WaitUntil([&] { return TicksOf(agent.Id(), afterSnapshot).size() >= 4; }, Sim::kHangGuardMs));
    const int64_t cpu = TestSupport::CpuMs(agent.Handle()) - cpuBefore;
    const DWORD wall = ::GetTickCount() - start;
    EXPECT_EQ(snapshots(mark), 1);
    EXPECT_LE(cpu, static_cast<int64_t>(wall / 10)) << "CPU ms over " << wall << " ms of idle";
    std::printf("agent CPU over %lu ms after the burst: %lld ms\n", static_cast<unsigned long>(wall),
                static_cast<long long>(cpu));

    ASSERT_TRUE(Sim::PostToAgent(Sim::AgentRequest::Close));
    EXPECT_TRUE(agent.WaitForExit(Sim::kHangGuardMs));
}

TEST_F(AgentFaults, TenThousandAutostartRequestsLeaveTheLastOnesAnswer) {
    CKeptEntry kept;
    char szProgramFiles[MAX_PATH] = {};
    ASSERT_TRUE(::SHGetSpecialFolderPathA(nullptr, szProgramFiles, CSIDL_PROGRAM_FILES, FALSE));
    const RegData quoted = RegData::Sz("\"" + std::string(szProgramFiles) + "\\Kestrel\\Kestrel.exe\" -tb");
    Sim::CMainWindow mainWindow;
    ASSERT_TRUE(mainWindow.Start());
    Sim::CProcess agent;
    ASSERT_TRUE(StartAgent(agent));
    ASSERT_NE(WaitForAgentWindow(agent), nullptr);

    // Off and on in turn, ending on; then once more, ending off. What the
    // platform makes once and keeps (its registry caches, a key the agent
    // holds open) comes with the first requests: the handles are counted
    // from after them, and a key or handle leaked once per hundred requests
    // would still show.
    auto requests = [&](int nCount) {
        for (int i = 0; i < nCount; ++i) {
            ASSERT_EQ(Sim::SendToAgent(Sim::AgentRequest::SaveSetup, 1, i % 2), std::optional<LRESULT>(1)) << i;
        }
    };
    auto handles = [&] {
        const long nHandles = HandleCount(agent.Id());
        EXPECT_GT(nHandles, 0) << "the agent's handles could not be counted";
        return nHandles;
    };
    constexpr int kRequests = 10000;
    constexpr long kHandleSlack = kRequests / 1000;
    ASSERT_NO_FATAL_FAILURE(requests(1000));
    const long nBefore = handles();
    ASSERT_NO_FATAL_FAILURE(requests(kRequests));
    const long nGrowth = handles() - nBefore;
    std::printf("agent handles: %ld before %d requests, %+ld after\n", nBefore, kRequests, nGrowth);
    EXPECT_LE(nGrowth, kHandleSlack) << "handles leaked by the requests";
    EXPECT_EQ(RunEntry().Read(), std::optional<RegData>(quoted));
    ASSERT_EQ(Sim::SendToAgent(Sim::AgentRequest::SaveSetup, 1, 0), std::optional<LRESULT>(1));
    EXPECT_EQ(RunEntry().Read(), std::nullopt);
    EXPECT_TRUE(agent.IsRunning());

    ASSERT_TRUE(Sim::PostToAgent(Sim::AgentRequest::Close));
    EXPECT_TRUE(agent.WaitForExit(Sim::kHangGuardMs));
}

TEST_F(AgentFaults, TwentyStartsAtOnceLeaveExactlyOneAgent) {
    Sim::CMainWindow mainWindow;
    ASSERT_TRUE(mainWindow.Start());
    std::vector<std::unique_ptr<Sim::CProcess>> agents;
    for (int i = 0; i < 20; ++i) {
        agents.push_back(std::make_unique<Sim::CProcess>());
        ASSERT_TRUE(StartAgent(*agents.back()));
    }
    auto running = [&] {
        return std::count_if(agents.begin(), agents.end(), [](const auto& a) { return a->IsRunning(); });
    };
    // All but one end on their own; the one left has the window.
    // An agent that has ended stays ended: one left running is the one.
    ASSERT_TRUE(Sim::WaitUntil([&] { return running() == 1; }, Sim::kHangGuardMs)) << running() << " running";
    Sim::CProcess& survivor =
        **std::find_if(agents.begin(), agents.end(), [](const auto& a) { return a->IsRunning(); });
    EXPECT_NE(WaitForAgentWindow(survivor), nullptr);
    for (const auto& a : agents) {
        if (a.get() != &survivor) {
            EXPECT_EQ(FindAgentWindowOf(a->Id()), nullptr);
        }
    }

    ASSERT_TRUE(Sim::PostToAgent(Sim::AgentRequest::Close));
    EXPECT_TRUE(survivor.WaitForExit(Sim::kHangGuardMs));
}

}  // namespace
