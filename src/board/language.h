// The language of the texts that the core writes for a front-end (the refusals of the
// position readers): the game speaks Slovak, the tools and the protocols English. Each
// front-end sets it at its start; say() picks the text (or format) of that language.
#pragma once

namespace sach {

enum class Language { kSlovak, kEnglish };
extern Language refusalLanguage;

inline const char* say(const char* slovak, const char* english) {
  return refusalLanguage == Language::kSlovak ? slovak : english;
}

}  // namespace sach
