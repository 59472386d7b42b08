#pragma once

class QLineEdit;

namespace kit {

// A field that opens with a number to replace (a count, a quantity, an
// amount): the first time it takes the focus, as its dialog opens, by Tab or
// by a click, its whole text shows selected, so the digits typed next replace
// it instead of joining it (68 typed over 1 is 68, not 168). A click that
// drags out a selection of its own keeps it. After that first time the field
// behaves as any other.
void selectOnFirstFocus(QLineEdit* field);

}  // namespace kit
