// What the photo of a submission's result form shows, from the database: the
// figures the agent sent (not what the form reader made of them, so that a
// misreading shows as a difference between photo and reading), the station,
// the race's candidates in ballot order and who presided.
#pragma once

#include <optional>
#include <string>

#include "core/form_photo.h"
#include "storage/database.h"

namespace tallyvane::results {

// The content of the form photo behind OCR result `ocr_id`; nothing when no
// such result exists or when its submission was sent without a photo (the
// form reader then had nothing to read either).
std::optional<core::FormPhotoContent> find_form_photo_content(storage::Database::Connection& db,
                                                              const std::string& ocr_id);

// The same through the database's lock. Throws std::out_of_range when there
// is no photo: an unknown id or a submission sent without one.
core::FormPhotoContent form_photo_content(storage::Database& db, const std::string& ocr_id);

}  // namespace tallyvane::results
