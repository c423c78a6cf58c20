/*
 * Resolves "NAME=VALUE" text against the plugin's parameter table and formats that table as text.
 * resolveSetting looks the name up in stages: exact name, then display name, then a loose match
 * that must be unique. For an unknown name it builds suggestions with nearestParameterNames, which
 * ranks by editDistance. It then parses the value according to the parameter's type and range.
 * formatNumber and formatValue produce the text used in error messages and in both printed tables.
 * formatParameterTable aligns columns, and formatParameterReference wraps option lists through
 * wrapOptions. No function keeps state between calls.
 */
#include "tools/vyx-render/parameter_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/vyx-render/text_util.h"

namespace vyxrender {

namespace {

// Lower case with "_" as a blank, so "blob_source" meets "Blob Source".
std::string looseName(const std::string& name) {
  // Only '_' is mapped to a blank, after trimmed and lowerCase; runs of blanks are not collapsed.
  std::string loose = lowerCase(trimmed(name));
  std::replace(loose.begin(), loose.end(), '_', ' ');
  return loose;
}

// The whole trimmed text must parse as a finite float, so "1.5x", "" and "nan" fail and value is
// left unchanged.
bool parseFloat(const std::string& text, float& value) {
  const std::string t = trimmed(text);
  char* end = nullptr;
  const float parsed = std::strtof(t.c_str(), &end);
  if (t.empty() || *end != '\0' || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// Only these eight spellings are accepted; "2" or "y" fail.
bool parseBoolean(const std::string& text, float& value) {
  const std::string t = lowerCase(trimmed(text));
  if (t == "1" || t == "true" || t == "on" || t == "yes") {
    value = 1.0f;
    return true;
  }
  if (t == "0" || t == "false" || t == "off" || t == "no") {
    value = 0.0f;
    return true;
  }
  return false;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Joins the labels with ", " for error messages; a parameter without options gives an empty
// string.
std::string optionList(const hostkit::ParameterInfo& info) {
  std::string list;
  for (const auto& option : info.options) list += (list.empty() ? "" : ", ") + option.label;
  return list;
}

}  // namespace

// Levenshtein distance kept in two rolling rows of |b|+1 entries. previous holds row i-1 and
// current is filled as row i; row 0 is 0..|b|. For example "kitten" and "sitting" give 3.
std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j)
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
    // After the swap, previous holds the row just finished. When a is empty the loop never runs
    // and previous[b.size()] is b.size().
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::vector<std::string> nearestParameterNames(const std::string& query,
                                               const std::vector<hostkit::ParameterInfo>& table) {
  const std::string loose = looseName(query);
  // The allowed distance grows with the query: at least 2, otherwise a third of its length, so the
  // 10-character "blob sorce" allows 3.
  const std::size_t limit = std::max<std::size_t>(2, loose.size() / 3);
  std::vector<std::pair<std::size_t, std::string>> candidates;
  for (const auto& info : table) {
    const std::string candidate = looseName(info.shownName());
    // Each parameter is compared by both its shown name and its raw name, and the smaller distance
    // counts; only the shown name is reported.
    std::size_t distance = std::min(editDistance(loose, candidate), editDistance(loose, looseName(info.name)));
    // A shown name containing the query is capped at the limit, so it is kept but ranks after
    // closer typos. An empty query is skipped because every string contains it.
    if (!loose.empty() && candidate.find(loose) != std::string::npos) distance = std::min<std::size_t>(distance, limit);
    if (distance <= limit) candidates.emplace_back(distance, info.shownName());
  }
  // The sort is stable, so ties stay in table order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& candidate : candidates) {
    if (names.size() == 3) break;
    // Two parameters with the same shown name are listed once, and at most three names are
    // returned.
    if (std::find(names.begin(), names.end(), candidate.second) == names.end()) names.push_back(candidate.second);
  }
  return names;
}

bool resolveSetting(const std::string& assignment, const std::vector<hostkit::ParameterInfo>& table,
                    ParameterSetting& setting, std::string& error) {
  // The split is at the first '=', so the value may contain more '='. Non-text values are trimmed
  // later, while text values keep their blanks.
  const auto equals = assignment.find('=');
  if (equals == std::string::npos) {
    error = "--set needs NAME=VALUE, got " + quoted(assignment);
    return false;
  }
  const std::string name = trimmed(assignment.substr(0, equals));
  const std::string value = assignment.substr(equals + 1);

  const hostkit::ParameterInfo* found = nullptr;
  // The first exact name wins over later duplicates, and display names are tried only when no name
  // matched.
  for (const auto& info : table)
    if (info.name == name) found = found ? found : &info;
  for (const auto& info : table)
    if (!found && info.displayName == name) found = &info;
  if (!found) {
    std::vector<const hostkit::ParameterInfo*> loose;
    for (const auto& info : table)
      if (looseName(info.name) == looseName(name) || looseName(info.shownName()) == looseName(name))
        loose.push_back(&info);
    // A loose match counts only when it is unique; two loose hits leave found null and lead to the
    // unknown-parameter error.
    if (loose.size() == 1) found = loose.front();
  }
  if (!found) {
    error = "unknown parameter " + quoted(name);
    const std::vector<std::string> near = nearestParameterNames(name, table);
    // Builds " (did you mean "A", "B" or "C"" from the suggestions; the line after closes it with
    // "?)" only when a parenthesis was opened.
    for (std::size_t i = 0; i < near.size(); ++i)
      error += (i == 0 ? " (did you mean " : i + 1 == near.size() ? " or " : ", ") + quoted(near[i]);
    error += near.empty() ? "; --list shows them all" : "?); --list shows them all";
    return false;
  }

  const hostkit::ParameterInfo& info = *found;
  const std::string shown = info.shownName();
  // index and isText are written before the value is checked, so a failed call can leave setting
  // partly filled.
  setting.index = info.index;
  setting.isText = info.isText();
  if (setting.isText) {
    // Text parameters take the value verbatim: no trimming and no range.
    setting.text = value;
    return true;
  }
  float number = 0;
  switch (info.type) {
    case ffgl::kTypeOption: {
      // Labels are compared case-insensitively and the first match wins. Because labels are tried
      // before positions, a label that reads as a number takes precedence over the position it
      // spells.
      for (std::size_t i = 0; i < info.options.size(); ++i)
        if (lowerCase(info.options[i].label) == lowerCase(trimmed(value))) {
          setting.value = info.optionValue(i);
          return true;
        }
      // A position in the list, as hosts number the options.
      if (parseFloat(value, number) && number == std::floor(number) && number >= 0 &&
          number < static_cast<float>(info.options.size())) {
        setting.value = info.optionValue(static_cast<std::size_t>(number));
        return true;
      }
      error = quoted(trimmed(value)) + " is not an option of " + shown + " (options: " + optionList(info) + ")";
      return false;
    }
    case ffgl::kTypeBoolean:
    case ffgl::kTypeEvent:
      // Events take the same 1/0 words as booleans.
      if (parseBoolean(value, setting.value)) return true;
      error = shown + " is a " + hostkit::parameterTypeName(info.type) + ": use 1 or 0 (on/off), not " +
              quoted(trimmed(value));
      return false;
    case ffgl::kTypeBuffer:
      error = shown + " is a buffer parameter and cannot be set from the command line";
      return false;
    default:
      break;
  }
  if (!parseFloat(value, number)) {
    error = shown + " takes a number, not " + quoted(trimmed(value));
    return false;
  }
  // The bounds are ordered first, so a table whose minimum exceeds its maximum still gets a
  // working range check.
  const float low = std::min(info.minimum, info.maximum), high = std::max(info.minimum, info.maximum);
  if (number < low || number > high) {
    error = shown + " = " + formatNumber(number) + " is out of range: " + shown + " takes " + formatNumber(low) +
            " .. " + formatNumber(high);
    return false;
  }
  // The whole-number test runs after the range test, so "2.5" for an integer parameter within
  // range reports "takes whole numbers".
  if (info.type == ffgl::kTypeInteger && number != std::floor(number)) {
    error = shown + " takes whole numbers, not " + formatNumber(number);
    return false;
  }
  setting.value = number;
  return true;
}

std::string formatNumber(float value) {
  char buffer[32];
  // Whole numbers in plain digits ("10", not "1e+01").
  if (value == std::floor(value) && std::fabs(value) < 1e7f) {
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(value));
    return buffer;
  }
  // Tries 1 to 9 significant digits and stops at the first text that strtof reads back as the same
  // float; 0.1f stops at "0.1". If none matches, the 9-digit form is returned.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(buffer, nullptr) == value) break;
  }
  return buffer;
}

std::string formatValue(const hostkit::ParameterInfo& info, float value, const std::string& text) {
  if (info.isText()) return quoted(text);
  if (info.isOption()) {
    // An option value that has no label falls through to the number.
    if (const auto* option = info.optionFor(value)) return option->label;
  }
  return formatNumber(value);
}

namespace {

// The option labels, or the numeric range; empty for texts, booleans and
// events.
std::string rangeOrOptions(const hostkit::ParameterInfo& info) {
  std::string range;
  if (info.isOption()) {
    // Option labels are joined with " | ", the separator that wrapOptions splits on.
    for (const auto& option : info.options) range += (range.empty() ? "" : " | ") + option.label;
  } else if (!info.isText() && info.type != ffgl::kTypeBoolean && info.type != ffgl::kTypeEvent) {
    range = formatNumber(info.minimum) + " .. " + formatNumber(info.maximum);
  }
  return range;
}

// Splits `text` at " | " into lines of at most `width` characters, each but
// the last ending in " |" (a single longer label keeps its own line).
std::vector<std::string> wrapOptions(const std::string& text, std::size_t width) {
  // Starts with one empty line; the first label of each line is placed however wide it is. The +2
  // reserves room for the trailing " |". With width 20, "small | medium | large" gives "small |
  // medium |" (14+2 fits, 22+2 does not) and then "large".
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  // `<=` lets empty text run once and return a single empty line.
  while (at <= text.size()) {
    const std::size_t bar = text.find(" | ", at);
    const std::string label = text.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    const std::string joined = lines.back().empty() ? label : lines.back() + " | " + label;
    if (!lines.back().empty() && joined.size() + 2 > width) {
      lines.back() += " |";
      lines.push_back(label);
    } else {
      lines.back() = joined;
    }
    if (bar == std::string::npos) break;
    // Skips the three characters of " | ".
    at = bar + 3;
  }
  return lines;
}

}  // namespace

std::string formatParameterTable(const std::vector<ParameterRow>& rows) {
  std::vector<std::vector<std::string>> cells = {
      {"#", "display name", "name", "type", "default", "value", "range or options"}};
  for (const ParameterRow& row : rows) {
    const hostkit::ParameterInfo& info = *row.info;
    // An empty display name shows as "-", so the column never looks shifted.
    cells.push_back({std::to_string(info.index), info.displayName.empty() ? "-" : info.displayName, info.name,
                     hostkit::parameterTypeName(info.type), formatValue(info, info.defaultValue, info.defaultText),
                     row.current, rangeOrOptions(info)});
  }
  // Each column's width is the widest cell in it, header included.
  std::vector<std::size_t> widths(cells.front().size(), 0);
  for (const auto& line : cells)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
  std::string text;
  for (const auto& line : cells) {
    std::string out;
    for (std::size_t c = 0; c < line.size(); ++c) {
      // The index is right-aligned, the last column is not padded.
      if (c == 0)
        out += std::string(widths[c] - line[c].size(), ' ') + line[c];
      else if (c + 1 == line.size())
        out += line[c];
      else
        out += line[c] + std::string(widths[c] - line[c].size(), ' ');
      if (c + 1 < line.size()) out += "  ";
    }
    // Trailing blanks left by short cells are cut, and a line of blanks becomes a bare newline.
    text += trimmed(out).empty() ? "\n" : out.substr(0, out.find_last_not_of(' ') + 1) + "\n";
  }
  return text;
}

std::string formatParameterReference(const std::vector<hostkit::ParameterInfo>& table) {
  std::vector<std::array<std::string, 3>> rows = {{"Parameter", "Default", "Range or options"}};
  for (const hostkit::ParameterInfo& info : table) {
    std::string range = rangeOrOptions(info);
    // An empty range is replaced: "off | on" for booleans, "text" for texts, and "button" for
    // anything else.
    if (range.empty()) range = info.type == ffgl::kTypeBoolean ? "off | on" : info.isText() ? "text" : "button";
    rows.push_back({info.shownName(), formatValue(info, info.defaultValue, info.defaultText), range});
  }
  std::size_t nameWidth = 0, defaultWidth = 0;
  for (const auto& row : rows) {
    nameWidth = std::max(nameWidth, row[0].size());
    defaultWidth = std::max(defaultWidth, row[1].size());
  }
  const std::size_t indent = nameWidth + 2 + defaultWidth + 2;
  // The options column gets what kReferenceWidth leaves after the name and default columns; with
  // indent 30 that is 48. From an indent of 58 it is fixed at 20, and lines then run past 78.
  const std::size_t rangeWidth = indent < kReferenceWidth - 20 ? kReferenceWidth - indent : 20;
  std::string text;
  for (const auto& row : rows) {
    const std::vector<std::string> lines = wrapOptions(row[2], rangeWidth);
    text += row[0] + std::string(nameWidth + 2 - row[0].size(), ' ') + row[1] +
            std::string(defaultWidth + 2 - row[1].size(), ' ') + lines.front() + "\n";
    // Continuation lines are indented to the options column.
    for (std::size_t i = 1; i < lines.size(); ++i) text += std::string(indent, ' ') + lines[i] + "\n";
  }
  return text;
}

}  // namespace vyxrender
