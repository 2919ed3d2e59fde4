#pragma once
// Character classes shared by slugs, word tokens and identifiers.

namespace tarlo {

// A Unicode letter (L*) or number (N*).
bool isLetterOrNumber(char32_t c);
// A Unicode combining mark (M*).
bool isMark(char32_t c);

} // namespace tarlo
