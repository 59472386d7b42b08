#pragma once

namespace root {

// Lets the account and every feature install their screens and hooks into
// the shell's feature registry. The entry calls it once before the first
// screen is built; the test programs call it before their tests.
void registerFeatures();

// The links between features that use none of each other (registerFeatures
// makes them after every feature registered).
void linkFeatures();

}  // namespace root
