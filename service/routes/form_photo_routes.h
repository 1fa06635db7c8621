// Photos of the result forms at addresses that are their own credential: the
// console shows them with an <img>, which cannot send a bearer token, so the
// address carries an HMAC-SHA256 of the OCR result's id under the data
// folder's own key (made at random on first start). Only the service hands
// such an address out, to a caller allowed to see the result.
//
//   GET /storage/v1/object/form-photo/{ocrId}.{mac}.jpg
//
// A wrong mac, an unknown id or a submission sent without a photo: 404.
// Photos are drawn on first request (core/form_photo.h) and kept in the
// bounded cache under the data folder.
#pragma once

#include <optional>
#include <string>

#include "routes/router.h"

namespace tallyvane::routes {

void add_form_photo_routes(Router& router);

// The address (path only, to be put after the service's own base URL) of
// the photo of OCR result `ocr_id`. Throws std::invalid_argument for an id
// outside [A-Za-z0-9_-] and std::logic_error when the service has no form
// photo key.
std::string form_photo_path(const ServiceContext& service, const std::string& ocr_id);

// The photo address a console loads for a submission's form (as the review
// list gives it), or nothing for a submission sent without a photo.
std::optional<std::string> submission_photo_address(ServiceContext& service,
                                                    const std::string& submission_id);

}  // namespace tallyvane::routes
