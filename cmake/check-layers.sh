#!/bin/sh
# Fails when a file includes what its folder may not: a project folder it does not list, or a
# JUCE module or library it does not list. The rules are the layers table of the architecture
# note (docs/ARCHITECTURE.md): a row's first column names a folder (`ui/`) or one file of it
# (`editor/PluginEntry.cpp`, which then follows its own row), its last column, in backticks, what
# it may include beside its own folder: a folder, a module, or one header (`processor/EditorModel.h`);
# "everything" allows anything. Every file under each folder named on the command line is read,
# subfolders included, and each include is resolved as the compiler does: a quoted one beside
# the including file first, then from the project's root; "." and ".." are followed, so
# "ui/../processor/x.h" is processor's. The build runs it before compiling.
# usage: check-layers.sh <root> <note> <stamp> <folder>...
set -eu
root=$1; note=$2; stamp=$3; shift 3
folders=" $* "
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The rows: "subject<TAB>allowed names", subject a folder with its slash or a file.
grep -E '^\| *`[^`]+` *\|' "$note" | awk -F'|' '{
    subject = $2; gsub (/[ `]/, "", subject)
    rule = $(NF-1)
    names = ""
    if (rule ~ /everything/) names = " *"
    else while (match (rule, /`[^`]*`/)) { names = names " " substr (rule, RSTART + 1, RLENGTH - 2); rule = substr (rule, RSTART + RLENGTH) }
    printf "%s\t%s \n", subject, names
}' > "$work/rules"

bad=0
: > "$work/files"
for folder in "$@"; do
    if ! grep -q "^$folder/	" "$work/rules"; then
        echo "$note: error: the layers table has no row for $folder/" >&2
        bad=1
    fi
    [ -d "$root/$folder" ] || continue
    (cd "$root" && find "$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \)) >> "$work/files"
done
sort -o "$work/files" "$work/files"
[ -s "$work/files" ] || { [ "$bad" = 0 ] && touch "$stamp"; exit "$bad"; }

if ! (cd "$root" && tr '\n' '\0' < "$work/files" | xargs -0 awk -v folders="$folders" -v rulesFile="$work/rules" -v filesFile="$work/files" '
    function normalise (path,    parts, n, i, out, depth, k) {
        n = split (path, parts, "/"); depth = 0
        for (i = 1; i <= n; ++i) {
            if (parts[i] == "" || parts[i] == ".") continue
            if (parts[i] == "..") { if (depth > 0) --depth; continue }
            out[++depth] = parts[i]
        }
        path = ""
        for (k = 1; k <= depth; ++k) path = path (k > 1 ? "/" : "") out[k]
        return path
    }
    function dirOf (path) { sub (/\/?[^\/]*$/, "", path); return path }
    BEGIN {
        while ((getline line < rulesFile) > 0) { split (line, f, "\t"); rules[f[1]] = f[2] }
        while ((getline line < filesFile) > 0) exists[line] = 1
        external[" expat "] = external[" fontconfig "] = external[" ft2build "] = 1
    }
    FNR == 1 {
        own = FILENAME; sub (/\/.*$/, "", own)
        allowed = (FILENAME in rules) ? rules[FILENAME] : rules[own "/"]
    }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]/ {
        if (allowed == " * ") next
        target = $0
        sub (/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", target)
        quoted = substr (target, 1, 1) == "\""
        target = substr (target, 2); sub (/[">].*$/, "", target)

        # As the compiler looks: beside the file (quoted only), then from the root.
        path = ""
        if (quoted) { beside = normalise (dirOf (FILENAME) "/" target); if (beside in exists) path = beside }
        if (path == "") path = normalise (target)

        if (index (path, "/") > 0) name = substr (path, 1, index (path, "/") - 1)
        else { name = path; sub (/\.h$/, "", name) }
        known = index (folders, " " name " ") > 0 || name ~ /^juce_/ || (" " name " ") in external
        if (known && name != own && index (allowed, " " name " ") == 0 && index (allowed, " " path " ") == 0) {
            printf "%s:%d: error: %s includes %s (%s), which its row may not use\n", FILENAME, FNR, (FILENAME in rules) ? FILENAME : own "/", target, path > "/dev/stderr"
            failed = 1
        }
    }
    END { exit failed }'); then
    bad=1
fi
[ "$bad" = 0 ] || exit 1
touch "$stamp"
