#include "app/diagram/EncoderLibraries.h"

#include <dlfcn.h>

#include <initializer_list>

namespace tarlo {

namespace {

// Opens the first library that loads and resolves every function; the versioned runtime name
// comes first, since only the -dev package installs the bare one.
template <typename Library, typename Resolve>
const Library* load(std::initializer_list<const char*> names, const char* what, Resolve resolve,
                    std::string& error) {
    static Library library;
    for (const char* name : names) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (error.empty()) error = what + std::string(" is not installed (") + dlerror() + ")";
            continue;
        }
        if (const char* missing = resolve(handle, library)) {
            error = what + std::string(" in ") + name + " lacks " + missing;
            dlclose(handle);
            continue;
        }
        error.clear();
        return &library; // kept open for the life of the process
    }
    return nullptr;
}

#define TARLO_RESOLVE(name)                                                                                  \
    if (!(lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, #name)))) return #name;

template <typename Library> struct Loaded {
    const Library* library;
    std::string error;
};

} // namespace

const HeifLibrary* heifLibrary(std::string* reason) {
    static const Loaded<HeifLibrary> loaded = [] {
        Loaded<HeifLibrary> out{};
        out.library = load<HeifLibrary>(
            {"libheif.so.1", "libheif.so"}, "the HEIC encoder library (libheif)",
            [](void* handle, HeifLibrary& lib) -> const char* {
                TARLO_HEIF_FUNCTIONS(TARLO_RESOLVE)
                return nullptr;
            },
            out.error);
        return out;
    }();
    if (!loaded.library && reason) *reason = loaded.error;
    return loaded.library;
}

const AvifLibrary* avifLibrary(std::string* reason) {
    static const Loaded<AvifLibrary> loaded = [] {
        Loaded<AvifLibrary> out{};
        out.library = load<AvifLibrary>(
            {"libavif.so.15", "libavif.so"}, "the AVIF encoder library (libavif)",
            [](void* handle, AvifLibrary& lib) -> const char* {
                TARLO_AVIF_FUNCTIONS(TARLO_RESOLVE)
                return nullptr;
            },
            out.error);
        return out;
    }();
    if (!loaded.library && reason) *reason = loaded.error;
    return loaded.library;
}

#undef TARLO_RESOLVE

} // namespace tarlo
