#!/usr/bin/env bash
# The layer check judges what the compiler included: a table of small trees, each compiled by Ninja
# (which keeps what each compile opened) with a compile_commands.json to match, that must pass or
# fail; then trees changed after a good check are judged again, and the project's own tree passes.
#
# Usage: layers-check.sh BUILD MODULES (the project's build folder, JUCE's modules folder)
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
modules="$2"
check="$root/cmake/check-layers.py"
# The interpreter itself, not a version manager's shim that starts a shell at every run.
python="$(python3 -c 'import sys; print(sys.executable)')"
note="$root/docs/ARCHITECTURE.md"
layers=(engine base pad processor ui editor tests bench)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# A stand-in for each JUCE module a case names: the check knows a module by its folder. As in JUCE,
# the processors' module includes the GUI's, which is guarded.
for module in juce_core juce_gui_basics juce_audio_processors; do
    mkdir -p "$work/modules/$module"
    echo "#pragma once" > "$work/modules/$module/$module.h"
done
echo "#include <juce_gui_basics/juce_gui_basics.h>" >> "$work/modules/juce_audio_processors/juce_audio_processors.h"
# JUCE's standalone holder, which hands whoever includes it the processor.
holder=juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h
mkdir -p "$work/modules/$(dirname "$holder")"
echo "#pragma once" > "$work/modules/$holder"

# tree FILE=TEXT...: a tree of just these files, a Ninja build of each .cpp in it and its commands.
tree() {
    rm -rf "$work/tree" "$work/build"
    mkdir -p "$work/build"
    local spec path
    for spec in "$@"; do
        path="${spec%%=*}"
        mkdir -p "$(dirname "$work/tree/$path")"
        printf '%s\n' "${spec#*=}" > "$work/tree/$path"
    done
    commands
}

# commands: the build and its compile_commands.json for the .cpp files of the tree as it is now.
commands() {
    local path sep="" compile="c++ -std=c++20 -I$work/tree -I$work/modules"
    {
        printf 'rule cxx\n  command = %s -MD -MF $out.d -o $out -c $in\n  depfile = $out.d\n  deps = gcc\n' "$compile"
        while read -r path; do
            printf 'build obj/%s.o: cxx %s\n' "$path" "$work/tree/$path"
        done < <(cd "$work/tree" && find . -name '*.cpp' | sed 's|^\./||')
    } > "$work/build/build.ninja"
    {
        echo "["
        while read -r path; do
            printf '%s{"directory": "%s", "file": "%s", "command": "%s -MD -MF obj/%s.o.d -o obj/%s.o -c %s"}\n' \
                "$sep" "$work/build" "$work/tree/$path" "$compile" "$path" "$path" "$work/tree/$path"
            sep=","
        done < <(cd "$work/tree" && find . -name '*.cpp' | sed 's|^\./||')
        echo "]"
    } > "$work/commands.json"
}

# check [NOTE]: builds the tree, then 0 when it passes the check, 1 when it fails.
check() {
    if ! ninja -C "$work/build" -j2 > "$work/err" 2>&1; then
        echo 2; return
    fi
    KALDRO_LAYERS_VERBOSE=1 "$python" "$check" "$work/tree" "${1:-$note}" "$work/commands.json" "$work/modules" "$work/build" \
        "$work/build/stamp" "${layers[@]}" 2> "$work/err"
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

# later WHAT VERDICTS: the verdicts of the checks so far, for a tree changed between them.
later() {
    if [ "$2" != "$3" ]; then
        echo "FAILED: $1: expected $3, got $2"; cat "$work/err"; failed=1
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
expect 1 "a processor file includes the GUI module after a header pulled it in" \
    'processor/a.cpp=#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>'
expect 1 "a comment and a continued line before a module" \
    'engine/a.cpp=#include /* the GUI */ \
<juce_gui_basics/juce_gui_basics.h>'

# A header reached by a link counts as the file it is.
tree "${empty_processor[@]}" 'editor/a.cpp=#include "editor/door.h"'
ln -s ../processor/PluginProcessor.h "$work/tree/editor/door.h"
later "a link to the processor's class" "$(check)" 1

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
    'editor/PluginEntry.h=#include "processor/PluginProcessor.h"' 'editor/PluginEntry.cpp=#include "editor/PluginEntry.h"'
expect 1 "an editor file includes JUCE's standalone holder" \
    "editor/a.cpp=#include <$holder>"
expect 1 "an editor header includes it for the standalone's application" \
    "editor/Holder.h=#include <$holder>" 'editor/StandaloneApp.cpp=#include "editor/Holder.h"'
expect 0 "the standalone's application includes JUCE's standalone holder" "${empty_processor[@]}" \
    "editor/StandaloneApp.cpp=#include <$holder>
#include \"processor/EditorModel.h\""
expect 1 "an editor file reaches the host's editor, and with it the processor" "${empty_processor[@]}" \
    'editor/PluginEntry.h=#include "processor/PluginProcessor.h"' 'editor/a.cpp=#include "editor/PluginEntry.h"'
expect 1 "an editor file finds the host's editor around it, and its processor" "${empty_processor[@]}" \
    'editor/a.cpp=#include "processor/EditorModel.h"
namespace juce { struct AudioProcessorEditor; }
struct Window { template <class T> T* findParentComponentOfClass(); };
inline auto* around (Window& w) { return w.findParentComponentOfClass<juce::AudioProcessorEditor>(); }'
expect 1 "a view names the processor's class" "${empty_processor[@]}" \
    'ui/a.h=struct TeskKaldroProcessor;' 'ui/a.cpp=#include "ui/a.h"'
expect 0 "the door's words in comments and strings" "${empty_processor[@]}" \
    'editor/a.cpp=// the AudioProcessorEditor a host holds is thin
/* TeskKaldroProcessor */ const char* s = "getActiveEditor";'
expect 0 "the plug-in's entry makes the host's editor" "${empty_processor[@]}" \
    'editor/PluginEntry.h=namespace juce { struct AudioProcessorEditor; } juce::AudioProcessorEditor* make();' \
    'editor/PluginEntry.cpp=#include "editor/PluginEntry.h"' 'tests/a.cpp=#include "editor/PluginEntry.h"'
expect 0 "a quoted name beside the file" "processor/MidiMap.h=" 'processor/a.cpp=#include "MidiMap.h"'
expect 0 "a subfolder's own layer by .." "ui/StepGrid.h=" 'ui/sub/a.cpp=#include "../StepGrid.h"'
expect 0 "tests use the layers" "${empty_processor[@]}" "editor/PluginEditor.h=" \
    'tests/plugin/a.cpp=#include "processor/PluginProcessor.h"
#include "editor/PluginEditor.h"'

# Changed after a good check: judged again.
tree "${empty_processor[@]}" "editor/b.h=" 'editor/a.cpp=#include "editor/b.h"' 'editor/c.cpp=int c;'
first="$(check)"
printf '#include "processor/PluginProcessor.h"\n' > "$work/tree/editor/b.h"
touch -d '+2 seconds' "$work/tree/editor/b.h"
later "a header changed after a good check" "$first $(check)" "0 1"
grep -q "2 of 2 sources compiled, 1 judged again" "$work/err" || { echo "FAILED: only the changed source is judged again"; cat "$work/err"; failed=1; }

tree "${empty_processor[@]}" 'editor/a.cpp=int a;'
first="$(check)"
printf '#include "processor/PluginProcessor.h"\n' > "$work/tree/editor/new.h"
printf '#include "editor/new.h"\n' > "$work/tree/editor/a.cpp"
touch -d '+2 seconds' "$work/tree/editor/a.cpp"
later "a new header after a good check" "$first $(check)" "0 1"

tree "${empty_processor[@]}" 'ui/a.cpp=#include "processor/EditorModel.h"'
first="$(check)"
sed 's|`processor/EditorModel.h`, ||' "$note" > "$work/note.md"
later "a row that no longer names a header" "$first $(check "$work/note.md")" "0 1"

# The project itself, with the commands it builds with (and the build's own verdicts, kept while
# nothing changed).
if ! "$python" "$check" "$root" "$note" "$build/compile_commands.json" "$modules" "$build" "$build/layers-checked.stamp" "${layers[@]}"; then
    echo "FAILED: the project's own tree"; failed=1
fi

[ "$failed" = 0 ] && echo "the layer check fails whatever the compiler includes against the table, and passes the project"
exit "$failed"
