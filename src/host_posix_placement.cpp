// The POSIX host puts a run's outputs in place: every target is looked at, and then each
// temporary is renamed onto its target (or copied into it), and with --sync the folders are
// made to stay on the disk; or, for a run that failed, they are dropped.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_posix_state.h"

namespace mml2voz {

using namespace posix_host;

namespace posix_host {

// A temporary in the system's temporary folder, without a name where the system allows; -1
// with errno when none can be made.
const char* spare_folder(const char** variable) {
  const char* dir = std::getenv("TMPDIR");
  *variable = dir && *dir ? "TMPDIR" : nullptr;
  return dir && *dir ? dir : "/tmp";
}

int open_spare() {
  const char* variable = nullptr;
  const char* dir = spare_folder(&variable);
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string path = std::string(dir) + "/.mml2voz.XXXXXX";
  fd = ::mkostemp(&path[0], O_CLOEXEC);
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

}  // namespace posix_host

namespace {

// Writes n bytes at offset `at`, through short writes and interruptions.
bool pwrite_all(int fd, const char* p, std::size_t n, off_t at) {
  while (n) {
    const ssize_t k = ::pwrite(fd, p, n, at);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    at += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Copies what a kCopiedIn output's temporary holds into its target, cuts the target to that size
// and, with --sync, makes it stay on the disk.
bool copy_into(FileHost::State& h, const UnpatternedOutput& e) {
  if (h.buffer.size() < kOutputBlock) h.buffer.resize(kOutputBlock);
  for (std::uint64_t at = 0; at < e.size;) {
    const std::size_t want =
        e.size - at < h.buffer.size() ? static_cast<std::size_t>(e.size - at) : h.buffer.size();
    const ssize_t k = ::pread(e.temp, h.buffer.data(), want, static_cast<off_t>(at));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      return false;
    }
    if (!pwrite_all(e.target, h.buffer.data(), static_cast<std::size_t>(k), static_cast<off_t>(at)))
      return false;
    at += static_cast<std::uint64_t>(k);
  }
  return ::ftruncate(e.target, static_cast<off_t>(e.size)) == 0 &&
         (!h.sync || synced(::fdatasync(e.target)));
}

// One output as placing sees it: what it is, and for a temporary its folder, its name there
// and its target's name.
struct Placed {
  int kind = kPatterned;
  UnpatternedOutput* e = nullptr;
  int folder = -1;
  int dir = -1;
  char temp[kNameMax + 1];
  char base[kNameMax + 1];
};

// Goes through the outputs in the order they were opened.
class Outputs {
 public:
  explicit Outputs(const FileHost::State& h) : h_(h) {}
  std::uint64_t count() const { return h_.count; }
  // Output i; i counts up from 0 in each pass.
  const Placed& at(std::uint64_t i) {
    if (i == 0) k_ = 0;
    const std::uint64_t track = h_.first + i;
    const std::size_t n = g_unpatterned_count.load();
    while (k_ < n && g_unpatterned[k_].track < track) ++k_;
    o_.e = k_ < n && g_unpatterned[k_].track == track ? &g_unpatterned[k_] : nullptr;
    o_.kind = o_.e ? o_.e->kind : kPatterned;
    if (o_.kind == kPatterned) {
      o_.folder = h_.pattern;
      o_.dir = g_pattern.dir;
      temp_name(o_.temp, o_.base, pattern_base(o_.base, track), g_pattern.tag, track);
    } else if (o_.kind == kAsideNamedAlone) {
      o_.folder = o_.e->folder;
      o_.dir = o_.e->dir;
      std::memcpy(o_.temp, o_.e->temp_name, sizeof o_.temp);
      std::memcpy(o_.base, o_.e->base, sizeof o_.base);
    }
    return o_;
  }

 private:
  const FileHost::State& h_;
  std::size_t k_ = 0;
  Placed o_;
};

bool has_temp(const Placed& o) { return o.kind == kPatterned || o.kind == kAsideNamedAlone; }

// Closes what the outputs hold open and forgets them, removing nothing.
void close_outputs(FileHost::State& h) {
  SignalsHeld held;
  // The current output, if it was not closed; a copy's temporary is closed with its entry.
  if (h.current == kOutputTemp || h.current == kOutputInPlace) ::close(h.out);
  close_if_open(h.replaced);
  h.out = -1;
  h.current = kNone;
  const std::size_t n = g_unpatterned_count.load();
  for (std::size_t k = 0; k < n; ++k) {
    close_if_open(g_unpatterned[k].target);
    close_if_open(g_unpatterned[k].temp);
  }
  g_unpatterned_count.store(0);
  g_count.store(0);
  h.count = 0;
  for (Folder& f : h.folders) close_if_open(f.fd);
  h.folders.clear();
  h.pattern = -1;
  h.folder_holds_no_target = false;
  g_pattern.dir = -1;
}

// Makes sure of the room that copying `size` bytes into the file open on `target` needs, before
// the file is touched: reserved where the file system can, else looked for among the free blocks
// (a file system without fallocate, ext4 without extents say). False with ENOSPC where it is short.
bool room_for_copy(int target, std::uint64_t size) {
  if (::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  struct stat st;
  struct statvfs fs;
  if (::fstat(target, &st) != 0 || ::fstatvfs(target, &fs) != 0) return false;
  const std::uint64_t block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  const std::uint64_t needed = (size + block - 1) / block * block;
  const std::uint64_t held = static_cast<std::uint64_t>(st.st_blocks) * 512;
  if (needed <= held || static_cast<std::uint64_t>(fs.f_bavail) * block >= needed - held)
    return true;
  errno = ENOSPC;
  return false;
}

// The file of a target that was a link leading nowhere, made through the link now that the
// outputs are placed (the system follows it, so that its protections apply), and held as made by
// this run, so that a run that fails from here on removes it. False with errno where it cannot be
// made or is no regular file.
bool create_through_link(FileHost::State& h, UnpatternedOutput& e) {
  char base[kNameMax + 1];
  pattern_base(base, e.track);
  SignalsHeld held;
  struct stat st;
  const bool missing = ::fstatat(g_pattern.dir, base, &st, 0) != 0 && errno == ENOENT;
  const int fd =
      ::openat(g_pattern.dir, base, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {  // a device or FIFO since
    if (stated) errno = EEXIST;
    ::close(fd);
    return false;
  }
  e.target = fd;
  if (!missing) return true;  // made by another program since the run began
  std::string real;
  const int fi = real_place(h, fd, st, real);
  e.created = true;
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  if (fi >= 0) {
    e.folder = fi;
    e.dir = h.folders[static_cast<std::size_t>(fi)].fd;
    std::snprintf(e.base, sizeof e.base, "%s", real.c_str());
  }
  return true;
}

// Every target is looked at before the first is replaced: a folder put in the way during the
// run. Where no target named from the pattern existed at its open (split mode into a new
// folder), those are not looked at: a folder made there since fails its rename, as anything
// else that happens to a target after the look would. A file that is copied into gets the room
// it will need first, so that a full disk fails the run before the file is touched; one behind a
// link that led nowhere is made first. False, with the output in `failed_at`, where one fails.
bool ready_targets(FileHost::State& h, Outputs& outputs, std::uint64_t count,
                   std::uint64_t& failed_at) {
  for (std::uint64_t i = 0; i < count; ++i) {
    failed_at = i;
    const Placed& o = outputs.at(i);
    if (o.kind == kPatterned && h.all_targets_new) continue;
    if (has_temp(o)) {
      struct stat st;
      if (::fstatat(o.dir, o.base, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) return errno = EISDIR, false;
      } else if (errno != ENOENT) {
        return false;
      }
    } else if (o.kind == kCopiedIn) {
      if (o.e->dangling && !create_through_link(h, *o.e)) return false;
      if (o.e->size > 0 && !room_for_copy(o.e->target, o.e->size)) return false;
    }
  }
  return true;
}

}  // namespace

Host::Placing FileHost::place_outputs(std::uint64_t& failed_at, std::uint64_t& placed) {
  State& h = *state_;
  failed_at = placed = 0;
  Outputs outputs(h);
  const std::uint64_t count = h.count;
  auto fail = [&](std::uint64_t i, std::uint64_t done, Placing result) {
    failed(h);
    failed_at = i;
    placed = done;
    discard_outputs();
    return result;
  };
  // With --sync what every temporary holds was made to stay on the disk at its close.
  std::uint64_t at = 0;
  if (!ready_targets(h, outputs, count, at)) return fail(at, 0, kNotPlaced);

  // In place, with the signals held: one that comes now is acted on once all are.
  SignalsHeld held;
  for (std::uint64_t i = 0; i < count; ++i) {
    const Placed& o = outputs.at(i);
    if (has_temp(o)) {
      if (::renameat(o.dir, o.temp, o.dir, o.base) != 0) return fail(i, i, kNotPlaced);
      h.folders[static_cast<std::size_t>(o.folder)].renamed = true;
    } else if (o.kind == kCopiedIn) {
      if (!copy_into(h, *o.e)) {
        // A file this run made holds nothing of its own: emptied, it is removed with the rest.
        if (o.e->created) (void)!::ftruncate(o.e->target, 0);
        return fail(i, i, kNotPlaced);
      }
    }
  }
  // With --sync the renames themselves are made to stay on the disk. All are in place by now: a
  // failure names the first output in the folder.
  for (std::size_t fi = 0; fi < h.folders.size(); ++fi) {
    const Folder& f = h.folders[fi];
    if (!h.sync || !f.renamed || !f.readable || synced(::fsync(f.fd))) continue;
    failed(h);
    for (std::uint64_t i = 0; i < count; ++i) {
      const Placed& o = outputs.at(i);
      if (has_temp(o) && o.folder == static_cast<int>(fi)) {
        failed_at = i;
        break;
      }
    }
    placed = count;
    close_outputs(h);
    return kNotConfirmed;
  }
  close_outputs(h);
  return kPlaced;
}

void FileHost::discard_outputs() {
  SignalsHeld held;
  remove_temporaries();
  close_outputs(*state_);
}

}  // namespace mml2voz
