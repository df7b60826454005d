#!/usr/bin/env python3
"""Fails when a file compiles what its folder may not use, judged from what the compiler itself
wrote while the build compiled it: Ninja keeps each object's dependency file (-MD: every header
the compiler opened, a guarded one included twice as well, through a macro, a comment, a
continued line or an .inl, and none the preprocessor skipped) in the build's .ninja_deps, which
this reads; it runs after the sources are compiled, never before, and judges again only the
objects compiled since its last look.

The rules are the layers table of the architecture note (docs/ARCHITECTURE.md): a row's first
column names a folder (`ui/`) or one file of it (`editor/PluginEntry.cpp`, which then follows its
own row); its last column, in backticks, what it may use beside its own folder: a folder, a JUCE
module, a library (`expat`, `fontconfig`, `ft2build`), or one header (`processor/EditorModel.h`);
"everything" allows anything.

Two judgements:
  - every file of the project an object was compiled from must be one its source's row may use
    (so a header a row may use cannot hand on one it may not);
  - each JUCE module or library a file of the project includes itself must be one that file's
    row may use (JUCE's modules include one another; that is JUCE's business). A file's own
    includes are its #include lines, resolved through its source's include path as the compiler
    does; one counts when the compiler opened what it names.

usage: check-layers.py ROOT NOTE COMMANDS JUCE_MODULES BUILD STAMP FOLDER...
"""
import hashlib
import json
import os
import re
import shlex
import struct
import sys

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
        self.real = {}

    def realpath(self, path):
        kept = self.real.get(path)
        if kept is None:
            kept = self.real[path] = os.path.realpath(path)
        return kept

    def project(self, path):
        """The path of a file of the project, from its root; None for any other file."""
        path = self.realpath(path)
        if path.startswith(self.build + os.sep) or not path.startswith(self.root + os.sep):
            return None
        return os.path.relpath(path, self.root)

    def outside_name(self, path):
        """The JUCE module or library a file outside the project belongs to; None for others."""
        path = self.realpath(path)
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


def read_deps_log(path, wanted):
    """{object: (mtime, [paths its compile opened])} from Ninja's deps log, for the objects of
    `wanted` (paths as the build names them). Read only: a record still being written at its end
    is left out, and a later record of an object replaces an earlier one."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return {}
    if not data.startswith(b"# ninjadeps\n") or len(data) < 16:
        return {}
    (version,) = struct.unpack_from("<i", data, 12)
    if version not in (3, 4):
        sys.exit(f"{path}: error: a Ninja deps log of version {version}, which the layer check cannot read")
    stamp_words = 2 if version == 4 else 1
    names, found, at = [], {}, 16
    while at + 4 <= len(data):
        (head,) = struct.unpack_from("<I", data, at)
        size = head & 0x7FFFFFFF
        body = at + 4
        if body + size > len(data):
            break
        if head & 0x80000000:
            (out,) = struct.unpack_from("<i", data, body)
            if 0 <= out < len(names) and names[out] in wanted:
                words = struct.unpack_from(f"<{size // 4}I", data, body)
                mtime = words[1] | (words[2] << 32 if version == 4 else 0)
                found[names[out]] = (mtime, [names[i] for i in words[1 + stamp_words:] if i < len(names)])
        else:
            names.append(data[body:body + size - 4].rstrip(b"\0").decode("utf-8", "surrogateescape"))
        at = body + size
    return found


def compile_args(entry):
    return shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])


OUTPUT = re.compile(r"(?:^|\s)-o\s+([^\s'\"\\]+)(?=\s|$)")


def object_of(entry):
    out = entry.get("output")
    if out is None:
        # Splitting every command whole takes seconds; an output named plainly is read as it is.
        plain = OUTPUT.search(entry["command"]) if "command" in entry else None
        if plain is not None:
            out = plain.group(1)
        else:
            args = compile_args(entry)
            out = next((b for a, b in zip(args, args[1:]) if a == "-o"), None)
    return None if out is None else os.path.normpath(os.path.join(entry["directory"], out))


def include_path(entry):
    """(quoted-only folders, folders for both forms), in the compiler's order of search."""
    args, quoted, both, after = compile_args(entry), [], [], []
    where = entry["directory"]
    i = 0
    while i < len(args):
        a = args[i]
        for flag, into in (("-iquote", quoted), ("-isystem", both), ("-idirafter", after), ("-I", both)):
            if a.startswith(flag):
                value = a[len(flag):]
                if not value and i + 1 < len(args):
                    i += 1
                    value = args[i]
                into.append(os.path.normpath(os.path.join(where, value)))
                break
        i += 1
    return quoted, both + after


COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include(?:_next)?[ \t]*([<"])([^>"\n]+)[>"]', re.M)


def includes_in(path):
    """The (form, name) pairs of a file's #include lines, comments and continued lines read as
    the preprocessor reads them."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return []
    text = text.replace("\\\r\n", "").replace("\\\n", "")
    text = COMMENT_OR_TEXT.sub(lambda m: m.group(0) if m.group(0)[0] in "\"'" else " ", text)
    return INCLUDE.findall(text)


def judge(rules, paths, rel, entry, opened, includes):
    """The errors of one source compiled from the files `opened`."""
    errors = []
    project = {}
    for path in opened:
        p = paths.project(path)
        if p is not None:
            project.setdefault(p, path)
    real_opened = {paths.realpath(p) for p in opened}
    quoted, both = include_path(entry)

    def resolve(includer, form, name):
        folders = ([os.path.dirname(includer)] + quoted if form == '"' else []) + both
        for folder in folders:
            candidate = os.path.join(folder, name)
            if paths.realpath(candidate) in real_opened:
                return candidate
        # A system header: the one the compiler opened by that name.
        tail = os.sep + os.path.normpath(name)
        return next((p for p in opened if p.endswith(tail)), None)

    links = {}
    for p in sorted(set(project) | {rel}):
        file = os.path.join(paths.root, p)
        links[p] = []
        for form, name in includes(file):
            found = resolve(file, form, name)
            if found is None:
                continue
            target = paths.project(found)
            if target is not None:
                links[p].append(target)
                continue
            outside = paths.outside_name(found)
            if outside is not None and not may_use(rules, p, outside):
                errors.append(f"{p}: error: {row_of(rules, p)} includes {outside} ({paths.realpath(found)}), "
                              "which its row may not use")

    for p in sorted(project):
        if may_use(rules, rel, p):
            continue
        errors.append(f"{rel}: error: {row_of(rules, rel)} compiles {p} ({through(links, rel, p)}), "
                      "which its row may not use")

    # Behind the door (a row that knows the model, but neither the processor nor JUCE's
    # standalone holder), the processor is not reached at run time either: through the host's
    # editor around the window (JUCE's public `processor`), which no include names.
    for p in sorted(set(project) | {rel}):
        if may_use(rules, p, MODEL) and not may_use(rules, p, PROCESSOR) and not may_use(rules, p, HOLDER):
            for word in sorted(set(DOOR_WORDS.findall(code_of(os.path.join(paths.root, p))))):
                errors.append(f"{p}: error: {row_of(rules, p)} names {word}, which reaches the processor past the model")
    return errors


MODEL, PROCESSOR, HOLDER = "processor/EditorModel.h", "processor/PluginProcessor.h", "juce_audio_plugin_client"
DOOR_WORDS = re.compile(r"\b(AudioProcessorEditor|AudioProcessor|TeskKaldroPluginEditor|TeskKaldroProcessor|getActiveEditor|StandalonePluginHolder)\b")


def code_of(path):
    """A file's text without its comments, strings and characters."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return ""
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', " ", text, flags=re.S)


def through(links, source, target):
    """The chain of includes from the source to the target, as far as the #include lines show it."""
    seen, queue = {source: None}, [source]
    while queue:
        now = queue.pop(0)
        if now == target:
            chain = []
            while now is not None:
                chain.append(now)
                now = seen[now]
            return "through " + " > ".join(reversed(chain))
        for nxt in links.get(now, []):
            if nxt not in seen:
                seen[nxt] = now
                queue.append(nxt)
    return "by an include the check cannot follow"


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
        entries, objects = {}, {}
        for entry in json.load(f):
            rel = paths.project(os.path.join(entry["directory"], entry["file"]))
            if rel is not None and rel.split("/")[0] in folders:
                obj = object_of(entry)
                if obj is not None:
                    entries[rel] = entry
                    objects[rel] = obj

    # The log names objects and headers as the build does: from the build folder, or whole.
    def as_built(path):
        return path if os.path.isabs(path) else os.path.normpath(os.path.join(build, path))

    by_name = {}
    for rel, obj in objects.items():
        by_name[obj] = rel
        by_name[os.path.relpath(obj, build)] = rel
    logged = read_deps_log(os.path.join(build, ".ninja_deps"), by_name)

    # A verdict holds for one compile of one command, under one set of rules and this script.
    with open(__file__, "rb") as f:
        version = hashlib.sha1(f.read() + json.dumps(
            {k: sorted(v) if v is not None else None for k, v in sorted(rules.items())}).encode()).hexdigest()
    cache_file = stamp + ".verdicts.json"
    try:
        with open(cache_file, encoding="utf-8") as f:
            kept = json.load(f)
        if kept.get("version") != version:
            kept = {}
    except (OSError, ValueError):
        kept = {}
    verdicts = kept.get("verdicts", {})

    scanned = {}

    def includes(path):
        if path not in scanned:
            scanned[path] = includes_in(path)
        return scanned[path]

    now_verdicts, judged = {}, 0
    for name, (mtime, opened) in sorted(logged.items()):
        rel = by_name[name]
        entry = entries[rel]
        command = entry.get("command") or " ".join(entry.get("arguments", []))
        key = f"{mtime} {hashlib.sha1(command.encode()).hexdigest()}"
        old = verdicts.get(rel)
        if old is not None and old["key"] == key:
            now_verdicts[rel] = old
            continue
        judged += 1
        now_verdicts[rel] = {"key": key, "errors": judge(rules, paths, rel, entry, [as_built(p) for p in opened], includes)}

    printed = set()
    for rel in sorted(now_verdicts):
        for e in now_verdicts[rel]["errors"]:
            failed = True
            if e not in printed:
                printed.add(e)
                print(e, file=sys.stderr)

    tmp = cache_file + ".new"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"version": version, "verdicts": now_verdicts}, f)
    os.replace(tmp, cache_file)
    if os.environ.get("KALDRO_LAYERS_VERBOSE"):
        print(f"layer check: {len(logged)} of {len(entries)} sources compiled, {judged} judged again", file=sys.stderr)
    if failed:
        return 1
    with open(stamp, "w", encoding="utf-8"):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
