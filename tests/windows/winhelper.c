/* A second Windows process for the Windows tests, with no Qt in it:
 *   winhelper lock FILE MS     opens FILE shared for reading and writing as Quantra's engine
 *                              does, takes an exclusive LockFileEx lock on its first bytes,
 *                              prints "locked", holds the lock for MS milliseconds, then ends
 *   winhelper record LOG ARG   appends ARG and a line break to LOG (a document "viewer"
 *                              registered for a file type: it records what it was asked to open)
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static int lockFile(const wchar_t *file, DWORD ms)
{
    HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot open the file (error %lu)\n", GetLastError());
        return 2;
    }
    OVERLAPPED at = {0};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 16, 0, &at)) {
        fprintf(stderr, "cannot lock the file (error %lu)\n", GetLastError());
        return 3;
    }
    printf("locked\n");
    fflush(stdout);
    Sleep(ms);
    UnlockFileEx(h, 0, 16, 0, &at);
    CloseHandle(h);
    return 0;
}

static int record(const wchar_t *log, const wchar_t *arg)
{
    FILE *f = _wfopen(log, L"ab");
    if (!f)
        return 2;
    /* UTF-8, so that the test reads the name back exactly. */
    char buffer[4 * MAX_PATH];
    const int n = WideCharToMultiByte(CP_UTF8, 0, arg, -1, buffer, sizeof buffer, NULL, NULL);
    if (n > 0)
        fprintf(f, "%s\n", buffer);
    fclose(f);
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc == 4 && wcscmp(argv[1], L"lock") == 0)
        return lockFile(argv[2], (DWORD)_wtoi(argv[3]));
    if (argc == 4 && wcscmp(argv[1], L"record") == 0)
        return record(argv[2], argv[3]);
    fprintf(stderr, "usage: winhelper lock FILE MS | record LOG ARG\n");
    return 1;
}
