// The option table: values checked by their type before an option's setting runs.

#include "engine/options.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace sach {

namespace {

// Keeps the engine's options as text and lets a new value in only after checking it against the
// option's type. The builder functions fill in an Option, and add() puts it in the table with its
// default as its value. set() first runs test(), which finds the option by name in any case and
// tries canonical(); only then does it store the canonical text and call onChange. The readers
// value(), number() and isTrue() work on that stored text, so they rely on its canonical form.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// What a refusal says the option takes.
std::string takesText(const Option& o) {
  // An option's own wording wins over the one derived from its type.
  if (!o.takes.empty()) return o.takes;
  switch (o.type) {
    case OptionType::kSpin:
      return "a number from " + std::to_string(o.min) + " to " + std::to_string(o.max);
    case OptionType::kCheck:
      return "true or false";
    case OptionType::kCombo: {
      std::string names;
      for (const std::string& v : o.vars) names += (names.empty() ? "" : ", ") + v;
      return "one of: " + names;
    }
    case OptionType::kButton:
    case OptionType::kString:
      break;
  }
  return "a value";
}

// The value in canonical form, or false when the type does not take it.
bool canonical(const Option& o, const std::string& value, std::string* out) {
  switch (o.type) {
    case OptionType::kSpin: {
      std::int64_t n = 0;
      // A number out of range is refused, not clamped: with a range of 1 to 20, "21" fails and
      // "+5" becomes "5".
      if (!readWholeNumber(value, &n) || n < o.min || n > o.max) return false;
      *out = std::to_string(n);
      return true;
    }
    case OptionType::kCheck:
      if (!equalsNoCase(value, "true") && !equalsNoCase(value, "false")) return false;
      *out = equalsNoCase(value, "true") ? "true" : "false";
      return true;
    case OptionType::kCombo:
      // The spelling declared in vars is what gets stored, so later comparisons with it can be
      // exact.
      for (const std::string& v : o.vars) {
        if (equalsNoCase(value, v)) {
          *out = v;
          return true;
        }
      }
      return false;
    case OptionType::kButton:
      // Whatever text comes with a button is accepted and dropped.
      out->clear();
      return true;
    case OptionType::kString:
      *out = value;
      return true;
  }
  return false;
}

}  // namespace

bool readWholeNumber(const std::string& s, std::int64_t* out) {
  const char* b = s.data();
  const char* e = b + s.size();
  // std::from_chars reads a minus sign but not a plus, so the plus is skipped here.
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, *out);
  // The whole text must be used up: "12x" stops before the x and fails, though *out may already
  // hold 12. Empty text and a lone "+" fail too, and an overflow comes back as an error code.
  return r.ec == std::errc() && r.ptr == e && b != e;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

namespace {

// Shared by the builders below; min, max and vars keep their defaults unless the builder sets
// them.
Option optionOf(const char* name, OptionType type, std::string value, OnChange onChange) {
  Option o;
  o.name = name;
  o.type = type;
  o.defaultValue = std::move(value);
  o.onChange = std::move(onChange);
  return o;
}

}  // namespace

Option spinOption(const char* name, std::int64_t value, std::int64_t min, std::int64_t max,
                  OnChange onChange) {
  Option o = optionOf(name, OptionType::kSpin, std::to_string(value), std::move(onChange));
  o.min = min;
  o.max = max;
  return o;
}

Option checkOption(const char* name, bool value, OnChange onChange) {
  return optionOf(name, OptionType::kCheck, value ? "true" : "false", std::move(onChange));
}

Option comboOption(const char* name, const std::string& value, std::vector<std::string> vars,
                   OnChange onChange) {
  Option o = optionOf(name, OptionType::kCombo, value, std::move(onChange));
  o.vars = std::move(vars);
  return o;
}

Option buttonOption(const char* name, OnChange onChange) {
  return optionOf(name, OptionType::kButton, "", std::move(onChange));
}

Option stringOption(const char* name, const std::string& value, OnChange onChange) {
  return optionOf(name, OptionType::kString, value, std::move(onChange));
}

std::string optionHelp(const Option& o) {
  std::string values;
  switch (o.type) {
    case OptionType::kSpin:
      values =
          std::to_string(o.min) + " to " + std::to_string(o.max) + ", default " + o.defaultValue;
      break;
    case OptionType::kCheck:
      values = "true or false, default " + o.defaultValue;
      break;
    case OptionType::kCombo:
      for (const std::string& v : o.vars)
        values += (values.empty() ? "" : ", ") + v + (v == o.defaultValue ? " (default)" : "");
      break;
    case OptionType::kButton:
      values = "a button";
      break;
    case OptionType::kString:
      values = o.defaultValue.empty() ? "text, none by default" : "default " + o.defaultValue;
      break;
  }
  std::string line = "  " + o.name;
  // Pads the name so that the values start in column 17, counted from 0; a name of 15 letters or
  // more still gets one blank after it.
  line.resize(std::max<std::size_t>(line.size() + 1, 17), ' ');
  return line + values + (o.help.empty() ? "" : ": " + o.help);
}

// Names are not checked for duplicates; with two alike, lookups find the first. Adding can move
// the options in memory, so pointers and references from find() and value() must not be kept
// across it.
void OptionTable::add(Option option) {
  option.value = option.defaultValue;
  options_.push_back(std::move(option));
}

OptionTable::SetResult OptionTable::set(const std::string& name, const std::string& value,
                                        std::string* text) {
  // A refusal returns here with its text set and the option unchanged.
  const SetResult tested = test(name, value, text);
  if (tested != SetResult::kSet) return tested;
  // The test has just found this name, so the search cannot reach the end; it is repeated because
  // find() gives only a const pointer.
  Option* o = &*std::find_if(options_.begin(), options_.end(),
                             [&](const Option& each) { return equalsNoCase(each.name, name); });
  std::string v;
  canonical(*o, value, &v);
  // Stored before onChange runs, so a callback that reads the table sees the new value.
  if (o->type != OptionType::kButton) o->value = v;
  // Without an onChange the text stays empty, as test() cleared it.
  if (o->onChange) *text = o->onChange(v);
  return SetResult::kSet;
}

OptionTable::SetResult OptionTable::test(const std::string& name, const std::string& value,
                                         std::string* text) const {
  // Cleared before name and value are read, so *text must not be the same string as either.
  text->clear();
  const Option* o = find(name);
  if (o == nullptr) return SetResult::kUnknown;
  std::string v;
  if (canonical(*o, value, &v)) return SetResult::kSet;
  *text = o->name + " takes " + takesText(*o);
  return SetResult::kRefused;
}

const Option* OptionTable::find(const std::string& name) const {
  for (const Option& o : options_)
    if (equalsNoCase(o.name, name)) return &o;
  return nullptr;
}

const std::string& OptionTable::value(const std::string& name) const {
  // Static because a reference is returned: it must outlive the call when the name is unknown.
  static const std::string kNone;
  const Option* o = find(name);
  return o != nullptr ? o->value : kNone;
}

// An unknown name and a value that is no whole number both read as 0, the same as a stored "0".
std::int64_t OptionTable::number(const std::string& name) const {
  std::int64_t n = 0;
  return readWholeNumber(value(name), &n) ? n : 0;
}

// The exact comparison is enough because checkOption() and canonical() both write "true" in lower
// case.
bool OptionTable::isTrue(const std::string& name) const { return value(name) == "true"; }

}  // namespace sach
