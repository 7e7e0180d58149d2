// Reading a stored "field_vitals" output back into its record.
#pragma once

#include <string_view>

#include "base/json/json_read_error.h"
#include "quarnel/field_vitals/field_vitals.h"

namespace tarvelin {

// An object whose members are matched by name (other names are skipped; "key", "scope" and
// "form_factor" are required; the optional ones may be missing or null; a known name given
// twice fails), or an array of the ten values in declaration order. "scope" and
// "form_factor" must be member names exactly as written ("Url", "Phone", ...).
JsonReadResult<FieldVitals> read_field_vitals(std::string_view text);

}  // namespace tarvelin
