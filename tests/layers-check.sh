#!/usr/bin/env bash
# The layer check fails on every form of an include its layer may not use, and passes a tree that
# keeps to the table, the project's own included.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
check="$root/cmake/check-layers.sh"
note="$root/docs/ARCHITECTURE.md"
layers=(engine base pad processor ui editor)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# run FILE TEXT EXPECTED: a tree whose only file is FILE holding TEXT must pass (0) or fail (1).
run() {
    rm -rf "$work/tree"; mkdir -p "$work/tree"
    for l in "${layers[@]}"; do mkdir -p "$work/tree/$l"; done
    printf '%s\n' "$2" > "$work/tree/$1"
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
run editor/a.cpp $'#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>\n#include "ui/StepGrid.h"' 0

if ! sh "$check" "$root" "$note" "$work/stamp" "${layers[@]}"; then
    echo "FAILED: the project's own tree"; failed=1
fi

[ "$failed" = 0 ] && echo "the layer check fails every climbing include and passes the project"
exit "$failed"
