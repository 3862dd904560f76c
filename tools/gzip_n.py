#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compresses a file as Debian wants its manuals and changelogs: the best
compression, and no name or time stamp in the header, so that two builds of
the same source give the same bytes.

usage: gzip_n.py SOURCE TARGET
"""
import gzip
import sys

with open(sys.argv[1], "rb") as source, open(sys.argv[2], "wb") as target:
    with gzip.GzipFile(filename="", mode="wb", fileobj=target, compresslevel=9, mtime=0) as packed:
        packed.write(source.read())
