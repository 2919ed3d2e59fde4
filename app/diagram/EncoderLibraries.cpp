/*
 * Opens the x265 and libaom runtime libraries with dlopen on first request and hands out pointers
 * to their functions. Each public function runs the shared loader once inside a function-local
 * static, which keeps either the resolved table or the reason for failure, so later calls only
 * read that result.
 */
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
    // A failed candidate may leave some pointers set, but the next one's resolve assigns them
    // afresh, and if none succeeds the caller gets null.
    static Library library;
    for (const char* name : names) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // The first failure is kept, so the message names the versioned library rather than
            // the bare fallback.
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

template <typename Library> struct Loaded {
    const Library* library;
    std::string error;
};

#define TARLO_TEXT(x) #x
// The extra step expands the argument before quoting it: were X265_BUILD 200, this gives "200",
// while TARLO_TEXT alone would give "X265_BUILD".
#define TARLO_NUMBER(x) TARLO_TEXT(x)

// x265 gives its whole interface through one function, named after the interface's version.
struct X265Entry {
    const x265_api* api = nullptr;
};
constexpr const char* kX265Get = "x265_api_get_" TARLO_NUMBER(X265_BUILD);

} // namespace

const x265_api* x265Library(std::string* reason) {
    static const Loaded<X265Entry> loaded = [] {
        Loaded<X265Entry> out{};
        out.library = load<X265Entry>(
            {"libx265.so." TARLO_NUMBER(X265_BUILD), "libx265.so"}, "the HEVC encoder library (x265)",
            [](void* handle, X265Entry& entry) -> const char* {
                auto get = reinterpret_cast<decltype(&::x265_api_get)>(dlsym(handle, kX265Get));
                if (!get) return kX265Get;
                entry.api = get(8);
                // A null interface rejects the library; the text completes the loader's message
                // after "lacks".
                return entry.api ? nullptr : "an 8-bit encoder";
            },
            out.error);
        return out;
    }();
    if (!loaded.library && reason) *reason = loaded.error;
    return loaded.library ? loaded.library->api : nullptr;
}

// Returns from the enclosing lambda, whose parameters must be called lib and handle.
#define TARLO_RESOLVE(name)                                                                                  \
    if (!(lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, #name)))) return #name;

const AomLibrary* aomLibrary(std::string* reason) {
    static const Loaded<AomLibrary> loaded = [] {
        Loaded<AomLibrary> out{};
        out.library = load<AomLibrary>(
            {"libaom.so.3", "libaom.so"}, "the AV1 encoder library (libaom)",
            [](void* handle, AomLibrary& lib) -> const char* {
                TARLO_AOM_FUNCTIONS(TARLO_RESOLVE)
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
