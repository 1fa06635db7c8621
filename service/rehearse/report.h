// The report of a rehearsed day: volumes, faults injected and survived, the
// time from a form's acknowledgement to the stream snapshot that holds it,
// and the audit's verdict.
#pragma once

#include <string>
#include <vector>

#include "rehearse/audit.h"
#include "rehearse/ledger.h"
#include "rehearse/rehearsal.h"

namespace tallyvane::rehearse {

// The p-th percentile (0 to 100) by nearest rank; 0 for no values.
double percentile(std::vector<double> values, double p);

// For each acknowledged form, the wall milliseconds from its acknowledgement
// to the first stream snapshot whose submission total reaches its sequence
// (0 when that snapshot came first). Forms no snapshot reached are left out.
std::vector<double> ack_to_stream_ms(const Ledger& ledger);

std::string format_report(const Ledger& ledger, const AuditResult& audit,
                          const RehearsalOptions& options, double day_seconds,
                          double audit_seconds);

}  // namespace tallyvane::rehearse
