// The one translation unit that compiles stb_truetype; Debian's prebuilt libstb is not linked,
// so the symbols exist exactly once.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
