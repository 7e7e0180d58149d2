// The JSON forms of a page result.
//
// Indented: the 45 members in declaration order, nested records in theirs, two blanks per
// level, ": " after a name, no line feed after the closing brace. Stored (the value of the
// "complete_analysis" output): the same content compact, the members of every object at every
// depth sorted by name, array elements in their order.
#pragma once

#include <string>

#include "base/json/json_read_error.h"
#include "base/json/json_text_writer.h"
#include "quarnel/page_result/page_output.h"

namespace tarvelin {

// Writes the record as one object in the writer's layout. Never fails: every map key is text
// and floats that are not finite are written as null.
void serialize_page_output(const PageOutput& page, JsonTextWriter& writer);

// The indented text.
std::string page_output_to_pretty_json(const PageOutput& page);

// The stored text, written straight from the record: byte for byte what reading the indented
// text into a generic value and writing that compactly gives, at any depth.
std::string page_output_stored_text(const PageOutput& page);

// The same text from a record that is not needed whole afterwards: the members that grow with
// the page (issues, link records, violations, lists of resources, n-grams) are released as soon
// as they are written, so a large page does not hold its record and its text in full at once.
// The URL, the links and the small members stay; the memory of a large released member goes
// back to the system at once. `expected_size` is room reserved for the text up front: a text
// that grows past its room is copied whole into a larger one, which for a text of a hundred
// megabytes holds both at once. Room the text does not use is address space that is never
// touched, so a generous guess costs no memory; when it cannot be had, the text grows as usual.
std::string page_output_stored_text_releasing(PageOutput& page, std::size_t expected_size = 0);

// The stored text, failing as reading the indented text back does when the record nests
// arrays and objects 128 levels deep (through microdata items or JSON-LD property values).
JsonReadResult<std::string> page_output_stored_json(const PageOutput& page);

}  // namespace tarvelin
