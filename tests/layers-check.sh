#!/usr/bin/env bash
# The layer check fails on every form of an include its layer may not use, and passes a tree that
# keeps to the table, the project's own included.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
check="$root/cmake/check-layers.sh"
note="$root/docs/ARCHITECTURE.md"
layers=(engine base pad processor ui editor tests bench)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# run FILE TEXT EXPECTED [OTHER]: a tree whose only files are FILE holding TEXT (and an empty
# OTHER) must pass (0) or fail (1).
run() {
    rm -rf "$work/tree"; mkdir -p "$work/tree"
    for l in "${layers[@]}"; do mkdir -p "$work/tree/$l"; done
    mkdir -p "$(dirname "$work/tree/$1")"
    printf '%s\n' "$2" > "$work/tree/$1"
    if [ -n "${4:-}" ]; then mkdir -p "$(dirname "$work/tree/$4")"; : > "$work/tree/$4"; fi
    sh "$check" "$work/tree" "$note" "$work/stamp" "${layers[@]}" 2> "$work/err"
    local got=$?
    [ "$got" -ne 0 ] && got=1
    if [ "$got" != "$3" ]; then
        echo "FAILED: $1 with '$2': expected $3, got $got"; cat "$work/err"; failed=1
    fi
}

run engine/a.cpp '#include <processor/PluginProcessor.h>' 1
run engine/a.cpp '#include "../processor/PluginProcessor.h"' 1
run engine/a.cpp '  #  include "./../ui/StepGrid.h"' 1
run engine/a.cpp '#include <juce_gui_basics/juce_gui_basics.h>' 1
run engine/a.cpp '#include <expat.h>' 1
run base/a.cpp '#include "engine/Values.h"' 1
run pad/a.cpp '#include "processor/MidiMap.h"' 1
run ui/a.cpp '#include <editor/PluginEditor.h>' 1
run engine/a.cpp $'#include "engine/Values.h"\n#include <vector>\n#include <immintrin.h>\n#include <juce_core/juce_core.h>' 0
run base/a.cpp $'#include <expat.h>\n#include <fcntl.h>\n#include "base/XmlGuard.h"' 0
run ui/a.cpp '#include "processor/PluginProcessor.h"' 1
run ui/a.cpp '#include <../processor/MidiMap.h>' 1
run ui/a.cpp $'#include "processor/EditorModel.h"\n#include <juce_gui_basics/juce_gui_basics.h>\n#include "KaldroFonts.h"' 0
run editor/a.cpp $'#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>\n#include "ui/StepGrid.h"\n#include "processor/EditorModel.h"' 0

# Subfolders are read, and a path is followed as the compiler follows it.
run ui/panels/a.cpp '#include "../../processor/MidiMap.h"' 1
run ui/a.cpp '#include "ui/../processor/MidiMap.h"' 1
run ui/a.cpp '#include "./../processor/EditorModel.h"' 0
run engine/deep/er/a.h '#include <pad/PadEngine.h>' 1

# A quoted name is looked for beside the file first: processor's own MidiMap.h is processor's.
run processor/a.cpp '#include "MidiMap.h"' 0 processor/MidiMap.h
run ui/sub/a.cpp '#include "../StepGrid.h"' 0 ui/StepGrid.h

# The editor sees the processor through the model; the plug-in's entry alone knows its class.
run editor/a.cpp '#include "processor/PluginProcessor.h"' 1
run editor/a.cpp '#include "processor/MidiMap.h"' 1
run editor/PluginEntry.cpp '#include "processor/PluginProcessor.h"' 0

# The tests and benchmarks have rows of their own, and no layer reaches into them.
run tests/plugin/a.cpp $'#include "processor/PluginProcessor.h"\n#include "editor/PluginEditor.h"\n#include <gtest/gtest.h>' 0
run bench/a.cpp '#include "tests/plugin/ProcessorProbe.h"' 0
run processor/a.cpp '#include "tests/plugin/ProcessorProbe.h"' 1
run tests/a.cpp '#include "bench/FullKit.h"' 1

if ! sh "$check" "$root" "$note" "$work/stamp" "${layers[@]}"; then
    echo "FAILED: the project's own tree"; failed=1
fi

[ "$failed" = 0 ] && echo "the layer check fails every climbing include and passes the project"
exit "$failed"
