#include "editor/TarvonixLoopsEditor.h"

// Members whose behaviour is still to come; each moves to the file of its concern.

void TarvonixLoopsEditor::showMainMenu() {}
