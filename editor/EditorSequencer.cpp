/*
 * Defines the editor's wireSequencer step, which does nothing when called.
 */
#include "editor/PluginEditor.h"

void TeskKaldroEditor::wireSequencer() {}
