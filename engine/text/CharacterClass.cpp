/*
 * Tells by ICU general category whether a code point is a letter, number or mark; values past
 * U+10FFFF are none.
 */
#include "engine/text/CharacterClass.h"

#include <unicode/uchar.h>

namespace tarlo {

namespace {

bool inClasses(char32_t c, uint32_t mask) {
    return c <= 0x10FFFF && (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

} // namespace

bool isLetterOrNumber(char32_t c) {
    return inClasses(c, U_GC_L_MASK | U_GC_N_MASK);
}

bool isMark(char32_t c) {
    return inClasses(c, U_GC_M_MASK);
}

} // namespace tarlo
