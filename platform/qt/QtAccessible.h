#pragma once

// What the toolkit tells screen readers about our widgets where its own
// answers fall short: edit fields whose text attributes cover the whole
// text, buttons that name the accelerator the form honours, panels read as
// text and the window as a frame.

#include <QString>

// Makes the toolkit ask us first; once per program.
void InstallAccessibleFactory();

// How a button's accelerator letter is offered to screen readers.
QString KeyBindingOf(char16_t letter);
