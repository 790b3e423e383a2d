#!/usr/bin/env python3
"""Writes the build's service worker: the template with the list of files the page loads and a
cache name made from their contents, so each new build gets a fresh offline copy.

usage: make_service_worker.py TEMPLATE BUILD_DIR
"""
import hashlib
import json
import os
import sys

# Everything the page fetches, in the order it needs them.
FILES = ["index.html", "index.js", "index.wasm", "index.data", "manifest.webmanifest",
         "icon-192.png", "icon-512.png", "icon-maskable-512.png"]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    template, build = sys.argv[1], sys.argv[2]
    digest = hashlib.sha256()
    missing = []
    for name in FILES:
        path = os.path.join(build, name)
        if not os.path.isfile(path):
            missing.append(name)
            continue
        digest.update(name.encode() + b"\0")
        with open(path, "rb") as f:
            digest.update(f.read())
    if missing:
        sys.exit("make_service_worker: not built yet in %s: %s" % (build, ", ".join(missing)))
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@BUILD_ID@", digest.hexdigest()[:16])
    text = text.replace("@BUILD_FILES@", ", ".join(json.dumps("./" + n) for n in FILES))
    with open(os.path.join(build, "sw.js"), "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
