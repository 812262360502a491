// The engine's options, each declared once: its name, type, range or choices, default and
// what setting it does. The protocols publish the table in their own form (UCI's "option
// name ...", xboard's feature option="...") and hand the values they read to set().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sach {

enum class OptionType {
  kSpin,    // a whole number from min to max
  kCheck,   // "true" or "false"
  kCombo,   // one of vars
  kButton,  // no value: setting it does something
  kString,  // any text, a file name for one
};

// Carries out a value already checked against the option's type, in canonical form (a
// combo's own spelling, a spin's digits); returns a note for the user, empty for none.
using OnChange = std::function<std::string(const std::string& value)>;

struct Option {
  std::string name;
  OptionType type = OptionType::kButton;
  std::string defaultValue;  // as text: "5", "false", "strong", "" for a button
  std::int64_t min = 0;      // spin
  std::int64_t max = 0;
  std::vector<std::string> vars;  // combo, in the order published
  // How a refusal names the values it takes after "<name> takes "; empty: by the type
  // ("a number from 1 to 20", "true or false", "one of: a, b, c").
  std::string takes;
  // Where xboard sets it by a command of its own (sd, memory, hard): xboard neither
  // publishes it nor takes it as an option. Empty: it does.
  std::string xboardCommand;
  bool xboard = true;  // false: an option xboard has no use for
  std::string help;    // what it does, for a program's --help
  OnChange onChange;   // none: the value is only kept, for whoever reads it

  std::string value;  // the value now: the default until set
};

// An option of each type, its value its default.
Option spinOption(const char* name, std::int64_t value, std::int64_t min, std::int64_t max,
                  OnChange onChange = nullptr);
Option checkOption(const char* name, bool value, OnChange onChange = nullptr);
Option comboOption(const char* name, const std::string& value, std::vector<std::string> vars,
                   OnChange onChange = nullptr);
Option buttonOption(const char* name, OnChange onChange);
Option stringOption(const char* name, const std::string& value, OnChange onChange = nullptr);

class OptionTable {
 public:
  // Declares an option; its value starts as its default, and onChange is not called.
  void add(Option option);

  enum class SetResult { kSet, kUnknown, kRefused };
  // Sets the option of that name (in any case) to `value`, checked against its type, and
  // calls its onChange; *text is the refusal ("Hash takes a number from 1 to 65536") or
  // onChange's note.
  SetResult set(const std::string& name, const std::string& value, std::string* text);
  // The same check without setting anything; *text the refusal.
  SetResult test(const std::string& name, const std::string& value, std::string* text) const;

  const Option* find(const std::string& name) const;
  const std::string& value(const std::string& name) const;
  std::int64_t number(const std::string& name) const;
  bool isTrue(const std::string& name) const;

  const std::vector<Option>& all() const { return options_; }

 private:
  std::vector<Option> options_;
};

// One line for a program's --help: "  Depth          1 to 20, default 5: the depth of ...".
std::string optionHelp(const Option& o);

// A whole decimal number, optionally signed ("+5", "-3"); false for anything else or an
// overflow. How a spin's value is read, and the numbers of a UCI go.
bool readWholeNumber(const std::string& s, std::int64_t* out);

// Equal in ASCII, whatever the case of the letters.
bool equalsNoCase(const std::string& a, const std::string& b);

}  // namespace sach
