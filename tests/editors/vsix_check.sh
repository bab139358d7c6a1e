#!/usr/bin/env bash
# The VS Code extension packed for one platform as the build folder's `vsix` target packs it
# (editors/vscode/platform_vsix.sh, with the vsce and esbuild of package-lock.json), in DEST: the
# .vsix is named by the platform and the extension's version and made for that platform; it
# holds the extension's files as they stand, its code as one bundle that needs no module but
# node's own and `vscode`, no node_modules, and the built server in bin/, runnable (on Linux
# linked statically: no program interpreter); with PLAYER set in the environment (the built
# player), also that player in bin/, runnable (on Linux needing no library but the C library's:
# it loads its sound library when it plays; run on a system of the C library alone, under
# chroot, it times and renders a song and says that it has no sound library to play it); and
# the extension taken out of it, with the stand-in `vscode` and no setting, starts that server
# and shows its warnings, and plays a song with that player (vsix_client_check.js; the Windows
# programs behind EMULATOR). Exits 77 (skipped) where node, npm, python3 or, for a Linux player,
# readelf is missing or the packages cannot be fetched (under CI=true that fails).
# Usage: vsix_check.sh TARGET SERVER DEST [EMULATOR]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/skip.sh"
target=$1 server=$2 dest=$3 emulator=${4:-}
player=${PLAYER:-}
source_dir=$(cd "$here/../../editors/vscode" && pwd)
tools=(node npm python3)
[ -n "$player" ] && [[ $target != win32* ]] && tools+=(readelf)
for t in "${tools[@]}"; do
  command -v $t >/dev/null || skip "$t is missing"
done
rm -rf "$dest" && mkdir -p "$dest" || exit 1
if ! bash "$source_dir/platform_vsix.sh" "$target" "$dest" "$dest/stage" "$server" ${player:+"$player"} \
  >"$dest/package.log" 2>&1; then
  tail -n 20 "$dest/package.log"
  grep -qE 'ENOTFOUND|EAI_AGAIN|ECONNREFUSED|ETIMEDOUT|network' "$dest/package.log" &&
    skip "npm ci could not install the tools (no network?)"
  echo "FAIL platform_vsix.sh"
  exit 1
fi
version=$(node -p "require('$source_dir/package.json').version")
vsix=$dest/mml2voz-$target-$version.vsix
[ -f "$vsix" ] || { echo "FAIL no $vsix: $(ls "$dest")"; exit 1; }
builtins=$(node -p 'require("module").builtinModules.join(" ")')

python3 - "$vsix" "$source_dir" "$target" "$builtins" "$server" ${player:+"$player"} <<'PY' || exit 1
import json, os, re, struct, sys, zipfile

vsix, package, target, builtins, server = sys.argv[1:6]
programs = sys.argv[5:]
failed = []
with zipfile.ZipFile(vsix) as z:
    held = {n[len("extension/"):]: n for n in z.namelist() if n.startswith("extension/")}
    manifest = json.load(open(os.path.join(package, "package.json")))
    own = [f for f in manifest["files"] if "*" not in f and f != "dist/extension.js"]
    own.append("package.json")
    expected = sorted(own + ["dist/extension.js"] + ["bin/" + os.path.basename(p) for p in programs])
    if sorted(held) != expected:
        failed.append("the .vsix holds %s, not %s" % (sorted(held), expected))
    for f in own:
        if f in held and z.read(held[f]) != open(os.path.join(package, f), "rb").read():
            failed.append(f + " in the .vsix is not the extension's")
    vsixmanifest = z.read("extension.vsixmanifest").decode()
    if 'TargetPlatform="%s"' % target not in vsixmanifest:
        failed.append("the .vsix is not made for " + target)
    # One file of code: what it requires is node's or VS Code's.
    code = z.read("extension/dist/extension.js").decode()
    required = set(re.findall(r'require\("([^"]+)"\)', code))
    allowed = set(builtins.split()) | {"vscode"}
    if not required or required - allowed:
        failed.append("the bundle requires %s" % sorted(required - allowed))
    for program in programs:
        exe = os.path.basename(program)
        name = "extension/bin/" + exe
        if name not in z.namelist():
            continue
        info = z.getinfo(name)
        data = z.read(name)
        if data != open(program, "rb").read():
            failed.append("bin/%s is not the built program" % exe)
        if target.startswith("win32"):
            if data[:2] != b"MZ":
                failed.append("bin/%s is no Windows program" % exe)
        else:
            if (info.external_attr >> 16) & 0o111 != 0o111:
                failed.append("bin/%s is not runnable: mode %o" % (exe, info.external_attr >> 16))
            # 64-bit ELF: the program headers, PT_INTERP (3) among them for the player alone.
            if data[:4] != b"\x7fELF" or data[4] != 2:
                failed.append("bin/%s is no 64-bit ELF program" % exe)
            else:
                phoff, = struct.unpack_from("<Q", data, 32)
                phentsize, phnum = struct.unpack_from("<HH", data, 54)
                kinds = [struct.unpack_from("<I", data, phoff + i * phentsize)[0]
                         for i in range(phnum)]
                # The server is static; the player is dynamic (its NEEDED entries, below).
                if (3 in kinds) != (program != server):
                    failed.append("bin/%s is %slinked statically"
                                  % (exe, "" if program != server else "not "))
    z.extractall(os.path.join(os.path.dirname(vsix), "unpacked"))
for f in failed:
    print("FAIL", f)
sys.exit(1 if failed else 0)
PY
# Unpacked as VS Code does it: the modes of the files kept.
chmod +x "$dest/unpacked/extension/bin/"* || exit 1
# The Linux player runs on any system with the C library: it needs no other library (those
# named are the C library's own), and loads its sound library when it plays.
if [ -n "$player" ] && [[ $target != win32* ]]; then
  needed=$(readelf -d "$dest/unpacked/extension/bin/mml2voz-play" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  others=$(grep -vxE 'libc\.so\.6|libm\.so\.6|ld-linux-[a-z0-9_-]+\.so\.[0-9]+' <<<"$needed")
  [ -n "$needed" ] && [ -z "$others" ] || {
    echo "FAIL bin/mml2voz-play needs $(echo $needed), not the C library alone"
    exit 1
  }
  # On a system of the C library alone (a root folder holding the player, the song and the files
  # of its NEEDED entries and its program interpreter, nothing else): --timing and -o - as the
  # built player gives them; playing finds no sound library, says so once and ends with 6.
  plain=$dest/plain held_player=$dest/unpacked/extension/bin/mml2voz-play
  if [ "$(id -u)" -eq 0 ] && chroot / true 2>/dev/null; then
    as_root=()
  elif unshare -r chroot / true 2>/dev/null; then
    as_root=(unshare -r)
  else
    as_root=(none)
  fi
  if [ "${as_root[*]}" = none ]; then
    [ "${CI:-}" = true ] && { echo "FAIL no chroot: the player on a plain system is not run"; exit 1; }
    echo "no chroot: the player on a plain system is not run"
  else
    interpreter=$(readelf -l "$held_player" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
    files=("$interpreter")
    for n in $needed; do
      files+=("$(/sbin/ldconfig -p | awk -v n="$n" '$1 == n && /x86-64|AArch64/ { print $NF; exit }')")
    done
    for f in "${files[@]}"; do
      mkdir -p "$plain$(dirname "$f")" && cp -L "$f" "$plain$f" || exit 1
    done
    cp "$held_player" "$plain/" && printf 't240 c16 d16 r16 e16\n' >"$plain/short.mml" || exit 1
    in_plain() { "${as_root[@]}" chroot "$plain" /mml2voz-play /short.mml "$@"; }
    in_plain --timing >"$dest/plain.timing" 2>&1 && in_plain -o - >"$dest/plain.wav" &&
      cmp -s "$dest/plain.timing" <("$player" "$plain/short.mml" --timing) &&
      cmp -s "$dest/plain.wav" <("$player" "$plain/short.mml" -o -) ||
      { echo "FAIL on a plain system --timing and -o - differ: $(cat "$dest/plain.timing")"; exit 1; }
    in_plain >"$dest/plain.out" 2>&1
    rc=$?
    [ $rc -eq 6 ] && [ "$(wc -l <"$dest/plain.out")" -eq 1 ] &&
      grep -q '^mml2voz-play: no sound library (' "$dest/plain.out" ||
      { echo "FAIL on a plain system playing: exit $rc, $(cat "$dest/plain.out")"; exit 1; }
  fi
fi
PLAYER=${player:+"$dest/unpacked/extension/bin/${player##*/}"} \
  node "$here/vsix_client_check.js" "$dest/unpacked/extension" "$target" $emulator || exit 1
echo "vsix: $(basename "$vsix")"
