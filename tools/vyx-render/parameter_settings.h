// Turning "NAME=VALUE" from the command line into a value for one of the
// plugin's parameters, and printing the parameter table as a host shows it.
// Pure text work on the table read from the plugin: no GL, no plugin calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/hostkit/parameter_table.h"

namespace vyxrender {

struct ParameterSetting {
  std::uint32_t index = 0;
  bool isText = false;
  float value = 0;
  std::string text;
};

// NAME is a parameter's name or display name (exact, else ignoring case and
// treating "_" and " " alike). VALUE is a number within the parameter's
// range; for option parameters also an option label or the option's
// position; for booleans also true/false, on/off, yes/no. False with a
// one-line message (nearest names for an unknown NAME, the range for a value
// outside it).
bool resolveSetting(const std::string& assignment, const std::vector<hostkit::ParameterInfo>& table,
                    ParameterSetting& setting, std::string& error);

// Up to three parameter names closest to `query` (edit distance over names
// and display names, plus names that contain it), nearest first.
std::vector<std::string> nearestParameterNames(const std::string& query,
                                               const std::vector<hostkit::ParameterInfo>& table);

// Edit distance (insertions, deletions, substitutions) between two texts.
std::size_t editDistance(const std::string& a, const std::string& b);

// Shortest text for a float that reads back as the same value.
std::string formatNumber(float value);

// A value as the table shows it: the option label, the text, or the number.
std::string formatValue(const hostkit::ParameterInfo& info, float value, const std::string& text);

struct ParameterRow {
  const hostkit::ParameterInfo* info;
  std::string current;  // formatted current value of the instance
};

// The aligned table that --list prints.
std::string formatParameterTable(const std::vector<ParameterRow>& rows);

// The table of a user's page (--reference): each parameter as hosts show
// it, its default and its range or options, the options wrapped so that no
// line is longer than kReferenceWidth unless one label alone is.
inline constexpr std::size_t kReferenceWidth = 78;
std::string formatParameterReference(const std::vector<hostkit::ParameterInfo>& table);

}  // namespace vyxrender
