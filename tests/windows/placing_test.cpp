// The system's calls behind putting a temporary in place on Windows, on real files, with the
// races that a run cannot time: another program removes the target, or makes it, between
// placing's look and its call. Built into the unit tests for Windows alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host_windows_state.h"

namespace mml2voz {
namespace {

using windows_host::SystemPlacing;
using windows_host::valid;

// A folder of its own in the user's temporary folder, removed with the two files it may hold.
class Folder {
 public:
  Folder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    path_ = std::wstring(temp, n) + L"mml2voz-placing-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~Folder() {
    DeleteFileW(target().c_str());
    DeleteFileW(aside().c_str());
    RemoveDirectoryW(path_.c_str());
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::wstring target() const { return path_ + L"\\song.asm"; }
  std::wstring aside() const { return path_ + L"\\song.asm.aside"; }

 private:
  std::wstring path_;
};

void write_file(const std::wstring& name, const std::string& text) {
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_TRUE(valid(h));
  DWORD k = 0;
  EXPECT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &k, nullptr));
  CloseHandle(h);
}

// What the file holds; "(none)" where there is no such file.
std::string held(const std::wstring& name) {
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, windows_host::kShareAll, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (!valid(h)) return "(none)";
  char block[64];
  DWORD k = 0;
  std::string text;
  while (ReadFile(h, block, sizeof block, &k, nullptr) && k) text.append(block, k);
  CloseHandle(h);
  return text;
}

// The system's calls, with another program's step just before the call named by `before`
// ('e': the look, 'r': the replace, 'm': the rename).
struct Racing final : windows::PlacingCalls {
  Racing(SystemPlacing& s, char b, std::function<void()> f)
      : system(s), before(b), step(std::move(f)) {}
  bool target_exists() override {
    race('e');
    return system.target_exists();
  }
  unsigned long replace() override {
    race('r');
    return system.replace();
  }
  unsigned long move() override {
    race('m');
    return system.move();
  }
  void race(char call) {
    if (call == before && step) step();
  }
  SystemPlacing& system;
  char before;
  std::function<void()> step;
};

TEST(SystemPlacing, ReplaceAndRenameAgainstAnotherProgram) {
  enum Before { kNothing, kRemoved, kMade, kHeld };
  const struct {
    const char* what;
    bool existed;  // a target stood there at the look
    char before;   // the call before which the other program acts
    Before step;
    unsigned long error;
    const char* target;  // what the target holds at the end
    const char* aside;   // and the temporary
  } cases[] = {
      {"a new target is renamed into place", false, 0, kNothing, 0, "new", "(none)"},
      {"an existing target is replaced", true, 0, kNothing, 0, "new", "(none)"},
      {"removed before the replace: made by the rename", true, 'r', kRemoved, 0, "new", "(none)"},
      {"made before the rename of a new target: replaced by it", false, 'm', kMade, 0, "new",
       "(none)"},
      {"held without sharing: refused, both as they were", true, 'r', kHeld,
       ERROR_SHARING_VIOLATION, "old", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::wstring target = folder.target(), aside = folder.aside();
    if (c.existed) write_file(target, "old");
    write_file(aside, "new");
    HANDLE holder = nullptr;
    const auto step = [&] {
      if (c.step == kRemoved) {
        EXPECT_TRUE(DeleteFileW(target.c_str()));
      } else if (c.step == kMade) {
        write_file(target, "other");
      } else if (c.step == kHeld) {
        holder = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      }
    };
    for (const bool sync : {false, true}) {
      SystemPlacing system(target.c_str(), aside.c_str(), sync);
      Racing calls(system, c.before, step);
      EXPECT_EQ(windows::place_beside(calls, c.existed), c.error) << "sync " << sync;
      if (holder) CloseHandle(holder);
      holder = nullptr;
      EXPECT_EQ(held(target), c.target) << "sync " << sync;
      EXPECT_EQ(held(aside), c.aside) << "sync " << sync;
      if (c.existed) write_file(target, "old");
      if (!c.existed) DeleteFileW(target.c_str());
      write_file(aside, "new");
    }
  }
}

}  // namespace
}  // namespace mml2voz
