// Numbers as the template language writes and rounds them: the rules of Python, whose
// template engines set the expectations of template authors (87.5, 80.0, 1e-05, 1e+16, and
// round-half-even on the exact binary value).
#pragma once

#include <string>

namespace tarvelin::base::tmpl {

// Python's repr of a float: the shortest text that reads back to the same value, positional
// when the decimal exponent is between -4 and 16 (keeping ".0" on whole numbers), else with an
// exponent of at least two digits; "inf", "-inf", "nan".
std::string python_float_text(double value);

// Python's round(value, digits) for digits >= 0: the decimal text of the exact binary value,
// correctly rounded (ties to even) to `digits` places, read back. Zero, infinities and NaN
// come back unchanged.
double python_round(double value, int digits);

}  // namespace tarvelin::base::tmpl
