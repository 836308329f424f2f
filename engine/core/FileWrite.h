// Replacing a file whole or not at all: the text goes to a temporary file
// beside it, which is flushed, synced and closed (each step checked), renamed
// over the target, and the folder is synced so the rename itself survives a
// power cut. On any failure the old file stays as it was and the temporary
// file is removed.
#pragma once

#include <string>

namespace sandsmash {

// False with `error` ("cannot write PATH: reason") when the file was not replaced.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error = nullptr);

}  // namespace sandsmash
