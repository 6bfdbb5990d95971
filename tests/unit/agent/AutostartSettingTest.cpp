// The autostart request against a Run key of the test's own (under
// HKEY_CURRENT_USER), so that it can play every state of the entry without
// touching the machine's.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <optional>
#include <string>

#include "AutostartSetting.h"
#include "support/RegistryValue.h"

namespace {

// Asks the shell for the Program Files folder. A failure is recorded as a test failure and yields
// an empty path.
std::string ProgramFiles() {
    char sz[MAX_PATH] = {};
    EXPECT_TRUE(::SHGetSpecialFolderPathA(nullptr, sz, CSIDL_PROGRAM_FILES, FALSE));
    return sz;
}
std::string Quoted() { return "\"" + ProgramFiles() + "\\Kestrel\\Kestrel.exe\" -tb"; }
std::string Unquoted() { return ProgramFiles() + "\\Kestrel\\Kestrel.exe -tb"; }

using TestSupport::CRegistryValue;
using TestSupport::RegData;

class AutostartSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The key's path includes this process's id, so parallel runs do not share it. SetUp first
        // deletes any tree left over from an earlier run, then creates the Run key empty.
        m_subKey = "Software\\KestrelAgentUnitTest\\" + std::to_string(::GetCurrentProcessId()) + "\\Run";
        ::RegDeleteTreeA(HKEY_CURRENT_USER, m_subKey.c_str());
        HKEY hKey = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, m_subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                                    nullptr),
                  ERROR_SUCCESS);
        ::RegCloseKey(hKey);
    }
    // Deletes the per-process parent rather than only Run, so that any key a test made beside or
    // below Run goes too.
    void TearDown() override {
        ::RegDeleteTreeA(HKEY_CURRENT_USER,
                         ("Software\\KestrelAgentUnitTest\\" + std::to_string(::GetCurrentProcessId())).c_str());
    }

    CRegistryValue Entry() const { return CRegistryValue(HKEY_CURRENT_USER, m_subKey, "Kestrel"); }
    // Writes the starting state and reads it back, so each case rests on a state that the registry
    // really holds.
    void Put(const std::optional<RegData>& value) {
        ASSERT_TRUE(Entry().Write(value));
        ASSERT_EQ(Get(), value);
    }
    std::optional<RegData> Get() const { return Entry().Read(); }

    std::string m_subKey;
};

TEST_F(AutostartSettingTest, TheDataIsTheQuotedProgramPathWithItsArgument) {
    char sz[CAutostartSetting::kBufferChars];
    ASSERT_TRUE(CAutostartSetting::BuildCommand(sz, sizeof(sz), true));
    EXPECT_EQ(sz, Quoted());
    ASSERT_TRUE(CAutostartSetting::BuildCommand(sz, sizeof(sz), false));
    EXPECT_EQ(sz, Unquoted());

    // A buffer one short of the string gets nothing rather than a cut-off path.
    const size_t nNeeded = Quoted().size() + 1;
    EXPECT_FALSE(CAutostartSetting::BuildCommand(sz, nNeeded - 1, true));
    // On failure the buffer must hold an empty string.
    EXPECT_STREQ(sz, "");
    EXPECT_TRUE(CAutostartSetting::BuildCommand(sz, nNeeded, true));
}

TEST_F(AutostartSettingTest, ActsOnlyOnWParam1AndKeepsWhatItDoesNotOwn) {
    const RegData quoted = RegData::Sz(Quoted());
    const RegData old = RegData::Sz(Unquoted());
    const RegData other = RegData::Sz("C:\\Elsewhere\\Kestrel.exe");
    // Longer than the 260 bytes that are read back: counts as absent.
    const RegData oversize = RegData::Sz(std::string(300, 'k'));

    struct Case {
        const char* name;
        std::optional<RegData> before;
        WPARAM wParam;
        LPARAM lParam;
        std::optional<RegData> after;
    };
    // Only wParam 1 acts: lParam 1 enables, lParam 0 disables, and other values leave the entry
    // alone. Enable writes the quoted command where the entry is absent, already quoted, exactly
    // the old unquoted REG_SZ, or too long to read; any other data stays. Disable deletes what it
    // can read and keeps the oversize value.
    const Case cases[] = {
        {"absent, enable", std::nullopt, 1, 1, quoted},
        {"absent, disable", std::nullopt, 1, 0, std::nullopt},
        {"absent, lParam 2", std::nullopt, 1, 2, std::nullopt},
        {"absent, lParam -1", std::nullopt, 1, -1, std::nullopt},
        {"absent, wParam 0", std::nullopt, 0, 1, std::nullopt},
        {"absent, wParam 2", std::nullopt, 2, 1, std::nullopt},
        {"quoted, enable", quoted, 1, 1, quoted},
        {"quoted, disable", quoted, 1, 0, std::nullopt},
        {"quoted, wParam 0 disable", quoted, 0, 0, quoted},
        {"other data, enable", other, 1, 1, other},
        {"other data, disable", other, 1, 0, std::nullopt},
        {"other data, lParam 2", other, 1, 2, other},
        {"other data, wParam 2 disable", other, 2, 0, other},
        {"old unquoted, enable migrates", old, 1, 1, quoted},
        {"old unquoted, disable", old, 1, 0, std::nullopt},
        {"old unquoted, lParam 2", old, 1, 2, old},
        {"old unquoted, wParam 0", old, 0, 1, old},
        {"old unquoted without terminator, enable", RegData{REG_SZ, Unquoted()}, 1, 1, RegData{REG_SZ, Unquoted()}},
        {"old unquoted as REG_EXPAND_SZ, enable", RegData{REG_EXPAND_SZ, old.bytes}, 1, 1,
         RegData{REG_EXPAND_SZ, old.bytes}},
        {"old unquoted and more, enable", RegData::Sz(Unquoted() + " -x"), 1, 1, RegData::Sz(Unquoted() + " -x")},
        {"oversize, enable overwrites", oversize, 1, 1, quoted},
        {"oversize, disable leaves it", oversize, 1, 0, oversize},
    };
    // The cases run one after another on the same key. Put overwrites or deletes the previous
    // case's entry before each one, and SCOPED_TRACE names the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        CAutostartSetting(HKEY_CURRENT_USER, m_subKey.c_str()).Apply(c.wParam, c.lParam);
        EXPECT_EQ(Get(), c.after);
    }
}

TEST_F(AutostartSettingTest, AMissingKeyIsNotCreated) {
    const std::string missing = m_subKey + "\\Missing";
    // Enabling under a subkey that does not exist must leave it missing.
    CAutostartSetting(HKEY_CURRENT_USER, missing.c_str()).Apply(1, 1);
    HKEY hKey = nullptr;
    EXPECT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
}

}  // namespace
