#pragma once
// The HEVC and AV1 encoders behind HEIC and AVIF, loaded on first use: their libraries would
// otherwise cost every start of the tool and the app. The -dev headers give the types; the
// functions are resolved by name from the runtime library.

#include <aom/aom_encoder.h>
#include <aom/aomcx.h>
#include <x265.h>

#include <string>

namespace tarlo {

#define TARLO_AOM_FUNCTIONS(X)                                                                               \
    X(aom_codec_av1_cx)                                                                                      \
    X(aom_codec_enc_config_default)                                                                          \
    X(aom_codec_enc_init_ver)                                                                                \
    X(aom_codec_control)                                                                                     \
    X(aom_codec_encode)                                                                                      \
    X(aom_codec_get_cx_data)                                                                                 \
    X(aom_codec_error)                                                                                       \
    X(aom_codec_destroy)                                                                                     \
    X(aom_img_wrap)

#define TARLO_DECLARE_POINTER(name) decltype(&::name) name = nullptr;

struct AomLibrary {
    TARLO_AOM_FUNCTIONS(TARLO_DECLARE_POINTER)
};

#undef TARLO_DECLARE_POINTER

// The loaded library, or null with *reason saying which library could not be loaded. Loaded once
// per process; safe from any thread.
const x265_api* x265Library(std::string* reason);
const AomLibrary* aomLibrary(std::string* reason);

} // namespace tarlo
