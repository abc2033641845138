# The static libraries that scripts/lib/codecs.sh cross-builds.
set(CODECS_DIR ${PROJECT_SOURCE_DIR}/build/codecs CACHE PATH "Where the codecs are installed")
if(NOT EXISTS ${CODECS_DIR}/include)
    message(FATAL_ERROR "No codecs in ${CODECS_DIR}. scripts/test builds them.")
endif()

function(import_codec name)
    add_library(codecs::${name} STATIC IMPORTED)
    set_target_properties(codecs::${name} PROPERTIES
        IMPORTED_LOCATION ${CODECS_DIR}/lib/lib${name}.a
        INTERFACE_INCLUDE_DIRECTORIES ${CODECS_DIR}/include
        INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

import_codec(x264)
import_codec(avutil bcrypt)
import_codec(avcodec codecs::avutil)
import_codec(swscale codecs::avutil)

# Velorin.dll contains x264 and parts of FFmpeg.
install(DIRECTORY ${CODECS_DIR}/licences DESTINATION .)
