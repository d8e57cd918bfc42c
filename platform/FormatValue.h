#pragma once
#include <string>

// Value text of panels, windows and exports: "-" for a value that was not computed (NaN), otherwise
// fixed notation with the given decimals and at most 4 significant digits, in the regional decimal
// separator. Rounding is done once, exactly on the stored single-precision value, ties away from zero.
// More than 4 integer digits give the scientific form "1.235E+004". A few displays allow more
// significant digits than 4 (significantDigits >= 1).
std::string FormatValue(float value, int decimals, int significantDigits = 4);

// The regional decimal separator: '.' or ',', read once from the environment's LC_NUMERIC.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
