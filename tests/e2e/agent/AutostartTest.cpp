// The autostart request sent to the running agent, against the machine's own
// Run key: what the product's other processes can see of it.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <optional>
#include <string>

#include "support/AgentE2E.h"
#include "KestrelNames.h"

using namespace AgentE2E;

namespace {

// All cases share one agent run, so each case writes its own starting entry rather than relying on
// what the previous case left. The answer is expected to be 1 in every case, including the ones
// that change nothing.
TEST(AgentAutostart, WritesTheQuotedEntryMigratesTheOldOneAndAnswersOne) {
    ResetAll();
    CKeptEntry kept;
    char szProgramFiles[MAX_PATH] = {};
    ASSERT_TRUE(::SHGetSpecialFolderPathA(nullptr, szProgramFiles, CSIDL_PROGRAM_FILES, FALSE));
    // The quoted form keeps a space in the Program Files path from splitting the command. The old
    // form is the same command unquoted, and enabling is expected to replace it.
    const RegData quoted = RegData::Sz("\"" + std::string(szProgramFiles) + "\\Kestrel\\Kestrel.exe\" -tb");
    const RegData old = RegData::Sz(std::string(szProgramFiles) + "\\Kestrel\\Kestrel.exe -tb");
    // A quoted path on another drive, which enabling must leave as it is.
    const RegData other = RegData::Sz("\"D:\\Kestrel\\Kestrel.exe\" -tb");

    Sim::CMainWindow mainWindow;
    ASSERT_TRUE(mainWindow.Start());
    Sim::CProcess agent;
    ASSERT_TRUE(StartAgent(agent));
    ASSERT_NE(WaitForAgentWindow(agent), nullptr);

    struct Case {
        const char* name;
        std::optional<RegData> before;
        // The cases use wParam 1 with lParam 1 to enable and lParam 0 to disable. wParam 0 and
        // lParam 2 are expected to leave the entry untouched.
        WPARAM wParam;
        LPARAM lParam;
        std::optional<RegData> after;
    };
    const Case cases[] = {
        {"wParam 0 does nothing", std::nullopt, 0, 1, std::nullopt},
        {"lParam 2 does nothing", std::nullopt, 1, 2, std::nullopt},
        {"enable writes the quoted form with its terminator", std::nullopt, 1, 1, quoted},
        {"enable again leaves it", quoted, 1, 1, quoted},
        {"enable migrates the old unquoted form", old, 1, 1, quoted},
        {"enable keeps other data", other, 1, 1, other},
        {"disable removes it", other, 1, 0, std::nullopt},
        {"disable without it changes nothing", std::nullopt, 1, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunEntry().Write(c.before);
        EXPECT_EQ(Sim::SendToAgent(Sim::AgentRequest::SaveSetup, c.wParam, c.lParam), std::optional<LRESULT>(1));
        EXPECT_EQ(RunEntry().Read(), c.after);
    }

    // The test shuts the agent down by request and waits for it to exit, so it does not outlive
    // the test.
    ASSERT_TRUE(Sim::PostToAgent(Sim::AgentRequest::Close));
    EXPECT_TRUE(agent.WaitForExit(Sim::kHangGuardMs));
}

}  // namespace
