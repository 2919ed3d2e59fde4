#pragma once
// The HEIC and AVIF encoders, loaded on first use: their libraries and the codecs they pull in
// (x265, aom, rav1e, dav1d, ...) would otherwise cost every start of the tool and the app.
// The -dev headers give the types; the functions are resolved by name from the runtime library.

#include <avif/avif.h>
#include <libheif/heif.h>

#include <string>

namespace tarlo {

#define TARLO_HEIF_FUNCTIONS(X)                                                                              \
    X(heif_have_encoder_for_format)                                                                          \
    X(heif_context_alloc)                                                                                    \
    X(heif_context_free)                                                                                     \
    X(heif_context_get_encoder_for_format)                                                                   \
    X(heif_context_encode_image)                                                                             \
    X(heif_context_write)                                                                                    \
    X(heif_encoder_release)                                                                                  \
    X(heif_encoder_set_lossy_quality)                                                                        \
    X(heif_encoder_set_parameter_string)                                                                     \
    X(heif_image_create)                                                                                     \
    X(heif_image_add_plane)                                                                                  \
    X(heif_image_get_plane)                                                                                  \
    X(heif_image_release)                                                                                    \
    X(heif_image_set_nclx_color_profile)                                                                     \
    X(heif_nclx_color_profile_alloc)                                                                         \
    X(heif_nclx_color_profile_free)

#define TARLO_AVIF_FUNCTIONS(X)                                                                              \
    X(avifCodecName)                                                                                         \
    X(avifImageCreate)                                                                                       \
    X(avifImageDestroy)                                                                                      \
    X(avifImageAllocatePlanes)                                                                               \
    X(avifEncoderCreate)                                                                                     \
    X(avifEncoderDestroy)                                                                                    \
    X(avifEncoderWrite)                                                                                      \
    X(avifRWDataFree)                                                                                        \
    X(avifResultToString)

#define TARLO_DECLARE_POINTER(name) decltype(&::name) name = nullptr;

struct HeifLibrary {
    TARLO_HEIF_FUNCTIONS(TARLO_DECLARE_POINTER)
};

struct AvifLibrary {
    TARLO_AVIF_FUNCTIONS(TARLO_DECLARE_POINTER)
};

#undef TARLO_DECLARE_POINTER

// The loaded library, or null with *reason saying which library could not be loaded. Loaded once
// per process; safe from any thread.
const HeifLibrary* heifLibrary(std::string* reason);
const AvifLibrary* avifLibrary(std::string* reason);

} // namespace tarlo
