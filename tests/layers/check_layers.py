#!/usr/bin/env python3
"""Every library of src/ includes only itself and the libraries below it.

The order is the data's road through the program; a lower library that reached up
(connection into views, say) would tie the core to widgets. tools/ (the simulated
server) sits beside the core: only app (the demo) may include it. The headless collector
sits below the widgets, and nothing includes it. The page folders of views (sessions,
database, history) use the shared views and never one another.
"""
import pathlib
import re
import sys

ORDER = ["core", "settings", "sql", "sampling", "connection", "history", "monitoring", "collector", "export", "views",
         "app"]
# Programs of their own: no other library includes them.
PROGRAMS = {"collector"}
TOOLS = {"simserver", "simmodel"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/', re.MULTILINE)
VIEW_PAGES = re.compile(r'^\s*#\s*include\s+"views/([a-z]+)/', re.MULTILINE)


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    faults = []
    for layer_index, layer in enumerate(ORDER):
        for path in sorted((src / layer).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                if target in TOOLS:
                    if layer != "app":
                        faults.append(f"{path.relative_to(src)} includes the simulated server's {target}/")
                    continue
                if target not in ORDER:
                    continue
                if target in PROGRAMS and target != layer:
                    faults.append(f"{path.relative_to(src)} ({layer}) includes the program {target}/")
                    continue
                if ORDER.index(target) > layer_index:
                    faults.append(f"{path.relative_to(src)} ({layer}) includes {target}/, a higher layer")
    for path in sorted((src / "views").rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == src / "views":
            continue
        own = path.relative_to(src / "views").parts[0]
        for folder in VIEW_PAGES.findall(path.read_text(encoding="utf-8", errors="replace")):
            if folder != own:
                faults.append(f"{path.relative_to(src)} includes views/{folder}/, another page folder")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) against the layer order {' -> '.join(ORDER)}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
