#!/usr/bin/env python3
"""Writes one release archive: the plugin, LICENSE, THIRD_PARTY_NOTICES and
the user's page (README.txt, filled in from README.txt.in beside this
script), in a folder named like the archive.

The same inputs give the same bytes: the files go in sorted by name, with
the time SOURCE_DATE_EPOCH names, owner 0 and fixed modes, and neither gzip
nor zip records anything of the machine that packed them.

  make_archive.py --name VyxPlinset-1.0.0-linux-x86_64 --format tar.gz
      --system Linux --version 1.0.0 --epoch 1700000000
      --plugin build/VyxPlinset.so --license LICENSE
      --notices build/THIRD_PARTY_NOTICES --parameters reference.txt
      --system-libraries "$(printf 'libc.so.6\n...')" --output-dir dist
"""
import argparse
import gzip
import io
import os
import re
import stat
import sys
import tarfile
import time
import zipfile

PAGE_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "README.txt.in")


def user_page(args, plugin_name):
    with open(PAGE_TEMPLATE, encoding="utf-8") as template:
        page = template.read()
    with open(args.parameters, encoding="utf-8") as table:
        parameters = table.read()
    libraries = "\n".join("  " + line.strip() for line in args.system_libraries.splitlines() if line.strip())
    for key, value in {
        "@VERSION@": args.version,
        "@SYSTEM@": args.system,
        "@PLUGIN_FILE@": plugin_name.ljust(len("VyxPlinset.dll")),
        "@SYSTEM_LIBRARIES@": libraries,
        "@PARAMETERS@": parameters,
    }.items():
        page = page.replace(key, value)
    leftover = re.findall(r"@[A-Z_]+@", page)
    if leftover:
        sys.exit(f"{PAGE_TEMPLATE}: nothing fills in {', '.join(leftover)}")
    return page.encode("utf-8")


def read(path):
    with open(path, "rb") as file:
        return file.read()


def pack_tar_gz(path, folder, files, epoch):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        entries = [(folder + "/", None, 0o755)] + [(f"{folder}/{name}", data, mode) for name, data, mode in files]
        for name, data, mode in entries:
            info = tarfile.TarInfo(name.rstrip("/"))
            info.mtime = epoch
            info.mode = mode
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            if data is None:
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            else:
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
    with open(path, "wb") as out:
        # No file name and a fixed time in the gzip header.
        with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=epoch, compresslevel=9) as compressed:
            compressed.write(buffer.getvalue())


def pack_zip(path, folder, files, epoch):
    # Zip keeps local time without a zone: the epoch's UTC fields, the same
    # on every machine (and no earlier than zip's 1980).
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(path, "w") as archive:
        entries = [(folder + "/", b"", stat.S_IFDIR | 0o755)]
        entries += [(f"{folder}/{name}", data, stat.S_IFREG | mode) for name, data, mode in files]
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix: the mode below holds
            info.external_attr = mode << 16 | (0x10 if name.endswith("/") else 0)  # 0x10: MS-DOS folder
            info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--name", required=True, help="archive name without extension; also its top folder")
    parser.add_argument("--format", required=True, choices=["tar.gz", "zip"])
    parser.add_argument("--system", required=True, help="the system named on the user's page")
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", required=True, type=int, help="the files' time, seconds since 1970 (UTC)")
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--notices", required=True)
    parser.add_argument("--parameters", required=True, help="the parameter table (vyx-render --reference)")
    parser.add_argument("--system-libraries", required=True, help="the libraries the plugin loads, one a line")
    parser.add_argument("--output-dir", required=True)
    args = parser.parse_args()

    plugin_name = os.path.basename(args.plugin)
    files = sorted([
        (plugin_name, read(args.plugin), 0o755),
        ("LICENSE", read(args.license), 0o644),
        ("THIRD_PARTY_NOTICES", read(args.notices), 0o644),
        ("README.txt", user_page(args, plugin_name), 0o644),
    ])
    os.makedirs(args.output_dir, exist_ok=True)
    path = os.path.join(args.output_dir, f"{args.name}.{args.format}")
    (pack_tar_gz if args.format == "tar.gz" else pack_zip)(path, args.name, files, args.epoch)
    print(path)


if __name__ == "__main__":
    main()
