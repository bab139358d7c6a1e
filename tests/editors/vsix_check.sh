#!/usr/bin/env bash
# The VS Code extension made into its .vsix as the README says (npm ci, then npm run package,
# with the vsce of package.json's devDependencies at the version of package-lock.json), in a
# copy of the extension in DEST: the .vsix is named by the extension's version, holds the extension's files
# as they stand and, of node_modules, exactly the modules the extension needs at run time (the
# lock's packages but the development tools), each whole. Exits 77 (skipped) where node or npm
# is missing or the packages cannot be fetched (under CI=true that fails).
# Usage: vsix_check.sh EXTENSION_DIR DEST
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/skip.sh"
package=$(cd "$1" && pwd) dest=$2
for t in node npm python3; do
  command -v $t >/dev/null || skip "$t is missing"
done
rm -rf "$dest" && mkdir -p "$dest" &&
  tar -C "$package" --exclude=./node_modules --exclude='*.vsix' -cf - . | tar -C "$dest" -xf - ||
  exit 1
cd "$dest" || exit 1
if ! npm ci --no-audit --no-fund --loglevel=error >npm.log 2>&1; then
  tail -n 20 npm.log
  skip "npm ci could not install the modules (no network?)"
fi
if ! npm run package >package.log 2>&1; then
  echo "FAIL npm run package:"
  tail -n 20 package.log
  exit 1
fi
vsix=mml2voz-$(node -p 'require("./package.json").version').vsix
[ -f "$vsix" ] || { echo "FAIL no $vsix: $(ls ./*.vsix 2>/dev/null)"; exit 1; }

python3 - "$vsix" "$package" <<'PY'
import json, os, sys, zipfile

vsix, package = sys.argv[1], sys.argv[2]
failed = []
with zipfile.ZipFile(vsix) as z:
    names = set(z.namelist())
    held = {n[len("extension/"):]: n for n in names if n.startswith("extension/")}
    # The extension's own files, byte for byte, and nothing else of its folder.
    manifest = json.load(open(os.path.join(package, "package.json")))
    own = [f for f in manifest["files"] if "*" not in f] + ["package.json"]
    for f in own:
        if f not in held:
            failed.append("the .vsix lacks " + f)
        elif z.read(held[f]) != open(os.path.join(package, f), "rb").read():
            failed.append(f + " in the .vsix is not the extension's")
    others = sorted(f for f in held if f not in own and not f.startswith("node_modules/"))
    if others:
        failed.append("the .vsix holds files beyond the extension's: " + " ".join(others))
    # Of node_modules, the lock's packages that are no development tool, each with all its files.
    lock = json.load(open(os.path.join(package, "package-lock.json")))
    runtime = sorted(k for k, v in lock["packages"].items()
                     if k.count("node_modules/") == 1 and not v.get("dev"))
    shipped = sorted({"node_modules/" + f.split("/")[1] if not f.split("/")[1].startswith("@")
                      else "node_modules/" + "/".join(f.split("/")[1:3])
                      for f in held if f.startswith("node_modules/")})
    if shipped != runtime:
        failed.append("the .vsix holds the modules %s, not %s" % (shipped, runtime))
    for module in runtime:
        for root, _, files in os.walk(module):
            for f in files:
                if os.path.join(root, f) not in held:
                    failed.append("the .vsix lacks " + os.path.join(root, f))
                    break
for f in failed:
    print("FAIL", f)
sys.exit(1 if failed else 0)
PY
status=$?
[ $status = 0 ] && echo "vsix: $vsix, vsce $(node -p 'require("@vscode/vsce/package.json").version')"
exit $status
