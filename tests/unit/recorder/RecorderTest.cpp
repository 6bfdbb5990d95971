// The call recorder itself, on recorder-probe, a program whose calls are
// known: what a call's record holds, a call still under way, the refusal of
// a function the program does not import, and a full log.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "sim/Sim.h"
#include "state/SharedState.h"
#include "support/CallRecorder.h"

namespace {

using E2E::CCallReader;
using E2E::RecordedCall;

constexpr wchar_t kProbe[] = L"recorder-probe.exe";
constexpr wchar_t kGoEvent[] = L"Local\\KestrelRecorderProbeGo";
constexpr wchar_t kProbeCalls[] =
    L"user32.RegisterWindowMessageW;user32.FindWindowW;user32.LoadImageW;user32.PostMessageW;"
    L"kernel32.WaitForSingleObject";
// What Windows' loader ends a process with when a DLL's initialisation fails.
constexpr DWORD kDllInitFailed = 0xC0000142;
// The timeout of the probe's wait for the event, which tells its wait from
// those its runtime may make as it ends.
constexpr uint32_t kProbeWaitMs = 30000;

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Sim::Reset());
        m_hGo = ::CreateEventW(nullptr, TRUE, FALSE, kGoEvent);
        ASSERT_NE(m_hGo, nullptr);
        ::ResetEvent(m_hGo);
    }
    void TearDown() override {
        E2E::DisableRecording();
        ::SetEvent(m_hGo);
        m_probe.WaitForExit(Sim::kHangGuardMs);
        ::CloseHandle(m_hGo);
    }

    bool StartProbe(const wchar_t* functions) {
        E2E::EnableRecording(functions);
        const bool bStarted = m_probe.Start(kProbe, kGoEvent);
        E2E::DisableRecording();
        m_reader.Follow(m_probe.Id());
        return bStarted;
    }
    // The probe's wait for the event, once it has begun.
    std::optional<RecordedCall> WaitForProbeWait() {
        std::optional<RecordedCall> found;
        Sim::WaitUntil([&] { return (found = ProbeWait()).has_value(); }, Sim::kHangGuardMs);
        return found;
    }
    std::optional<RecordedCall> ProbeWait() {
        for (const RecordedCall& c : m_reader.Calls("kernel32.WaitForSingleObject")) {
            if (c.Number(1) == kProbeWaitMs) return c;
        }
        return std::nullopt;
    }

    HANDLE m_hGo = nullptr;
    Sim::CProcess m_probe;
    CCallReader m_reader{CCallReader::kFromStart};
};

TEST_F(RecorderTest, RecordsArgumentsTextsResultsThreadsAndTimes) {
    ASSERT_TRUE(StartProbe(kProbeCalls));
    // The probe ends in a wait on the event: every call before it is in.
    const std::optional<RecordedCall> wait = WaitForProbeWait();
    ASSERT_TRUE(wait.has_value());
    const std::optional<RecordedCall> start = m_reader.RecorderStart();
    ASSERT_TRUE(start.has_value());
    EXPECT_NE(start->Text(1).find("recorder-probe.exe"), std::string::npos);
    EXPECT_EQ(start->Number(0), 5u) << "the entries patched";

    const std::vector<RecordedCall> calls = m_reader.Calls();
    std::vector<std::string> functions;
    for (const RecordedCall& c : calls) functions.push_back(c.function);
    EXPECT_EQ(functions, (std::vector<std::string>{"user32.RegisterWindowMessageW", "user32.FindWindowW",
                                                   "user32.LoadImageW", "user32.PostMessageW", "user32.PostMessageW",
                                                   "user32.PostMessageW", "kernel32.WaitForSingleObject"}));
    ASSERT_EQ(calls.size(), 7u);

    // The same name registers the same message in every process of a session.
    const UINT message = ::RegisterWindowMessageW(L"KestrelRecorderProbe");
    const RecordedCall& registered = calls[0];
    EXPECT_EQ(registered.argCount, 1u);
    EXPECT_EQ(registered.Text(0), "KestrelRecorderProbe");
    EXPECT_EQ(registered.Result32(), std::optional<uint32_t>(message));

    const RecordedCall& find = calls[1];
    EXPECT_EQ(find.Text(0), "KestrelNoSuchClass");
    EXPECT_FALSE(find.TextCut(0));
    EXPECT_TRUE(find.TextCut(1));
    EXPECT_EQ(find.Text(1).rfind("Kestrel probe xxxx", 0), 0u) << find.Text(1);
    EXPECT_EQ(find.Result32(), std::optional<uint32_t>(0));

    const RecordedCall& icon = calls[2];
    EXPECT_EQ(icon.argCount, 6u);
    EXPECT_FALSE(icon.texts[1].has_value()) << "a resource ordinal is no text";
    EXPECT_EQ(icon.Number(1), 32512u);
    EXPECT_EQ(icon.Number(2), static_cast<uint32_t>(IMAGE_ICON));
    EXPECT_NE(icon.Result32().value_or(0), 0u);

    // Each post carries the poster's thread id: the log's thread is the caller's.
    const RecordedCall& posted = calls[3];
    EXPECT_EQ(posted.numbers, (std::vector<int64_t>{0, message, posted.threadId, 0x5678}));
    EXPECT_EQ(posted.Result32(), std::optional<uint32_t>(TRUE));
    EXPECT_EQ(calls[4].Number(2), calls[4].threadId);
    EXPECT_NE(calls[4].threadId, posted.threadId);
    EXPECT_EQ(calls[5].threadId, posted.threadId);
    EXPECT_EQ(wait->threadId, posted.threadId);

    // One sequence with the stand-ins: the engine's open came between the
    // registration's return and the lookup.
    const std::vector<Sim::Call> engine = Sim::ReadCalls();
    const auto open = std::find_if(engine.begin(), engine.end(), [&](const Sim::Call& c) {
        return c.processId == m_probe.Id() && c.Is(Standin::Library::Kestrel32, 2);
    });
    ASSERT_NE(open, engine.end());
    ASSERT_TRUE(registered.returnSequence.has_value());
    EXPECT_LT(registered.sequence, *registered.returnSequence);
    EXPECT_LT(*registered.returnSequence, open->sequence);
    EXPECT_LT(open->sequence, find.sequence);

    // The probe sleeps 150 ms between its second and third post to itself.
    EXPECT_LE(registered.ms, *registered.returnMs);
    EXPECT_GE(calls[5].ms - *calls[4].returnMs, 100.0);
}

TEST_F(RecorderTest, ACallUnderWayHasNoResultUntilItReturns) {
    ASSERT_TRUE(StartProbe(kProbeCalls));
    const std::optional<RecordedCall> wait = WaitForProbeWait();
    ASSERT_TRUE(wait.has_value());
    EXPECT_FALSE(wait->retval.has_value());
    EXPECT_FALSE(wait->returnSequence.has_value());

    ::SetEvent(m_hGo);
    ASSERT_TRUE(m_probe.WaitForExit(Sim::kHangGuardMs));
    EXPECT_EQ(m_probe.ExitCode(), std::optional<DWORD>(0));
    const std::optional<RecordedCall> waited = ProbeWait();
    ASSERT_TRUE(waited.has_value());
    EXPECT_EQ(waited->sequence, wait->sequence);
    EXPECT_EQ(waited->Result32(), std::optional<uint32_t>(WAIT_OBJECT_0));
    EXPECT_GT(*waited->returnSequence, wait->sequence);
    EXPECT_GE(*waited->returnMs, wait->ms);
}

// A function the program does not import, or one the recorder has no
// wrapper for: the program does not start, and the log says why.
TEST_F(RecorderTest, RefusesAFunctionItCannotRecord) {
    struct Row {
        const wchar_t* functions;
        const char* why;
    };
    const Row rows[] = {
        {L"user32.RegisterWindowMessageW;user32.FindWindowA", "recorder-probe.exe does not import user32.FindWindowA"},
        {L"user32.RegisterWindowMessageW;user32.NoSuchFunction", "no wrapper for user32.NoSuchFunction"},
        // From a DLL that the program does not import at all.
        {L"gdiplus.GdipLoadImageFromFile", "recorder-probe.exe does not import gdiplus.GdipLoadImageFromFile"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.why);
        ASSERT_TRUE(Sim::Reset());
        Sim::CProcess probe;
        E2E::EnableRecording(row.functions);
        ASSERT_TRUE(probe.Start(kProbe, kGoEvent));
        E2E::DisableRecording();
        ASSERT_TRUE(probe.WaitForExit(Sim::kHangGuardMs));
        EXPECT_EQ(probe.ExitCode(), std::optional<DWORD>(kDllInitFailed));
        const std::optional<std::string> refusal = E2E::RecorderRefusal(probe.Id());
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find(row.why), std::string::npos) << *refusal;

        // Nothing of the program ran: no engine call, no recorded call.
        CCallReader reader(CCallReader::kFromStart);
        reader.Follow(probe.Id());
        EXPECT_TRUE(reader.Calls().empty());
        EXPECT_FALSE(reader.RecorderStart().has_value());
        const std::vector<Sim::Call> engine = Sim::ReadCalls();
        EXPECT_TRUE(
            std::none_of(engine.begin(), engine.end(), [&](const Sim::Call& c) { return c.processId == probe.Id(); }));
    }
}

// A full log keeps what it has and says so; the program runs on unharmed.
TEST_F(RecorderTest, ReportsAFullLog) {
    {
        Standin::CSharedState& state = Standin::CSharedState::Current();
        Standin::CSharedState::CLock lock(state);
        ASSERT_TRUE(lock.Held());
        // Room for the recorder's start and the first call only.
        state.Block().recorder.count = Standin::kRecordedCallCapacity - 2;
    }
    ::SetEvent(m_hGo);
    ASSERT_TRUE(StartProbe(kProbeCalls));
    ASSERT_TRUE(m_probe.WaitForExit(Sim::kHangGuardMs));
    EXPECT_EQ(m_probe.ExitCode(), std::optional<DWORD>(0));

    // A reader fails the test that reads a log with calls missing.
    EXPECT_NONFATAL_FAILURE(m_reader.Calls(), "log is full");
    EXPECT_TRUE(m_reader.Overflowed());
    ASSERT_TRUE(m_reader.RecorderStart().has_value());
    const std::vector<RecordedCall> calls = m_reader.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "user32.RegisterWindowMessageW");
    EXPECT_TRUE(calls[0].retval.has_value()) << "a call logged before the log filled still gets its result";
}

// A recorder that cannot take the block's lock in time (another process
// holds it) drops its record and counts the drop where every reader sees it;
// a reader fails on it, since a "once" or "none" read from that log, or a
// call without a result, may be wrong.
TEST_F(RecorderTest, CountsARecordItCouldNotWriteAndAReaderFailsOnIt) {
    Standin::CSharedState& state = Standin::CSharedState::Current();
    const volatile uint32_t& dropped = state.Block().recorder.dropped;
    ::SetEvent(m_hGo);
    {
        Standin::CSharedState::CLock lock(state);
        ASSERT_TRUE(lock.Held());
        ASSERT_EQ(dropped, 0u);
        ASSERT_TRUE(StartProbe(kProbeCalls));
        // Its recorder's start waits for the lock, then gives up.
        EXPECT_TRUE(Sim::WaitUntil([&] { return dropped != 0; }, Sim::kHangGuardMs));
    }
    ASSERT_TRUE(m_probe.WaitForExit(Sim::kHangGuardMs));
    EXPECT_EQ(m_probe.ExitCode(), std::optional<DWORD>(0));

    CCallReader tolerant(CCallReader::kFromStart, CCallReader::kLossTolerated);
    tolerant.Follow(m_probe.Id());
    EXPECT_GE(tolerant.Dropped(), 1u);
    EXPECT_NONFATAL_FAILURE(m_reader.Calls(), "the call recorder dropped");
}

}  // namespace
