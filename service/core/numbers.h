// Figures as people read them in reports.
#pragma once

#include <cstdint>
#include <string>

namespace tallyvane {

// 1234567 -> "1,234,567".
std::string grouped(int64_t value);

// 12.345 -> "12.3%".
std::string percent(double value);

}  // namespace tallyvane
