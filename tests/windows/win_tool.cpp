// What the Windows tests ask of the system where a shell has no word for it:
//   win_tool hold FILE RELEASE [SHARING]
//                                holds FILE open (reading and writing) without sharing it, or
//                                sharing what SHARING says in letters of r (reading), w
//                                (writing) and d (deleting); says "held" on standard output,
//                                and lets it go once the file RELEASE exists
//   win_tool reason CODE         the system's words for an error code, as the program gives
//                                them: without the line end
//   win_tool attributes FILE     the attributes of FILE, in hexadecimal
//   win_tool set FILE HEX        sets the attributes of FILE
//   win_tool share FILE RELEASE ACCESS
//                                holds FILE open as another program that shares it wholly
//                                does (a viewer, an indexer, a scanner): ACCESS is letters of
//                                r (read), w (write) and d (delete); says "held" and lets it go
//                                once RELEASE exists
//   win_tool pipe PROGRAM ARG... runs PROGRAM with its standard input from a Windows pipe, into
//                                which this tool copies its own standard input and then closes
//                                it; exits with PROGRAM's exit code
//   win_tool no-input PROGRAM ARG...
//                                runs PROGRAM with no standard input handle at all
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

// Waits until RELEASE exists, for half a minute at most.
void wait_for(const wchar_t* release) {
  for (int i = 0; i < 1500 && GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(20);
}

// Starts argv[0..] with `input` as its standard input (nullptr: none); false when it cannot.
bool start(int argc, wchar_t** argv, HANDLE input, PROCESS_INFORMATION& pi) {
  std::wstring line;
  for (int i = 0; i < argc; ++i) line += (i ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = input;
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // Wine under a loaded machine now and then fails a start with ERROR_INTERNAL_ERROR; a start
  // that fails for that reason is tried again, as a test cannot tell it from the program's fault.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started =
        CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    if (!started) Sleep(200);
  }
  if (!started) return false;
  CloseHandle(pi.hThread);
  return true;
}

int finish(PROCESS_INFORMATION& pi) {
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// Holds FILE open, with the access and the sharing given, until RELEASE exists.
int hold_open(const wchar_t* file, const wchar_t* release, DWORD access, DWORD sharing) {
  const HANDLE h = CreateFileW(file, access, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(file);
  std::printf("held\n");
  std::fflush(stdout);
  wait_for(release);
  CloseHandle(h);
  return 0;
}

int hold(int argc, wchar_t** argv) {
  DWORD sharing = 0;
  for (const wchar_t* c = argc == 5 ? argv[4] : L""; *c; ++c)
    sharing |= *c == L'r'   ? FILE_SHARE_READ
               : *c == L'w' ? FILE_SHARE_WRITE
               : *c == L'd' ? FILE_SHARE_DELETE
                            : 0;
  return hold_open(argv[2], argv[3], GENERIC_READ | GENERIC_WRITE, sharing);
}

int share(int, wchar_t** argv) {
  DWORD access = 0;
  for (const wchar_t* c = argv[4]; *c; ++c)
    access |= *c == L'r' ? GENERIC_READ : *c == L'w' ? GENERIC_WRITE : *c == L'd' ? DELETE : 0;
  return hold_open(argv[2], argv[3], access,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

int pipe_into(int argc, wchar_t** argv) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return fail(L"CreatePipe");
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION pi;
  if (!start(argc - 2, argv + 2, read_end, pi)) return fail(argv[2]);
  CloseHandle(read_end);
  char block[4096];
  DWORD n = 0, k = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), block, sizeof block, &n, nullptr) && n)
    if (!WriteFile(write_end, block, n, &k, nullptr)) break;
  CloseHandle(write_end);  // the writer is gone: the reader meets ERROR_BROKEN_PIPE
  return finish(pi);
}

int no_input(int argc, wchar_t** argv) {
  PROCESS_INFORMATION pi;
  if (!start(argc - 2, argv + 2, nullptr, pi)) return fail(argv[2]);
  return finish(pi);
}

int reason(int, wchar_t** argv) {
  const std::wstring w = words(std::wcstoul(argv[2], nullptr, 10));
  char text[2048];
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), text,
                                    sizeof text, nullptr, nullptr);
  std::fwrite(text, 1, n, stdout);
  std::printf("\n");
  return 0;
}

int attributes(int, wchar_t** argv) {
  const DWORD a = GetFileAttributesW(argv[2]);
  if (a == INVALID_FILE_ATTRIBUTES) return fail(argv[2]);
  std::printf("%lx\n", a);
  return 0;
}

int set_attributes(int, wchar_t** argv) {
  if (!SetFileAttributesW(argv[2], std::wcstoul(argv[3], nullptr, 16))) return fail(argv[2]);
  return 0;
}

int version(int, wchar_t** argv) {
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
  for (const wchar_t* name : {L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion",
                              L"OriginalFilename", L"LegalCopyright"}) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    if (VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &n) && value)
      std::printf("%ls: %ls\n", name, value);
  }
  return 0;
}

// The verbs, with the arguments each takes (counted with the tool's name and the verb).
struct Verb {
  const wchar_t* name;
  int fewest, most;
  int (*run)(int argc, wchar_t** argv);
};
constexpr int kAny = 1 << 30;
const Verb kVerbs[] = {{L"hold", 4, 5, hold},          {L"share", 5, 5, share},
                       {L"pipe", 3, kAny, pipe_into},  {L"no-input", 3, kAny, no_input},
                       {L"reason", 3, 3, reason},      {L"attributes", 3, 3, attributes},
                       {L"set", 4, 4, set_attributes}, {L"version", 3, 3, version}};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end with a line feed alone
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  for (const Verb& v : kVerbs)
    if (verb == v.name && argc >= v.fewest && argc <= v.most) return v.run(argc, argv);
  std::fprintf(
      stderr,
      "usage: win_tool hold FILE RELEASE [SHARING] | reason CODE | attributes FILE | set FILE HEX "
      "|\n"
      "       share FILE RELEASE ACCESS | pipe PROGRAM ARG... | no-input PROGRAM ARG... |\n"
      "       version FILE\n");
  return 2;
}
