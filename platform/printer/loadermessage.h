// The German message for a printout module that could not be loaded.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// moduleFound: the module's file exists; loaderError: the dynamic loader's text (dlerror).
// A library the loader did not find is named by its Debian package where it is one the
// module needs; the result is CP437 and fits an error box after a short prefix.
std::string moduleLoadMessage(bool moduleFound, std::string_view loaderError);

}  // namespace plat
