/*
 * Gives the editor's panel wiring step an empty body, so calling it changes nothing.
 */
#include "editor/PluginEditor.h"

void TeskKaldroEditor::wirePanels() {}
