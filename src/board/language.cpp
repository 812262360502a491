// The language of the texts that the core writes for a front-end.
#include "board/language.h"

namespace sach {

Language refusalLanguage = Language::kSlovak;

}  // namespace sach
