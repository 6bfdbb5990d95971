#!/usr/bin/env python3
"""Zips a folder so that the same files give the same bytes on any machine:
entries in sorted order, each stamped with the given time (UTC), with fixed
permissions and no owner, deflated at one fixed level.

    pack.py OUT.zip FOLDER EPOCH
"""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, folder, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # A zip's times are DOS times: two-second steps, from 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    names = []
    for top, dirs, files in os.walk(folder):
        names += [os.path.relpath(os.path.join(top, file), folder) for file in files]
    with zipfile.ZipFile(out, "w") as archive:
        for name in sorted(name.replace(os.sep, "/") for name in names):
            entry = zipfile.ZipInfo(name, stamp)
            entry.create_system = 3
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as f:
                archive.writestr(entry, f.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main())
