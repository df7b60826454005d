/*
 * Gives wireHands an empty body, so calling it wires nothing.
 */
#include "editor/PluginEditor.h"

void TeskKaldroEditor::wireHands() {}
