#!/usr/bin/env bash
# The layer check judges what the compiler includes: a table of small trees, each compiled by the
# check with its own compile_commands.json, that must pass or fail; then a header changed after a
# good check is judged again, and the project's own tree passes.
#
# Usage: layers-check.sh BUILD MODULES (the project's build folder, JUCE's modules folder)
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
modules="$2"
check="$root/cmake/check-layers.py"
note="$root/docs/ARCHITECTURE.md"
layers=(engine base pad processor ui editor tests bench)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# A stand-in for each JUCE module a case names: the check knows a module by its folder.
for module in juce_core juce_gui_basics juce_audio_processors; do
    mkdir -p "$work/modules/$module"
    : > "$work/modules/$module/$module.h"
done

# tree FILE=TEXT...: a tree of just these files, and a compile command for each .cpp in it.
tree() {
    rm -rf "$work/tree" "$work/stamp"*
    local spec path sep=""
    for spec in "$@"; do
        path="${spec%%=*}"
        mkdir -p "$(dirname "$work/tree/$path")"
        printf '%s\n' "${spec#*=}" > "$work/tree/$path"
    done
    {
        echo "["
        while read -r path; do
            printf '%s{"directory": "%s", "file": "%s", "command": "c++ -std=c++20 -I%s -I%s -c %s -o x.o"}\n' \
                "$sep" "$work/tree" "$path" "$work/tree" "$work/modules" "$path"
            sep=","
        done < <(cd "$work/tree" && find . -name '*.cpp' | sed 's|^\./||')
        echo "]"
    } > "$work/commands.json"
}

# check: 0 when the tree passes, 1 when it fails.
check() {
    python3 "$check" "$work/tree" "$note" "$work/commands.json" "$work/modules" "$work/build" "$work/stamp" "${layers[@]}" 2> "$work/err"
    [ $? -eq 0 ] && echo 0 || echo 1
}

# expect VERDICT WHAT FILE=TEXT...
expect() {
    local verdict="$1" what="$2"
    shift 2
    tree "$@"
    local got
    got="$(check)"
    if [ "$got" != "$verdict" ]; then
        echo "FAILED: $what: expected $verdict, got $got"; cat "$work/err"; failed=1
    fi
}

empty_processor=("processor/PluginProcessor.h=" "processor/MidiMap.h=" "processor/EditorModel.h=")

# What the compiler includes, however it is written.
expect 1 "an include by a macro" "${empty_processor[@]}" \
    'editor/a.cpp=#define DOOR "processor/PluginProcessor.h"
#include DOOR'
expect 1 "an include through the header a row may use" "processor/PluginProcessor.h=" \
    'processor/EditorModel.h=#include "processor/PluginProcessor.h"' \
    'editor/a.cpp=#include "processor/EditorModel.h"'
expect 1 "a comment before the name" "${empty_processor[@]}" \
    'editor/a.cpp=#include /* the door */ "processor/PluginProcessor.h"'
expect 1 "an include continued on the next line" "${empty_processor[@]}" \
    'editor/a.cpp=#include \
"processor/PluginProcessor.h"'
expect 1 "an include from an .inl file" "${empty_processor[@]}" \
    'editor/a.inl=#include "processor/PluginProcessor.h"' \
    'editor/a.cpp=#include "editor/a.inl"'
expect 0 "an include the compiler skips (#if 0)" "${empty_processor[@]}" \
    'editor/a.cpp=#if 0
#include "processor/PluginProcessor.h"
#endif'

# Climbing, by any path.
expect 1 "engine includes the processor" "${empty_processor[@]}" 'engine/a.cpp=#include <processor/PluginProcessor.h>'
expect 1 "engine climbs by .." "${empty_processor[@]}" 'engine/a.cpp=#include "../processor/PluginProcessor.h"'
expect 1 "a subfolder climbs by .." "${empty_processor[@]}" 'ui/panels/a.cpp=#include "../../processor/MidiMap.h"'
expect 1 "base includes the engine" "engine/Values.h=" 'base/a.cpp=#include "engine/Values.h"'
expect 1 "pad includes the processor" "${empty_processor[@]}" 'pad/a.cpp=#include "processor/MidiMap.h"'
expect 1 "ui includes the editor" "editor/PluginEditor.h=" 'ui/a.cpp=#include <editor/PluginEditor.h>'
expect 1 "ui includes the processor's class" "${empty_processor[@]}" 'ui/a.cpp=#include "processor/PluginProcessor.h"'
expect 1 "the editor includes the processor's class" "${empty_processor[@]}" 'editor/a.cpp=#include "processor/PluginProcessor.h"'
expect 1 "the processor includes a test's header" "tests/plugin/ProcessorProbe.h=" 'processor/a.cpp=#include "tests/plugin/ProcessorProbe.h"'
expect 1 "a test includes a benchmark's header" "bench/FullKit.h=" 'tests/a.cpp=#include "bench/FullKit.h"'

# Modules and libraries, by the row of the file that includes them itself.
expect 1 "engine uses the GUI module" 'engine/a.cpp=#include <juce_gui_basics/juce_gui_basics.h>'
expect 1 "engine uses expat" 'engine/a.cpp=#include <expat.h>'
expect 1 "a pad header uses the GUI module in a processor file" \
    'pad/p.h=#include <juce_gui_basics/juce_gui_basics.h>' 'processor/a.cpp=#include "pad/p.h"'

# What the rows allow.
expect 0 "engine's own, the C++ library and juce_core" "engine/Values.h=" \
    'engine/a.cpp=#include "engine/Values.h"
#include <vector>
#include <juce_core/juce_core.h>'
expect 0 "base with expat" "base/XmlGuard.h=" 'base/a.cpp=#include <expat.h>
#include "base/XmlGuard.h"'
expect 0 "ui through the model" "${empty_processor[@]}" 'ui/a.cpp=#include "processor/EditorModel.h"
#include <juce_gui_basics/juce_gui_basics.h>'
expect 0 "the plug-in's entry knows the processor" "${empty_processor[@]}" \
    'editor/PluginEntry.cpp=#include "processor/PluginProcessor.h"'
expect 0 "a quoted name beside the file" "processor/MidiMap.h=" 'processor/a.cpp=#include "MidiMap.h"'
expect 0 "a subfolder's own layer by .." "ui/StepGrid.h=" 'ui/sub/a.cpp=#include "../StepGrid.h"'
expect 0 "tests use the layers" "${empty_processor[@]}" "editor/PluginEditor.h=" \
    'tests/plugin/a.cpp=#include "processor/PluginProcessor.h"
#include "editor/PluginEditor.h"'

# A header changed after a good check is judged again.
tree "${empty_processor[@]}" "editor/b.h=" 'editor/a.cpp=#include "editor/b.h"'
first="$(check)"
printf '#include "processor/PluginProcessor.h"\n' > "$work/tree/editor/b.h"
touch -d '+2 seconds' "$work/tree/editor/b.h"
second="$(check)"
if [ "$first $second" != "0 1" ]; then
    echo "FAILED: a header changed after a good check: got $first then $second"; cat "$work/err"; failed=1
fi

# The project itself, with the commands it builds with (and the build's own verdicts, kept while
# nothing changed).
if ! python3 "$check" "$root" "$note" "$build/compile_commands.json" "$modules" "$build" "$build/layers-checked.stamp" "${layers[@]}"; then
    echo "FAILED: the project's own tree"; failed=1
fi

[ "$failed" = 0 ] && echo "the layer check fails whatever the compiler includes against the table, and passes the project"
exit "$failed"
