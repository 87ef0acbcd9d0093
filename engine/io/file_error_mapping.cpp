/*
 * Turns a positive errno into an engine code through a single switch. Several causes share one
 * code: ENFILE, the system-wide limit, reports the same as EMFILE, the process's own. Any unlisted
 * number, 0 included, gets errUnknownOsError, so the result is a failure code for every input.
 */
#include "engine/io/file_error_mapping.h"

#include <cerrno>

#include "engine/base/engine_error_codes.h"

namespace koralind::engine {

std::uint16_t EngineCodeFromErrno(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return errInvalidPath;
        case EMFILE:
        case ENFILE:
            return errTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY:
            return errAccessDenied;
        case EBADF:
            return errInvalidFileHandle;
        case ENOMEM:
            return errOutOfMemory;
        case ENXIO:
        case ENODEV:
            return errDeviceAccessDenied;
        case EXDEV:
            return errTableMoved;
        default:
            return errUnknownOsError;
    }
}

}  // namespace koralind::engine
