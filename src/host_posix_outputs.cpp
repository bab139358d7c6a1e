// The POSIX host's outputs as a run opens, writes and closes them: each target found through
// the system, and its temporary made beside it (or in the system's temporary folder, to be
// copied into it at the end).
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host_posix_state.h"

namespace mml2voz {

using namespace posix_host;

namespace {

// With --sync, bytes of a temporary that is renamed at the end are sent to the disk every
// kWriteOutEvery bytes, and at its close once kWriteOutAtClose are waiting, so that its sync
// finds little left to wait for.
constexpr unsigned long long kWriteOutEvery = 8u << 20;
constexpr unsigned long long kWriteOutAtClose = 1u << 20;

// Asks the system to begin writing out what the current output holds beyond what it was asked
// before; false on an error, which is a failed write.
bool start_write_out(FileHost::State& h, int fd) {
  const off_t from = static_cast<off_t>(h.started);
  const off_t size = static_cast<off_t>(h.written - h.started);
  h.started = h.written;
  if (size == 0) return true;
  return ::sync_file_range(fd, from, size, SYNC_FILE_RANGE_WRITE) == 0 || errno == ENOSYS ||
         errno == EINVAL || errno == ESPIPE || errno == EOPNOTSUPP;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f');
}

// Whether `n` bytes at `a` and at `b` are the same letters, taken in either case.
bool same_letters(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool all_ascii(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

// Whether `name` could be the target of a track named from the pattern: the head, hexadecimal
// digits, the tail, in either case, so that a folder that does not tell case apart hides none;
// and any name that is not plain ASCII, which such a folder may fold onto one (the Kelvin sign
// onto 'k').
bool may_be_a_target(const Pattern& p, const char* name) {
  const std::size_t n = std::strlen(name);
  if (!all_ascii(name, n)) return true;
  if (n <= p.head_size + p.tail_size) return false;
  if (!same_letters(name, p.head, p.head_size) ||
      !same_letters(name + n - p.tail_size, p.tail, p.tail_size))
    return false;
  for (std::size_t i = p.head_size; i < n - p.tail_size; ++i)
    if (!is_hex_digit(name[i])) return false;
  return true;
}

// Whether the folder open on `fd` holds no file that may be the target of a track of split
// mode's pattern `p`: false also where it cannot be read, and where its names fill more than
// kFolderReads reads (a large folder is not read whole for a run that may write a few tracks).
// Where the names' head or tail are not plain ASCII, which a folder that does not tell case apart
// may fold in other ways, only a folder that holds nothing but "." and ".." does.
constexpr int kFolderReads = 8;

bool holds_no_target(int fd, const Pattern& p) {
  const bool matched = all_ascii(p.head, p.head_size) && all_ascii(p.tail, p.tail_size);
  alignas(8) char entries[4096];
  for (int reads = 0; reads < kFolderReads; ++reads) {
    const ssize_t n = ::getdents64(fd, entries, sizeof entries);
    if (n == 0) return true;
    if (n < 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(entries + at);
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
          (!matched || may_be_a_target(p, e->d_name)))
        return false;
      at += e->d_reclen;
    }
  }
  return false;
}

}  // namespace

namespace posix_host {

int open_folder(FileHost::State& h, const char* path) {
  bool readable = true;
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {  // searchable, but not readable
    fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    readable = false;
  }
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  for (std::size_t i = 0; i < h.folders.size(); ++i) {
    if (h.folders[i].dev == st.st_dev && h.folders[i].ino == st.st_ino) {
      ::close(fd);
      return static_cast<int>(i);
    }
  }
  Folder f;
  f.fd = fd;
  f.readable = readable;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.uid = st.st_uid;
  f.gid = st.st_gid;
  f.mode = st.st_mode;
  if (readable) {
    if (::fgetxattr(fd, "system.posix_acl_default", nullptr, 0) > 0)
      f.default_acl = 1;
    else if (errno == ENODATA || errno == EOPNOTSUPP)
      f.default_acl = 0;
  }
  h.folders.push_back(f);
  return static_cast<int>(h.folders.size() - 1);
}

int real_place(FileHost::State& h, int fd, const struct stat& st, std::string& base) {
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t n = ::readlink(proc, path, sizeof path - 1);
  if (n <= 1 || n >= static_cast<ssize_t>(sizeof path - 1) || path[0] != '/') return -1;
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  base.assign(slash + 1);
  if (base.empty() || base.size() > kNameMax) return -1;
  if (slash == path)
    slash[1] = '\0';  // in the root folder
  else
    *slash = '\0';
  const int fi = open_folder(h, path);
  struct stat now;
  if (fi < 0 || ::fstatat(h.folders[fi].fd, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_inode(now, st))
    return -1;
  return fi;
}

}  // namespace posix_host

void FileHost::begin_outputs(const OutputNames& names) {
  State& h = *state_;
  h.names = &names;
  const std::size_t slash = names.head.rfind('/');
  h.head_base = names.head.substr(slash == std::string::npos ? 0 : slash + 1);
  Pattern& p = g_pattern;
  p.head = h.head_base.c_str();
  p.head_size = h.head_base.size();
  p.tail = names.tail.c_str();
  p.tail_size = names.tail.size();
  p.split = names.split;
  random_tag(p.tag);
}

namespace {

// The output failed to open: the reason, or that it is the input itself (a file that may not
// be written is refused as such first, as before anything else).
int open_failed(FileHost::State& h, int dir, const char* base) {
  const int error = errno;
  struct stat st;
  if (h.in_regular && ::fstatat(dir, base, &st, 0) == 0 && same_inode(st, h.in_stat))
    return Host::kOpenIsInput;
  errno = error;
  failed(h);
  return Host::kOpenFailed;
}

// Makes the temporary of track `track` for the target `base` in folder `fi`: named from the
// pattern where `patterned`, else (or where that name is taken) on its own, published as an
// unpatterned output. `replacing` a file, it is made 0600, readable by no one else while it is
// written, and gets the file's attributes at its close; a new file's is made as a shell's
// redirection makes it (0666 less the umask, or the folder's default ACL), which is all the
// target will allow. The descriptor, or -1 with errno. `e` holds what is known of an unpatterned
// output already.
int make_temp(FileHost::State& h, std::uint64_t track, int fi, const char* base, bool patterned,
              bool replacing, UnpatternedOutput e) {
  const mode_t mode = replacing ? 0600 : 0666;
  const Folder& f = h.folders[static_cast<std::size_t>(fi)];
  const std::size_t size = std::strlen(base);
  int t = -1;
  if (patterned) {
    char name[kNameMax + 1];
    temp_name(name, base, size, g_pattern.tag, track);
    g_count.store(h.count + 1);  // published before it exists
    t = ::openat(f.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (t < 0) {
      const int error = errno;
      g_count.store(h.count);
      errno = error;
      if (error != EEXIST) return -1;
    }
  }
  if (t < 0) {
    // Named on its own: a new tag for each try, until a name is free.
    SignalsHeld held;
    e.track = track;
    e.kind = kAsideNamedAlone;
    e.folder = fi;
    e.dir = f.fd;
    std::snprintf(e.base, sizeof e.base, "%s", base);
    for (int tries = 0; tries < 100 && t < 0; ++tries) {
      char tag[kTagSize + 1];
      random_tag(tag);
      temp_name(e.temp_name, base, size, tag, track);
      t = ::openat(f.fd, e.temp_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (t < 0 && errno != EEXIST) break;
    }
    if (t < 0) return -1;
    publish(e);
    g_count.store(h.count + 1);
  }
  h.temp_folder = fi;
  return t;
}

// Makes the output being opened, and what the signal handler must know of it, known to the
// handler at once.
void publish_output(const FileHost::State& h, const UnpatternedOutput& e) {
  SignalsHeld held;
  publish(e);
  g_count.store(h.count + 1);
}

// The output is written to `fd` where it is.
int in_place(FileHost::State& h, std::uint64_t track, int fd, CurrentOutput current) {
  UnpatternedOutput e;
  e.track = track;
  e.kind = kWrittenInPlace;
  publish_output(h, e);
  h.out = fd;
  h.current = current;
  return 0;
}

// The output goes to a temporary in the system's temporary folder and is copied into the file
// open on `target` at the end (-1: made then, through a link that leads nowhere yet); `e` holds
// what is known of it already.
int copy_later(FileHost::State& h, std::uint64_t track, int target, UnpatternedOutput e) {
  const int t = open_spare();
  if (t < 0) {
    const int error = errno;
    if (target >= 0) ::close(target);
    errno = error;
    failed_in_spare(h);
    return Host::kOpenFailed;
  }
  e.track = track;
  e.kind = kCopiedIn;
  e.target = target;
  e.temp = t;
  publish_output(h, e);
  h.out = t;
  h.current = kOutputCopy;
  return 0;
}

// A regular file open on `fd` (described by `st`) is the target: it is replaced by a temporary
// beside it, where one can be made and renamed onto it, or else copied into at the end. `base`
// is its name in the pattern's folder, or `linked`, the name of a link that leads to it.
int replace(FileHost::State& h, std::uint64_t track, const char* base, int fd,
            const struct stat& st, bool linked) {
  int fi = h.pattern;
  std::string real = base;
  if (linked) fi = real_place(h, fd, st, real);
  if (fi >= 0 && renamable(h, h.folders[static_cast<std::size_t>(fi)], st)) {
    const int t = make_temp(h, track, fi, real.c_str(), !linked, true, UnpatternedOutput());
    if (t >= 0) {
      h.replaced = fd;  // its attributes are read at the temporary's close
      h.replaced_stat = st;
      h.out = t;
      h.current = kOutputTemp;
      h.write_out = h.sync;
      return 0;
    }
  }
  // No temporary beside it, for any reason.
  return copy_later(h, track, fd, UnpatternedOutput());
}

// A target behind a link that leads nowhere yet: written to a temporary in the system's
// temporary folder, its file made through the link only when the outputs are placed, so that a
// run that fails or is killed, even by SIGKILL, leaves no file behind the link.
int open_dangling(FileHost::State& h, std::uint64_t track) {
  UnpatternedOutput e;
  e.dangling = true;
  return copy_later(h, track, -1, e);
}

// The output of the track named by the pattern, in the pattern's folder `dir`.
int open_named(FileHost::State& h, std::uint64_t track, int dir) {
  char base[kNameMax + 1];
  const std::size_t size = pattern_base(base, track);
  if (size == 0) {  // "out/" names a folder, "" nothing
    errno = h.names->head.empty() ? ENOENT : EISDIR;
    return failed(h), Host::kOpenFailed;
  }
  if (size > kNameMax) return errno = ENAMETOOLONG, failed(h), Host::kOpenFailed;

  // The target itself, not following a link: a new file, a file to replace, a device or
  // pipe, or a link, which is then opened through the system, so that its protections apply.
  int fd = h.folder_holds_no_target
               ? (errno = ENOENT, -1)
               : ::openat(dir, base, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) h.all_targets_new = false;
  if (fd < 0 && errno == ENOENT) {
    const int t = make_temp(h, track, h.pattern, base, true, false, UnpatternedOutput());
    if (t < 0) return failed(h), Host::kOpenFailed;
    h.out = t;
    h.current = kOutputTemp;
    h.write_out = h.sync;
    return 0;
  }
  const bool linked = fd < 0 && errno == ELOOP;
  if (linked) {
    fd = ::openat(dir, base, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return open_dangling(h, track);
  }
  if (fd < 0) return open_failed(h, dir, base);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    failed(h);
    ::close(fd);
    return Host::kOpenFailed;
  }
  if (h.in_regular && same_inode(st, h.in_stat)) {
    ::close(fd);
    return Host::kOpenIsInput;
  }
  if (!S_ISREG(st.st_mode)) return in_place(h, track, fd, kOutputInPlace);
  // The file that standard error writes to (2>song.err -o song.err, or -o /dev/stderr): replaced,
  // the run's own messages would go to a file that no longer has the name.
  struct stat error_stream;
  if (::fstat(STDERR_FILENO, &error_stream) == 0 && same_inode(st, error_stream)) {
    ::close(fd);
    return in_place(h, track, STDERR_FILENO, kStdoutOrStderr);
  }
  return replace(h, track, base, fd, st, linked);
}

}  // namespace

int FileHost::open_output(std::uint64_t track) {
  State& h = *state_;
  h.out = -1;
  h.current = kNone;
  h.write_out = false;
  h.written = h.started = 0;
  if (h.count == 0) {
    h.first = track;
    g_first.store(track);
    h.all_targets_new = true;
  }
  const int result = [&]() -> int {
    // Standard output, by its name or as the file, pipe or terminal it is.
    if (!h.names->split && is_standard_output(h.names->head.c_str())) {
      struct stat st;
      if (h.in_regular && ::fstat(STDOUT_FILENO, &st) == 0 && same_inode(st, h.in_stat))
        return kOpenIsInput;
      return in_place(h, track, STDOUT_FILENO, kStdoutOrStderr);
    }
    if (h.pattern < 0) {
      const std::string& head = h.names->head;
      const std::size_t slash = head.rfind('/');
      const std::string dir = slash == std::string::npos ? "."
                              : slash == 0               ? "/"
                                                         : head.substr(0, slash);
      h.pattern = open_folder(h, dir.c_str());
      if (h.pattern < 0) return failed(h), kOpenFailed;
      const Folder& f = h.folders[static_cast<std::size_t>(h.pattern)];
      g_pattern.dir = f.fd;
      h.folder_holds_no_target = h.names->split && f.readable && holds_no_target(f.fd, g_pattern);
    }
    return open_named(h, track, h.folders[static_cast<std::size_t>(h.pattern)].fd);
  }();
  if (result == 0) {
    ++h.count;
    g_count.store(h.count);
  }
  return result;
}

bool FileHost::write_output(int, const char* data, std::size_t n) {
  State& h = *state_;
  if (!write_all(h.out, data, n)) return h.current == kOutputCopy ? failed_in_spare(h) : failed(h);
  // With --sync a temporary's bytes are written out as it goes, so that the work overlaps the
  // conversion instead of waiting at its close, where they are made to stay on the disk.
  h.written += n;
  if (h.write_out && h.written - h.started >= kWriteOutEvery && !start_write_out(h, h.out))
    return failed(h);
  return true;
}

bool FileHost::close_output(int) {
  State& h = *state_;
  const int fd = h.out;
  const CurrentOutput current = h.current;
  h.out = -1;
  h.current = kNone;
  switch (current) {
    case kNone:
    case kStdoutOrStderr: return true;
    case kOutputCopy:
      // It and its target stay open until the copy at the end (its entry among the unpatterned
      // outputs is the last).
      g_unpatterned[g_unpatterned_count.load() - 1].size = h.written;
      return true;
    case kOutputTemp:
      if (h.replaced >= 0) give_attributes(h, fd);
      // With --sync what is put in place by a rename is on the disk before it, so that no crash
      // leaves a part of it under the target's name: a sync that fails is a failed write.
      if (h.write_out && ((h.names->split && h.written - h.started >= kWriteOutAtClose &&
                           !start_write_out(h, fd)) ||
                          !synced(::fdatasync(fd)))) {
        failed(h);
        ::close(fd);
        return false;
      }
      break;
    case kOutputInPlace: break;
  }
  return ::close(fd) == 0 || failed(h);
}

}  // namespace mml2voz
