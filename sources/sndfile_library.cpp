#include "sources/sndfile_library.h"

#include <dlfcn.h>

#include <optional>

namespace {

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

std::optional<SndfileLibrary> Load() {
    // Kept loaded for the life of the process, as a linked library would be.
    void* library = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    SndfileLibrary functions{};
    const bool found = Find(library, "sf_open", functions.open) &&
                       Find(library, "sf_close", functions.close) &&
                       Find(library, "sf_error", functions.error) &&
                       Find(library, "sf_strerror", functions.strerror) &&
                       Find(library, "sf_readf_float", functions.readFloat) &&
                       Find(library, "sf_readf_int", functions.readInt) &&
                       Find(library, "sf_seek", functions.seek);
    if (!found) return std::nullopt;
    return functions;
}

}  // namespace

const SndfileLibrary* LoadSndfile() {
    static const std::optional<SndfileLibrary> loaded = Load();
    return loaded ? &*loaded : nullptr;
}
