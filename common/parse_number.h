#pragma once

// One reading of a decimal number from text, for the player's settings file
// and the converter's options: both were written for the C library's atol,
// and both read numbers the way it does.
namespace zebcommon {

// Reads `text` with the atol rules: leading white space (space, \t, \n, \v,
// \f, \r), an optional '+' or '-', then decimal digits up to the first
// character that is not one; no digits (or a null `text`) give 0. Where atol
// leaves overflow undefined, the value saturates: anything above INT_MAX
// reads as INT_MAX, anything below INT_MIN as INT_MIN, however many digits
// follow.
int ParseNumber(const char* text);

}  // namespace zebcommon
