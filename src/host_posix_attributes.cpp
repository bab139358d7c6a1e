// What a replaced file keeps: the POSIX host gives its temporary the file's owner, group,
// extended attributes (the access control list among them) and mode.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "host_posix_state.h"

namespace mml2voz {
namespace posix_host {

namespace {

// Copies the extended attributes of `from` to `to` (the access control list among them, where
// the process may set each); returns whether an access control list was set.
bool copy_xattrs(FileHost::State& h, int from, int to) {
  ssize_t n = ::flistxattr(from, nullptr, 0);
  if (n <= 0) return false;
  std::vector<char> names(static_cast<std::size_t>(n));
  n = ::flistxattr(from, names.data(), names.size());
  if (n <= 0) return false;
  if (h.buffer.size() < 64 * 1024) h.buffer.resize(64 * 1024);  // the largest value Linux takes
  bool acl = false;
  for (const char* p = names.data(); p < names.data() + n; p += std::strlen(p) + 1) {
    const ssize_t v = ::fgetxattr(from, p, h.buffer.data(), h.buffer.size());
    if (v < 0) continue;
    if (::fsetxattr(to, p, h.buffer.data(), static_cast<std::size_t>(v), 0) == 0 &&
        std::strcmp(p, "system.posix_acl_access") == 0)
      acl = true;
  }
  return acl;
}

}  // namespace

bool renamable(const FileHost::State& h, const Folder& f, const struct stat& st) {
  return !(f.mode & S_ISVTX) || st.st_uid == h.euid || f.uid == h.euid || h.euid == 0;
}

namespace {

// The owner, group, attributes and mode of the file open on `from`, described by `st`.
void copy_attributes(FileHost::State& h, const Folder& f, int from, const struct stat& st, int to) {
  // The owner first: a change of owner clears the set-user-ID bits that fchmod then sets.
  const gid_t gid = (f.mode & S_ISGID) ? f.gid : h.egid;
  if (st.st_uid != h.euid || st.st_gid != gid) {
    if (::fchown(to, st.st_uid, st.st_gid) != 0)
      (void)!::fchown(to, static_cast<uid_t>(-1), st.st_gid);
  }
  const bool acl = copy_xattrs(h, from, to);
  // One the folder's default ACL gave the temporary, where the file had none.
  if (!acl && f.default_acl != 0) ::fremovexattr(to, "system.posix_acl_access");
  // Set after the ACL, whose mask it then keeps as the file had it.
  ::fchmod(to, st.st_mode & 07777);
}

}  // namespace

void give_attributes(FileHost::State& h, int temp) {
  const Folder& f = h.folders[static_cast<std::size_t>(h.temp_folder)];
  copy_attributes(h, f, h.replaced, h.replaced_stat, temp);
  close_if_open(h.replaced);
}

}  // namespace posix_host
}  // namespace mml2voz
