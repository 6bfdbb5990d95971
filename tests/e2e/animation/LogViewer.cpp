// Stands in for the program that the user's system opens the product's log
// with: the test registers it for ".log" files, and it appends each path it
// is asked to open, one line each, to the file that KESTREL_TEST_OPENED names.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    wchar_t szRecord[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"KESTREL_TEST_OPENED", szRecord, MAX_PATH) == 0) return 1;
    int nArgs = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &nArgs);
    if (argv == nullptr || nArgs < 2) return 1;
    FILE* record = _wfopen(szRecord, L"a");
    if (record == nullptr) return 1;
    std::fwprintf(record, L"%ls\n", argv[1]);
    std::fclose(record);
    ::LocalFree(argv);
    return 0;
}
