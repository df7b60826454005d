#!/usr/bin/env python3
"""Fails when a file compiles what its folder may not use, judged from what the compiler itself
includes: each source of the checked folders is preprocessed with its own build command and
GCC's include tree (-H), so an include through a macro, a comment, a continued line or an
included .inl counts, and one under #if 0 does not.

The rules are the layers table of the architecture note (docs/ARCHITECTURE.md): a row's first
column names a folder (`ui/`) or one file of it (`editor/PluginEntry.cpp`, which then follows its
own row); its last column, in backticks, what it may use beside its own folder: a folder, a JUCE
module, a library (`expat`, `fontconfig`, `ft2build`), or one header (`processor/EditorModel.h`);
"everything" allows anything.

Two judgements:
  - every file of the project in a source's whole include tree must be one its row may use (so a
    header a row may use cannot hand on one it may not);
  - each JUCE module or library a file of the project includes itself must be one that file's
    row may use (JUCE's modules include one another; that is JUCE's business).

A source whose command, text and headers are unchanged since its last look keeps its verdict;
the depfile names every file of the project seen, so the build looks again when any changes.

usage: check-layers.py ROOT NOTE COMMANDS JUCE_MODULES BUILD STAMP FOLDER...
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time

EXTERNAL = {"expat.h": "expat", "expat_external.h": "expat", "ft2build.h": "ft2build"}


def read_rules(note):
    rules = {}
    with open(note, encoding="utf-8") as f:
        for line in f:
            if not re.match(r"^\| *`[^`]+` *\|", line):
                continue
            cells = line.split("|")
            subject = cells[1].strip().strip("`").strip()
            rule = cells[-2]
            rules[subject] = None if "everything" in rule else set(re.findall(r"`([^`]*)`", rule))
    return rules


class Tree:
    def __init__(self, root, modules, build):
        self.root, self.modules, self.build = root, modules, build

    def project(self, path):
        """The path of a file of the project, from its root; None for any other file."""
        path = os.path.realpath(path)
        if path.startswith(self.build + os.sep) or not path.startswith(self.root + os.sep):
            return None
        return os.path.relpath(path, self.root)

    def outside_name(self, path):
        """The JUCE module or library a file outside the project belongs to; None for others."""
        path = os.path.realpath(path)
        if path.startswith(self.modules + os.sep):
            return os.path.relpath(path, self.modules).split(os.sep)[0]
        base = os.path.basename(path)
        if base in EXTERNAL:
            return EXTERNAL[base]
        if "/fontconfig/" in path:
            return "fontconfig"
        if "/freetype2/" in path:
            return "ft2build"
        return None


def row_of(rules, rel):
    return rel if rel in rules else rel.split("/")[0] + "/"


def may_use(rules, rel, name):
    """Whether the file `rel` may use `name` (a file of the project, a module or a library)."""
    allowed = rules.get(row_of(rules, rel), set())
    if allowed is None:
        return True
    own = rel.split("/")[0]
    folder = name.split("/")[0]
    return folder == own or name in allowed or ("/" in name and folder in allowed)


def preprocess_command(entry):
    """The entry's compile command, made to preprocess only and print its include tree."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a.startswith("-Werror"):
            continue
        out.append(a)
    return out + ["-E", "-H", "-o", os.devnull]


def look(entry):
    """(include tree as (depth, path) pairs, error text)."""
    run = subprocess.run(preprocess_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    tree = []
    for line in run.stderr.splitlines():
        m = re.match(r"^(\.+) (.+)$", line)
        if m:
            tree.append((len(m.group(1)), os.path.join(entry["directory"], m.group(2))))
    error = "" if run.returncode == 0 else run.stderr
    return tree, error


def judge(rules, paths, source, tree):
    errors = []
    chain = [source]
    for depth, path in tree:
        del chain[depth:]
        includer = chain[-1]
        rel = paths.project(path)
        if rel is not None:
            if not may_use(rules, source, rel):
                through = " > ".join([c or "?" for c in chain[1:]] + [rel])
                errors.append(f"{source}: error: {row_of(rules, source)} compiles {rel} (through {source} > {through}), "
                              "which its row may not use")
        elif includer is not None:
            name = paths.outside_name(path)
            if name is not None and not may_use(rules, includer, name):
                errors.append(f"{includer}: error: {row_of(rules, includer)} includes {name} ({path}), which its row may not use")
        chain.append(rel)
    return errors


def main(argv):
    root, note, commands, modules, build = (os.path.realpath(a) for a in argv[1:6])
    stamp, folders = argv[6], argv[7:]
    rules = read_rules(note)
    paths = Tree(root, modules, build)
    failed = False
    for folder in folders:
        if folder + "/" not in rules:
            print(f"{note}: error: the layers table has no row for {folder}/", file=sys.stderr)
            failed = True

    with open(commands, encoding="utf-8") as f:
        entries = {}
        for entry in json.load(f):
            rel = paths.project(os.path.join(entry["directory"], entry["file"]))
            if rel is not None and rel.split("/")[0] in folders:
                entries[rel] = entry

    rules_text = json.dumps({k: sorted(v) if v is not None else None for k, v in sorted(rules.items())})
    cache_dir = stamp + ".cache"
    os.makedirs(cache_dir, exist_ok=True)

    def check(rel):
        entry = entries[rel]
        cache = os.path.join(cache_dir, rel.replace("/", "%") + ".json")
        # A verdict holds for one command under one set of rules.
        command = " ".join(preprocess_command(entry)) + "\n" + rules_text
        try:
            with open(cache, encoding="utf-8") as f:
                kept = json.load(f)
            seen = [os.path.join(root, p) for p in kept["seen"]]
            if kept["command"] == command and all(os.path.getmtime(p) <= kept["time"] for p in seen):
                return kept["seen"], kept["errors"]
        except (OSError, ValueError, KeyError):
            pass
        begun = time.time()
        tree, error = look(entry)
        if error:
            return [rel], [f"{rel}: error: the compiler could not read it:\n{error}"]
        errors = judge(rules, paths, rel, tree)
        seen = sorted({rel} | {p for p in (paths.project(path) for _, path in tree) if p is not None})
        with open(cache, "w", encoding="utf-8") as f:
            json.dump({"command": command, "time": begun, "seen": seen, "errors": errors}, f)
        return seen, errors

    seen_all = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for seen, errors in pool.map(check, sorted(entries)):
            seen_all.update(seen)
            for e in errors:
                print(e, file=sys.stderr)
                failed = True

    with open(stamp + ".d", "w", encoding="utf-8") as f:
        names = " ".join(os.path.join(root, p).replace(" ", "\\ ") for p in sorted(seen_all))
        f.write(f"{stamp}: {names}\n")
    if failed:
        return 1
    with open(stamp, "w", encoding="utf-8"):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
