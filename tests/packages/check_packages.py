#!/usr/bin/env python3
"""Every Debian package the build read a file from must be installed by ./dev.

The build reads CMake package files at configure time (build.ninja lists every one of
them as an input of its re-configure rule) and system headers at compile time (ninja's
dependency log). Each such file belongs to a package; that package must be named in
./dev's install list or be pulled in by one named there through Depends/Pre-Depends.
Recommends do not count: ./dev installs with --no-install-recommends, so a fresh
machine never gets them.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

SKIP = 77


def skip(message):
    print(f"SKIPPED: {message}")
    sys.exit(SKIP)


def install_list(dev_script):
    """The package names of the PACKAGES=( ... ) array in ./dev."""
    with open(dev_script, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"^PACKAGES=\((.*?)^\)", text, re.S | re.M)
    if not match:
        sys.exit(f"no PACKAGES=( ... ) list found in {dev_script}")
    body = re.sub(r"#.*", "", match.group(1))
    return body.split()


def configure_inputs(build_dir):
    """The files outside the source and build trees that configure read."""
    with open(os.path.join(build_dir, "build.ninja"), encoding="utf-8") as f:
        text = f.read().replace("$\n", " ")
    files = set()
    for line in text.splitlines():
        if line.startswith("build build.ninja") and "RERUN_CMAKE" in line:
            files.update(p for p in line.split() if p.startswith("/usr/"))
    return files


def compiled_headers(build_dir, ninja):
    """System headers that any compiled object of the build depended on."""
    out = subprocess.run([ninja, "-C", build_dir, "-t", "deps"], check=True,
                         capture_output=True, text=True).stdout
    return {line.strip() for line in out.splitlines() if line.strip().startswith("/usr/")}


def owners(paths):
    """Package of each path, following symbolic links when the link itself is unowned."""
    result = {}
    unowned = []
    pending = sorted(paths)
    for attempt in range(2):
        found = set()
        for i in range(0, len(pending), 500):
            chunk = pending[i:i + 500]
            run = subprocess.run(["dpkg-query", "-S", *chunk], capture_output=True, text=True)
            for line in run.stdout.splitlines():
                if ": " not in line or line.startswith("diversion "):
                    continue
                packages, path = line.split(": ", 1)
                for package in packages.split(", "):
                    result.setdefault(path, set()).add(package.split(":")[0])
                found.add(path)
        pending = [p for p in pending if p not in found]
        if attempt == 0:
            resolved = {os.path.realpath(p): p for p in pending}
            pending = sorted(r for r in resolved if r not in found)
    unowned = pending
    return result, unowned


def closure(packages):
    """The named packages and everything they pull in through Depends/Pre-Depends."""
    run = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
         "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *packages],
        capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("apt-cache cannot resolve ./dev's packages (run apt-get update first):\n"
                 + run.stderr)
    names = set()
    for line in run.stdout.splitlines():
        if line and not line[0].isspace():
            names.add(line.strip().strip("<>").split(":")[0])
        elif "Depends:" in line:
            names.add(line.split("Depends:", 1)[1].strip().strip("<>").split(":")[0])
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dev-script", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--ninja", default="ninja")
    args = parser.parse_args()

    for tool in ("dpkg-query", "apt-cache"):
        if not shutil.which(tool):
            skip(f"{tool} not found: not a Debian system, so ./dev's package list cannot be checked here")
    if not os.path.exists(os.path.join(args.build_dir, "build.ninja")):
        skip("the build folder was not made by the Ninja generator, whose dependency log this check reads")

    configure = configure_inputs(args.build_dir)
    headers = compiled_headers(args.build_dir, args.ninja)
    if not configure or not headers:
        sys.exit(f"read {len(configure)} configure inputs and {len(headers)} headers: "
                 "the build folder is incomplete, build it first")

    by_path, unowned = owners(configure | headers)
    needed = {}
    for path, packages in by_path.items():
        for package in packages:
            needed.setdefault(package, path)

    wanted = install_list(args.dev_script)
    pulled = closure(wanted)
    missing = sorted(p for p in needed if p not in pulled)

    print(f"{len(configure)} configure inputs and {len(headers)} system headers come from "
          f"{len(needed)} packages; ./dev installs {len(wanted)} names, {len(pulled)} packages with "
          "their dependencies")
    if unowned:
        print(f"note: {len(unowned)} files belong to no package, for example {unowned[0]}")
    if missing:
        print("Packages the build reads from that ./dev neither installs nor pulls in:")
        for package in missing:
            print(f"  {package}  (for example {needed[package]})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
