// What the Windows tests ask of the system where a shell has no word for it:
//   win_tool hold FILE RELEASE   holds FILE open without sharing it, says "held" on standard
//                                output, and lets it go once the file RELEASE exists
//   win_tool reason CODE         the system's words for an error code, as the program gives
//                                them: without the line end
//   win_tool attributes FILE     the attributes of FILE, in hexadecimal
//   win_tool set FILE HEX        sets the attributes of FILE
//   win_tool version FILE        the version information of the program FILE, as Windows shows
//                                it in the file's properties: "version A.B.C.D" of the fixed
//                                part, then a line "NAME: VALUE" for each text it holds
// Exits 0, or 1 with the reason on standard error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int fail(const wchar_t* what) {
  std::fprintf(stderr, "win_tool: %ls: error %lu\n", what, GetLastError());
  return 1;
}

std::wstring words(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring w(text ? text : L"", n);
  if (text) LocalFree(text);
  while (!w.empty() && std::wcschr(L" \t\r\n", w.back())) w.pop_back();
  return w;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end with a line feed alone
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"hold" && argc == 4) {
    const HANDLE h =
        CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(argv[2]);
    std::printf("held\n");
    std::fflush(stdout);
    for (int i = 0; i < 1500 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i)
      Sleep(20);
    CloseHandle(h);
    return 0;
  }
  if (verb == L"reason" && argc == 3) {
    const std::wstring w = words(std::wcstoul(argv[2], nullptr, 10));
    char text[2048];
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), text,
                                      sizeof text, nullptr, nullptr);
    std::fwrite(text, 1, n, stdout);
    std::printf("\n");
    return 0;
  }
  if (verb == L"attributes" && argc == 3) {
    const DWORD a = GetFileAttributesW(argv[2]);
    if (a == INVALID_FILE_ATTRIBUTES) return fail(argv[2]);
    std::printf("%lx\n", a);
    return 0;
  }
  if (verb == L"set" && argc == 4) {
    if (!SetFileAttributesW(argv[2], std::wcstoul(argv[3], nullptr, 16))) return fail(argv[2]);
    return 0;
  }
  if (verb == L"version" && argc == 3) {
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[2], &unused);
    std::string info(size, '\0');
    if (!size || !GetFileVersionInfoW(argv[2], 0, size, &info[0])) return fail(argv[2]);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT n = 0;
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &n) || !fixed)
      return fail(L"no fixed version");
    std::printf("version %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                fixed->dwFileVersionMS & 0xffff, fixed->dwFileVersionLS >> 16,
                fixed->dwFileVersionLS & 0xffff);
    for (const wchar_t* name : {L"ProductName", L"FileDescription", L"FileVersion",
                                L"ProductVersion", L"OriginalFilename", L"LegalCopyright"}) {
      const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
      wchar_t* value = nullptr;
      if (VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &n) && value)
        std::printf("%ls: %ls\n", name, value);
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: win_tool hold FILE RELEASE | reason CODE | attributes FILE | set FILE HEX "
               "| version FILE\n");
  return 2;
}
