// The transcript format: RTF for the runs the output view holds (text, colour, bold), so a
// transcript opens in any word processor. The writer emits a colour table, \cf, \b and \b0,
// \par for line breaks and \uN? for every character beyond ASCII; the reader takes those and
// the usual variants (\'hh in code page 1252, \line, \tab, \plain, \ucN), skipping every
// other control word and every destination group it does not know.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/text_run.h"

namespace tarvelin::gui {

std::string WriteRtf(const std::vector<TextRun>& runs);

// Adjacent runs of one look come back as one. Damaged text (unbalanced braces, a cut escape)
// gives the runs read up to the damage.
std::vector<TextRun> ReadRtf(std::string_view rtf);

}  // namespace tarvelin::gui
