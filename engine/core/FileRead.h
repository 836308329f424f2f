// Reading a data file whole with a size cap: a file larger than the cap is
// refused before any of it is read (and a file that grows while being read is
// refused too), so no parser ever sees more than the cap.
#pragma once

#include <cstddef>
#include <string>

namespace sandsmash {

// False with `error` ("cannot be read", "is N bytes; at most M are allowed").
bool ReadDataFile(const std::string& path, size_t maxBytes, std::string& out, std::string& error);

}  // namespace sandsmash
