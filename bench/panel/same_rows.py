#!/usr/bin/env python3
"""Compares the program's store with the Python peer's: for every file the same verdict, fault count,
expert, newest mark, content hash, lock flag and values (the columns both stores have, but for the
row's number, its times and the texts of its messages).

Prints the first differences and exits 1 when there are any.

usage: same_rows.py PROGRAM_STORE PEER_STORE
"""

import sqlite3
import sys

LEFT_OUT = {"id", "raw", "added_at", "updated_at", "first_fault", "error", "status", "note"}


def rows(store, columns):
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True)
    query = "SELECT path, %s FROM expert_file" % ", ".join(columns)
    return {row[0]: row[1:] for row in db.execute(query)}


def columns_of(store):
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True)
    return [row[1] for row in db.execute("PRAGMA table_info(expert_file)")]


def main(program, peer):
    shared = [c for c in columns_of(peer) if c in set(columns_of(program)) and c not in LEFT_OUT and c != "path"]
    ours, theirs = rows(program, shared), rows(peer, shared)
    differences = [path for path in sorted(set(ours) | set(theirs)) if ours.get(path) != theirs.get(path)]
    for path in differences[:5]:
        mine, other = ours.get(path), theirs.get(path)
        if mine is None or other is None:
            print("%s: only in the %s store" % (path, "peer's" if mine is None else "program's"))
            continue
        for name, a, b in zip(shared, mine, other):
            if a != b:
                print("%s: %s is %r in the program's store, %r in the peer's" % (path, name, a, b))
    print("%d files, %d columns compared, %d differ" % (len(ours), len(shared), len(differences)))
    return 1 if differences or not ours else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
